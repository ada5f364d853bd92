/// The update flow as a feature of the page shell, over the real shell: the
/// silent check at start, and the news with its buttons at the head of the
/// settings panel's general tab.

import { useSyncExternalStore } from "react";
import { hasShell, invoke, updater } from "../platform";
import type { Feature } from "../shell/contract";
import { updateFlow, type UpdateFlow, type UpdaterPort } from "./flow";
import { DownloadPage } from "./settings";
import * as T from "./texts";

function Banner({ flow }: { flow: UpdateFlow }) {
  const { info, status, progress, error } = useSyncExternalStore(flow.state.subscribe, flow.state.get);
  return (
    <>
      {info && (
        <div className="update-banner">
          <span>{T.UpdateFound + info.version}</span>
          {status === "idle" && (
            <button type="button" className="settings-btn accent" onClick={() => void flow.startUpdate()}>
              {T.UpdateNow}
            </button>
          )}
          {status === "downloading" && <span>{T.Downloading + progress + "%"}</span>}
          {status === "ready" && (
            <button type="button" className="settings-btn accent" onClick={() => void flow.relaunch()}>
              {T.Relaunch}
            </button>
          )}
        </div>
      )}
      {error && <div className="update-error">{error}</div>}
    </>
  );
}

export function updateFeatureWith(port: UpdaterPort, downloadPage: string): Feature {
  const flowOf = updateFlow(port, downloadPage);
  return (core) => {
    const flow = flowOf(core);
    return {
      on: { started: () => flow.start() },
      settings: [{ id: "update", Banner: () => <Banner flow={flow} />, checkUpdate: flow.check }],
    };
  };
}

export const updateFeature = updateFeatureWith(
  {
    available: hasShell,
    check: () => updater.check(),
    setBadge: (available) => invoke("set_update_badge", { available }),
  },
  DownloadPage,
);
