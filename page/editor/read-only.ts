/// A read-only document (its file may not be written, or is in an older
/// encoding) takes no change at all. The view stops typing and pasting;
/// commands dispatch their changes straight to the state, so formats, find
/// and replace, 简繁 and inserted quotes are refused here.

import { Plugin } from "@milkdown/kit/prose/state";
import type { EditorView } from "@milkdown/kit/prose/view";
import { $prose } from "@milkdown/kit/utils";

export const readOnlyGuard = $prose(() => {
  let view: EditorView | null = null;
  return new Plugin({
    view: (v) => {
      view = v;
      return { destroy: () => void (view = null) };
    },
    filterTransaction: (tr) => !tr.docChanged || !view || view.editable,
  });
});
