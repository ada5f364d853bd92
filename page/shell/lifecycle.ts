/// The page shell's core: the open document's session. Which document is
/// open, whether it has unsaved changes, its saves and the look at its file
/// on disk, leaving it without losing anything, and the layout flags. The
/// workspace runs in `workspace/session.ts`, the running requests in
/// `requests.ts`, each feature's values per document in `documents.ts`.
/// Features attach through `contract.ts`. Plain TypeScript over injected
/// services, so it runs the same in the app, in a plain browser and in
/// module tests; the React components only draw a snapshot and call the
/// operations.

import { errorText } from "../common/errors";
import { fileNameOf, joinPath } from "../common/paths";
import { readWorkspace } from "../workspace/store";
import { WorkspaceSession } from "../workspace/session";
import {
  UntitledKey,
  type AttachedFeature,
  type CoreState,
  type DiskNotice,
  type EditorHandle,
  type Feature,
  type FeatureCore,
  type FeatureEvents,
  type ListedDocument,
  type ScanContribution,
  type SettingsSlot,
  type ShellServices,
  type ToolbarAnchor,
} from "./contract";
import { askFileToOpen, askFolder, askSavePath } from "./dialogs";
import { handleNativeEvent } from "./native";
import { CoreLayout } from "./layout";
import { OpenFile } from "./file";
import * as T from "./texts";

export { UntitledKey };
export type { CoreState, DiskNotice, EditorHandle, ShellServices, ToolbarAnchor };
export const AutosaveDelayMs = 2000;
/// Silent saves in a row before leaving gives up (the author kept typing).
const MostSettleRounds = 20;

export class PageShellCore extends CoreLayout implements FeatureCore {
  protected editor: EditorHandle | null = null;
  private editorRoot: HTMLElement | null = null;
  /// Work for the open document's editor asked for while it was being built.
  private waitingForEditor: ((handle: EditorHandle) => void)[] = [];
  private autosaveTimer: unknown = null;
  /// Counts editor changes, so a save can tell whether the text moved on
  /// while it was being written.
  private edits = 0;
  /// The discard question was answered OK at this document and edit count.
  private discardAgreed: { docKey: number; edits: number } | null = null;
  /// The path being opened, so a double click opens (and asks) once.
  private opening: string | null = null;
  private readonly workspace: WorkspaceSession<ListedDocument>;
  private readonly file: OpenFile;
  /// The features, attached in the order listed.
  readonly features: readonly AttachedFeature[];
  readonly untitledTitle = T.UntitledTitle;

  constructor(
    readonly services: ShellServices,
    features: readonly Feature[] = [],
  ) {
    super(services.store);
    const store = services.store;
    this.file = new OpenFile({
      state: () => this.state,
      set: (patch) => this.set(patch),
      services,
      markdownToSave: () => this.markdownToSave(),
      edits: () => this.edits,
      now: () => this.now(),
      dirtyFor: (current, saved, notice) => this.dirtyFor(current, saved, notice),
      beforeReplace: (path, text) => this.beforeReplace(path, text),
      saved: (path, text) => this.emit("saved", path, text),
      refreshWorkspace: () => void this.refreshWorkspace(),
      catchUpWithEditor: () => this.catchUpWithEditor(),
      reload: (text) => this.reloadFromDisk(text),
      switchDocument: (text, path) => this.switchDocument(text, path),
    });
    this.workspace = new WorkspaceSession<ListedDocument>({
      state: () => this.state,
      patch: (patch) => this.set(patch),
      fs: services.fs,
      chooseFolder: (title) => askFolder(services, title),
      store,
      alert: (message) => services.alert(message),
      settleUnsaved: () => this.settleUnsaved(),
      switchDocument: (text, path) => this.switchDocument(text, path),
      serial: (work) => this.file.serial(work),
      scanned: (workspace) => this.scanned(workspace),
      moved: (from, to) => this.emit("moved", from, to),
      renamed: (from, to) => Promise.all(this.features.map((f) => f.on?.renamed?.(from, to))).then(() => {}),
    });
    this.features = features.map((attach) => attach(this));
    for (const f of this.features) for (const o of f.overlays ?? []) if (o.modal) this.modalOverlays.add(o.name);
  }

