import type { EditorState, Transaction } from "@milkdown/kit/prose/state";
/// The page shell's state and the document lifecycle: which document is open,
/// whether it has unsaved changes, the workspace and its scan, the layout
/// flags and the overlays. Plain TypeScript over injected services, so it
/// runs the same in the app, in a plain browser and in module tests; the
/// React components only draw a snapshot and call the operations.

import { sameEntries, scanWorkspaceAtOnce, type ListedItem, type ListTree, type WorkspaceEntry } from "../workspace/scan";
import { newDocumentName } from "../workspace/names";
import { readWorkspace, storeWorkspace } from "../workspace/store";
import { readPanelWidth, storePanelWidth } from "./panelWidth";
import { compareWithDisk, writeConflictCopy } from "./onDisk";
import { fileNameOf, folderOf, joinPath, journalFolder, journalPath } from "./paths";
import * as T from "./texts";

export const UntitledKey = "__untitled__";
export const AutosaveDelayMs = 2000;
/// Silent saves in a row before leaving gives up (the author kept typing).
const MostSettleRounds = 20;

type WriteOutcome = "saved" | "failed" | "changed" | "missing";

export type FormatName = string;

/// The editor handle handed over through `onReady`.
export interface EditorHandle {
  getMarkdown(): string;
  insertMarkdown(markdown: string): void;
  insertQuote(text: string): void;
  getCursorBlock(): { text: string; atEnd: boolean } | null;
  applyFormat(format: FormatName): void;
  /// Selects the `occurrence`-th appearance of a text (a search hit) and
  /// scrolls it into view; false when the text is not there.
  revealText?(text: string, occurrence: number): boolean;
  /// Applies one change made from the editor's state (`make` gives null for
  /// none) as a single undo step that is not the author's typing; says
  /// whether anything changed.
  transform?(make: (state: EditorState) => Transaction | null): boolean;
}

export interface JournalEntry {
  date: string;
  path: string;
}

export interface Heading {
  level: number;
  text: string;
  index: number;
}

export interface Backlink {
  name: string;
  path: string;
}

export interface ToolbarAnchor {
  top: number;
  left: number;
  selection: string;
}

export interface UpdateInfo {
  version: string;
  notes: string;
}

export type UpdateStatus = "idle" | "downloading" | "ready";

/// What the page tells the author about the open document's file: another
/// program changed it ("changed") or it is gone ("missing"). Shown until the
/// author's text is safely written somewhere.
export interface DiskNotice {
  kind: "changed" | "missing";
  fileName: string;
}

export type LeftTab = "files" | "outline" | "journal";

/// Review and copilot cards, materials and AI settings are records owned by
/// the AI and materials modules; the shell only keeps and hands them on.
export type Card = { id: string } & Record<string, unknown>;
export type Material = Record<string, unknown>;

export interface ShellState {
  workspace: string | null;
  docPath: string | null;
  docKey: number;
  defaultValue: string;
  dirty: boolean;
  currentText: string;
  savedText: string;
  /// The per-document key: the path at the moment of the switch, or "__untitled__".
  documentKey: string;
  treeOpen: boolean;
  leftTab: LeftTab;
  sidebarOpen: boolean;
  panelWidth: number;
  settingsOpen: boolean;
  paletteOpen: boolean;
  graphOpen: boolean;
  exportOpen: boolean;
  expandedCard: string | null;
  creating: boolean;
  entries: readonly WorkspaceEntry[];
  journalEntries: readonly JournalEntry[];
  headings: readonly Heading[];
  backlinks: readonly Backlink[];
  cards: readonly Card[];
  copilotCards: readonly Card[];
  materials: readonly Material[];
  diskNotice: DiskNotice | null;
  /// The encoding of the open document's file when it is not UTF-8
  /// ("GB18030", "Big5"): the document is shown read-only until the author
  /// converts the file, and nothing is written to it before.
  legacyEncoding: string | null;
  /// The open document's file may not be written (see `readOnlyFile`): it
  /// is shown read-only, and 另存为… makes an editable copy.
  unwritable: boolean;
  toolbarAnchor: ToolbarAnchor | null;
  aiSettings: unknown;
  profileReminder: string | null;
  updateInfo: UpdateInfo | null;
  updateStatus: UpdateStatus;
  updateProgress: number;
  updateError: string | null;
  /// How many workspace scans have landed; drawn on the page so that tests
  /// and benchmarks can wait for a refresh.
  scanSerial: number;
  /// The shell cannot follow this workspace on disk (too many folders):
  /// changes show when the window gains the focus. Said once.
  watchLimited: boolean;
}

