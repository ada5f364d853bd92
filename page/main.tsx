import "./styles/first-frame";
import { applyStoredAppearance } from "./styles/appearance";
import { holdShortcutsUntilShellReady } from "./shell/earlyShortcuts";

// The first script is small: the window's first frame shows the stored
// theme's background, and shortcuts pressed from then on are kept. React,
// the page shell and the web fonts' style sheet load after that frame
// (start.tsx).
applyStoredAppearance(document.documentElement, window.localStorage);
holdShortcutsUntilShellReady();
requestAnimationFrame(() => {
  setTimeout(() => void import("./start"), 0);
});
