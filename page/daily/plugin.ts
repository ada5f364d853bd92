/// The editor plug-in that hands each typed change's count to the tally.
/// It counts only the replaced ranges of the change, a few characters on a
/// keystroke, so typing never waits for it.

import { Plugin, PluginKey } from "@milkdown/kit/prose/state";
import { $prose } from "@milkdown/kit/utils";
import { typedCount } from "./tally";

export function typingTally(add: (n: number) => void) {
  return $prose(
    () =>
      new Plugin({
        key: new PluginKey("quillbox-daily-tally"),
        state: {
          init: () => null,
          apply: (tr) => {
            const n = typedCount(tr);
            if (n > 0) add(n);
            return null;
          },
        },
      }),
  );
}
