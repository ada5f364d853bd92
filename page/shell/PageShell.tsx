/// The page's single top-level view: title bar, left column, editor pane,
/// side panel and overlays, drawn from the page shell's state. Everything
/// it does goes through PageShellCore; this file only wires the window's
/// events, the shell's events and the components' callbacks to it.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { events, hasShell, watch } from "../platform";
import { ScanTreeLimits } from "../workspace/scan";
import { applyStoredAppearance } from "../settings/appearance";
import { applyStoredNameOrder } from "../workspace/name-order";
import { FileTree } from "../workspace/FileTree";
import { DailyStatus } from "../daily/DailyStatus";
import { ScriptMenu } from "../convert/ScriptMenu";
import { DiskNoticeBar } from "./DiskNoticeBar";
import { EncodingBar } from "./EncodingBar";
import { ReadOnlyBar } from "./ReadOnlyBar";
import { PageShellCore, type Card, type LeftTab, type ShellServices } from "./lifecycle";
import { panelWidthAt } from "./panelWidth";
import { fileNameOf } from "./paths";
import { pageServices } from "./services";
import { shortcutFor, type ShortcutAction } from "./shortcuts";
import { TitleBar } from "./TitleBar";
import { ExportControl } from "../export/ExportControl";
import * as T from "./texts";
import { toolbarAnchorFor } from "./toolbarAnchor";
import * as W from "./wiring";
import { whenRevealed } from "./reveal";
import { reviewsFor } from "../ai/shell-wiring";
import { loadedAISettings } from "../ai/settings";
import { loadPromptLibrary, type PromptRecord } from "../ai/prompts";
import type { ReviewCard } from "../ai/review";

const NativeEvents = [
  "menu-settings",
  "open-files",
  "menu-close-window",
  "menu-quit",
  "menu-format",
  "menu-find",
  "menu-replace",
  "fs-changed",
  "fs-watch-limited",
];
/// Menu items that do what a page shortcut does.
const MenuActions: Record<string, ShortcutAction> = { "menu-find": "find", "menu-replace": "replace" };
const LeftTabOrder: LeftTab[] = ["files", "outline", "journal"];

function runAction(core: PageShellCore, action: ShortcutAction): void {
  switch (action) {
    case "workspace-search":
      W.searchFor(core).open();
      break;
    case "find":
    case "replace":
      W.findFor(core).open(action === "replace");
      break;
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
    case "today-journal":
      void core.openTodayJournal();
      break;
    case "toggle-palette":
      core.togglePalette();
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
  }
}

export interface PageShellProps {
  /// Services for tests; the running page uses the platform's.
  services?: ShellServices;
}

