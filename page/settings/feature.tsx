/// The settings panel as a feature of the page shell: drawn while the core
/// says it is open, with the parts the other features give it.

import { useSyncExternalStore } from "react";
import { onFirstUse } from "../common/lazy";
import type { Feature } from "../shell/contract";

const SettingsPanel = onFirstUse(() => import("./SettingsPanel").then((m) => m.SettingsPanel));

export const settingsFeature: Feature = (core) => {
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
