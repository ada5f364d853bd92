/// What a feature sees of the page shell's core, and what it gives back.
///
/// A feature is a function of the core: it attaches once, keeps its own
/// state (in its own store, or per document in the core's document store)
/// and returns what it listens to and what it draws. `wiring.tsx` lists the
/// features; the page shell draws every feature's slots the same way.
/// Features import this file and nothing else of `shell/`.

import type { EditorState, Transaction } from "@milkdown/kit/prose/state";
import type { ComponentType } from "react";
import type { ListedItem, ListTree, WorkspaceEntry } from "../workspace/scan";

export const UntitledKey = "__untitled__";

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
  /// Shows another version of the document in this editor at once, with a
  /// fresh undo history; false when it could not (the editor is unchanged).
  replaceDocument?(markdown: string): boolean;
}

export interface ToolbarAnchor {
  top: number;
  left: number;
  selection: string;
}

/// What the page tells the author about the open document's file: another
/// program changed it ("changed") or it is gone ("missing"). Shown until the
/// author's text is safely written somewhere.
export interface DiskNotice {
  kind: "changed" | "missing";
  fileName: string;
}

/// A document a feature keeps by rules of its own (the journal's entries),
/// listed beside the scanned ones: `name` is what a wiki link calls it.
export interface ListedDocument {
  name: string;
  path: string;
}

