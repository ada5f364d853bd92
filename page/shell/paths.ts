/// Path helpers. Paths are absolute and "/"-separated.

/// The text before the last "/".
export function folderOf(path: string): string {
  const i = path.lastIndexOf("/");
  return i < 0 ? "" : path.slice(0, i);
}

/// The text after the last "/".
export function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function joinPath(folder: string, name: string): string {
  return folder.endsWith("/") ? folder + name : folder + "/" + name;
}

/// A local date written YYYY-MM-DD, month and day zero-padded.
export function localDate(d: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export const JournalFolderName = "journal";

export function journalFolder(workspace: string): string {
  return joinPath(workspace, JournalFolderName);
}

/// The path of the journal entry for a day.
export function journalPath(workspace: string, day: Date): string {
  return joinPath(journalFolder(workspace), localDate(day) + ".md");
}

/// True when the path lies directly in the workspace's journal folder and is
/// named by a date written YYYY-MM-DD followed by ".md".
export function isJournalEntryPath(workspace: string | null, path: string | null): boolean {
  if (!workspace || !path) return false;
  return folderOf(path) === journalFolder(workspace) && /^\d{4}-\d{2}-\d{2}\.md$/.test(fileNameOf(path));
}
