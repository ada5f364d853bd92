import { createRoot } from "react-dom/client";
import "./styles/first-frame";
import { applyStoredAppearance } from "./settings/appearance";
import { holdShortcutsUntilShellReady } from "./shell/earlyShortcuts";

// The window's first frame shows the stored theme's background; the app's
// code, most of the page, and the web fonts' style sheet (some three hundred
// Unicode-range faces the first frame has no text for) load right after
// that frame, and the app is drawn once both have arrived.
applyStoredAppearance(document.documentElement, window.localStorage);
holdShortcutsUntilShellReady();
const root = createRoot(document.getElementById("root")!);
requestAnimationFrame(() => {
  setTimeout(() => {
    void Promise.all([import("./App"), import("./styles/fonts")]).then(([{ App }]) => root.render(<App />));
  }, 0);
});
