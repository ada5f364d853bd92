/// How the journal plugs into the page shell: its hooks in the shell's
/// extensions (listing, reminder, blank-entry check, first-text rule) and one
/// `Journal` per page shell core, over the core's state and operations.

import { streamChat } from "../chat";
import { awaitAISettings } from "../settings";
import { fs as platformFs } from "../../platform";
import type { PageShellCore, ShellExtensions } from "../../shell/lifecycle";
import { listJournalEntries } from "./entries";
import { Journal } from "./journal";
import { profileReminder } from "./reminder";

const journals = new WeakMap<PageShellCore, Journal>();
let latest: Journal | null = null;

/// The journal of a page shell core, made on first use.
export function journalFor(core: PageShellCore): Journal {
  let journal = journals.get(core);
  if (!journal) {
    const s = () => core.snapshot;
    journal = new Journal(
      {
        workspace: () => s().workspace,
        docPath: () => s().docPath,
        documentKey: () => s().documentKey,
        entries: () => s().journalEntries,
        // every request waits for the loaded settings, as the reviews do
        settings: () => awaitAISettings(),
        // a question picked while the entry's editor is still being built goes in when it is ready
        insertQuote: (text) => core.withEditor((editor) => editor.insertQuote(text)),
        updateCards: (key, change) => core.updateCards(key, (cards) => change(cards as never) as never),
        enterRequest: (id, cancel) => core.enterRequest(id, cancel),
        finishRequest: (id, cancel) => core.finishRequest(id, cancel),
        cancelRequest: (id) => core.cancelRequest(id),
        refreshWorkspace: () => void core.refreshWorkspace(s().workspace),
        clearReminder: () => core.set({ profileReminder: null }),
        showSidePanel: () => {
          if (!s().sidebarOpen) core.toggleSidebar();
        },
        openExportDialog: () => core.openExport(),
        alert: (message) => core.services.alert(message),
        confirm: (message) => core.services.confirm(message),
      },
      {
        fs: core.services.fs,
        store: core.services.store,
        streamChat,
        now: () => (core.services.now ? core.services.now() : new Date()),
      },
    );
    journals.set(core, journal);
  }
  latest = journal;
  return journal;
}

/// The journal of the page shell drawn last (there is one in the running page).
export function currentJournal(): Journal | null {
  return latest;
}

export const journalExtensions: Pick<ShellExtensions, "listJournalEntries" | "profileReminder" | "afterSwitch" | "onEdit"> = {
  listJournalEntries: (workspace) => listJournalEntries(workspace, (path) => platformFs.readDir(path, { within: workspace })),
  profileReminder: (workspace, entries) =>
    profileReminder(workspace, entries, { readTextFile: (path) => platformFs.readTextFile(path, { within: workspace }), store: window.localStorage, now: () => new Date() }),
  afterSwitch: (shell, path, text) => journalFor(shell).afterSwitch(path, text),
  onEdit: (shell, text) => journalFor(shell).onEdit(text),
};
