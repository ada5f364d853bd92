/// The page after the window's first frame (see main.tsx): React, the page
/// shell, and the web fonts' style sheet (some three hundred Unicode-range
/// faces the first frame has no text for). Vite loads a chunk's style sheet
/// before its code runs, so the app is drawn with its fonts declared, and
/// shown once the faces its first layout asked for are in (shell/reveal.ts).
import { useLayoutEffect } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { holdUntilRevealed, reveal } from "./shell/reveal";
import "./styles/fonts";

function Revealed() {
  // A parent's layout effect runs once the whole tree below it is in the document.
  useLayoutEffect(() => reveal(document.fonts), []);
  return <App />;
}

const root = document.getElementById("root")!;
holdUntilRevealed(root);
createRoot(root).render(<Revealed />);
