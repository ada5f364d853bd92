/// The one place where the page shell meets the components and modules of
/// the other features. Each name below is what the page shell places; swap
/// an export here to plug in the real component.
///
/// What the first view draws (editor, file tree, side panel, word count),
/// the tabs a click switches to (outline, journal, copilot, the journal's
/// ignite questions), a card's full-screen reading (it shares the cards'
/// code) and the features' state (reviews, journal, copilot, search,
/// history, links) load with the page shell. The other overlays and dialogs
/// (graph, search, find bar, history, settings, palette, export, the
/// selection toolbar) load the first time they are drawn: whether they
/// are open lives in the page shell's core, so an action taken before their
/// code has arrived is kept and shows as soon as it has.

import { lazy, Suspense, type ComponentType } from "react";
import type { ShellExtensions } from "./lifecycle";

export { Editor } from "../editor";
export { linksFor } from "../links/shell-wiring";
export { Outline } from "../links/Outline";
export { JournalPanel } from "../ai/journal/JournalPanel";
export { IgniteOverlay } from "../ai/journal/Ignite";
import { CurrentIgnitePanel } from "../ai/journal/Ignite";
import { CopilotTab } from "../ai/copilot/CopilotTab";
import { linksExtensions } from "../links/shell-wiring";
export { journalFor } from "../ai/journal/shell-wiring";
import { journalExtensions } from "../ai/journal/shell-wiring";
export { SidePanel } from "../ai/SidePanel";
export { CardReader } from "../ai/CardReader";
import { provideCopilotTab, provideJournalIgnitePanel } from "../ai/SidePanel";
export { copilotFor } from "../ai/copilot/shell-wiring";
import { copilotExtensions } from "../ai/copilot/shell-wiring";
export { WordCountStatus } from "../wordcount";
export { searchFor } from "../search/shell-wiring";
export { findFor } from "../find/shell-wiring";
export { historyFor } from "../history/shell-wiring";
import { historyExtensions } from "../history/shell-wiring";
export { OpenButton as HistoryButtonText } from "../history/texts";
import { materialsExtensions } from "../ai/shell-wiring";
import { provideSettingsSections } from "../settings/sections";
import { updateExtensions } from "../update/shell-wiring";

/// A component whose code loads the first time it is drawn. Until it has
/// arrived it draws nothing; the properties it was drawn with then apply.
function onFirstUse<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Loaded = lazy(async () => ({ default: await load() }));
  function OnFirstUse(props: P) {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  return OnFirstUse;
}

export const LinkGraph = onFirstUse(() => import("../links/LinkGraph").then((m) => m.LinkGraph));
export const SelfPortraitExport = onFirstUse(() => import("../ai/journal/ExportDialog").then((m) => m.ExportDialog));
export const FloatingToolbar = onFirstUse(() => import("../ai/FloatingToolbar").then((m) => m.FloatingToolbar));
export const PromptPalette = onFirstUse(() => import("../ai/PromptPalette").then((m) => m.PromptPalette));
export const FindBar = onFirstUse(() => import("../find/FindBar").then((m) => m.FindBar));
export const SearchPanel = onFirstUse(() => import("../search/SearchPanel").then((m) => m.SearchPanel));
export const HistoryPanel = onFirstUse(() => import("../history/HistoryPanel").then((m) => m.HistoryPanel));
/// The settings panel, with the AI and prompt-library sections it shows.
export const SettingsPanel = onFirstUse(async () => {
  const [{ SettingsPanel }, sections] = await Promise.all([
    import("../settings/SettingsPanel"),
    import("../ai/settings-sections"),
  ]);
  provideSettingsSections({ prompts: sections.promptLibrarySection, ai: sections.aiSettingsSection });
  return SettingsPanel;
});

provideJournalIgnitePanel(CurrentIgnitePanel);
provideCopilotTab(CopilotTab);

/// Journal listing, outline, backlinks, materials, copilot, AI settings and
/// the update check, as those features provide them.
export const extensions: ShellExtensions = {
  ...materialsExtensions,
  ...linksExtensions,
  ...journalExtensions,
  ...copilotExtensions,
  ...updateExtensions,
  ...historyExtensions,
  // No AI settings here: they load asynchronously (the key sits in credential
  // storage) and every model request waits for them through awaitAISettings.
};
