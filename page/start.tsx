/// The page after the window's first frame (see main.tsx): React, the page
/// shell, and the web fonts' style sheet (some three hundred Unicode-range
/// faces the first frame has no text for). Vite loads a chunk's style sheet
/// before its code runs, so the app is drawn with its fonts declared.
import { createRoot } from "react-dom/client";
import { App } from "./App";
import "./styles/fonts";

createRoot(document.getElementById("root")!).render(<App />);
