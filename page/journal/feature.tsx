/// The journal as a feature of the page shell: its tab, the ignite chips
/// over a blank entry and in the side panel, the portrait's export dialog,
/// ⌘D, and one `Journal` over the core.

import { useSyncExternalStore } from "react";
import { AnswerCards, addCardRetry, type ReviewCard } from "../ai/cards";
import { streamChat } from "../ai/chat";
import { awaitAISettings } from "../ai/settings";
import { onFirstUse } from "../common/lazy";
import { createStore } from "../common/store";
import { fs as platformFs } from "../platform";
import { QuietDocument, type Feature, type FeatureCore } from "../shell/contract";
import { listJournalEntries, type JournalEntry } from "./entries";
import { IgniteOverlay, IgnitePanel } from "./Ignite";
import { Journal, type JournalDeps } from "./journal";
import { JournalPanel } from "./JournalPanel";
import { isJournalDocument, journalFolder } from "./paths";
import { profileReminder } from "./reminder";
import * as T from "./texts";
import { JournalTab, openTodayEntry } from "./today";

const ExportDialog = onFirstUse(() => import("./ExportDialog").then((m) => m.ExportDialog));

export const ExportOverlay = "journal-export";

/// What the last scan found: the entries, newest first, and the self-portrait reminder.
export interface JournalListing {
  entries: readonly JournalEntry[];
  reminder: string | null;
}

/// The journal of a core; `deps` replaces the shell's files and model in tests.
export function journalOf(core: FeatureCore, listing = createStore<JournalListing>({ entries: [], reminder: null }), deps?: Partial<JournalDeps>): Journal {
  const s = () => core.snapshot;
  return new Journal(
    {
      workspace: () => s().workspace,
      docPath: () => s().docPath,
      documentKey: () => s().documentKey,
      entries: () => listing.get().entries,
      // every request waits for the loaded settings, as the reviews do
      settings: () => awaitAISettings(),
      // a question picked while the entry's editor is still being built goes in when it is ready
      insertQuote: (text) => core.withEditor((editor) => editor.insertQuote(text)),
      updateCards: (key, change) => core.update(AnswerCards, key, change),
      enterRequest: (id, cancel) => core.enterRequest(id, cancel),
      finishRequest: (id, cancel) => core.finishRequest(id, cancel),
      cancelRequest: (id) => core.cancelRequest(id),
      refreshWorkspace: () => void core.refreshWorkspace(),
      clearReminder: () => listing.set({ ...listing.get(), reminder: null }),
      showSidePanel: () => core.showSidePanel(),
      openExportDialog: () => core.openOverlay(ExportOverlay),
      alert: (message) => core.services.alert(message),
      confirm: (message) => core.services.confirm(message),
    },
    {
      fs: core.services.fs,
      store: core.services.store,
      streamChat,
      now: () => core.now(),
      ...deps,
    },
  );
}

/// A document in the journal folder wants no unasked notes.
export function markJournalQuiet(core: FeatureCore, path: string | null): void {
  const quiet = isJournalDocument(core.snapshot.workspace, path);
  core.update(QuietDocument, core.snapshot.documentKey, () => quiet);
}

export const journalFeature: Feature = (core) => {
  const listing = createStore<JournalListing>({ entries: [], reminder: null });
  const journal = journalOf(core, listing);
  addCardRetry<ReviewCard>(core, (card) => journal.retry(card));
  const useView = () => useSyncExternalStore(journal.subscribe, journal.getSnapshot);

  function Tab() {
    const s = useSyncExternalStore(core.subscribe, () => core.snapshot);
    const { entries, reminder } = useSyncExternalStore(listing.subscribe, listing.get);
    const view = useView();
    return (
      <JournalPanel
        workspace={s.workspace}
        entries={entries}
        currentPath={s.docPath}
        onOpenToday={() => void openTodayEntry(core)}
        onOpenEntry={(path) => core.openIfOther(path)}
        onGenerateProfile={journal.generatePortrait}
        onExportProfile={journal.openExport}
        onMonthReview={journal.monthReview}
        profileReminder={reminder}
        aiQuestionsEnabled={view.aiQuestionsEnabled}
        onToggleAIQuestions={journal.toggleAIQuestions}
      />
    );
  }

  function OverEditor() {
    const view = useView();
    return view.ignite.editor ? <IgniteOverlay journal={journal} /> : null;
  }

  const fs = core.services.fs;
  return {
    on: {
      switched: (path, text) => {
        markJournalQuiet(core, path);
        journal.afterSwitch(path, text);
      },
      edited: (text) => journal.onEdit(text),
      scanned: async (workspace) => {
        if (!workspace) return { landed: () => listing.set({ entries: [], reminder: null }) };
        let entries: JournalEntry[] = [];
        try {
          entries = await listJournalEntries(workspace, (p) => fs.readDir(p, { within: workspace }));
        } catch {
          entries = [];
        }
        let reminder: string | null = null;
        try {
          reminder = await profileReminder(workspace, entries, { readTextFile: (p) => fs.readTextFile(p, { within: workspace }), store: core.services.store, now: () => core.now() });
        } catch {
          reminder = null;
        }
        return {
          listed: entries.map((e) => ({ name: e.date, path: e.path })),
          folders: [journalFolder(workspace)],
          landed: () => listing.set({ entries, reminder }),
        };
      },
    },
    leftTabs: [{ id: JournalTab, label: T.JournalTabLabel, order: 2, Panel: Tab }],
    overEditor: [OverEditor],
    sideCovers: [
      {
        tab: "copilot",
        active: () => journal.getSnapshot().ignite.editor !== null,
        subscribe: journal.subscribe,
        Panel: () => <IgnitePanel journal={journal} />,
      },
    ],
    overlays: [{ name: ExportOverlay, modal: true, View: ({ onClose }) => <ExportDialog journal={journal} onClose={onClose} /> }],
    actions: { "today-journal": () => void openTodayEntry(core) },
  };
};
