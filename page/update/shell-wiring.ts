/// The update flow as the page shell receives it, over the real shell.

import { hasShell, invoke, updater } from "../platform";
import { updateFlow } from "./flow";
import { DownloadPage } from "./settings";

export const updateExtensions = updateFlow(
  {
    available: hasShell,
    check: () => updater.check(),
    setBadge: (available) => invoke("set_update_badge", { available }),
  },
  DownloadPage,
);
