/// The settings panel's tabs whose contents a feature gives: the prompt
/// library ("评审库") and the AI endpoint ("AI 接口"). Each is a section with
/// a working copy read when the panel opens, a tab that edits it, and a save
/// run by "保存". A tab no feature fills is an empty frame.

import type { SettingsSection } from "../shell/contract";

export type { SettingsSection };

export interface SettingsTabProps<D> {
  draft: D;
  onChange: (draft: D) => void;
}

function EmptyFrame() {
  return null;
}

export const EmptySection: SettingsSection<null> = {
  load: () => null,
  Tab: EmptyFrame,
  save: () => undefined,
};
