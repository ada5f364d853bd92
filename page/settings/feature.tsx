/// The settings panel as a feature of the page shell: drawn while the core
/// says it is open, with the parts the other features give it.

import { useSyncExternalStore } from "react";
import { onFirstUse } from "../common/lazy";
import type { Feature } from "../shell/contract";

export const settingsFeature: Feature = (core) => {
  // The panel's code arrives with the code of the features' sections, so the
  // panel opens with every tab ready to read its working copy.
  const SettingsPanel = onFirstUse(async () => {
    const [{ SettingsPanel }] = await Promise.all([
      import("./SettingsPanel"),
      ...core.settingsParts().map((part) => part.section?.()),
    ]);
    return SettingsPanel;
  });

  function Panel() {
    const open = useSyncExternalStore(core.subscribe, () => core.snapshot.settingsOpen);
    if (!open) return null;
    return (
      <SettingsPanel
        onClose={core.closeSettings}
        onSaved={core.settingsSaved}
        parts={core.settingsParts()}
        onNameOrderChanged={() => core.namesReordered()}
      />
    );
  }
  return { layers: [Panel] };
};