  private emit<K extends keyof FeatureEvents>(event: K, ...args: Parameters<FeatureEvents[K]>): void {
    for (const f of this.features) {
      const listener = f.on?.[event] as ((...a: Parameters<FeatureEvents[K]>) => unknown) | undefined;
      listener?.(...args);
    }
  }

  /// Every feature keeps what it needs of a version about to be replaced.
  async beforeReplace(path: string, text: string | null): Promise<void> {
    await Promise.all(this.features.map((f) => f.on?.beforeReplace?.(path, text)));
  }

  announceSaved(path: string, text: string): void {
    this.emit("saved", path, text);
  }

  namesReordered(): void {
    void this.refreshWorkspace();
    this.emit("reordered");
  }

  /// Asks every feature listening to the scan; a listener that fails adds nothing.
  private async scanned(workspace: string | null): Promise<ScanContribution[]> {
    const asked = this.features.map(async (f) => {
      try {
        return (await f.on?.scanned?.(workspace)) ?? {};
      } catch {
        return {};
      }
    });
    return Promise.all(asked);
  }

  private timer(fn: () => void, ms: number): unknown {
    return this.services.setTimer ? this.services.setTimer(fn, ms) : setTimeout(fn, ms);
  }

  private clear(handle: unknown): void {
    if (handle === null) return;
    if (this.services.clearTimer) this.services.clearTimer(handle);
    else clearTimeout(handle as ReturnType<typeof setTimeout>);
  }

  private cancelTimers(): void {
    this.clear(this.autosaveTimer);
    this.autosaveTimer = null;
  }

  // ---- the editor -----------------------------------------------------

  /// `onReady`: the freshly built editor's root element and handle.
  editorReady = (root: HTMLElement, handle: EditorHandle): void => {
    this.editorRoot = root;
    this.editor = handle;
    const waiting = this.waitingForEditor;
    this.waitingForEditor = [];
    for (const run of waiting) run(handle);
  };

  withEditor(run: (handle: EditorHandle) => void): void {
    if (this.editor) run(this.editor);
    else this.waitingForEditor.push(run);
  }

  get editorElement(): HTMLElement | null {
    return this.editorRoot;
  }

  get editorHandle(): EditorHandle | null {
    return this.editor;
  }

  /// The editor's Markdown, or the current text while no editor is ready.
  /// For reading only (prompts, the selection fallback): when the editor
  /// cannot serialise, its last report stands. Saves use `markdownToSave`.
  currentMarkdown(): string {
    try {
      return this.markdownToSave();
    } catch {
      return this.state.currentText;
    }
  }

  /// The text a save writes. A serialiser failure is thrown, never replaced
  /// by an older text that would then be recorded as saved.
  private markdownToSave(): string {
    return this.editor ? this.editor.getMarkdown() : this.state.currentText;
  }

  /// `dirty`: the text differs from the saved text, or the file it was saved
  /// in is gone.
  private dirtyFor(current: string, saved: string, notice = this.state.diskNotice): boolean {
    return current !== saved || notice?.kind === "missing";
  }

  selectionOrDocument(): string {
    const sel = this.services.getSelection?.();
    const root = this.editorRoot;
    if (sel && root && !sel.isCollapsed && sel.rangeCount > 0 && sel.anchorNode && root.contains(sel.getRangeAt(0).startContainer)) {
      return sel.toString();
    }
    return this.currentMarkdown();
  }

  /// `onChange`: the editor reports its new Markdown.
  editorChanged = (text: string): void => {
    this.edits++;
    const changed = text !== this.state.savedText;
    this.set({ currentText: text, dirty: this.dirtyFor(text, this.state.savedText) });
    this.clear(this.autosaveTimer);
    this.autosaveTimer = this.timer(() => {
      this.autosaveTimer = null;
      void this.autosave();
    }, AutosaveDelayMs);
    this.emit("edited", text, changed);
  };

