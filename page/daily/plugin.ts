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
    const during = () => {
      inserting = true;
      setTimeout(() => {
        inserting = false;
      }, 0);
      return false;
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
      props: { handleDOMEvents: { paste: during, drop: during } },
    });
  });
}
