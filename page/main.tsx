import { createRoot } from "react-dom/client";
import "./styles";
import { applyStoredAppearance } from "./settings/appearance";

// The window's first frame shows the stored theme's background; the app's
// code, most of the page, is loaded and drawn right after that frame.
applyStoredAppearance(document.documentElement, window.localStorage);
const root = createRoot(document.getElementById("root")!);
requestAnimationFrame(() => {
  setTimeout(() => {
    void import("./App").then(({ App }) => root.render(<App />));
  }, 0);
});