  private async autosave(): Promise<void> {
    const { dirty, docPath } = this.state;
    if (dirty && docPath) await this.saveTo(docPath);
  }

  // ---- the document lifecycle -----------------------------------------

  switchDocument(text: string, path: string | null): void {
    this.cancelTimers();
    this.requests.cancelAll();
    const s = this.state;
    const key = path ?? UntitledKey;
    // The old editor goes away with the switch; until the new one is ready
    // the text handed to it is the current Markdown.
    this.editor = null;
    this.editorRoot = null;
    this.waitingForEditor = [];
    this.file.opened(text);
    this.set({
      documentKey: key,
      currentText: text,
      savedText: text,
      defaultValue: text,
      docKey: s.docKey + 1,
      dirty: false,
      docPath: path,
      diskNotice: null,
      legacyEncoding: null,
      unwritable: false,
      toolbarAnchor: null,
    });
    this.emit("switched", path, text);
  }

  /// Asked before the open document is left: saves a titled document
  /// silently, asks before discarding an untitled one. It yields true only
  /// when leaving at that moment loses nothing the editor has reported:
  /// text typed while a silent save was being written is saved in turn.
  async settleUnsaved(): Promise<boolean> {
    for (let round = 0; round < MostSettleRounds; round++) {
      this.catchUpWithEditor();
      if (this.nothingToLose()) return true;
      if (!(await this.settleOnce())) return false;
    }
    return false;
  }

  private nothingToLose(): boolean {
    const agreed = this.discardAgreed;
    return !this.state.dirty || (!!agreed && agreed.docKey === this.state.docKey && agreed.edits === this.edits);
  }

  private async settleOnce(): Promise<boolean> {
    const { docPath, diskNotice } = this.state;
    if (!docPath) return this.askDiscard(T.DiscardQuestion);
    const outcome = diskNotice?.kind === "missing" ? "missing" : await this.file.write(docPath, false);
    switch (outcome) {
      case "saved":
        return true;
      case "failed":
        return this.leaveUnwritable(docPath);
      case "changed":
        return this.services.confirm(T.diskChangedOnLeave(fileNameOf(docPath))) && (await this.keepConflictCopy());
      case "missing":
        return this.askDiscard(T.diskMissingOnLeave(fileNameOf(docPath)));
    }
  }

  /// The file could not be written (it turned read-only, the disk is
  /// full…): leaving asks once whether to save the text elsewhere, else
  /// whether to discard it; never the same failing save again and again.
  private async leaveUnwritable(docPath: string): Promise<boolean> {
    if (this.services.confirm(T.saveFailedOnLeave(fileNameOf(docPath)))) {
      const path = await askSavePath(this.services, T.SaveAsDialogTitle, docPath);
      return !!path && path !== docPath && (await this.saveTo(path));
    }
    return this.askDiscard(T.DiscardQuestion);
  }

  private askDiscard(question: string): boolean {
    if (!this.services.confirm(question)) return false;
    this.discardAgreed = { docKey: this.state.docKey, edits: this.edits };
    return true;
  }

  /// The editor reports changes after a short pause; a keystroke made just
  /// before leaving must still count as a change, or it would be lost.
  private catchUpWithEditor(): void {
    if (!this.editor) return;
    const text = this.currentMarkdown();
    if (text !== this.state.currentText) this.editorChanged(text);
  }

  /// Writes the current Markdown to `path`; the document then carries that
  /// path. The open document's own file is written only while it holds
  /// what the page last read or wrote there, unless `overwrite` is given
  /// (the author chose to replace another program's version).
  async saveTo(path: string, options: { overwrite?: boolean } = {}): Promise<boolean> {
    return (await this.file.write(path, !!options.overwrite)) === "saved";
  }

  /// "另存为冲突副本": the author's version goes into a new file beside the
  /// open one, which keeps what the other program wrote.
  keepConflictCopy = (): Promise<boolean> => this.file.keepConflictCopy();

