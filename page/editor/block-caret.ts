/// The block caret: a wide, softly coloured block kept on the caret, so the
/// writing position stays easy to find in long Chinese text.

import { Plugin, PluginKey } from "@milkdown/kit/prose/state";
import type { EditorView } from "@milkdown/kit/prose/view";
import { $prose } from "@milkdown/kit/utils";

export const BLOCK_CARET_KEY = "quillbox-block-caret";

const MIN_HEIGHT = 18;

function place(caret: HTMLElement, view: EditorView): void {
  const parent = caret.parentElement;
  const { selection } = view.state;
  if (!parent || !selection.empty || !view.hasFocus()) {
    caret.style.display = "none";
    return;
  }
  let coords: { left: number; top: number; bottom: number };
  try {
    coords = view.coordsAtPos(selection.from);
  } catch {
    caret.style.display = "none";
    return;
  }
  const box = parent.getBoundingClientRect();
  caret.style.display = "";
  caret.style.left = `${coords.left - box.left + parent.scrollLeft}px`;
  caret.style.top = `${coords.top - box.top + parent.scrollTop}px`;
  caret.style.height = `${Math.max(coords.bottom - coords.top, MIN_HEIGHT)}px`;
}

/// `root` yields the editor's root element, where the caret element lives.
export function blockCaret(root: () => HTMLElement | null) {
  return $prose(
    () =>
      new Plugin({
        key: new PluginKey(BLOCK_CARET_KEY),
        view: (view) => {
          const caret = document.createElement("div");
          caret.className = "block-caret";
          caret.style.display = "none";
          (root() ?? view.dom.parentElement)?.appendChild(caret);
          // Placed once per frame, just before it is drawn: measuring the
          // caret in the middle of an update made the engine lay out the
          // whole document there, and again after the rest of the update.
          const nextFrame = window.requestAnimationFrame?.bind(window) ?? ((fn: () => void) => window.setTimeout(fn, 16));
          const cancelFrame = window.cancelAnimationFrame?.bind(window) ?? window.clearTimeout;
          let frame = 0;
          const refresh = () => {
            // Hidden at once (nothing to measure), placed on the next frame.
            if (!view.isDestroyed && (!view.state.selection.empty || !view.hasFocus())) caret.style.display = "none";
            if (frame) return;
            frame = nextFrame(() => {
              frame = 0;
              if (!view.isDestroyed) place(caret, view);
            });
          };
          const pane = view.dom.closest(".editor-pane");
          const scroller: EventTarget = pane ?? window;
          scroller.addEventListener("scroll", refresh, { passive: true, capture: !pane });
          view.dom.addEventListener("focus", refresh);
          view.dom.addEventListener("blur", refresh);
          return {
            update: refresh,
            destroy: () => {
              if (frame) cancelFrame(frame);
              scroller.removeEventListener("scroll", refresh, { capture: !pane });
              view.dom.removeEventListener("focus", refresh);
              view.dom.removeEventListener("blur", refresh);
              caret.remove();
            },
          };
        },
      }),
  );
}
