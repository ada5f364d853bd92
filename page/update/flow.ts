/// The update flow the author sees: the silent check at start, the mark on
/// the settings menu item, the manual check, the download with its progress
/// and the failure messages. It plugs into the page shell, which keeps the
/// update state (info, status, progress, error) and draws it in the
/// settings panel.

import type { CheckResult, PageShellCore, ShellExtensions } from "../shell/lifecycle";
import { errorText } from "../shell/lifecycle";
import type { DownloadEvent, Update } from "../platform/updater";
import { updateFailureMessage } from "./messages";
import * as T from "./texts";

/// The shell's side as the flow uses it.
export interface UpdaterPort {
  /// False outside the desktop shell: no check, "unsupported".
  available(): boolean;
  check(): Promise<Update | null>;
  setBadge(available: boolean): Promise<unknown>;
}

/// Running total of a download; the percent shown stays below 100 until
/// the download reports that it has finished.
export class DownloadProgress {
  private total = 0;
  private received = 0;
  percent = 0;

  apply(event: DownloadEvent): number {
    if (event.event === "Started") {
      this.total = event.data.contentLength ?? 0;
    } else if (event.event === "Progress") {
      this.received += event.data.chunkLength;
      if (this.total > 0) this.percent = Math.min(99, Math.round((this.received / this.total) * 100));
    } else {
      this.percent = 100;
    }
    return this.percent;
  }
}

export function updateFlow(port: UpdaterPort, downloadPage: string): ShellExtensions {
  const badge = (shell: PageShellCore) => {
    port.setBadge(shell.snapshot.updateInfo !== null).catch(() => {});
  };

  const check = async (shell: PageShellCore): Promise<CheckResult> => {
    if (!port.available()) return "unsupported";
    let update: Update | null;
    try {
      update = await port.check();
    } catch {
      return "error";
    }
    if (!update) return "latest";
    shell.set({ updateInfo: { version: update.version, notes: update.notes ?? "" }, updateError: null });
    return "found";
  };

  return {
    onStart(shell) {
      if (!port.available()) return;
      // The menu mark follows the update info: once now, then on every change.
      let shown = shell.snapshot.updateInfo;
      badge(shell);
      shell.subscribe(() => {
        if (shell.snapshot.updateInfo === shown) return;
        shown = shell.snapshot.updateInfo;
        badge(shell);
      });
      port
        .check()
        .then((update) => {
          if (update) shell.set({ updateInfo: { version: update.version, notes: update.notes ?? "" } });
        })
        .catch(() => {});
    },

    checkUpdate: check,

    async startUpdate(shell) {
      shell.set({ updateStatus: "downloading", updateProgress: 0, updateError: null });
      try {
        const update = await port.check();
        if (!update) throw new Error(T.NoUpdate);
        const progress = new DownloadProgress();
        await update.downloadAndInstall((event) => {
          const before = progress.percent;
          if (progress.apply(event) !== before) shell.set({ updateProgress: progress.percent });
        });
        await update.close();
        shell.set({ updateStatus: "ready" });
      } catch (e) {
        shell.set({ updateStatus: "idle", updateError: updateFailureMessage(errorText(e), downloadPage) });
      }
    },

    relaunchFailed(shell, e) {
      // The new version is installed; only the restart failed, so the
      // "重启应用" button stays and the reason shows below it.
      shell.set({ updateError: T.RelaunchFailed + errorText(e) + T.RelaunchByHand });
    },
  };
}
