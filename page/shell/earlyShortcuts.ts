/// The page shell's code loads after the window's first frame (main.tsx).
/// Shortcuts pressed before it listens are held here and handed to it.

import { actionForKey } from "./shortcuts";

/// Holds the shortcuts pressed before the page shell listens (it marks the
/// document `data-shell-ready` once it does) and hands them to it in the
/// order pressed as soon as it listens. Menu items chosen that early wait in
/// the native shell.
export function holdShortcutsUntilShellReady(): void {
  const win = window;
  const doc = document;
  const html = doc.documentElement;
  const held: { target: EventTarget; init: KeyboardEventInit }[] = [];
  const hold = (e: KeyboardEvent) => {
    if (!actionForKey(e)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    const { key, code, metaKey, ctrlKey, altKey, shiftKey, repeat } = e;
    held.push({ target: e.target ?? doc.body, init: { key, code, metaKey, ctrlKey, altKey, shiftKey, repeat } });
  };
  win.addEventListener("keydown", hold, true);
  const handOver = () => {
    if (html.dataset.shellReady === undefined) return;
    observer.disconnect();
    win.removeEventListener("keydown", hold, true);
    for (const { target, init } of held.splice(0)) {
      const at = target instanceof Node && target.isConnected ? target : doc.body;
      at.dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true, composed: true }));
    }
  };
  const observer = new MutationObserver(handOver);
  observer.observe(html, { attributes: true, attributeFilter: ["data-shell-ready"] });
}
