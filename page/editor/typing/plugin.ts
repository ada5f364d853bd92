/// The editor plug-in that hands each typed change's count to the tally.
/// It counts only the paragraphs a change touched, so typing never waits
/// for it. Changes made while a paste or drop is handled count nothing,
/// whichever plug-in makes them (the kit's clipboard handling dispatches
/// its own transaction, without the paste mark).

import { Plugin, PluginKey } from "@milkdown/kit/prose/state";
import { $prose } from "@milkdown/kit/utils";
import { typedCount } from "./tally";

export function typingTally(add: (n: number) => void) {
  return $prose(() => {
    let inserting = false;
    // Listened for on the document, capturing, so it runs before any
    // handler in the editor, whichever element the event is aimed at.
    let surface: HTMLElement | null = null;
    const during = (e: Event) => {
      if (!surface || !(e.target instanceof Node) || !surface.contains(e.target)) return;
      inserting = true;
      setTimeout(() => {
        inserting = false;
      }, 0);
    };
    return new Plugin({
      key: new PluginKey("quillbox-daily-tally"),
      state: {
        init: () => null,
        apply: (tr) => {
          if (inserting) return null;
          const n = typedCount(tr);
          if (n > 0) add(n);
          return null;
        },
      },
      view: (view) => {
        surface = view.dom;
        const doc = view.dom.ownerDocument;
        doc.addEventListener("paste", during, true);
        doc.addEventListener("drop", during, true);
        return {
          destroy: () => {
            doc.removeEventListener("paste", during, true);
            doc.removeEventListener("drop", during, true);
            surface = null;
          },
        };
      },
    });
  });
}
