import { PageShell } from "./shell/PageShell";

/// The page's single top-level view.
export function App() {
  return <PageShell />;
}
