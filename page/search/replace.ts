/// The workspace's replace: a preview of every change, file by file, before
/// anything is written; then the changes the author left ticked, each file
/// through the crash-safe write with a draft-history version of its old
/// text kept first, and never over a file another program changed since it
/// was read; and one 撤销 that puts every file back while none has changed
/// since. The open document is changed in the editor, as an edit the author
/// can undo there, never behind its back.

import { changesInMarkdown, applyChanges, type TextChange } from "../editor/find/in-markdown";
import type { CompiledQuery } from "../editor/find/core";

export type { TextChange };

/// The open document, changed through its editor.
export interface OpenDocument {
  path: string;
  /// Its changes, from the text the editor holds now.
  changes(query: CompiledQuery, replacement: string): TextChange[];
  /// Makes the given changes (indexes into what `changes` last gave) as one
  /// undoable edit; returns a way to take that edit back while the document
  /// has not changed since, or "changed" when the document changed after
  /// `changes` looked at it (nothing is done then).
  apply(chosen: readonly number[]): { undo(): boolean } | "changed";
  /// Keeps a draft-history version of its text as it is now.
  keepVersion(): Promise<void>;
}

export interface ReplaceDeps {
  readText(path: string): Promise<string>;
  /// The crash-safe write.
  writeText(path: string, text: string): Promise<void>;
  /// Keeps a draft-history version of a document's text; `kept` versions
  /// are never thinned away.
  keepVersion(path: string, text: string, kept: boolean): Promise<void>;
  openDocument(): OpenDocument | null;
}

export interface FilePlan {
  path: string;
  /// The text the changes were found in (empty for the open document).
  read: string;
  changes: TextChange[];
  open: boolean;
}

/// Changes listed per run at most; the count says when there are more.
export const MostChanges = 5000;
/// Files read at the same time.
const ReadsInFlight = 8;

/// Finds every change in the given documents. Files that cannot be read
/// are passed over.
export async function planReplace(
  paths: readonly string[],
  query: CompiledQuery,
  replacement: string,
  deps: ReplaceDeps,
  cancelled: () => boolean = () => false,
): Promise<{ files: FilePlan[]; truncated: boolean }> {
  const open = deps.openDocument();
  const plans: (FilePlan | null)[] = new Array(paths.length).fill(null);
  let listed = 0;
  let next = 0;
  const worker = async () => {
    while (next < paths.length && !cancelled() && listed < MostChanges) {
      const i = next++;
      const path = paths[i];
      if (open && open.path === path) {
        const changes = open.changes(query, replacement);
        if (changes.length) plans[i] = { path, read: "", changes, open: true };
        listed += changes.length;
        continue;
      }
      let text: string;
      try {
        text = await deps.readText(path);
      } catch {
        continue;
      }
      const changes = changesInMarkdown(text, query, replacement, MostChanges - listed);
      listed += changes.length;
      if (changes.length) plans[i] = { path, read: text, changes, open: false };
    }
  };
  await Promise.all(Array.from({ length: Math.min(ReadsInFlight, paths.length) }, worker));
  return { files: plans.filter((p): p is FilePlan => p !== null), truncated: listed >= MostChanges };
}

/// What a replace did.
export interface ReplaceOutcome {
  /// Documents changed and places replaced.
  documents: number;
  places: number;
  /// Files left alone because another program changed them since they were read.
  changedOnDisk: string[];
  /// Files whose write failed, with the reason.
  failed: { path: string; error: string }[];
  undo: UndoRecord;
}

/// How to put the documents back.
export interface UndoRecord {
  files: { path: string; before: string; after: string }[];
  editor: { path: string; undo(): boolean } | null;
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

/// Makes the chosen changes (`chosen(path)` gives the indexes of a file's
/// changes left ticked).
export async function applyReplace(
  plans: readonly FilePlan[],
  chosen: (plan: FilePlan) => readonly number[],
  query: CompiledQuery,
  replacement: string,
  deps: ReplaceDeps,
): Promise<ReplaceOutcome> {
  const outcome: ReplaceOutcome = { documents: 0, places: 0, changedOnDisk: [], failed: [], undo: { files: [], editor: null } };
  for (const plan of plans) {
    const picked = chosen(plan);
    if (picked.length === 0) continue;
    if (plan.open) {
      const open = deps.openDocument();
      if (!open || open.path !== plan.path) continue;
      await open.keepVersion().catch(() => {});
      const edit = open.apply(picked);
      if (edit === "changed") outcome.changedOnDisk.push(plan.path);
      else {
        outcome.undo.editor = { path: plan.path, undo: edit.undo };
        outcome.documents++;
        outcome.places += picked.length;
      }
      continue;
    }
    try {
      const now = await deps.readText(plan.path);
      if (now !== plan.read) {
        outcome.changedOnDisk.push(plan.path);
        continue;
      }
      const after = applyChanges(plan.read, picked.map((i) => plan.changes[i]));
      await deps.keepVersion(plan.path, plan.read, true);
      await deps.writeText(plan.path, after);
      void deps.keepVersion(plan.path, after, false).catch(() => {});
      outcome.undo.files.push({ path: plan.path, before: plan.read, after });
      outcome.documents++;
      outcome.places += picked.length;
    } catch (e) {
      outcome.failed.push({ path: plan.path, error: message(e) });
    }
  }
  return outcome;
}

export interface UndoOutcome {
  restored: number;
  /// Documents changed since the replace, left as they are.
  changedSince: string[];
  failed: { path: string; error: string }[];
}

/// Puts every document of a replace back from the version kept before it,
/// each only while it still holds what the replace wrote.
export async function undoReplace(record: UndoRecord, deps: ReplaceDeps): Promise<UndoOutcome> {
  const out: UndoOutcome = { restored: 0, changedSince: [], failed: [] };
  if (record.editor) {
    if (record.editor.undo()) out.restored++;
    else out.changedSince.push(record.editor.path);
  }
  for (const f of record.files) {
    try {
      const now = await deps.readText(f.path);
      if (now !== f.after) {
        out.changedSince.push(f.path);
        continue;
      }
      await deps.keepVersion(f.path, f.after, true);
      await deps.writeText(f.path, f.before);
      void deps.keepVersion(f.path, f.before, false).catch(() => {});
      out.restored++;
    } catch (e) {
      out.failed.push({ path: f.path, error: message(e) });
    }
  }
  return out;
}