/// The shell's services as the page shell uses them (page/platform in the app).
export interface ShellServices {
  fs: {
    readTextFile(path: string): Promise<string>;
    /// A document's text and its encoding, where the shell offers it.
    /// `writable`: whether a save may replace the file (false: it opens read-only).
    readDocument?(path: string): Promise<{ text: string; encoding: string; writable?: boolean }>;
    /// `within`: refused when a link leads the path out of that folder.
    writeTextFile(path: string, contents: string, options?: { createNew?: boolean; within?: string }): Promise<unknown>;
    mkdir(path: string, options?: { recursive?: boolean }): Promise<unknown>;
    readDir(path: string): Promise<ListedItem[]>;
    /// The workspace in one request, where the shell offers it.
    listTree?: ListTree;
    rename(from: string, to: string): Promise<unknown>;
  };
  dialog: {
    open(options: {
      title?: string;
      defaultPath?: string;
      directory?: boolean;
      multiple?: boolean;
      filters?: { name: string; extensions: string[] }[];
    }): Promise<string | string[] | null>;
    save(options: {
      title?: string;
      defaultPath?: string;
      filters?: { name: string; extensions: string[] }[];
    }): Promise<string | null>;
  };
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  relaunch(): Promise<unknown>;
  alert(message: string): void;
  confirm(message: string): boolean;
  store: Pick<Storage, "getItem" | "setItem">;
  /// The window's selection, for `selectionOrDocument`.
  getSelection?(): Selection | null;
  now?(): Date;
  setTimer?(fn: () => void, ms: number): unknown;
  clearTimer?(handle: unknown): void;
}

/// Work that later modules plug into the lifecycle. Every hook is optional;
/// without it the shell behaves as if that feature had nothing to show.
export interface ShellExtensions {
  /// The journal entries of a workspace, newest first.
  listJournalEntries?(workspace: string): Promise<JournalEntry[]>;
  /// The self-portrait reminder, worked out after every journal listing.
  profileReminder?(workspace: string, entries: readonly JournalEntry[]): Promise<string | null> | string | null;
  /// The outline of a text.
  outline?(text: string): Heading[];
  /// The documents linking to the open one, after every rescan or switch.
  backlinks?(state: ShellState): Promise<Backlink[]>;
  listMaterials?(docPath: string): Promise<Material[]>;
  saveMaterial?(docPath: string, material: Material): Promise<unknown>;
  deleteMaterial?(material: Material): Promise<unknown>;
  /// Runs after every document switch (the journal's blank-entry check).
  afterSwitch?(shell: PageShellCore, path: string | null, text: string): void;
  /// Runs on every editor change before the dirty flag is worked out (the
  /// journal's first-text rule).
  onEdit?(shell: PageShellCore, text: string): void;
  /// The copilot's debounce: its delay and the check run when it fires.
  copilotDebounceMs?(shell: PageShellCore): number;
  copilotCheck?(shell: PageShellCore): void;
  /// Reads the AI settings at start.
  loadAISettings?(): unknown;
  /// Runs once when the page shell is mounted (the silent update check).
  onStart?(shell: PageShellCore): void;
  /// The update check behind the settings panel's button.
  checkUpdate?(shell: PageShellCore): Promise<"unsupported" | "found" | "latest" | "error">;
  startUpdate?(shell: PageShellCore): Promise<void>;
  /// The restart after an update failed: shows why.
  relaunchFailed?(shell: PageShellCore, error: unknown): void;
  /// A document's text was written to its file (autosave included).
  afterSave?(shell: PageShellCore, path: string, text: string): void;
  /// A document's text is about to be replaced by another version: the
  /// file's, before the author's version overwrites it (`text` null: read
  /// it from the file), or the open text, before another program's change
  /// replaces it.
  beforeReplace?(shell: PageShellCore, path: string, text: string | null): Promise<void> | void;
  /// A document was moved or renamed inside the app.
  afterMove?(shell: PageShellCore, from: string, to: string): void;
  /// A document was renamed in the file tree (after the rescan).
  afterRename?(shell: PageShellCore, from: string, to: string): Promise<void> | void;
}

export type CheckResult = "unsupported" | "found" | "latest" | "error";

/// The text of a failure reported by a service (plain strings from the shell).
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

export class PageShellCore {
  private state: ShellState;
  private readonly listeners = new Set<() => void>();
  private editor: EditorHandle | null = null;
  private editorRoot: HTMLElement | null = null;
  /// Work for the open document's editor asked for while it was being built.
  private waitingForEditor: ((handle: EditorHandle) => void)[] = [];
  private autosaveTimer: unknown = null;
  private copilotTimer: unknown = null;
  /// Counts editor changes, so a save can tell whether the text moved on
  /// while it was being written.
  private edits = 0;
  /// The text the page last read from or wrote to the open document's file;
  /// the file is written over only while it still holds this.
  private diskText = "";
  /// Writes of the open document and the look at its file run one at a
  /// time, so a comparison never sees a write of the page's own half done.
  private diskWork: Promise<unknown> = Promise.resolve();
  /// The discard question was answered OK at this document and edit count.
  private watchLimitTold = false;
  /// Files written in this session: the first write of each keeps the disk version.
  private readonly writtenThisSession = new Set<string>();
  private backlinkSeq = 0;
  private discardAgreed: { docKey: number; edits: number } | null = null;
  /// The path being opened, so a double click opens (and asks) once.
  private opening: string | null = null;
  /// Whether the editor was the last surface of the page to take the focus.
  private editorLastFocused = false;
  private refreshSeq = 0;
  private readonly perDocCards = new Map<string, readonly Card[]>();
  private readonly perDocCopilotCards = new Map<string, readonly Card[]>();
  private readonly inFlight = new Map<string, () => void>();