  /// "用我的版本覆盖": the author chose to replace the other program's version.
  overwriteOnDisk = async (): Promise<void> => {
    const { docPath } = this.state;
    if (!docPath) return;
    try {
      await this.beforeReplace(docPath, null);
    } catch {
      // the history could not keep the other version: the author's choice stands
    }
    await this.saveTo(docPath, { overwrite: true });
  };

  /// Looks at the open document's file: a clean document shows another
  /// program's change, a changed one gets the notice.
  checkOpenDocumentOnDisk(): Promise<void> {
    return this.file.check();
  }

  /// Puts an earlier version in the editor as the current text. It is an
  /// edit like any other: the text it replaces is kept in the history first,
  /// and the autosave writes the restored one.
  restoreText(text: string): void {
    const { docPath } = this.state;
    if (docPath) {
      const replaced = this.currentMarkdown();
      void this.beforeReplace(docPath, replaced).catch(() => {});
    }
    this.cancelTimers();
    this.editor = null;
    this.editorRoot = null;
    this.edits++;
    const s = this.state;
    this.set({
      currentText: text,
      defaultValue: text,
      docKey: s.docKey + 1,
      dirty: this.dirtyFor(text, s.savedText),
      toolbarAnchor: null,
    });
    this.emit("replaced", text);
    this.autosaveTimer = this.timer(() => {
      this.autosaveTimer = null;
      void this.autosave();
    }, AutosaveDelayMs);
  }

  /// Shows the file's new text; the document stays the same one (its key,
  /// cards and requests are kept). A ready editor takes the text in place,
  /// at once, so keys typed meanwhile land on the new text and the focus
  /// stays; without one, the editor is built anew.
  private reloadFromDisk(text: string): void {
    this.cancelTimers();
    if (this.editor?.replaceDocument?.(text)) {
      this.set({ currentText: text, savedText: text, defaultValue: text, dirty: false, diskNotice: null, toolbarAnchor: null });
      this.emit("replaced", text);
      return;
    }
    this.editor = null;
    this.editorRoot = null;
    this.set({
      currentText: text,
      savedText: text,
      defaultValue: text,
      docKey: this.state.docKey + 1,
      dirty: false,
      diskNotice: null,
      toolbarAnchor: null,
    });
    this.emit("replaced", text);
  }

  now(): Date {
    return this.services.now ? this.services.now() : new Date();
  }

  private untitledDefaultPath(): string {
    const ws = this.state.workspace;
    return ws ? joinPath(ws, T.UntitledFileName) : T.UntitledFileName;
  }

  async saveDocument(): Promise<void> {
    const { docPath, diskNotice } = this.state;
    if (docPath) {
      // A file that is gone is not re-created behind the author's back: ⌘S
      // asks where to save, starting at the old place.
      if (diskNotice?.kind === "missing" || (await this.file.write(docPath, false)) === "missing") await this.saveDocumentAs();
      return;
    }
    const path = await askSavePath(this.services, T.SaveDialogTitle, this.untitledDefaultPath());
    if (path) await this.saveTo(path);
  }

  /// The author's click on the encoding bar: the open document's file,
  /// read as GB18030 or Big5, is written as UTF-8 (crash-safe), its text
  /// as read kept in the draft history first; then it may be edited.
  async convertToUtf8(): Promise<boolean> {
    const { docPath, legacyEncoding, defaultValue } = this.state;
    if (!docPath || !legacyEncoding) return false;
    try {
      await this.beforeReplace(docPath, defaultValue);
    } catch {
      // The history is a convenience; the conversion does not wait on it.
    }
    this.set({ legacyEncoding: null });
    if ((await this.file.write(docPath, true)) === "saved") return true;
    this.set({ legacyEncoding });
    return false;
  }

  async saveDocumentAs(): Promise<void> {
    const { docPath } = this.state;
    const path = await askSavePath(this.services, T.SaveAsDialogTitle, docPath ?? this.untitledDefaultPath());
    if (path) await this.saveTo(path);
  }

