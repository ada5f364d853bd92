/// 导出 as a feature of the page shell: its button in the title bar and the
/// File menu's 导出… open the export dialog for the open document or a
/// folder of the workspace.

import { useSyncExternalStore } from "react";
import { panelSwitch } from "../common/panelSwitch";
import type { Feature } from "../shell/contract";
import { ExportControl } from "./ExportControl";

export const exportFeature: Feature = (core) => {
  const dialog = panelSwitch();

  function Control() {
    const s = useSyncExternalStore(core.subscribe, () => core.snapshot);
    const open = useSyncExternalStore(dialog.subscribe, dialog.isOpen);
    return (
      <ExportControl
        workspace={s.workspace}
        docPath={s.docPath}
        currentText={s.currentText}
        entries={s.entries}
        untitled={core.untitledTitle}
        open={open}
        onOpen={dialog.open}
        onClose={dialog.close}
      />
    );
  }

  return { status: [Control], actions: { "menu-export": dialog.open } };
};
