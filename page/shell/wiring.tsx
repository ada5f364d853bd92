/// The one place where the page shell meets the components and modules of
/// the other features. Each name below is what the page shell places; swap
/// an export here to plug in the real component.

import type { ShellExtensions } from "./lifecycle";

export { Editor } from "../editor";
export { Outline } from "../links/Outline";
export { LinkGraph } from "../links/LinkGraph";
export { JournalPanel } from "../journal/JournalPanel";
export { SelfPortraitExportPlaceholder as SelfPortraitExport } from "./slots";
export { SidePanel, FloatingToolbar, PromptPalette, CardReader } from "../ai";
import { materialsExtensions } from "../ai/shell-wiring";
import { aiSettingsSection, promptLibrarySection } from "../ai/settings-sections";
import { defaultAISettings } from "../ai/settings";
import { provideSettingsSections } from "../settings/sections";
import { updateExtensions } from "../update/shell-wiring";

provideSettingsSections({ prompts: promptLibrarySection, ai: aiSettingsSection });

/// Journal listing, outline, backlinks, materials, copilot, AI settings and
/// the update check, as those features provide them.
export const extensions: ShellExtensions = {
  ...materialsExtensions,
  ...updateExtensions,
  // the stored settings arrive asynchronously (the key sits in credential storage)
  loadAISettings: () => defaultAISettings(),
};