  async openDocument(path: string): Promise<void> {
    // A second request for the path being opened (a double click) is the same one.
    if (this.opening === path) return;
    this.opening = path;
    try {
      if (!(await this.settleUnsaved())) return;
      let text: string;
      let encoding = "UTF-8";
      let writable: boolean | undefined;
      try {
        const fs = this.services.fs;
        if (fs.readDocument) ({ text, encoding, writable } = await fs.readDocument(path));
        else text = await fs.readTextFile(path);
      } catch (e) {
        this.services.alert(T.OpenFailed + errorText(e));
        return;
      }
      // Keys typed while the file was read are settled as well.
      if (!(await this.settleUnsaved())) return;
      this.switchDocument(text, path);
      if (encoding !== "UTF-8") this.set({ legacyEncoding: encoding });
      if (writable === false) this.set({ unwritable: true });
    } finally {
      if (this.opening === path) this.opening = null;
    }
  }

  /// Opens a path chosen in the file tree, the journal list, the backlinks
  /// or the graph, unless it is the open document already.
  openIfOther = (path: string): void => {
    if (path !== this.state.docPath) void this.openDocument(path);
  };

  async chooseAndOpenFile(): Promise<void> {
    const path = await askFileToOpen(this.services, this.state.workspace);
    if (path) await this.openDocument(path);
  }

  async chooseWorkspace(): Promise<void> {
    await this.workspace.choose();
  }

  /// Rescans the workspace (the open one unless another is named).
  refreshWorkspace(workspace: string | null = this.state.workspace): Promise<void> {
    return this.workspace.refresh(workspace);
  }

  /// ⌘N: the name input in the file list, or a blank untitled document
  /// when there is no workspace.
  async newDocument(): Promise<void> {
    if (this.state.workspace) {
      this.set({ treeOpen: true, leftTab: "files", creating: true });
      return;
    }
    if (await this.settleUnsaved()) this.switchDocument("", null);
  }

  /// The file list's name input was confirmed.
  createSubmit = async (name: string): Promise<void> => {
    if (await this.settleUnsaved()) await this.createInWorkspace(name);
  };

  createCancel = (): void => {
    this.set({ creating: false });
  };

  createInWorkspace(name: string): Promise<void> {
    return this.workspace.create(name);
  }

  moveFile(source: string, targetFolder: string): Promise<void> {
    return this.workspace.move(source, targetFolder);
  }

  renameFile(source: string, typed: string): Promise<void> {
    return this.workspace.rename(source, typed);
  }

  rewriteDocument(path: string, before: string, after: string): Promise<boolean> {
    return this.file.rewrite(path, before, after);
  }

  /// ⌘W and the menu's "关闭窗口".
  async closeWindow(): Promise<void> {
    this.clear(this.autosaveTimer);
    this.autosaveTimer = null;
    if (await this.settleUnsaved()) this.services.invoke("close_main_window").catch(() => {});
  }

  /// ⌘Q ("menu-quit").
  async quit(): Promise<void> {
    if (await this.settleUnsaved()) this.services.invoke("force_quit").catch(() => {});
  }

  settingsParts(): SettingsSlot[] {
    return this.features.flatMap((f) => f.settings ?? []);
  }

  settingsSaved = (): void => this.emit("settingsSaved");

  /// Runs a feature's action by name.
  runAction(name: string): void {
    for (const f of this.features) {
      const action = f.actions?.[name];
      if (action) {
        action();
        return;
      }
    }
  }

  // ---- commands from the menu -----------------------------------------

  /// A native event arrived from the shell.
  handleNativeEvent(name: string, payload: unknown): void {
    handleNativeEvent(this, name, payload);
  }

  /// Start-up work once the page shell is drawn.
  start(): void {
    void this.refreshWorkspace();
    this.emit("started");
  }

  /// The window gained focus.
  windowFocused = (): void => this.followDisk();

  /// The tree and the open document catch up with the disk: a clean document
  /// shows the new text, a changed one gets the notice.
  followDisk(): void {
    void this.refreshWorkspace();
    void this.checkOpenDocumentOnDisk();
  }

  dispose(): void {
    this.cancelTimers();
    this.requests.cancelAll();
    this.emit("stopped");
    this.dropListeners();
  }
}
