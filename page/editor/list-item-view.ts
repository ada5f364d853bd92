/// The kit's list-item view, kept from moving the caret back.
///
/// When the kit makes a list item's view it notes the selection of that
/// moment and sets it again on the next frame (its content element is moved
/// into place as the view is built, which can lose the selection). Text that
/// arrives before that frame (an input method's commit right after Enter or
/// `- ` made the item) was then followed by the caret jumping back before it,
/// and what was typed next went in front. The view is given an editor whose
/// `dispatch` lets that restoring through only while the document is still
/// the one the view was made in.

import { nodeViewCtx, SchemaReady } from "@milkdown/kit/core";
import type { MilkdownPlugin } from "@milkdown/kit/ctx";
import { listItemSchema } from "@milkdown/kit/preset/commonmark";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import type { Transaction } from "@milkdown/kit/prose/state";
import type { EditorView, NodeViewConstructor } from "@milkdown/kit/prose/view";

interface Guard {
  editor: EditorView;
  /// The document when the last list-item view was made: the kit restores
  /// the selection noted then (one restoring per frame for all its views).
  madeIn: ProseNode;
}

/// One wrapper per editor, so that the kit still gathers the restoring of
/// all the views made in a frame into one.
const guards = new WeakMap<EditorView, Guard>();

function guardFor(view: EditorView): Guard {
  let guard = guards.get(view);
  if (guard) return guard;
  const dispatch = (tr: Transaction) => {
    if (!tr.docChanged && tr.selectionSet && view.state.doc !== guard!.madeIn) return;
    view.dispatch(tr);
  };
  const editor = new Proxy(view, {
    get(target, key) {
      if (key === "dispatch") return dispatch;
      const value = Reflect.get(target, key, target);
      return typeof value === "function" ? value.bind(target) : value;
    },
  }) as EditorView;
  guard = { editor, madeIn: view.state.doc };
  guards.set(view, guard);
  return guard;
}

/// `factory`, with its views' selection-only transactions dropped once the
/// document has changed since the last view was made.
export function withoutStaleRestore(factory: NodeViewConstructor): NodeViewConstructor {
  return (node, view, getPos, decorations, innerDecorations) => {
    const guard = guardFor(view);
    guard.madeIn = view.state.doc;
    return factory(node, guard.editor, getPos, decorations, innerDecorations);
  };
}

/// Wraps the list-item view the kit registered (it registers as soon as the
/// schema is ready; this plug-in is used after it, so it comes next).
export const listItemViewKeepsCaret: MilkdownPlugin = (ctx) => async () => {
  await ctx.wait(SchemaReady);
  const id = listItemSchema.type(ctx).name;
  ctx.update(nodeViewCtx, (views) => views.map(([name, view]) => (name === id ? [name, withoutStaleRestore(view as NodeViewConstructor)] : [name, view])));
};
