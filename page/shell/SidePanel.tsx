/// The side panel: the features' side tabs, with a count for the current
/// one, turning on its own to a tab whose cards grew.

import { useState, useSyncExternalStore } from "react";
import type { SideCoverSlot, SideTabSlot } from "./contract";
import { initialTabs, seeCounts, type TabMemory } from "./side-panel-state";

export interface SidePanelProps {
  tabs: readonly SideTabSlot[];
  covers?: readonly SideCoverSlot[];
  width: number;
  /// Hears every change of the core, the features' values per document
  /// included, so the counts follow them.
  subscribe?: (listener: () => void) => () => void;
}

const noCovers: readonly SideCoverSlot[] = [];
const countsOf = (tabs: readonly SideTabSlot[]) => Object.fromEntries(tabs.map((t) => [t.id, t.count()]));

/// The cover over a tab, while it is active.
function Covered({ tab, covers }: { tab: SideTabSlot; covers: readonly SideCoverSlot[] }) {
  const cover = covers.find((c) => c.tab === tab.id);
  const active = useSyncExternalStore(cover ? cover.subscribe : noSubscribe, () => (cover ? cover.active() : false));
  if (cover && active) return <cover.Panel />;
  return <tab.Panel />;
}

const noSubscribe = () => () => {};

export function SidePanel({ tabs, covers = noCovers, width, subscribe = noSubscribe }: SidePanelProps) {
  // Drawn again whenever a count changes, whatever changed it.
  useSyncExternalStore(subscribe, () => tabs.map((t) => t.count()).join(","));
  const counts = countsOf(tabs);
  const [memory, setMemory] = useState<TabMemory>(() => initialTabs(tabs[0]?.id ?? "", counts));
  const seen = seeCounts(
    memory,
    counts,
    tabs.filter((t) => t.followsGrowth).map((t) => t.id),
  );
  if (seen !== memory) setMemory(seen);
  const current = tabs.find((t) => t.id === seen.tab) ?? tabs[0];
  const count = current ? counts[current.id] : 0;

  return (
    <aside className="side-panel" style={{ width }}>
      <div className="side-panel-head">
        <div className="sp-tabs">
          {tabs.map((t) => (
            <button
              type="button"
              key={t.id}
              className={"sp-tab" + (current === t ? " active" : "")}
              onClick={() => setMemory({ ...seen, tab: t.id })}
            >
              {t.label}
            </button>
          ))}
        </div>
        <span className="side-panel-count">{count > 0 ? count : ""}</span>
      </div>
      {current && <Covered key={current.id} tab={current} covers={covers} />}
    </aside>
  );
}
