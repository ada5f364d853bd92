/// 导出 as a feature of the page shell: its button in the title bar, the File
/// menu's 导出… and a folder's context menu in the tree open the export
/// dialog for the open document or a folder of the workspace.

import { useSyncExternalStore } from "react";
import { createStore } from "../common/store";
import type { Feature } from "../shell/contract";
import { onFolderExportRequest } from "../workspace/folder-export";
import { DocumentChoice, ExportControl, FolderChoice } from "./ExportControl";

export const exportFeature: Feature = (core) => {
  const dialog = createStore<{ open: boolean; initial: string }>({ open: false, initial: DocumentChoice });
  const openOn = (initial: string) => dialog.set({ open: true, initial });
  const stop = onFolderExportRequest((rel) => openOn(FolderChoice + rel));

  function Control() {
    const s = useSyncExternalStore(core.subscribe, () => core.snapshot);
    const { open, initial } = useSyncExternalStore(dialog.subscribe, dialog.get);
    return (
      <ExportControl
        workspace={s.workspace}
        docPath={s.docPath}
        currentText={s.currentText}
        entries={s.entries}
        untitled={core.untitledTitle}
        open={open}
        initial={initial}
        onOpen={() => openOn(DocumentChoice)}
        onClose={() => dialog.set({ open: false, initial: DocumentChoice })}
      />
    );
  }

  return { on: { stopped: () => void stop() }, status: [Control], actions: { "menu-export": () => openOn(DocumentChoice) } };
};