/// The core's state: the open document, the workspace and the layout.
export interface CoreState {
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
  leftTab: string;
  sidebarOpen: boolean;
  panelWidth: number;
  settingsOpen: boolean;
  /// Open overlays by name, each with the value it was opened with.
  overlays: Readonly<Record<string, unknown>>;
  creating: boolean;
  entries: readonly WorkspaceEntry[];
  /// Documents the features list beside the scanned ones, from the last scan.
  listed: readonly ListedDocument[];
  /// The folders the features keep by rules of their own, from the last scan.
  featureFolders: readonly string[];
  diskNotice: DiskNotice | null;
  /// The encoding of the open document's file when it is not UTF-8
  /// ("GB18030", "Big5"): the document is shown read-only until the author
  /// converts the file, and nothing is written to it before.
  legacyEncoding: string | null;
  /// The open document's file may not be written (see `readOnlyFile`): it
  /// is shown read-only, and 另存为… makes an editable copy.
  unwritable: boolean;
  toolbarAnchor: ToolbarAnchor | null;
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
    /// `within` (here and below): refused, or left out of a listing, where a
    /// link leads the path out of that folder.
    readTextFile(path: string, options?: { within?: string }): Promise<string>;
    /// A document's text and its encoding, where the shell offers it.
    /// `writable`: whether a save may replace the file (false: it opens read-only).
    readDocument?(path: string): Promise<{ text: string; encoding: string; writable?: boolean }>;
    writeTextFile(path: string, contents: string, options?: { createNew?: boolean; within?: string }): Promise<unknown>;
    mkdir(path: string, options?: { recursive?: boolean }): Promise<unknown>;
    readDir(path: string, options?: { within?: string }): Promise<ListedItem[]>;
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

/// A value kept per document, under the document's key. Made once by the
/// feature that owns it.
export interface DocSlot<T> {
  readonly name: string;
  readonly empty: T;
}

export function docSlot<T>(name: string, empty: T): DocSlot<T> {
  return { name, empty };
}

/// A document that wants no note it did not ask for (a journal entry: the
/// copilot stays out of it). Set by the feature that owns such documents.
export const QuietDocument = docSlot<boolean>("quiet", false);

/// The core's per-document store: each feature's values for each document,
/// kept while other documents are open.
export interface DocumentStore {
  /// The value for a document (the open one without a key).
  get<T>(slot: DocSlot<T>, documentKey?: string): T;
  /// Changes a document's value, open or not.
  update<T>(slot: DocSlot<T>, documentKey: string, change: (value: T) => T): void;
}

/// The table of running model requests, by id: a switch of document cancels them all.
export interface RequestTable {
  /// Enters a running request; one already under that id is cancelled.
  enterRequest(id: string, cancel: () => void): void;
  /// Removes a finished request without cancelling it.
  finishRequest(id: string, cancel?: () => void): void;
  cancelRequest(id: string): void;
}

/// What a scan listener gives back: documents to list beside the scanned
/// ones, and work to do only if this scan is the one that lands (a scan
/// overtaken by a later one is dropped whole).
export interface ScanContribution {
  listed?: readonly ListedDocument[];
  /// Folders of the workspace whose documents the feature keeps by rules of
  /// its own (the journal's): a workspace replace leaves them out unless asked.
  folders?: readonly string[];
  landed?(): void;
}

/// The events a feature may listen to. Every one is optional.
export interface FeatureEvents {
  /// Once, when the page shell is drawn.
  started(): void;
  /// Another document is open (`path` null: untitled).
  switched(path: string | null, text: string): void;
  /// The author changed the text; `changed` tells whether it now differs
  /// from the saved text.
  edited(text: string, changed: boolean): void;
  /// The editor's text was replaced without a switch (a restored version,
  /// another program's change).
  replaced(text: string): void;
  /// A document's text was written to its file (autosave included).
  saved(path: string, text: string): void;
  /// A document's text is about to be replaced by another version: the
  /// file's, before the author's version overwrites it (`text` null: read
  /// it from the file), or the open text, before another program's change
  /// replaces it.
  beforeReplace(path: string, text: string | null): Promise<void> | void;
  /// A document was moved or renamed inside the app.
  moved(from: string, to: string): void;
  /// A document was renamed in the file tree, after the rescan that shows it.
  renamed(from: string, to: string): Promise<void> | void;
  /// The workspace is being scanned.
  scanned(workspace: string | null): Promise<ScanContribution | void> | ScanContribution | void;
  /// The settings panel saved.
  settingsSaved(): void;
  /// The order of names changed: lists showing names sort again.
  reordered(): void;
  /// The page shell goes away.
  stopped(): void;
}

/// The page shell's core as features use it.
export interface FeatureCore extends DocumentStore, RequestTable {
  readonly snapshot: CoreState;
  subscribe(listener: () => void): () => void;
  readonly services: ShellServices;
  readonly editorHandle: EditorHandle | null;
  readonly editorElement: HTMLElement | null;
  /// Runs `run` on the open document's editor: now, or as soon as the editor
  /// being built for it is ready. A switch to another document drops it.
  withEditor(run: (handle: EditorHandle) => void): void;
  /// The editor's Markdown, or the current text while no editor is ready.
  currentMarkdown(): string;
  /// The selected text when a selection starts inside the editor, else the document.
  selectionOrDocument(): string;
  now(): Date;
  /// The open untitled document's name.
  readonly untitledTitle: string;

  openDocument(path: string): Promise<void>;
  /// ⌘S: saves the open document (asking for a path when it has none).
  saveDocument(): Promise<void>;
  openIfOther(path: string): void;
  /// Asked before the open document is left; true when leaving loses nothing.
  settleUnsaved(): Promise<boolean>;
  /// The only way the open document changes.
  switchDocument(text: string, path: string | null): void;
  /// Puts an earlier version in the editor; the document becomes dirty.
  restoreText(text: string): void;
  createInWorkspace(name: string): Promise<void>;
  /// Tells the features that a document's text is about to be replaced (the
  /// history keeps it first), as the core does before its own overwrites.
  beforeReplace(path: string, text: string | null): Promise<void>;
  /// Tells the features that a document was written outside the editor.
  announceSaved(path: string, text: string): void;
  /// The order of names changed (a setting): the workspace is scanned again
  /// and every feature hears `reordered`.
  namesReordered(): void;
  /// Writes a new text to a document on the author's behalf, only while the
  /// file (and, for the open document, the editor) still holds `before`;
  /// the earlier text is kept first. False when it was left alone.
  rewriteDocument(path: string, before: string, after: string): Promise<boolean>;
  refreshWorkspace(): Promise<void>;

