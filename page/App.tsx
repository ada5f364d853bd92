import { useEffect, useState } from "react";
import { hasShell } from "./platform";

/// Placeholder top-level view until the page shell lands.
export function App() {
  const [shell] = useState(hasShell());
  useEffect(() => {
    document.title = "Quillbox";
  }, []);
  return (
    <div className="app-placeholder">
      <h1>墨笺Quillbox</h1>
      <p data-testid="shell-state">{shell ? "shell" : "no shell"}</p>
    </div>
  );
}
