/// The workspace as the page shell's core runs it: which folder is open,
/// its scan, new documents at its top level and moves between its folders.
/// Plain TypeScript over a small host, the core.

import { errorText } from "../common/errors";
import { fileNameOf, folderOf, joinPath } from "../common/paths";
import { newDocumentName } from "./names";
import { sameEntries, scanWorkspaceAtOnce, type ListedItem, type ListTree, type WorkspaceEntry } from "./scan";
import { storeWorkspace } from "./store";
import * as T from "./texts";

/// What a listener of the scan gives back (see the page shell's contract).
interface Contribution<D> {
  listed?: readonly D[];
  folders?: readonly string[];
  landed?(): void;
}

/// The core as the workspace uses it.
export interface WorkspaceHost<D> {
  state(): { workspace: string | null; docPath: string | null; entries: readonly WorkspaceEntry[]; scanSerial: number };
  patch(patch: {
    workspace?: string | null;
    entries?: readonly WorkspaceEntry[];
    listed?: readonly D[];
    featureFolders?: readonly string[];
    scanSerial?: number;
    creating?: boolean;
    docPath?: string | null;
  }): void;
  fs: {
    readDir(path: string): Promise<ListedItem[]>;
    listTree?: ListTree;
    writeTextFile(path: string, contents: string, options?: { createNew?: boolean }): Promise<unknown>;
    rename(from: string, to: string): Promise<unknown>;
  };
  chooseFolder(title: string): Promise<string | null>;
  store: Pick<Storage, "getItem" | "setItem">;
  alert(message: string): void;
  settleUnsaved(): Promise<boolean>;
  switchDocument(text: string, path: string | null): void;
  /// Runs file work after the open document's queued writes.
  serial<R>(work: () => Promise<R>): Promise<R>;
  /// The features' scan listeners, each asked once per scan.
  scanned(workspace: string | null): Promise<Contribution<D>[]>;
  moved(from: string, to: string): void;
  renamed(from: string, to: string): Promise<void>;
}

export class WorkspaceSession<D> {
  private refreshSeq = 0;
  private newestScan: Promise<void> = Promise.resolve();

  constructor(private readonly host: WorkspaceHost<D>) {}

  async choose(): Promise<void> {
    const path = await this.host.chooseFolder(T.WorkspaceDialogTitle);
    if (!path) return;
    storeWorkspace(this.host.store, path);
    this.host.patch({ workspace: path });
    await this.refresh(path);
  }

  /// Rescans the workspace and asks the features for what they list beside
  /// it. A scan overtaken by a later one, or by a change of workspace, is dropped.
  /// Done when the workspace's entries are those of a scan begun no earlier
  /// than this call: a scan overtaken by a later one waits for that one to
  /// land, so what its caller does next (a rename's links) sees the new list.
  refresh(workspace: string | null): Promise<void> {
    const scan = this.scan(workspace);
    this.newestScan = scan;
    return scan;
  }

  private async scan(workspace: string | null): Promise<void> {
    const seq = ++this.refreshSeq;
    const h = this.host;
    let entries: WorkspaceEntry[] = [];
    if (workspace) {
      entries = await scanWorkspaceAtOnce(workspace, {
        readDir: (p) => h.fs.readDir(p),
        listTree: h.fs.listTree && ((p, limits) => h.fs.listTree!(p, limits)),
      });
    }
    const contributions = await h.scanned(workspace);
    if (workspace && seq !== this.refreshSeq) return this.newestScan;
    if (workspace && h.state().workspace !== workspace) return;
    const s = h.state();
    h.patch({
      entries: workspace && sameEntries(s.entries, entries) ? s.entries : entries,
      listed: contributions.flatMap((c) => c.listed ?? []),
      featureFolders: contributions.flatMap((c) => c.folders ?? []),
      scanSerial: s.scanSerial + 1,
    });
    for (const c of contributions) c.landed?.();
  }

  private async existsInFolder(folder: string, name: string): Promise<boolean> {
    try {
      const items = await this.host.fs.readDir(folder);
      return items.some((it) => it.name === name);
    } catch {
      return false;
    }
  }

  /// Creates an empty document at the workspace's top level and opens it.
  /// An existing file is never replaced.
  async create(name: string): Promise<void> {
    const h = this.host;
    const ws = h.state().workspace;
    if (!ws) return;
    const named = newDocumentName(name);
    if (!named) return;
    if ("refused" in named) {
      h.alert(named.refused);
      return;
    }
    const { fileName } = named;
    const path = joinPath(ws, fileName);
    const taken = T.nameTaken(fileName);
    if (h.state().entries.some((e) => e.path === path)) {
      h.alert(taken);
      return;
    }
    try {
      await h.fs.writeTextFile(path, "", { createNew: true });
    } catch (e) {
      h.alert((await this.existsInFolder(ws, fileName)) ? taken : T.CreateFailed + errorText(e));
      return;
    }
    try {
      h.patch({ creating: false });
      await this.refresh(ws);
    } catch (e) {
      h.alert(T.CreateFailed + errorText(e));
      return;
    }
    // Keys typed while the file was created are settled before the switch.
    if (await h.settleUnsaved()) h.switchDocument("", path);
  }

  /// Moves a file into a folder (a drop in the file tree). Only the file
  /// moves; a file of the same name in the target folder is never replaced.
  async move(source: string, targetFolder: string): Promise<void> {
    const h = this.host;
    const name = fileNameOf(source);
    if (!name) return;
    const destination = joinPath(targetFolder, name);
    if (destination === source) return;
    if (await this.existsInFolder(targetFolder, name)) {
      h.alert(T.MoveFailed + T.moveTargetTaken(name));
      return;
    }
    // After any write of the open document under way, so that write cannot
    // land at the old place once the file has gone.
    const moved = await h.serial(async () => {
      try {
        await h.fs.rename(source, destination);
      } catch (e) {
        h.alert(T.MoveFailed + errorText(e));
        return false;
      }
      if (h.state().docPath === source) h.patch({ docPath: destination });
      h.moved(source, destination);
      return true;
    });
    if (!moved) return;
    await this.refresh(h.state().workspace);
  }

  /// Renames a file in its folder (the file tree's name input). A name
  /// without a document extension gets ".md"; another file of that name is
  /// never replaced.
  async rename(source: string, typed: string): Promise<void> {
    const h = this.host;
    const named = newDocumentName(typed);
    if (!named) return;
    if ("refused" in named) {
      h.alert(named.refused);
      return;
    }
    const destination = joinPath(folderOf(source), named.fileName);
    if (destination === source) return;
    // A change of letter case alone is the same file on some disks.
    if (destination.toLowerCase() !== source.toLowerCase() && (await this.existsInFolder(folderOf(source), named.fileName))) {
      h.alert(T.RenameFailed + T.nameTaken(named.fileName));
      return;
    }
    const renamed = await h.serial(async () => {
      try {
        await h.fs.rename(source, destination);
      } catch (e) {
        h.alert(T.RenameFailed + errorText(e));
        return false;
      }
      if (h.state().docPath === source) h.patch({ docPath: destination });
      h.moved(source, destination);
      return true;
    });
    if (!renamed) return;
    await this.refresh(h.state().workspace);
    await h.renamed(source, destination);
  }
}
