/// The journal's entries on disk: listing them, finding the same day in
/// earlier years, and joining a run of them into one text for the model.

import { joinPath } from "../common/paths";
import type { ListedItem } from "../workspace/scan";
import { entryDateOfName, journalFolder } from "./paths";
import * as T from "./texts";

export interface JournalEntry {
  date: string;
  path: string;
}

/// The entries directly in the workspace's journal folder, newest first.
/// A missing or unreadable folder lists nothing.
export async function listJournalEntries(
  workspace: string,
  readDir: (path: string) => Promise<ListedItem[]>,
): Promise<JournalEntry[]> {
  const folder = journalFolder(workspace);
  let items: ListedItem[];
  try {
    items = await readDir(folder);
  } catch {
    return [];
  }
  const entries: JournalEntry[] = [];
  for (const item of items) {
    const date = item.isFile ? entryDateOfName(item.name) : null;
    if (date) entries.push({ date, path: joinPath(folder, item.name) });
  }
  return entries.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
}

/// The other entries written on the same month and day as `date`.
export function onThisDay(entries: readonly JournalEntry[], date: string, exceptPath: string): JournalEntry[] {
  const day = date.slice(4);
  return entries.filter((e) => e.path !== exceptPath && e.date.slice(4) === day);
}

/// Reads the entries (in the given order) and joins them under a length
/// budget, oldest first. Blocks that would overrun the budget are left out
/// and counted in a note in front. An unreadable entry counts as empty.
export async function joinEntries(
  entries: readonly JournalEntry[],
  budget: number,
  label: string,
  readText: (path: string) => Promise<string>,
): Promise<string> {
  const taken: string[] = [];
  let length = 0;
  let left = 0;
  for (const entry of entries) {
    let text = "";
    try {
      text = await readText(entry.path);
    } catch {
      text = "";
    }
    const block = `## ${entry.date}\n${text.trim()}`;
    if (length + block.length > budget) {
      left++;
      continue;
    }
    taken.push(block);
    length += block.length;
  }
  const joined = taken.reverse().join("\n\n");
  return left > 0 ? `${T.omitted(label, left)}\n\n${joined}` : joined;
}
