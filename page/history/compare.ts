/// A snapshot against the current text, line by line (the jsdiff library).

import { diffLines } from "diff";

export interface LineChange {
  kind: "same" | "added" | "removed";
  text: string;
}

export interface Comparison {
  /// Lines the current text has that the snapshot has not.
  added: number;
  /// Lines of the snapshot the current text no longer has.
  removed: number;
  changes: LineChange[];
}

function lineCount(value: string): number {
  if (!value) return 0;
  return value.split("\n").length - (value.endsWith("\n") ? 1 : 0);
}

export function compareVersions(snapshot: string, current: string): Comparison {
  const changes: LineChange[] = [];
  let added = 0;
  let removed = 0;
  for (const part of diffLines(snapshot, current)) {
    const kind = part.added ? "added" : part.removed ? "removed" : "same";
    if (kind === "added") added += lineCount(part.value);
    if (kind === "removed") removed += lineCount(part.value);
    changes.push({ kind, text: part.value });
  }
  return { added, removed, changes };
}
