/// The settings panel's two tabs whose contents belong to the AI work: the
/// prompt library ("评审库") and the AI endpoint ("AI 接口"). Each is a
/// section with a working copy read when the panel opens, a tab that edits
/// it, and a save run by "保存". Until the AI work provides them, both are
/// empty frames.

import type { ComponentType } from "react";

export interface SettingsTabProps<D> {
  draft: D;
  onChange: (draft: D) => void;
}

export interface SettingsSection<D = unknown> {
  /// Reads the working copy from the store, each time the panel opens.
  load(): D | Promise<D>;
  /// The tab's contents, editing the working copy.
  Tab: ComponentType<SettingsTabProps<D>>;
  /// Stores the working copy. The AI section yields the saved AI settings,
  /// which the panel hands to `onSaved`.
  save(draft: D): unknown | Promise<unknown>;
}

function EmptyFrame() {
  return null;
}

export const EmptySection: SettingsSection<null> = {
  load: () => null,
  Tab: EmptyFrame,
  save: () => undefined,
};

export interface SettingsSections {
  prompts: SettingsSection<any>;
  ai: SettingsSection<any>;
}

let sections: SettingsSections = { prompts: EmptySection, ai: EmptySection };

/// Plugs in the prompt library and AI endpoint tabs.
export function provideSettingsSections(next: Partial<SettingsSections>): void {
  sections = { ...sections, ...next };
}

export function settingsSections(): SettingsSections {
  return sections;
}
