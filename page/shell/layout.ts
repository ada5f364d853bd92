/// The page shell's state as React views follow it, each feature's values per
/// document, the table of running requests, and the layout: the left column
/// and its tab, the side panel and its width, the settings panel, the
/// overlays open by name, the selection toolbar's place, and where the
/// menu's format keys go. The document session (`lifecycle.ts`) builds on it.

import type { CoreState, DocSlot, EditorHandle, ToolbarAnchor } from "./contract";
import { Documents } from "./documents";
import { Requests } from "./requests";
import { readPanelWidth, storePanelWidth } from "./panelWidth";
import { UntitledKey } from "./contract";
import { readWorkspace } from "../workspace/store";

type Store = Pick<Storage, "getItem" | "setItem">;

export abstract class CoreLayout {
  protected state: CoreState;
  private readonly listeners = new Set<() => void>();
  protected readonly requests = new Requests();
  private readonly documents = new Documents(() => this.changed());
  /// Overlays that take the format keys away from the editor while open.
  protected readonly modalOverlays = new Set<string>();
  /// Whether the editor was the last surface of the page to take the focus.
  private editorLastFocused = false;
  /// The shell said once that it cannot follow this workspace on disk.
  private watchLimitTold = false;
  protected abstract editor: EditorHandle | null;
  abstract readonly editorElement: HTMLElement | null;

  constructor(private readonly layoutStore: Store) {
    const store = layoutStore;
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
      overlays: {},
      creating: false,
      entries: [],
      listed: [],
      featureFolders: [],
      diskNotice: null,
      legacyEncoding: null,
      unwritable: false,
      toolbarAnchor: null,
      scanSerial: 0,
      watchLimited: false,
    };
  }

  // ---- state plumbing -------------------------------------------------

  /// The current state; a new object after every change.
  get snapshot(): CoreState {
    return this.state;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): CoreState => this.state;

  protected set(patch: Partial<CoreState>): void {
    this.state = { ...this.state, ...patch };
    this.changed();
  }

  /// Something the page draws changed: the state or a feature's values.
  protected changed(): void {
    for (const l of [...this.listeners]) l();
  }

  // ---- per-document values and running requests ------------------------

  get<T>(slot: DocSlot<T>, documentKey = this.state.documentKey): T {
    return this.documents.get(slot, documentKey);
  }

  update<T>(slot: DocSlot<T>, documentKey: string, change: (value: T) => T): void {
    this.documents.update(slot, documentKey, change);
  }

  enterRequest(id: string, cancel: () => void): void {
    this.requests.enterRequest(id, cancel);
  }

  finishRequest(id: string, cancel?: () => void): void {
    this.requests.finishRequest(id, cancel);
  }

  cancelRequest(id: string): void {
    this.requests.cancelRequest(id);
  }

  get inFlightIds(): string[] {
    return this.requests.ids;
  }

  protected dropListeners(): void {
    this.listeners.clear();
  }

  // ---- layout and overlays --------------------------------------------

  toggleTree = (): void => this.set({ treeOpen: !this.state.treeOpen });
  toggleSidebar = (): void => this.set({ sidebarOpen: !this.state.sidebarOpen });
  showSidePanel = (): void => {
    if (!this.state.sidebarOpen) this.set({ sidebarOpen: true });
  };
  setLeftTab = (tab: string): void => this.set({ leftTab: tab });
  toggleSettings = (): void => this.set({ settingsOpen: !this.state.settingsOpen });
  openSettings = (): void => this.set({ settingsOpen: true });
  closeSettings = (): void => this.set({ settingsOpen: false });

  openOverlay = (name: string, value: unknown = true): void => {
    if (this.state.overlays[name] === value) return;
    this.set({ overlays: { ...this.state.overlays, [name]: value } });
  };

  closeOverlay = (name: string): void => {
    if (!(name in this.state.overlays)) return;
    const { [name]: _closed, ...open } = this.state.overlays;
    this.set({ overlays: open });
  };

  overlay(name: string): unknown {
    return this.state.overlays[name];
  }

  setToolbarAnchor = (anchor: ToolbarAnchor | null): void => {
    const old = this.state.toolbarAnchor;
    if (old === anchor) return;
    if (old && anchor && old.top === anchor.top && old.left === anchor.left && old.selection === anchor.selection) return;
    this.set({ toolbarAnchor: anchor });
  };

  /// Follows the resize strip; the width is stored when the drag ends.
  setPanelWidth = (width: number): void => this.set({ panelWidth: width });
  storePanelWidth = (): void => storePanelWidth(this.layoutStore, this.state.panelWidth);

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
    if (s.settingsOpen || Object.keys(s.overlays).some((name) => this.modalOverlays.has(name))) return;
    if (!this.editorLastFocused && !this.editorHasFocus()) return;
    if (typeof format === "string") this.editor?.applyFormat(format);
  }

  /// Said once: the shell cannot follow this workspace on disk.
  noteWatchLimited(): void {
    if (this.watchLimitTold) return;
    this.watchLimitTold = true;
    this.set({ watchLimited: true });
  }

  dismissWatchLimited = (): void => this.set({ watchLimited: false });

}