  constructor(
    readonly services: ShellServices,
    readonly ext: ShellExtensions = {},
  ) {
    const store = services.store;
    this.state = {
      workspace: readWorkspace(store),
      docPath: null,
      docKey: 0,
      defaultValue: "",
      dirty: false,
      currentText: "",
      savedText: "",
      documentKey: UntitledKey,
      treeOpen: true,
      leftTab: "files",
      sidebarOpen: true,
      panelWidth: readPanelWidth(store),
      settingsOpen: false,
      paletteOpen: false,
      graphOpen: false,
      exportOpen: false,
      expandedCard: null,
      creating: false,
      entries: [],
      journalEntries: [],
      headings: [],
      backlinks: [],
      cards: [],
      copilotCards: [],
      materials: [],
      diskNotice: null,
      legacyEncoding: null,
      unwritable: false,
      toolbarAnchor: null,
      aiSettings: ext.loadAISettings ? ext.loadAISettings() : null,
      profileReminder: null,
      updateInfo: null,
      updateStatus: "idle",
      updateProgress: 0,
      updateError: null,
      scanSerial: 0,
      watchLimited: false,
    };
  }

  // ---- state plumbing -------------------------------------------------

  /// The current state; a new object after every change.
  get snapshot(): ShellState {
    return this.state;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): ShellState => this.state;

  set(patch: Partial<ShellState>): void {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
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
    this.clear(this.copilotTimer);
    this.autosaveTimer = this.copilotTimer = null;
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

  /// Runs `run` on the open document's editor: now, or as soon as the editor
  /// being built for it is ready. A switch to another document drops it.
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

  /// The selected text when a selection starts inside the editor, else the document.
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
    this.state = { ...this.state, currentText: text };
    this.ext.onEdit?.(this, text);
    const changed = text !== this.state.savedText;
    this.set({ currentText: text, dirty: this.dirtyFor(text, this.state.savedText), headings: this.outline(text) });
    this.clear(this.autosaveTimer);
    this.autosaveTimer = this.timer(() => {
      this.autosaveTimer = null;
      void this.autosave();
    }, AutosaveDelayMs);
    if (changed) {
      this.clear(this.copilotTimer);
      this.copilotTimer = null;
      if (this.ext.copilotCheck) {
        const delay = this.ext.copilotDebounceMs ? this.ext.copilotDebounceMs(this) : 3000;
        this.copilotTimer = this.timer(() => {
          this.copilotTimer = null;
          this.ext.copilotCheck?.(this);
        }, delay);
      }
    }
  };

  private outline(text: string): Heading[] {
    return this.ext.outline ? this.ext.outline(text) : [];
  }

  private async autosave(): Promise<void> {
    const { dirty, docPath } = this.state;
    if (dirty && docPath) await this.saveTo(docPath);
  }

  // ---- the document lifecycle -----------------------------------------

