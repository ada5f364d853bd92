/// The one place where the page shell meets the components and modules of
/// the other features. Each name below is what the page shell places; swap
/// an export here to plug in the real component.

import type { ShellExtensions } from "./lifecycle";

export { Editor } from "../editor";
export { Outline } from "../links/Outline";
export { LinkGraph } from "../links/LinkGraph";
export { linksFor } from "../links/shell-wiring";
export { JournalPanel, IgniteOverlay, ExportDialog as SelfPortraitExport, journalFor } from "../ai/journal";
export { SidePanel, FloatingToolbar, PromptPalette, CardReader } from "../ai";
import { provideJournalIgnitePanel } from "../ai";
import { CurrentIgnitePanel, journalExtensions } from "../ai/journal";
export { copilotFor } from "../ai/copilot";
export { WordCountStatus } from "../wordcount";
export { SearchPanel, searchFor } from "../search";
export { HistoryPanel, historyFor, HistoryButtonText } from "../history";
import { historyExtensions } from "../history";
import { provideCopilotTab } from "../ai";
import { CopilotTab, copilotExtensions } from "../ai/copilot";
import { materialsExtensions } from "../ai/shell-wiring";
import { linksExtensions } from "../links/shell-wiring";
import { aiSettingsSection, promptLibrarySection } from "../ai/settings-sections";
import { provideSettingsSections } from "../settings/sections";
import { updateExtensions } from "../update/shell-wiring";

provideSettingsSections({ prompts: promptLibrarySection, ai: aiSettingsSection });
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