export function PageShell({ services }: PageShellProps) {
  const core = useMemo(() => new PageShellCore(services ?? pageServices(), W.extensions), []);
  const s = useSyncExternalStore(core.subscribe, core.getSnapshot);
  const resizing = useRef(false);
  // Read at start and again whenever the settings panel saves.
  const [prompts, setPrompts] = useState<PromptRecord[]>(() => loadPromptLibrary());
  const settingsSaved = useCallback(
    (settings: unknown) => {
      core.aiSettingsSaved(settings);
      setPrompts(loadPromptLibrary());
    },
    [core],
  );
  const reviews = useMemo(
    () =>
      reviewsFor(core, () => {
        core.setToolbarAnchor(null);
        core.closePalette();
        if (!core.snapshot.sidebarOpen) core.toggleSidebar();
      }),
    [core],
  );
  const journal = useMemo(() => W.journalFor(core), [core]);
  const jr = useSyncExternalStore(journal.subscribe, journal.getSnapshot);
  const copilot = useMemo(() => W.copilotFor(core), [core]);
  const search = useMemo(() => W.searchFor(core), [core]);
  const searchOpen = useSyncExternalStore(search.subscribe, search.isOpen);
  const history = useMemo(() => W.historyFor(core), [core]);
  const historyOpen = useSyncExternalStore(history.subscribe, history.isOpen);
  const find = useMemo(() => W.findFor(core), [core]);
  const findOpen = useSyncExternalStore(find.subscribe, find.state).open;
  const copilotSwitches = useSyncExternalStore(copilot.subscribe, copilot.getSwitches);
  useEffect(() => {
    // Starts the load every model request waits for; failures show on the requests.
    void loadedAISettings().then(core.aiSettingsSaved, () => {});
  }, [core]);
  const pick = useCallback(
    (prompt: PromptRecord) => void reviews.pick(prompt, core.snapshot.paletteOpen ? core.paletteText : core.selectionOrDocument()),
    [core, reviews],
  );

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
      for (const name of NativeEvents) {
        listening.push(
          events
            .listen(name, (payload) =>
              MenuActions[name] ? runAction(core, MenuActions[name]) : core.handleNativeEvent(name, payload),
            )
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

  const links = useMemo(() => W.linksFor(core), [core]);
  // A new function after every scan, so that an open graph loads again.
  const loadGraph = useMemo(() => () => links.loadGraph(), [links, s.scanSerial]);
  const noop = useCallback(() => {}, []);
  // Callbacks that never change, so that components drawn from slow-moving
  // state (the file tree with thousands of rows) skip the redraw on every
  // keystroke.
  const on = useMemo(
    () => ({
      openFolder: () => void core.chooseWorkspace(),
      refresh: () => void core.refreshWorkspace(core.snapshot.workspace),
      createSubmit: (name: string) => void core.createSubmit(name),
      moveFile: (path: string, folder: string) => void core.moveFile(path, folder),
      renameFile: (path: string, name: string) => void core.renameFile(path, name),
      openToday: () => void core.openTodayJournal(),
      deleteMaterial: (m: Record<string, unknown>) => void core.deleteMaterial(m),
      expand: (card: Card) => core.expandCard(card.id),
      closeReader: () => core.expandCard(null),
      startUpdate: () => void core.startUpdate(),
      relaunch: () => void core.relaunchAfterUpdate(),
      nameOrderChanged: () => {
        void core.refreshWorkspace(core.snapshot.workspace);
        void core.reloadMaterials(core.snapshot.docPath);
      },
      keepConflictCopy: () => void core.keepConflictCopy(),
      overwriteOnDisk: () => void core.overwriteOnDisk(),
      convertToUtf8: () => void core.convertToUtf8(),
      saveElsewhere: () => void core.saveDocumentAs(),
      openDocFromGraph: (path: string) => {
        core.closeGraph();
        core.openIfOther(path);
      },
    }),
    [core],
  );

  const cardOps = useMemo(
    () => ({
      retry: (card: ReviewCard) => void (journal.retry(card) || reviews.retryReview(card)),
      save: (card: ReviewCard) => void reviews.saveCard(card),
    }),
    [reviews, journal],
  );

  const editorRoot = useCallback(() => core.editorElement, [core]);
  const editorHandle = useCallback(() => core.editorHandle, [core]);
  const fileName = s.docPath ? fileNameOf(s.docPath) : T.UntitledTitle;
  const expanded = s.expandedCard ? s.cards.find((c) => c.id === s.expandedCard) ?? null : null;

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
            <W.WordCountStatus text={s.currentText} docKey={s.docKey} editorRoot={editorRoot} />
            <DailyStatus />
            <ScriptMenu editor={editorHandle} />
            <button type="button" className="tb-btn tb-history" onClick={history.open}>
              {W.HistoryButtonText}
            </button>
            <ExportControl
              workspace={s.workspace}
              docPath={s.docPath}
              currentText={s.currentText}
              entries={s.entries}
              untitled={T.UntitledTitle}
            />
          </>
        }
      />
      <div className="main-row">
        {s.treeOpen && (
          <nav className="file-tree">
            <div className="lc-tabs" role="tablist">
              {LeftTabOrder.map((tab) => (
                <button
                  type="button"
                  role="tab"
                  key={tab}
                  aria-selected={s.leftTab === tab}
                  className={"lc-tab" + (s.leftTab === tab ? " active" : "")}
                  onClick={() => core.setLeftTab(tab)}
                >
                  {T.LeftTabs[tab]}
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
                onOpenGraph={core.openGraph}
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
            {s.leftTab === "outline" && (
              <W.Outline
                headings={s.headings}
                onJump={links.jump}
                backlinks={s.backlinks}
                onOpenBacklink={core.openIfOther}
              />
            )}
            {s.leftTab === "journal" && (
              <W.JournalPanel
                workspace={s.workspace}
                entries={s.journalEntries}
                currentPath={s.docPath}
                onOpenToday={on.openToday}
                onOpenEntry={core.openIfOther}
                onGenerateProfile={journal.generatePortrait}
                onExportProfile={journal.openExport}
                onMonthReview={journal.monthReview}
                profileReminder={s.profileReminder}
                aiQuestionsEnabled={jr.aiQuestionsEnabled}
                onToggleAIQuestions={journal.toggleAIQuestions}
              />
            )}
          </nav>
        )}
        <main className="editor-pane">
          {findOpen && <W.FindBar view={find} />}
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
          <W.Editor
            docKey={s.docKey}
            readOnly={!!s.legacyEncoding || s.unwritable}
            docPath={s.docPath}
            defaultValue={s.defaultValue}
            wikiLinkTargets={links.wikiLinkTargets}
            wikiLinkExists={links.wikiLinkExists}
            onOpenWikiLink={links.openWikiLink}
            onChange={core.editorChanged}
            onReady={core.editorReady}
          />
          {jr.ignite.editor && <W.IgniteOverlay journal={journal} />}
        </main>
        {s.sidebarOpen && (
          <>
            <div className="panel-resizer" onMouseDown={startResize} />
            <W.SidePanel
              cards={s.cards as unknown as ReviewCard[]}
              width={s.panelWidth}
              onRetry={cardOps.retry}
              onDelete={reviews.deleteCard}
              onToggle={reviews.toggleCard}
              onSave={cardOps.save}
              onExpand={on.expand}
              onInsert={reviews.insertCard}
              docPath={s.docPath}
              materials={s.materials as never}
              onCreateMaterial={core.createMaterial}
              onDeleteMaterial={on.deleteMaterial}
              copilotCards={s.copilotCards}
              copilotEnabled={copilotSwitches.enabled}
              onToggleCopilotEnabled={copilot.toggleEnabled}
              copilotMutedCount={copilotSwitches.muted.length}
              onUnmuteCopilot={copilot.unmuteAll}
              onMuteCopilotKind={copilot.muteKind}
              onDeleteCopilotCard={copilot.deleteCard}
              journalBlank={jr.ignite.editor !== null}
            />
          </>
        )}
      </div>
      {s.toolbarAnchor && !s.paletteOpen && (
        <W.FloatingToolbar
          top={s.toolbarAnchor.top}
          left={s.toolbarAnchor.left}
          prompts={prompts}
          onPick={pick}
          onMore={core.togglePalette}
        />
      )}
      {searchOpen && <W.SearchPanel view={search} />}
      {historyOpen && <W.HistoryPanel view={history} />}
      {s.paletteOpen && <W.PromptPalette prompts={prompts} onPick={pick} onClose={core.closePalette} />}
      {s.settingsOpen && (
        <W.SettingsPanel
          onClose={core.closeSettings}
          onSaved={settingsSaved}
          updateInfo={s.updateInfo}
          updateStatus={s.updateStatus}
          updateProgress={s.updateProgress}
          updateError={s.updateError}
          onCheckUpdate={core.checkUpdate}
          onStartUpdate={on.startUpdate}
          onRelaunchAfterUpdate={on.relaunch}
          onNameOrderChanged={on.nameOrderChanged}
        />
      )}
      {expanded && <W.CardReader card={expanded as unknown as ReviewCard} onClose={on.closeReader} />}
      {s.exportOpen && <W.SelfPortraitExport journal={journal} onClose={core.closeExport} />}
      {s.graphOpen && (
        <W.LinkGraph
          loadData={loadGraph}
          currentPath={s.docPath}
          onOpenDoc={on.openDocFromGraph}
          onClose={core.closeGraph}
        />
      )}
    </div>
  );
}
