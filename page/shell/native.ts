/// What the core does with the shell's events: the menu's commands, files
/// handed to the program, changes on disk. A menu item no case names goes
/// to the feature whose action bears its name (查找, 替换, 导出…).

import type { PageShellCore } from "./lifecycle";

export function handleNativeEvent(core: PageShellCore, name: string, payload: unknown): void {
  switch (name) {
    case "menu-settings":
      // ⌘, reaches the page as this event: it toggles, like the shortcut.
      core.toggleSettings();
      break;
    case "open-files": {
      const first = Array.isArray(payload) ? payload[0] : undefined;
      if (typeof first === "string" && first) void core.openDocument(first);
      break;
    }
    case "menu-close-window":
      void core.closeWindow();
      break;
    case "menu-quit":
      void core.quit();
      break;
    case "menu-format":
      core.menuFormat(payload);
      break;
    case "fs-changed":
      // another program changed the workspace or the open document's file
      core.followDisk();
      break;
    case "fs-watch-limited":
      core.noteWatchLimited();
      break;
    default:
      // a menu item a feature acts on (查找, 替换, 导出…)
      core.runAction(name);
  }
}
