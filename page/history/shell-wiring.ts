/// How the draft history plugs into the page shell: every save keeps a
/// snapshot, the other version is kept before an overwrite, a move takes
/// the history along, and the "历史版本" view reads and restores snapshots.

import { hasShell, history as shellHistory, type Snapshot } from "../platform";
import type { PageShellCore, ShellExtensions } from "../shell/lifecycle";
import { panelSwitch, perShell, type PanelSwitch } from "../shell/panelSwitch";
import { countInSlices } from "../wordcount";
import { loadLimits, storeLimits, type HistoryLimits } from "./limits";

export type { Snapshot };

/// Keeps a snapshot of a document's text; a `kept` one is never replaced
/// by a later save of its interval nor thinned away.
export async function record(shell: PageShellCore, path: string, text: string, kept: boolean): Promise<unknown> {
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

/// A snapshot the history could not keep leaves the save itself alone.
export const historyExtensions: ShellExtensions = {
  afterSave: (shell, path, text) => void record(shell, path, text, false).catch(() => {}),
  beforeReplace: async (shell, path, text) => {
    const replaced = text ?? (await shell.services.fs.readTextFile(path));
    await record(shell, path, replaced, true);
  },
  afterMove: (_shell, from, to) => {
    if (hasShell()) void shellHistory.move(from, to).catch(() => {});
  },
};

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

export const historyFor = perShell((core): HistoryView => {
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
});
