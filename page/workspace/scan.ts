import { compareNames } from "./name-order";

/// The workspace scan: one folder turned into the flat, ordered list of
/// entries that the file tree draws.

/// One row of the scan.
export interface WorkspaceEntry {
  name: string;
  path: string;
  relPath: string;
  depth: number;
  isDir: boolean;
}

/// One item of a folder listing, as the file-system service reports it.
export interface ListedItem {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
}

export type ReadDir = (path: string) => Promise<ListedItem[]>;

/// One item of a tree listing: as a folder listing reports it, and, for a
/// folder the shell went into, that folder's own items.
export interface TreeItem extends ListedItem {
  items?: TreeItem[];
}

/// Which folders a tree listing goes into (the root is level 0).
export interface TreeLimits {
  depth: number;
  skipNames: string[];
  skipHidden: boolean;
}

export type ListTree = (path: string, limits: TreeLimits) => Promise<TreeItem[]>;

/// Folders are listed down to this depth (0 is the workspace's top level).
export const DeepestFolderDepth = 3;
/// Files are listed down to this depth.
export const DeepestFileDepth = 2;

export const DocumentExtensions = [".md", ".markdown", ".txt"];
const NeverListed = new Set(["node_modules", ".git", "dist", "target"]);
/// The journal lives in its own tab, so its top-level folder is left out.
const JournalFolder = "journal";

/// The folders the scan looks into, for a tree listing of the whole workspace
/// in one request. Only a bound on the work: the scan below applies its rules
/// to the listing as it would to folder-by-folder listings.
export const ScanTreeLimits: TreeLimits = {
  depth: DeepestFolderDepth,
  skipNames: [...NeverListed],
  skipHidden: true,
};

/// The order of names shown to the author lives in name-order.ts.
export { compareNames };

export function isDocumentName(name: string): boolean {
  const lower = name.toLowerCase();
  return DocumentExtensions.some((ext) => lower.endsWith(ext));
}

function joinPath(folder: string, name: string): string {
  return folder.endsWith("/") ? folder + name : folder + "/" + name;
}

/// Lists the workspace's documents and folders in display order: within each
/// folder, subfolders first (each followed by its own contents), then files.
/// Never fails; a folder that cannot be listed contributes nothing.
/// Sibling folders are listed concurrently (each listing is a round trip to
/// the shell); the result is assembled in display order.
export async function scanWorkspace(workspace: string, readDir: ReadDir): Promise<WorkspaceEntry[]> {
  async function visit(folder: string, rel: string, depth: number): Promise<WorkspaceEntry[]> {
    if (depth > DeepestFolderDepth) return [];
    let items: ListedItem[];
    try {
      items = await readDir(folder);
    } catch {
      return [];
    }
    if (!Array.isArray(items)) return [];
    const folders = items
      .filter(
        (it) =>
          it.isDirectory &&
          !it.name.startsWith(".") &&
          !NeverListed.has(it.name) &&
          !(depth === 0 && it.name === JournalFolder),
      )
      .map((it) => it.name)
      .sort(compareNames);
    const files = items
      .filter((it) => it.isFile && !it.isDirectory && !it.name.startsWith(".") && isDocumentName(it.name))
      .map((it) => it.name)
      .sort(compareNames);

    const subtrees = await Promise.all(
      folders.map((name) => visit(joinPath(folder, name), rel ? rel + "/" + name : name, depth + 1)),
    );
    const out: WorkspaceEntry[] = [];
    folders.forEach((name, i) => {
      out.push({ name, path: joinPath(folder, name), relPath: rel ? rel + "/" + name : name, depth, isDir: true });
      for (const e of subtrees[i]) out.push(e);
    });
    if (depth <= DeepestFileDepth) {
      for (const name of files) {
        out.push({ name, path: joinPath(folder, name), relPath: rel ? rel + "/" + name : name, depth, isDir: false });
      }
    }
    return out;
  }

  return visit(workspace, "", 0);
}

/// Folder listings answered from one tree listing of `workspace`; a folder
/// the tree does not hold is listed on its own by `fallback`.
export function readDirFromTree(workspace: string, items: TreeItem[], fallback: ReadDir): ReadDir {
  const listings = new Map<string, ListedItem[]>();
  const add = (folder: string, list: TreeItem[]) => {
    listings.set(folder, list);
    for (const item of list) if (Array.isArray(item.items)) add(joinPath(folder, item.name), item.items);
  };
  add(workspace, items);
  return (path) => {
    const listed = listings.get(path);
    return listed ? Promise.resolve(listed) : fallback(path);
  };
}

/// The scan with the whole workspace listed in one request when the shell
/// offers a tree listing, folder by folder otherwise.
export async function scanWorkspaceAtOnce(
  workspace: string,
  fs: { readDir: ReadDir; listTree?: ListTree },
): Promise<WorkspaceEntry[]> {
  if (fs.listTree) {
    let items: TreeItem[] | null = null;
    try {
      items = await fs.listTree(workspace, ScanTreeLimits);
    } catch {
      items = null;
    }
    if (Array.isArray(items)) return scanWorkspace(workspace, readDirFromTree(workspace, items, fs.readDir));
  }
  return scanWorkspace(workspace, fs.readDir);
}

/// True when two scans list the same entries in the same order; a refresh
/// that finds nothing changed keeps the list it has, and nothing is redrawn.
export function sameEntries(a: readonly WorkspaceEntry[], b: readonly WorkspaceEntry[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const [x, y] = [a[i], b[i]];
    if (x.path !== y.path || x.relPath !== y.relPath || x.name !== y.name || x.depth !== y.depth || x.isDir !== y.isDir) return false;
  }
  return true;
}
