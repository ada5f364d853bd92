/// The page's single top-level view: title bar, left column, editor pane,
/// side panel and overlays, drawn from the page shell's state. Everything
/// it does goes through PageShellCore; the features' parts (tabs, overlays,
/// title-bar status, actions) come from the features listed in wiring.tsx
/// and are all drawn the same way. This file imports no feature.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { fileNameOf } from "../common/paths";
import { Editor } from "../editor";
import { events, hasShell, watch } from "../platform";
import { applyStoredAppearance } from "../styles/appearance";
import { FileTree } from "../workspace/FileTree";
import { applyStoredNameOrder } from "../workspace/name-order";
import { ScanTreeLimits } from "../workspace/scan";
import type { Feature, LeftTabSlot, SideTabSlot } from "./contract";
import { DiskNoticeBar } from "./DiskNoticeBar";
import { EncodingBar } from "./EncodingBar";
import { ReadOnlyBar } from "./ReadOnlyBar";
import { PageShellCore, type ShellServices } from "./lifecycle";
import { panelWidthAt } from "./panelWidth";
import { pageServices } from "./services";
import { shortcutFor, type ShortcutAction } from "./shortcuts";
import { SidePanel } from "./SidePanel";
import { TitleBar } from "./TitleBar";
import * as T from "./texts";
import { toolbarAnchorFor } from "./toolbarAnchor";
import { features as listedFeatures } from "./wiring";
import { whenRevealed } from "./reveal";

const NativeEvents = ["menu-settings", "open-files", "menu-close-window", "menu-quit", "menu-format", "fs-changed", "fs-watch-limited"];

function runAction(core: PageShellCore, action: ShortcutAction): void {
  switch (action) {
    case "save":
      void core.saveDocument();
      break;
    case "save-as":
      void core.saveDocumentAs();
      break;
    case "open-file":
      void core.chooseAndOpenFile();
      break;
    case "open-workspace":
      void core.chooseWorkspace();
      break;
    case "new-document":
      void core.newDocument();
      break;
    case "toggle-tree":
      core.toggleTree();
      break;
    case "close-window":
      void core.closeWindow();
      break;
    case "toggle-settings":
      core.toggleSettings();
      break;
    default:
      // the features' actions: search, find, today's journal, the palette
      core.runAction(action);
  }
}

const byOrder = <S extends { order: number }>(slots: S[]) => [...slots].sort((a, b) => a.order - b.order);

export interface PageShellProps {
  /// Services for tests; the running page uses the platform's.
  services?: ShellServices;
  /// Features for tests; the running page uses those wiring.tsx lists.
  features?: readonly Feature[];
}