  setLeftTab(tab: string): void;
  showSidePanel(): void;
  closeSettings(): void;
  /// Every feature's part of the settings panel, in the order listed.
  settingsParts(): SettingsSlot[];
  /// The settings panel saved: every feature hears it.
  settingsSaved(): void;
  setToolbarAnchor(anchor: ToolbarAnchor | null): void;
  openOverlay(name: string, value?: unknown): void;
  closeOverlay(name: string): void;
  /// The value an open overlay was opened with; undefined while it is closed.
  overlay(name: string): unknown;
  /// Asks a feature's action by name (a menu item, a shortcut).
  runAction(name: string): void;
}

/// A tab of the left column.
export interface LeftTabSlot {
  id: string;
  label: string;
  /// Tabs are drawn in this order, the file list first (0).
  order: number;
  Panel: ComponentType;
}

/// A tab of the side panel.
export interface SideTabSlot {
  id: string;
  label: string;
  order: number;
  Panel: ComponentType;
  /// How many items the tab holds now (shown beside the tabs).
  count(): number;
  /// The panel turns to this tab when its count grows (new cards).
  followsGrowth?: boolean;
}

/// What a side tab shows instead of its own contents while `active()` holds
/// (the journal's questions over the copilot tab on a blank entry).
export interface SideCoverSlot {
  tab: string;
  active(): boolean;
  subscribe(listener: () => void): () => void;
  Panel: ComponentType;
}

/// An overlay drawn over the page while its name is open in the core.
export interface OverlaySlot {
  name: string;
  /// True for dialogs that take the format keys away from the editor.
  modal?: boolean;
  View: ComponentType<{ value: unknown; onClose: () => void }>;
}

export type CheckResult = "unsupported" | "found" | "latest" | "error";

/// A settings tab's contents: a working copy read each time the panel
/// opens, the tab that edits it, and the save run by "保存".
export interface SettingsSection<D = any> {
  load(): D | Promise<D>;
  Tab: ComponentType<{ draft: D; onChange: (draft: D) => void }>;
  save(draft: D): unknown | Promise<unknown>;
}

/// A feature's part of the settings panel.
export interface SettingsSlot {
  /// The tab it fills ("prompts", "ai"), or a name of its own.
  id: string;
  /// The tab's section, loaded with the panel.
  section?: () => Promise<SettingsSection>;
  /// Drawn at the head of the general tab (the update's news).
  Banner?: ComponentType;
  /// Drawn in the general tab after the appearance (the daily goal).
  General?: ComponentType;
  /// The check behind the general tab's update button.
  checkUpdate?(): Promise<CheckResult>;
}

/// What an attached feature gives back.
export interface AttachedFeature {
  on?: Partial<FeatureEvents>;
  leftTabs?: LeftTabSlot[];
  sideTabs?: SideTabSlot[];
  sideCovers?: SideCoverSlot[];
  overlays?: OverlaySlot[];
  /// Drawn in the title bar's status, in the order the features are listed.
  status?: ComponentType[];
  /// Drawn over the editor (the journal's ignite chips).
  overEditor?: ComponentType[];
  /// Drawn at the head of the editor pane, above the notices (the find bar).
  aboveEditor?: ComponentType[];
  /// Drawn over the whole page at all times; each decides when it shows.
  layers?: ComponentType[];
  settings?: SettingsSlot[];
  /// Actions a shortcut or menu item runs, by name.
  actions?: Record<string, () => void>;
  /// Properties the feature gives the editor (wiki links).
  editorProps?: Record<string, unknown>;
}

export type Feature = (core: FeatureCore) => AttachedFeature;