  /// The only way the open document changes.
  switchDocument(text: string, path: string | null): void {
    this.cancelTimers();
    const s = this.state;
    this.perDocCards.set(s.documentKey, s.cards);
    this.perDocCopilotCards.set(s.documentKey, s.copilotCards);
    this.cancelAllRequests();
    const key = path ?? UntitledKey;
    // The old editor goes away with the switch; until the new one is ready
    // the text handed to it is the current Markdown.
    this.editor = null;
    this.editorRoot = null;
    this.waitingForEditor = [];
    this.diskText = text;
    this.set({
      cards: this.perDocCards.get(key) ?? [],
      copilotCards: this.perDocCopilotCards.get(key) ?? [],
      documentKey: key,
      currentText: text,
      savedText: text,
      defaultValue: text,
      headings: this.outline(text),
      docKey: s.docKey + 1,
      dirty: false,
      docPath: path,
      diskNotice: null,
      legacyEncoding: null,
      unwritable: false,
      toolbarAnchor: null,
    });
    void this.reloadMaterials(path);
    void this.updateBacklinks();
    this.ext.afterSwitch?.(this, path, text);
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
    const outcome = diskNotice?.kind === "missing" ? "missing" : await this.write(docPath, false);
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
      const path = await this.askSavePath(T.SaveAsDialogTitle, docPath);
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

  /// Runs file work on the open document after the work queued before it.
  private serial<R>(work: () => Promise<R>): Promise<R> {
    const run = this.diskWork.then(work, work);
    this.diskWork = run.catch(() => {});
    return run;
  }

  /// Writes the current Markdown to `path`; the document then carries that
  /// path. The open document's own file is written only while it holds
  /// what the page last read or wrote there, unless `overwrite` is given
  /// (the author chose to replace another program's version).
  async saveTo(path: string, options: { overwrite?: boolean } = {}): Promise<boolean> {
    return (await this.write(path, !!options.overwrite)) === "saved";
  }

  private write(path: string, overwrite: boolean): Promise<WriteOutcome> {
    const docKey = this.state.docKey;
    // A file in another encoding is written only by `convertToUtf8`.
    if (this.state.legacyEncoding && path === this.state.docPath && !overwrite) return Promise.resolve("failed");
    if (this.state.unwritable && path === this.state.docPath) return Promise.resolve("failed");
    let asked: string;
    try {
      asked = this.markdownToSave();
    } catch (e) {
      this.services.alert(T.SaveFailed + errorText(e));
      return Promise.resolve("failed");
    }
    const ownFile = path === this.state.docPath;
    const knownThen = this.diskText;
    return this.serial(async () => {
      // Queued behind other file work: while the document is still open the
      // newest text is written (to its file, which may have been moved in the
      // meantime), else the text it had when the save was asked.
      const stillOpen = this.state.docKey === docKey;
      if (stillOpen && ownFile && this.state.docPath) path = this.state.docPath;
      const guarded = ownFile && !overwrite;
      let text = asked;
      try {
        if (stillOpen) text = this.markdownToSave();
      } catch (e) {
        this.services.alert(T.SaveFailed + errorText(e));
        return "failed";
      }
      const edits = this.edits;
      if (guarded) {
        const disk = await compareWithDisk(this.services.fs, path, stillOpen ? this.diskText : knownThen);
        if (disk.kind === "unreadable") {
          this.services.alert(T.SaveFailed + errorText(disk.error));
          return "failed";
        }
        if (disk.kind !== "same") {
          if (this.state.docKey === docKey) this.showDiskNotice(disk.kind, path);
          return disk.kind;
        }
      }
      // The first write of a file in this session keeps the version on disk
      // first: it may come from elsewhere, and the history would not hold it.
      const before = stillOpen ? this.diskText : knownThen;
      if (guarded && !this.writtenThisSession.has(path) && before.trim() !== "" && before !== text) {
        try {
          await this.ext.beforeReplace?.(this, path, before);
        } catch {
          // the history could not keep it: the author's save goes ahead
        }
      }
      this.writtenThisSession.add(path);
      try {
        await this.services.fs.writeTextFile(path, text);
      } catch (e) {
        this.services.alert(T.SaveFailed + errorText(e));
        return "failed";
      }
      this.ext.afterSave?.(this, path, text);
      // A save that finishes after a switch belongs to a document that is no
      // longer open: the file is written, the new document is left alone.
      if (this.state.docKey === docKey) {
        // Text typed while the write was under way is not on disk: it keeps
        // the document dirty, so the next autosave or ⌘S writes it.
        const current = this.edits === edits ? text : this.state.currentText;
        this.diskText = text;
        this.set({
          currentText: current,
          savedText: text,
          dirty: current !== text,
          docPath: path,
          diskNotice: null,
          unwritable: false,
        });
      }
      void this.refreshWorkspace(this.state.workspace);
      return "saved";
    });
  }

  private showDiskNotice(kind: DiskNotice["kind"], path: string): void {
    const notice = { kind, fileName: fileNameOf(path) };
    const s = this.state;
    if (s.diskNotice?.kind === kind && s.diskNotice.fileName === notice.fileName) return;
    this.set({ diskNotice: notice, dirty: this.dirtyFor(s.currentText, s.savedText, notice) });
  }

  /// "另存为冲突副本": the author's version goes into a new file beside the
  /// open one, which keeps what the other program wrote; the copy becomes
  /// the open document.
  keepConflictCopy = async (): Promise<boolean> => {
    return this.serial(async () => {
      const { docPath, docKey } = this.state;
      if (!docPath) return false;
      let text: string;
      try {
        text = this.markdownToSave();
      } catch (e) {
        this.services.alert(T.SaveFailed + errorText(e));
        return false;
      }
      const edits = this.edits;
      let copy: string;
      try {
        copy = await writeConflictCopy(this.services.fs, docPath, text, this.now());
      } catch (e) {
        this.services.alert(T.SaveFailed + errorText(e));
        return false;
      }
      this.ext.afterSave?.(this, copy, text);
      if (this.state.docKey === docKey) {
        const current = this.edits === edits ? text : this.state.currentText;
        this.diskText = text;
        this.set({ docPath: copy, currentText: current, savedText: text, dirty: current !== text, diskNotice: null });
      }
      void this.refreshWorkspace(this.state.workspace);
      return true;
    });
  };

  /// "用我的版本覆盖": the author chose to replace the other program's version.
  overwriteOnDisk = async (): Promise<void> => {
    const { docPath } = this.state;
    if (!docPath) return;
    try {
      await this.ext.beforeReplace?.(this, docPath, null);
    } catch {
      // the history could not keep the other version: the author's choice stands
    }
    await this.saveTo(docPath, { overwrite: true });
  };

  /// Looks at the open document's file (the window gained focus): an
  /// unchanged document is reloaded when another program changed its file;
  /// a changed one keeps the author's text and says so; a file that is gone
  /// is reported and the text stays unsaved.
  checkOpenDocumentOnDisk(): Promise<void> {
    return this.serial(async () => {
      const { docPath, docKey } = this.state;
      if (!docPath) return;
      const disk = await compareWithDisk(this.services.fs, docPath, this.diskText);
      if (this.state.docKey !== docKey || this.state.docPath !== docPath) return;
      this.catchUpWithEditor();
      const s = this.state;
      if (disk.kind === "same") {
        if (s.diskNotice) this.set({ diskNotice: null, dirty: this.dirtyFor(s.currentText, s.savedText, null) });
      } else if (disk.kind === "changed" && s.currentText === s.savedText) {
        void this.ext.beforeReplace?.(this, docPath, s.currentText);
        this.reloadFromDisk(disk.text);
      } else if (disk.kind !== "unreadable") {
        this.showDiskNotice(disk.kind, docPath);
      }
    });
  }

  /// Puts an earlier version in the editor as the current text. It is an
  /// edit like any other: the text it replaces is kept in the history first,
  /// and the autosave writes the restored one.
  restoreText(text: string): void {
    const { docPath } = this.state;
    if (docPath) {
      const replaced = this.currentMarkdown();
      void Promise.resolve(this.ext.beforeReplace?.(this, docPath, replaced)).catch(() => {});
    }
    this.cancelTimers();
    this.editor = null;
    this.editorRoot = null;
    this.edits++;
    const s = this.state;
    this.set({
      currentText: text,
      defaultValue: text,
      headings: this.outline(text),
      docKey: s.docKey + 1,
      dirty: this.dirtyFor(text, s.savedText),
      toolbarAnchor: null,
    });
    this.autosaveTimer = this.timer(() => {
      this.autosaveTimer = null;
      void this.autosave();
    }, AutosaveDelayMs);
  }

  /// Shows the file's new text in a rebuilt editor; the document stays the
  /// same one (its key, cards and requests are kept).
  private reloadFromDisk(text: string): void {
    this.cancelTimers();
    this.editor = null;
    this.editorRoot = null;
    this.diskText = text;
    this.set({
      currentText: text,
      savedText: text,
      defaultValue: text,
      headings: this.outline(text),
      docKey: this.state.docKey + 1,
      dirty: false,
      diskNotice: null,
      toolbarAnchor: null,
    });
  }

  private now(): Date {
    return this.services.now ? this.services.now() : new Date();
  }

  private untitledDefaultPath(): string {
    const ws = this.state.workspace;
    return ws ? joinPath(ws, T.UntitledFileName) : T.UntitledFileName;
  }

  private async askSavePath(title: string, defaultPath: string): Promise<string | null> {
    try {
      return await this.services.dialog.save({ title, defaultPath, filters: [{ name: "Markdown", extensions: ["md"] }] });
    } catch (e) {
      this.reportDialogFailure(T.SaveFailed, e);
      return null;
    }
  }

  private reportDialogFailure(prefix: string, e: unknown): void {
    // Outside the desktop shell there are no dialogs: the command does nothing.
    if (e === "no shell") return;
    this.services.alert(prefix + errorText(e));
  }

  async saveDocument(): Promise<void> {
    const { docPath, diskNotice } = this.state;
    if (docPath) {
      // A file that is gone is not re-created behind the author's back: ⌘S
      // asks where to save, starting at the old place.
      if (diskNotice?.kind === "missing" || (await this.write(docPath, false)) === "missing") await this.saveDocumentAs();
      return;
    }
    const path = await this.askSavePath(T.SaveDialogTitle, this.untitledDefaultPath());
    if (path) await this.saveTo(path);
  }

  /// The author's click on the encoding bar: the open document's file,
  /// read as GB18030 or Big5, is written as UTF-8 (crash-safe), its text
  /// as read kept in the draft history first; then it may be edited.
  async convertToUtf8(): Promise<boolean> {
    const { docPath, legacyEncoding, defaultValue } = this.state;
    if (!docPath || !legacyEncoding) return false;
    try {
      await this.ext.beforeReplace?.(this, docPath, defaultValue);
    } catch {
      // The history is a convenience; the conversion does not wait on it.
    }
    this.set({ legacyEncoding: null });
    if ((await this.write(docPath, true)) === "saved") return true;
    this.set({ legacyEncoding });
    return false;
  }

  async saveDocumentAs(): Promise<void> {
    const { docPath } = this.state;
    const path = await this.askSavePath(T.SaveAsDialogTitle, docPath ?? this.untitledDefaultPath());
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
    let chosen: string | string[] | null;
    try {
      chosen = await this.services.dialog.open({
        title: T.OpenFileDialogTitle,
        multiple: false,
        defaultPath: this.state.workspace ?? undefined,
        filters: [{ name: "Markdown", extensions: ["md", "markdown", "txt"] }],
      });
    } catch (e) {
      this.reportDialogFailure(T.OpenFailed, e);
      return;
    }
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (path) await this.openDocument(path);
  }

  async chooseWorkspace(): Promise<void> {
    let chosen: string | string[] | null;
    try {
      chosen = await this.services.dialog.open({ title: T.WorkspaceDialogTitle, directory: true, multiple: false });
    } catch (e) {
      this.reportDialogFailure(T.OpenFailed, e);
      return;
    }
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return;
    storeWorkspace(this.services.store, path);
    this.set({ workspace: path });
    await this.refreshWorkspace(path);
  }

  /// Rescans the workspace and lists its journal. A scan overtaken by a
  /// later one, or by a change of workspace, is dropped.
  async refreshWorkspace(workspace: string | null): Promise<void> {
    const seq = ++this.refreshSeq;
    if (!workspace) {
      this.set({ entries: [], journalEntries: [], profileReminder: null, scanSerial: this.state.scanSerial + 1 });
      void this.updateBacklinks();
      return;
    }
    const fs = this.services.fs;
    const entries = await scanWorkspaceAtOnce(workspace, {
      readDir: (p) => fs.readDir(p),
      listTree: fs.listTree && ((p, limits) => fs.listTree!(p, limits)),
    });
    let journal: JournalEntry[] = [];
    if (this.ext.listJournalEntries) {
      try {
        journal = await this.ext.listJournalEntries(workspace);
      } catch {
        journal = [];
      }
    }
    let reminder: string | null = null;
    if (this.ext.profileReminder) {
      try {
        reminder = await this.ext.profileReminder(workspace, journal);
      } catch {
        reminder = null;
      }
    }
    if (seq !== this.refreshSeq || this.state.workspace !== workspace) return;
    this.set({
      entries: sameEntries(this.state.entries, entries) ? this.state.entries : entries,
      journalEntries: journal,
      profileReminder: reminder,
      scanSerial: this.state.scanSerial + 1,
    });
    void this.updateBacklinks();
  }

  private async updateBacklinks(): Promise<void> {
    if (!this.ext.backlinks) return;
    // only the latest reading lands: an older one that answers later read older files
    const seq = ++this.backlinkSeq;
    const asked = this.state;
    let links: Backlink[] = [];
    try {
      links = await this.ext.backlinks(asked);
    } catch {
      links = [];
    }
    if (seq !== this.backlinkSeq) return;
    if (this.state.docPath === asked.docPath && this.state.entries === asked.entries) this.set({ backlinks: links });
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

  private async existsInFolder(folder: string, name: string): Promise<boolean> {
    try {
      const items = await this.services.fs.readDir(folder);
      return items.some((it) => it.name === name);
    } catch {
      return false;
    }
  }

  /// Creates an empty document at the workspace's top level and opens it.
  /// An existing file is never replaced.
  async createInWorkspace(name: string): Promise<void> {
    const ws = this.state.workspace;
    if (!ws) return;
    const named = newDocumentName(name);
    if (!named) return;
    if ("refused" in named) {
      this.services.alert(named.refused);
      return;
    }
    const { fileName } = named;
    const path = joinPath(ws, fileName);
    const taken = T.nameTaken(fileName);
    if (this.state.entries.some((e) => e.path === path)) {
      this.services.alert(taken);
      return;
    }
    try {
      await this.services.fs.writeTextFile(path, "", { createNew: true });
    } catch (e) {
      this.services.alert((await this.existsInFolder(ws, fileName)) ? taken : T.CreateFailed + errorText(e));
      return;
    }
    try {
      this.set({ creating: false });
      await this.refreshWorkspace(ws);
    } catch (e) {
      this.services.alert(T.CreateFailed + errorText(e));
      return;
    }
    // Keys typed while the file was created are settled before the switch.
    if (await this.settleUnsaved()) this.switchDocument("", path);
  }

  /// Moves a file into a folder (a drop in the file tree). Only the file
  /// moves; a file of the same name in the target folder is never replaced.
  async moveFile(source: string, targetFolder: string): Promise<void> {
    const name = fileNameOf(source);
    if (!name) return;
    const destination = joinPath(targetFolder, name);
    if (destination === source) return;
    if (await this.existsInFolder(targetFolder, name)) {
      this.services.alert(T.MoveFailed + T.moveTargetTaken(name));
      return;
    }
    // After any write of the open document under way, so that write cannot
    // land at the old place once the file has gone.
    const moved = await this.serial(async () => {
      try {
        await this.services.fs.rename(source, destination);
      } catch (e) {
        this.services.alert(T.MoveFailed + errorText(e));
        return false;
      }
      if (this.state.docPath === source) this.set({ docPath: destination });
      this.ext.afterMove?.(this, source, destination);
      return true;
    });
    if (!moved) return;
    await this.refreshWorkspace(this.state.workspace);
  }

  /// Renames a file in its folder (the file tree's name input). A name
  /// without a document extension gets ".md"; another file of that name is
  /// never replaced.
  async renameFile(source: string, typed: string): Promise<void> {
    const named = newDocumentName(typed);
    if (!named) return;
    if ("refused" in named) {
      this.services.alert(named.refused);
      return;
    }
    const destination = joinPath(folderOf(source), named.fileName);
    if (destination === source) return;
    // A change of letter case alone is the same file on some disks.
    if (destination.toLowerCase() !== source.toLowerCase() && (await this.existsInFolder(folderOf(source), named.fileName))) {
      this.services.alert(T.RenameFailed + T.nameTaken(named.fileName));
      return;
    }
    const renamed = await this.serial(async () => {
      try {
        await this.services.fs.rename(source, destination);
      } catch (e) {
        this.services.alert(T.RenameFailed + errorText(e));
        return false;
      }
      if (this.state.docPath === source) this.set({ docPath: destination });
      this.ext.afterMove?.(this, source, destination);
      return true;
    });
    if (!renamed) return;
    await this.refreshWorkspace(this.state.workspace);
    await this.ext.afterRename?.(this, source, destination);
  }

  /// Writes a new text to a document on the author's behalf (links that
  /// follow a rename): only while the file still holds `before` and, for
  /// the open document, while the editor holds it too. The earlier text is
  /// kept in the draft history first; the open document shows the new text.
  async rewriteDocument(path: string, before: string, after: string): Promise<boolean> {
    return this.serial(async () => {
      const open = this.state.docPath === path;
      if (open && this.state.dirty) return false;
      let disk: string;
      try {
        disk = await this.services.fs.readTextFile(path);
      } catch {
        return false;
      }
      if (disk !== before || (open && this.diskText !== disk)) return false;
      try {
        await this.ext.beforeReplace?.(this, path, before);
        await this.services.fs.writeTextFile(path, after);
      } catch (e) {
        this.services.alert(T.SaveFailed + errorText(e));
        return false;
      }
      this.ext.afterSave?.(this, path, after);
      if (this.state.docPath === path && !this.state.dirty) this.switchDocument(after, path);
      return true;
    });
  }

  /// ⌘D: opens today's journal entry, creating it (only after unsaved
  /// changes are settled) when it does not exist yet.
  async openTodayJournal(): Promise<void> {
    const ws = this.state.workspace;
    if (!ws) {
      this.services.confirm(T.JournalNeedsWorkspace);
      return;
    }
    const path = journalPath(ws, this.services.now ? this.services.now() : new Date());
    if (this.state.docPath === path) return;
    try {
      await this.services.fs.mkdir(journalFolder(ws), { recursive: true });
    } catch (e) {
      this.services.alert(T.JournalFolderFailed + errorText(e));
      return;
    }
    let text: string | null;
    try {
      text = await this.services.fs.readTextFile(path);
    } catch {
      text = null;
    }
    if (!(await this.settleUnsaved())) return;
    if (text === null) {
      try {
        // "create only": a file that exists but could not be read is never
        // replaced by an empty one.
        await this.services.fs.writeTextFile(path, "", { createNew: true });
      } catch (e) {
        this.services.alert(T.JournalCreateFailed + errorText(e));
        return;
      }
      text = "";
    }
    if (!(await this.settleUnsaved())) return;
    this.switchDocument(text, path);
    if (this.state.treeOpen) this.set({ leftTab: "journal" });
    void this.refreshWorkspace(ws);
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

  /// "重启应用" after an update.
  relaunchAfterUpdate = async (): Promise<void> => {
    if (await this.settleUnsaved()) this.services.relaunch().catch((e) => this.ext.relaunchFailed?.(this, e));
  };

  checkUpdate = async (): Promise<CheckResult> => {
    if (!this.ext.checkUpdate) return "unsupported";
    return this.ext.checkUpdate(this);
  };

  startUpdate = async (): Promise<void> => {
    await this.ext.startUpdate?.(this);
  };

  // ---- materials ------------------------------------------------------

  async reloadMaterials(path: string | null): Promise<void> {
    if (!path || !this.ext.listMaterials) {
      this.set({ materials: [] });
      return;
    }
    let list: Material[];
    try {
      list = await this.ext.listMaterials(path);
    } catch {
      list = [];
    }
    if (this.state.docPath === path) this.set({ materials: list });
  }

  createMaterial = async (material: Material): Promise<boolean> => {
    const { docPath } = this.state;
    if (!docPath || !this.ext.saveMaterial) return false;
    try {
      await this.ext.saveMaterial(docPath, material);
    } catch (e) {
      this.services.alert(T.SaveMaterialFailed + errorText(e));
      return false;
    }
    await this.reloadMaterials(docPath);
    return true;
  };

  deleteMaterial = async (material: Material): Promise<void> => {
    if (!this.ext.deleteMaterial) return;
    try {
      await this.ext.deleteMaterial(material);
    } catch (e) {
      this.services.alert(T.DeleteMaterialFailed + errorText(e));
      return;
    }
    await this.reloadMaterials(this.state.docPath);
  };

  // ---- cards and requests ---------------------------------------------

  /// Changes the card list of a document, open or not.
  updateCards(documentKey: string, change: (cards: readonly Card[]) => readonly Card[]): void {
    if (documentKey === this.state.documentKey) this.set({ cards: change(this.state.cards) });
    else this.perDocCards.set(documentKey, change(this.perDocCards.get(documentKey) ?? []));
  }

  updateCopilotCards(documentKey: string, change: (cards: readonly Card[]) => readonly Card[]): void {
    if (documentKey === this.state.documentKey) this.set({ copilotCards: change(this.state.copilotCards) });
    else this.perDocCopilotCards.set(documentKey, change(this.perDocCopilotCards.get(documentKey) ?? []));
  }

  /// Enters a running model request; one already under that id is cancelled.
  enterRequest(id: string, cancel: () => void): void {
    this.cancelRequest(id);
    this.inFlight.set(id, cancel);
  }

  /// Removes a finished request from the table without cancelling it.
  finishRequest(id: string, cancel?: () => void): void {
    if (!cancel || this.inFlight.get(id) === cancel) this.inFlight.delete(id);
  }

  cancelRequest(id: string): void {
    const cancel = this.inFlight.get(id);
    this.inFlight.delete(id);
    if (cancel) {
      try {
        cancel();
      } catch {
        // a request that cannot be cancelled any more has ended anyway
      }
    }
  }

  cancelAllRequests(): void {
    for (const id of [...this.inFlight.keys()]) this.cancelRequest(id);
  }

  get inFlightIds(): string[] {
    return [...this.inFlight.keys()];
  }

  // ---- layout and overlays --------------------------------------------

  toggleTree = (): void => this.set({ treeOpen: !this.state.treeOpen });
  toggleSidebar = (): void => this.set({ sidebarOpen: !this.state.sidebarOpen });
  setLeftTab = (tab: LeftTab): void => this.set({ leftTab: tab });
  toggleSettings = (): void => this.set({ settingsOpen: !this.state.settingsOpen });
  openSettings = (): void => this.set({ settingsOpen: true });
  closeSettings = (): void => this.set({ settingsOpen: false });
  /// The text a prompt picked in the palette reviews: taken when the palette
  /// opens, since its search field then takes the selection.
  paletteText = "";
  togglePalette = (): void => {
    if (!this.state.paletteOpen) this.paletteText = this.selectionOrDocument();
    this.set({ paletteOpen: !this.state.paletteOpen });
  };
  closePalette = (): void => this.set({ paletteOpen: false });
  openGraph = (): void => this.set({ graphOpen: true });
  closeGraph = (): void => this.set({ graphOpen: false });
  openExport = (): void => this.set({ exportOpen: true });
  closeExport = (): void => this.set({ exportOpen: false });
  expandCard = (id: string | null): void => this.set({ expandedCard: id });
  setToolbarAnchor = (anchor: ToolbarAnchor | null): void => {
    const old = this.state.toolbarAnchor;
    if (old === anchor) return;
    if (old && anchor && old.top === anchor.top && old.left === anchor.left && old.selection === anchor.selection) return;
    this.set({ toolbarAnchor: anchor });
  };

  /// Follows the resize strip; the width is stored when the drag ends.
  setPanelWidth = (width: number): void => this.set({ panelWidth: width });
  storePanelWidth = (): void => storePanelWidth(this.services.store, this.state.panelWidth);

  /// The settings panel saved new AI settings.
  aiSettingsSaved = (settings: unknown): void => this.set({ aiSettings: settings });

  // ---- commands from the menu -----------------------------------------

  /// Some element of the page took the focus; `inEditor` tells whether it
  /// lies in the editor.
  focusMoved(inEditor: boolean): void {
    this.editorLastFocused = inEditor;
  }

  /// Whether the focus is inside the editor right now (a focus change the
  /// page did not see as "focusin", such as one made while the window was
  /// in the background, still counts).
  private editorHasFocus(): boolean {
    const active = typeof document === "undefined" ? null : document.activeElement;
    return !!active && !!this.editorElement?.contains(active);
  }

  /// Applies a format from the menu: format keys act only on the editor,
  /// when it has the focus or was the last surface to have it, and never
  /// while a dialog-like overlay is open.
  menuFormat(format: unknown): void {
    const s = this.state;
    if (s.settingsOpen || s.paletteOpen || s.expandedCard !== null || s.exportOpen) return;
    if (!this.editorLastFocused && !this.editorHasFocus()) return;
    if (typeof format === "string") this.editor?.applyFormat(format);
  }

  /// A native event arrived from the shell.
  handleNativeEvent(name: string, payload: unknown): void {
    switch (name) {
      case "menu-settings":
        // ⌘, reaches the page as this event: it toggles, like the shortcut.
        this.toggleSettings();
        break;
      case "open-files": {
        const first = Array.isArray(payload) ? payload[0] : undefined;
        if (typeof first === "string" && first) void this.openDocument(first);
        break;
      }
      case "menu-close-window":
        void this.closeWindow();
        break;
      case "menu-quit":
        void this.quit();
        break;
      case "menu-format":
        this.menuFormat(payload);
        break;
      case "fs-changed":
        // another program changed the workspace or the open document's file
        this.followDisk();
        break;
      case "fs-watch-limited":
        if (!this.watchLimitTold) {
          this.watchLimitTold = true;
          this.set({ watchLimited: true });
        }
        break;
    }
  }

  /// Start-up work once the page shell is drawn.
  start(): void {
    void this.refreshWorkspace(this.state.workspace);
    this.ext.onStart?.(this);
  }

  /// The window gained focus.
  windowFocused = (): void => this.followDisk();

  /// The tree and the open document catch up with the disk: a clean document
  /// shows the new text, a changed one gets the notice.
  followDisk(): void {
    void this.refreshWorkspace(this.state.workspace);
    void this.checkOpenDocumentOnDisk();
  }

  dismissWatchLimited = (): void => this.set({ watchLimited: false });

  dispose(): void {
    this.cancelTimers();
    this.cancelAllRequests();
    this.listeners.clear();
  }
}
