/// ⌘D: today's journal entry, opened, or created (only after unsaved
/// changes are settled) when it does not exist yet.

import { errorText } from "../common/errors";
import type { FeatureCore } from "../shell/contract";
import { journalFolder, journalPath } from "./paths";
import * as T from "./texts";

export async function openTodayEntry(core: FeatureCore): Promise<void> {
  const ws = core.snapshot.workspace;
  const { services } = core;
  if (!ws) {
    services.confirm(T.NeedsWorkspace);
    return;
  }
  const path = journalPath(ws, core.now());
  if (core.snapshot.docPath === path) return;
  try {
    await services.fs.mkdir(journalFolder(ws), { recursive: true });
  } catch (e) {
    services.alert(T.FolderFailed + errorText(e));
    return;
  }
  let text: string | null;
  try {
    text = await services.fs.readTextFile(path);
  } catch {
    text = null;
  }
  if (!(await core.settleUnsaved())) return;
  if (text === null) {
    try {
      // "create only": a file that exists but could not be read is never
      // replaced by an empty one.
      await services.fs.writeTextFile(path, "", { createNew: true });
    } catch (e) {
      services.alert(T.CreateFailed + errorText(e));
      return;
    }
    text = "";
  }
  if (!(await core.settleUnsaved())) return;
  core.switchDocument(text, path);
  if (core.snapshot.treeOpen) core.setLeftTab(JournalTab);
  void core.refreshWorkspace();
}

export const JournalTab = "journal";