export function PageShell({ services, features }: PageShellProps) {
  const core = useMemo(() => new PageShellCore(services ?? pageServices(), features ?? listedFeatures), []);
  const s = useSyncExternalStore(core.subscribe, core.getSnapshot);
  const resizing = useRef(false);

  // What the features draw, gathered once.
  const slots = useMemo(() => {
    const fs = core.features;
    const filesTab: LeftTabSlot = { id: "files", label: T.FilesTab, order: 0, Panel: () => null };
    return {
      leftTabs: byOrder([filesTab, ...fs.flatMap((f) => f.leftTabs ?? [])]),
      sideTabs: byOrder<SideTabSlot>(fs.flatMap((f) => f.sideTabs ?? [])),
      sideCovers: fs.flatMap((f) => f.sideCovers ?? []),
      overlays: fs.flatMap((f) => f.overlays ?? []),
      status: fs.flatMap((f) => f.status ?? []),
      overEditor: fs.flatMap((f) => f.overEditor ?? []),
      aboveEditor: fs.flatMap((f) => f.aboveEditor ?? []),
      // the menu items the features act on (查找, 替换, 导出…)
      menuActions: fs.flatMap((f) => Object.keys(f.actions ?? {}).filter((name) => name.startsWith("menu-"))),
      layers: fs.flatMap((f) => f.layers ?? []),
      editorProps: Object.assign({}, ...fs.map((f) => f.editorProps ?? {})) as Record<string, unknown>,
    };
  }, [core]);

  // Appearance from the store, before the first paint.
  useLayoutEffect(() => {
    applyStoredAppearance(document.documentElement, window.localStorage);
    applyStoredNameOrder(window.localStorage);
  }, []);

  useEffect(() => {
    core.start();

    const onKey = (e: KeyboardEvent) => {
      const root = core.editorElement;
      const inEditor = !!root && e.target instanceof Node && root.contains(e.target);
      const shortcut = shortcutFor(e, inEditor);
      if (!shortcut) return;
      e.preventDefault();
      if (shortcut.kind === "format") {
        e.stopPropagation();
        core.editorHandle?.applyFormat(shortcut.format);
        return;
      }
      runAction(core, shortcut.action);
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("focus", core.windowFocused);
    // The last surface to take the focus decides where menu formats go.
    const onFocusIn = (e: FocusEvent) => {
      const root = core.editorElement;
      core.focusMoved(!!root && e.target instanceof Node && root.contains(e.target));
    };
    document.addEventListener("focusin", onFocusIn, true);

    const placeToolbar = () =>
      core.setToolbarAnchor(
        toolbarAnchorFor(core.editorElement, window.getSelection(), window.innerWidth, window.innerHeight),
      );
    document.addEventListener("selectionchange", placeToolbar);
    window.addEventListener("resize", placeToolbar);

    const unlisten: (() => void)[] = [];
    let gone = false;
    const listening: Promise<unknown>[] = [];
    if (hasShell()) {
      for (const name of [...NativeEvents, ...slots.menuActions]) {
        listening.push(
          events
            .listen(name, (payload) => core.handleNativeEvent(name, payload))
            .then((off) => (gone ? off() : unlisten.push(off)))
            .catch(() => {}),
        );
      }
    }
    // The page's code loads after the window's first frame: once the shell
    // is shown and hears the menu and window events, the document says so
    // (tools that drive the app wait for it).
    void Promise.all([...listening, whenRevealed()]).then(() => {
      if (!gone) document.documentElement.dataset.shellReady = "";
    });

    return () => {
      gone = true;
      delete document.documentElement.dataset.shellReady;
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("focus", core.windowFocused);
      document.removeEventListener("focusin", onFocusIn, true);
      document.removeEventListener("selectionchange", placeToolbar);
      window.removeEventListener("resize", placeToolbar);
      unlisten.forEach((off) => off());
      core.dispose();
    };
  }, [core]);

  // The shell follows the workspace's folders and the open document's file
  // on disk and tells the page when they change.
  useEffect(() => {
    if (!hasShell()) return;
    void watch.follow(s.workspace, s.docPath, ScanTreeLimits).catch(() => {});
  }, [s.workspace, s.docPath]);

  const startResize = useCallback(
    (e: React.MouseEvent) => {
      e.preventDefault();
      resizing.current = true;
      const move = (ev: MouseEvent) => core.setPanelWidth(panelWidthAt(window.innerWidth, ev.clientX));
      const up = () => {
        resizing.current = false;
        window.removeEventListener("mousemove", move);
        window.removeEventListener("mouseup", up);
        core.storePanelWidth();
      };
      window.addEventListener("mousemove", move);
      window.addEventListener("mouseup", up);
    },
    [core],
  );

  // Callbacks that never change, so that components drawn from slow-moving
  // state (the file tree with thousands of rows) skip the redraw on every
  // keystroke.
  const on = useMemo(
    () => ({
      openFolder: () => void core.chooseWorkspace(),
      refresh: () => void core.refreshWorkspace(),
      createSubmit: (name: string) => void core.createSubmit(name),
      moveFile: (path: string, folder: string) => void core.moveFile(path, folder),
      renameFile: (path: string, name: string) => void core.renameFile(path, name),
      openGraph: () => core.runAction("open-graph"),
      keepConflictCopy: () => void core.keepConflictCopy(),
      overwriteOnDisk: () => void core.overwriteOnDisk(),
      convertToUtf8: () => void core.convertToUtf8(),
      saveElsewhere: () => void core.saveDocumentAs(),
      closeOverlay: Object.fromEntries(slots.overlays.map((o) => [o.name, () => core.closeOverlay(o.name)])),
    }),
    [core, slots],
  );

  const fileName = s.docPath ? fileNameOf(s.docPath) : T.UntitledTitle;
  const leftTab = slots.leftTabs.find((t) => t.id === s.leftTab);

  return (
    <div className="app" data-scan={s.scanSerial}>
      <TitleBar
        fileName={fileName}
        dirty={s.dirty}
        sidebarOpen={s.sidebarOpen}
        treeOpen={s.treeOpen}
        onToggleSidebar={core.toggleSidebar}
        onToggleTree={core.toggleTree}
        status={
          <>
            {slots.status.map((Status, i) => (
              <Status key={i} />
            ))}
          </>
        }
      />
      <div className="main-row">
        {s.treeOpen && (
          <nav className="file-tree">
            <div className="lc-tabs" role="tablist">
              {slots.leftTabs.map((tab) => (
                <button
                  type="button"
                  role="tab"
                  key={tab.id}
                  aria-selected={s.leftTab === tab.id}
                  className={"lc-tab" + (s.leftTab === tab.id ? " active" : "")}
                  onClick={() => core.setLeftTab(tab.id)}
                >
                  {tab.label}
                </button>
              ))}
            </div>
            {s.leftTab === "files" && (
              <FileTree
                workspace={s.workspace}
                entries={s.entries}
                currentPath={s.docPath}
                creating={s.creating}
                onOpenFolder={on.openFolder}
                onRefresh={on.refresh}
                onOpenFile={core.openIfOther}
                onCreateSubmit={on.createSubmit}
                onCreateCancel={core.createCancel}
                onMoveFile={on.moveFile}
                onRenameFile={on.renameFile}
                onOpenGraph={on.openGraph}
              />
            )}
            {s.watchLimited && (
              <div className="watch-limited" role="status">
                <span>{T.WatchLimited}</span>
                <button type="button" className="watch-limited-dismiss" onClick={core.dismissWatchLimited}>
                  {T.DismissLabel}
                </button>
              </div>
            )}
            {leftTab && leftTab.id !== "files" && <leftTab.Panel />}
          </nav>
        )}
        <main className="editor-pane">
          {slots.aboveEditor.map((Above, i) => (
            <Above key={i} />
          ))}
          {s.diskNotice && (
            <DiskNoticeBar
              notice={s.diskNotice}
              onKeepConflictCopy={on.keepConflictCopy}
              onOverwrite={on.overwriteOnDisk}
              onSaveElsewhere={on.saveElsewhere}
            />
          )}
          {s.unwritable && s.docPath ? (
            <ReadOnlyBar path={s.docPath} onSaveElsewhere={on.saveElsewhere} />
          ) : (
            s.legacyEncoding &&
            s.docPath && <EncodingBar path={s.docPath} encoding={s.legacyEncoding} onConvert={on.convertToUtf8} />
          )}
          <Editor
            {...slots.editorProps}
            docKey={s.docKey}
            readOnly={!!s.legacyEncoding || s.unwritable}
            docPath={s.docPath}
            defaultValue={s.defaultValue}
            onChange={core.editorChanged}
            onReady={core.editorReady}
          />
          {slots.overEditor.map((Over, i) => (
            <Over key={i} />
          ))}
        </main>
        {s.sidebarOpen && (
          <>
            <div className="panel-resizer" onMouseDown={startResize} />
            <SidePanel tabs={slots.sideTabs} covers={slots.sideCovers} width={s.panelWidth} subscribe={core.subscribe} />
          </>
        )}
      </div>
      {slots.layers.map((Layer, i) => (
        <Layer key={i} />
      ))}
      {slots.overlays.map(
        (o) => s.overlays[o.name] !== undefined && <o.View key={o.name} value={s.overlays[o.name]} onClose={on.closeOverlay[o.name]} />,
      )}
    </div>
  );
}
