/// The open document's file as other programs see it. Before the page
/// writes the open document it compares the file on disk with the text it
/// last read or wrote there; a sync tool, git or a second editor may have
/// changed or removed it in between. The author's version can then be kept
/// as a conflict copy beside the file, leaving the disk version alone.

import { fileNameOf, folderOf, joinPath } from "../common/paths";
import { localDate, pad } from "../common/dates";

/// The file-system operations the comparison and the copy need.
export interface DiskFs {
  readTextFile(path: string): Promise<string>;
  writeTextFile(path: string, contents: string, options?: { createNew?: boolean; within?: string }): Promise<unknown>;
  readDir(path: string): Promise<{ name: string }[]>;
}

export type DiskState =
  /// the file holds what the page last read or wrote
  | { kind: "same" }
  /// another program wrote something else into it
  | { kind: "changed"; text: string }
  /// the file (or its folder) is gone: deleted or moved away
  | { kind: "missing" }
  /// it is there but cannot be read; nothing can be said about it
  | { kind: "unreadable"; error: unknown };

async function listed(fs: DiskFs, path: string): Promise<boolean | null> {
  try {
    const items = await fs.readDir(folderOf(path));
    return items.some((it) => it.name === fileNameOf(path));
  } catch {
    return null;
  }
}

/// Compares the file at `path` with `known`, the text last read from or
/// written to it.
export async function compareWithDisk(fs: DiskFs, path: string, known: string): Promise<DiskState> {
  try {
    const text = await fs.readTextFile(path);
    return text === known ? { kind: "same" } : { kind: "changed", text };
  } catch (error) {
    // A folder that cannot be listed any more went away with the file.
    return (await listed(fs, path)) ? { kind: "unreadable", error } : { kind: "missing" };
  }
}

/// The file name of a conflict copy: 名字（冲突 2026-12-16 15.30）.md, with
/// a number after the time when that name is taken as well.
export function conflictCopyName(fileName: string, at: Date, n = 1): string {
  const dot = fileName.lastIndexOf(".");
  const [stem, ext] = dot > 0 ? [fileName.slice(0, dot), fileName.slice(dot)] : [fileName, ""];
  const when = `${localDate(at)} ${pad(at.getHours())}.${pad(at.getMinutes())}`;
  return `${stem}（冲突 ${when}${n > 1 ? " " + n : ""}）${ext}`;
}

const MostConflictCopies = 50;

/// Writes `text` beside `path` under a conflict copy's name, create-only so
/// that nothing is ever replaced; yields the copy's path.
export async function writeConflictCopy(fs: DiskFs, path: string, text: string, at: Date): Promise<string> {
  const folder = folderOf(path);
  for (let n = 1; ; n++) {
    const copy = joinPath(folder, conflictCopyName(fileNameOf(path), at, n));
    try {
      // beside the document itself, never through a link to somewhere else
      await fs.writeTextFile(copy, text, { createNew: true, within: folder });
      return copy;
    } catch (error) {
      // Only a name that is taken moves on to the next one.
      if (n >= MostConflictCopies || !(await listed(fs, copy))) throw error;
    }
  }
}
