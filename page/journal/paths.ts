/// Where the journal lives in a workspace and which files are its entries.
/// Paths are absolute and "/"-separated.

import { fileNameOf, folderOf, joinPath } from "../common/paths";
import { localDate } from "../common/dates";

export const JournalFolderName = "journal";

export function journalFolder(workspace: string): string {
  return joinPath(workspace, JournalFolderName);
}

/// The path of the journal entry for a day.
export function journalPath(workspace: string, day: Date): string {
  return joinPath(journalFolder(workspace), localDate(day) + ".md");
}

const EntryName = /^(\d{4}-\d{2}-\d{2})\.md$/;

/// True when the path lies anywhere inside the workspace's `journal` folder
/// (the copilot stays out of such documents).
export function isJournalPath(workspace: string | null | undefined, path: string | null | undefined): boolean {
  if (!workspace || !path) return false;
  return path.startsWith(journalFolder(workspace) + "/");
}

/// The entry's date when the path is an entry of that workspace's journal:
/// directly in `journal/`, named YYYY-MM-DD followed by ".md".
export function journalDateOf(path: string | null | undefined, workspace: string | null | undefined): string | null {
  if (!workspace || !path) return null;
  if (folderOf(path) !== journalFolder(workspace)) return null;
  const m = EntryName.exec(fileNameOf(path));
  return m ? m[1] : null;
}

/// True when the path is shaped like an entry (YYYY-MM-DD.md directly in a
/// folder named `journal`), whatever workspace is open: an entry opened from
/// one workspace stays an entry after another is opened, and so does one
/// opened from outside any workspace.
export function isEntryShapedPath(path: string | null | undefined): boolean {
  if (!path) return false;
  return fileNameOf(folderOf(path)) === "journal" && EntryName.test(fileNameOf(path));
}

/// A document the journal keeps free of unasked notes: anything in the open
/// workspace's journal folder, and an entry-shaped file wherever it lies.
export function isJournalDocument(workspace: string | null | undefined, path: string | null | undefined): boolean {
  return isJournalPath(workspace, path) || isEntryShapedPath(path);
}

/// The date of an entry's file name, or null for any other name.
export function entryDateOfName(name: string): string | null {
  const m = EntryName.exec(name);
  return m ? m[1] : null;
}

/// The self-portrait file in the journal folder.
export function selfPortraitPath(workspace: string): string {
  return journalFolder(workspace) + "/self.md";
}
