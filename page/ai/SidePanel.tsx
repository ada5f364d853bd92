/// The side panel: reviews, materials and copilot tabs, with a count for the
/// current one, switching on its own when review or copilot cards are added.

import { useEffect, useState, type ComponentType } from "react";
import { MaterialsPanel } from "../materials/MaterialsPanel";
import type { MaterialRecord, NewMaterial } from "../materials/store";
import type { ReviewCard } from "./review";
import { warmUpRenderer } from "./render";
import { ReviewCardView, type CardActions } from "./ReviewCardView";
import { initialTabs, seeCounts, type SideTab } from "./side-panel-state";
import * as T from "./texts";
import "./ai.css";

/// What the copilot tab receives from the side panel.
export interface CopilotTabProps {
  copilotCards: readonly unknown[];
  copilotEnabled: boolean;
  onToggleCopilotEnabled: () => void;
  copilotMutedCount: number;
  onUnmuteCopilot: () => void;
  onMuteCopilotKind: (kind: string) => void;
  onDeleteCopilotCard: (card: any) => void;
  journalBlank: boolean;
}

function NoCopilot() {
  return <div className="side-panel-body" />;
}

let CopilotTab: ComponentType<CopilotTabProps> = NoCopilot;

/// Plugs in the copilot tab's contents.
export function provideCopilotTab(component: ComponentType<CopilotTabProps>): void {
  CopilotTab = component;
}

let JournalIgnitePanel: ComponentType = NoCopilot;

/// Plugs in what the copilot tab shows instead while a blank journal entry offers questions.
export function provideJournalIgnitePanel(component: ComponentType): void {
  JournalIgnitePanel = component;
}

export interface SidePanelProps extends CardActions, CopilotTabProps {
  cards: readonly ReviewCard[];
  width: number;
  docPath: string | null;
  materials: readonly MaterialRecord[];
  onCreateMaterial: (material: NewMaterial) => Promise<boolean>;
  onDeleteMaterial: (material: MaterialRecord) => void;
}

const TABS: [SideTab, string][] = [
  ["reviews", T.TabReviews],
  ["materials", T.TabMaterials],
  ["copilot", T.TabCopilot],
];

export function SidePanel(props: SidePanelProps) {
  const { cards, copilotCards, materials } = props;
  const [memory, setMemory] = useState(() => initialTabs(cards.length, copilotCards.length));
  // The answer renderer's first run, done while the page is idle (at the
  // latest after a few seconds) rather than when the first answer streams.
  useEffect(() => {
    if (typeof window.requestIdleCallback !== "function") return;
    const handle = window.requestIdleCallback(warmUpRenderer, { timeout: 5000 });
    return () => window.cancelIdleCallback(handle);
  }, []);
  const seen = seeCounts(memory, cards.length, copilotCards.length);
  if (seen !== memory) setMemory(seen);
  const tab = seen.tab;
  const count = tab === "reviews" ? cards.length : tab === "materials" ? materials.length : copilotCards.length;

  return (
    <aside className="side-panel" style={{ width: props.width }}>
      <div className="side-panel-head">
        <div className="sp-tabs">
          {TABS.map(([id, label]) => (
            <button
              type="button"
              key={id}
              className={"sp-tab" + (tab === id ? " active" : "")}
              onClick={() => setMemory({ ...seen, tab: id })}
            >
              {label}
            </button>
          ))}
        </div>
        <span className="side-panel-count">{count > 0 ? count : ""}</span>
      </div>
      {tab === "reviews" && <ReviewList {...props} />}
      {tab === "materials" && (
        <MaterialsPanel
          docPath={props.docPath}
          materials={materials}
          onCreate={props.onCreateMaterial}
          onDelete={props.onDeleteMaterial}
        />
      )}
      {tab === "copilot" && (props.journalBlank ? <JournalIgnitePanel /> : <CopilotTab {...props} />)}
    </aside>
  );
}

function ReviewList(props: SidePanelProps) {
  const { cards } = props;
  if (cards.length === 0) {
    return (
      <div className="side-panel-body">
        <div className="sp-empty">
          <p>{T.EmptyReviews1}</p>
          <p>{T.EmptyReviews2}</p>
        </div>
      </div>
    );
  }
  return (
    <div className="side-panel-body">
      {[...cards].reverse().map((card) => (
        <ReviewCardView key={card.id} card={card} actions={props} />
      ))}
    </div>
  );
}
