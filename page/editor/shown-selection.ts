/// The selection the author sees, taken up by the editor before a command
/// acts on it.
///
/// The engine moves the page's selection at once (a click, an arrow key) but
/// tells the editor in a "selectionchange" task of its own. A menu item
/// reaches the page as another task, from the shell; on a busy machine it can
/// run first, and the format then went to the block the caret had left, or
/// did nothing (bold on the old, empty caret only arms the next keys).

import { TextSelection } from "@milkdown/kit/prose/state";
import type { EditorView } from "@milkdown/kit/prose/view";

function inEditableText(view: EditorView, node: Node): boolean {
  const element = node instanceof Element ? node : node.parentElement;
  if (!element || !view.dom.contains(element)) return false;
  // Inside a block drawn by its own view (a code block's editor, a table's
  // handles) the positions are not the editor's to read.
  const closed = element.closest('[contenteditable="false"]');
  return !closed || !view.dom.contains(closed);
}

/// Makes the editor's selection the page's, when the page's lies in the
/// editor's text and the editor has not read it yet. A node or cell
/// selection, and a composition under way, are the editor's own and kept.
export function takeUpShownSelection(view: EditorView): void {
  if (view.composing) return;
  const { selection, doc } = view.state;
  if (!(selection instanceof TextSelection)) return;
  const shown = view.dom.ownerDocument.getSelection();
  if (!shown || !shown.anchorNode || !shown.focusNode) return;
  if (!inEditableText(view, shown.anchorNode) || !inEditableText(view, shown.focusNode)) return;
  let anchor: number;
  let head: number;
  try {
    anchor = view.posAtDOM(shown.anchorNode, shown.anchorOffset);
    head = view.posAtDOM(shown.focusNode, shown.focusOffset);
  } catch {
    return;
  }
  if (anchor === selection.anchor && head === selection.head) return;
  const taken = TextSelection.between(doc.resolve(anchor), doc.resolve(head));
  if (!taken.eq(selection)) view.dispatch(view.state.tr.setSelection(taken));
}
