/// The update flow the author sees: the silent check at start, the mark on
/// the settings menu item, the manual check, the download with its progress
/// and the failure messages. It keeps the update state (info, status,
/// progress, error), which the settings panel draws.

import { createStore, type Store } from "../common/store";
import type { CheckResult, FeatureCore } from "../shell/contract";
import { errorText } from "../common/errors";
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

export interface UpdateInfo {
  version: string;
  notes: string;
}

export type UpdateStatus = "idle" | "downloading" | "ready";

export interface UpdateState {
  info: UpdateInfo | null;
  status: UpdateStatus;
  progress: number;
  error: string | null;
}

export interface UpdateFlow {
  state: Store<UpdateState>;
  /// The silent check when the page shell starts.
  start(): void;
  /// The check behind the settings panel's button.
  check(): Promise<CheckResult>;
  startUpdate(): Promise<void>;
  /// "重启应用": after unsaved work is settled.
  relaunch(): Promise<void>;
}

/// The flow over one page shell's core.
export function updateFlow(port: UpdaterPort, downloadPage: string): (shell: FeatureCore) => UpdateFlow {
  return (shell) => {
    const state = createStore<UpdateState>({ info: null, status: "idle", progress: 0, error: null });
    const set = (patch: Partial<UpdateState>) => state.set({ ...state.get(), ...patch });
    const badge = () => {
      port.setBadge(state.get().info !== null).catch(() => {});
    };

    const check = async (): Promise<CheckResult> => {
      if (!port.available()) return "unsupported";
      let update: Update | null;
      try {
        update = await port.check();
      } catch {
        return "error";
      }
      if (!update) return "latest";
      set({ info: { version: update.version, notes: update.notes ?? "" }, error: null });
      return "found";
    };

    return {
      state,
      start() {
        if (!port.available()) return;
        // The menu mark follows the update info: once now, then on every change.
        let shown = state.get().info;
        badge();
        state.subscribe(() => {
          if (state.get().info === shown) return;
          shown = state.get().info;
          badge();
        });
        port
          .check()
          .then((update) => {
            if (update) set({ info: { version: update.version, notes: update.notes ?? "" } });
          })
          .catch(() => {});
      },

      check,

      async startUpdate() {
        set({ status: "downloading", progress: 0, error: null });
        try {
          const update = await port.check();
          if (!update) throw new Error(T.NoUpdate);
          const progress = new DownloadProgress();
          await update.downloadAndInstall((event) => {
            const before = progress.percent;
            if (progress.apply(event) !== before) set({ progress: progress.percent });
          });
          await update.close();
          set({ status: "ready" });
        } catch (e) {
          set({ status: "idle", error: updateFailureMessage(errorText(e), downloadPage) });
        }
      },

      async relaunch() {
        if (!(await shell.settleUnsaved())) return;
        // The new version is installed; only the restart can fail, so the
        // "重启应用" button stays and the reason shows below it.
        shell.services.relaunch().catch((e) => set({ error: T.RelaunchFailed + errorText(e) + T.RelaunchByHand }));
      },
    };
  };
}
