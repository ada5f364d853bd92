/// How the draft history plugs into the page shell: every save keeps a
/// snapshot, the other version is kept before an overwrite, a move takes
/// the history along, and the "历史版本" view reads and restores snapshots.

import { hasShell, history as shellHistory, type Snapshot } from "../platform";
import { useSyncExternalStore } from "react";
import { onFirstUse } from "../common/lazy";
import { panelSwitch, type PanelSwitch } from "../common/panelSwitch";
import type { Feature, FeatureCore } from "../shell/contract";
import { countInSlices } from "../common/count";
import { loadLimits, storeLimits, type HistoryLimits } from "./limits";
import * as T from "./texts";

export type { Snapshot };

async function record(shell: FeatureCore, path: string, text: string, kept: boolean): Promise<unknown> {
  if (!hasShell()) return;
  const limits = loadLimits(shell.services.store);
  // Counted in slices, as the title bar counts, so a save never holds up typing.
  const count = await new Promise<number>((resolve) => countInSlices(text, resolve));
  return shellHistory.record({
    path,
    text,
    count,
    minIntervalMs: Math.round(limits.intervalMinutes * 60_000),
    thinAfterDays: limits.thinDays,
    kept,
  });
}

/// What the history keeps at the lifecycle's moments: every write, the other
/// version before an overwrite or a reload, and a move. A snapshot the
/// history could not keep leaves the save itself alone.
export function historyEvents(shell: FeatureCore) {
  return {
    saved: (path: string, text: string) => void record(shell, path, text, false).catch(() => {}),
    beforeReplace: async (path: string, text: string | null) => {
      const replaced = text ?? (await shell.services.fs.readTextFile(path));
      await record(shell, path, replaced, true);
    },
    moved: (from: string, to: string) => {
      if (hasShell()) void shellHistory.move(from, to).catch(() => {});
    },
  };
}

export interface HistoryView extends PanelSwitch {
  docPath(): string | null;
  currentText(): string;
  list(path: string): Promise<Snapshot[]>;
  read(hash: string): Promise<string>;
  /// Puts a snapshot's text in the editor; the document becomes dirty.
  restore(text: string): void;
  limits(): HistoryLimits;
  setLimits(limits: HistoryLimits): void;
}

export function historyView(core: FeatureCore): HistoryView {
  const panel = panelSwitch();
  return {
    ...panel,
    docPath: () => core.snapshot.docPath,
    currentText: () => core.currentMarkdown(),
    list: (path) => shellHistory.list(path),
    read: (hash) => shellHistory.read(hash),
    restore: (text) => {
      panel.close();
      core.restoreText(text);
    },
    limits: () => loadLimits(core.services.store),
    setLimits: (limits) => storeLimits(core.services.store, limits),
  };
}

const HistoryPanel = onFirstUse(() => import("./HistoryPanel").then((m) => m.HistoryPanel));

export const historyFeature: Feature = (core) => {
  const view = historyView(core);

  function Button() {
    return (
      <button type="button" className="tb-btn tb-history" onClick={view.open}>
        {T.OpenButton}
      </button>
    );
  }

  function Panel() {
    const open = useSyncExternalStore(view.subscribe, view.isOpen);
    return open ? <HistoryPanel view={view} /> : null;
  }

  return { on: historyEvents(core), status: [Button], layers: [Panel] };
};
