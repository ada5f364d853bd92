/// The page shell's services in the running page: the platform door to the
/// native shell, the web view's alert and confirmation, and the page-local store.

import { dialog, fs, invoke, process } from "../platform";
import type { ShellServices } from "./lifecycle";

export function pageServices(): ShellServices {
  return {
    fs,
    dialog,
    invoke,
    relaunch: () => process.relaunch(),
    alert: (message) => window.alert(message),
    confirm: (message) => window.confirm(message),
    store: window.localStorage,
    getSelection: () => window.getSelection(),
  };
}
