/// The prompt library and AI endpoint tabs, in the form the settings panel
/// plugs in: a working copy read on opening, the tab, and the save.

import type { SettingsSection } from "../shell/contract";
import { AISettingsTab } from "./AISettingsTab";
import { PromptLibraryTab } from "./PromptLibraryTab";
import { loadPromptLibrary, savePromptLibrary, type PromptRecord } from "./prompts";
import { aiSettingsSaved, loadAISettings, saveAISettings, type AISettings } from "./settings";

export const promptLibrarySection: SettingsSection<PromptRecord[]> = {
  load: () => loadPromptLibrary(),
  Tab: PromptLibraryTab,
  save: (library) => savePromptLibrary(library),
};

/// Its save yields the stored record (endpoint normalised) for the page shell.
export const aiSettingsSection: SettingsSection<AISettings> = {
  load: () => loadAISettings(),
  Tab: AISettingsTab,
  save: async (settings) => {
    const saved = await saveAISettings(settings);
    aiSettingsSaved(saved);
    return saved;
  },
};
