/// The costly parts of a long document (pictures and tables, each a small
/// app of its own, and inline formulas, each typeset) are made only when their block
/// first comes near the viewport. Drawing a book at once made every one of
/// them, most of which the author never scrolls to: at 500,000 characters
/// that was over 0.4 s of the opening's one long task.
///
/// Only what the editor draws while a long document is first put in is put
/// off (`drawingInBulk`); whatever is drawn later (typed, pasted, undone) is
/// made at once. A block's put-off parts are made when the lazy drawing
/// makes the block live (`makePendingIn`), before the engine lays it out.

import { nodeViewCtx, SchemaReady } from "@milkdown/kit/core";
import type { Ctx, MilkdownPlugin } from "@milkdown/kit/ctx";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import type { EditorView, NodeView, NodeViewConstructor, ViewMutationRecord } from "@milkdown/kit/prose/view";

/// Class of an element whose costly part is not made yet.
export const PENDING_CLASS = "lazy-pending";

const pending = new WeakMap<Element, () => void>();

// Set while a long document is drawn in bulk: whether a view's parts are
// to be put off.
let bulk: ((view: EditorView) => boolean) | null = null;

/// Runs `draw` (which draws a whole document) with the costly parts of the
/// views `defer` says are drawn lazily put off. Kept across an awaited
/// drawing until it settles.
export async function drawingInBulk<T>(defer: (view: EditorView) => boolean, draw: () => T | Promise<T>): Promise<T> {
  const outer = bulk;
  bulk = defer;
  try {
    return await draw();
  } finally {
    bulk = outer;
  }
}

/// The same, for a drawing that does not wait.
export function drawingInBulkNow<T>(defer: (view: EditorView) => boolean, draw: () => T): T {
  const outer = bulk;
  bulk = defer;
  try {
    return draw();
  } finally {
    bulk = outer;
  }
}

const putOff = (view: EditorView): boolean => !!bulk?.(view);

function putOffUntilNear(element: Element, make: () => void): void {
  element.classList.add(PENDING_CLASS);
  pending.set(element, () => {
    element.classList.remove(PENDING_CLASS);
    make();
  });
}

function makeNow(element: Element): void {
  const make = pending.get(element);
  if (!make) return;
  pending.delete(element);
  make();
}

/// Makes every put-off part in `block` (a top-level block's element).
export function makePendingIn(block: Element): void {
  if (block.classList.contains(PENDING_CLASS)) makeNow(block);
  for (const element of block.querySelectorAll(`.${PENDING_CLASS}`)) makeNow(element);
}

/// An inline formula: typeset by the schema's own drawing, now or when near.
function inlineFormulaView(initial: ProseNode, view: EditorView): NodeView {
  let node = initial;
  const dom = document.createElement("span");
  const draw = () => {
    const drawn = node.type.spec.toDOM?.(node);
    if (drawn instanceof HTMLElement) {
      for (const { name, value } of drawn.attributes) dom.setAttribute(name, value);
      dom.replaceChildren(...drawn.childNodes);
    }
  };
  if (putOff(view)) {
    dom.dataset.type = node.type.name;
    dom.dataset.value = String(node.attrs.value ?? "");
    dom.textContent = String(node.attrs.value ?? "");
    putOffUntilNear(dom, draw);
  } else {
    draw();
  }
  return {
    dom,
    update: (updated) => {
      if (updated.type !== node.type) return false;
      if (updated.attrs.value === node.attrs.value) return true;
      node = updated;
      if (pending.has(dom)) {
        dom.dataset.value = dom.textContent = String(node.attrs.value ?? "");
      } else {
        draw();
      }
      return true;
    },
    ignoreMutation: () => true,
    destroy: () => pending.delete(dom),
  };
}

/// A view of the kit's made when near: until then an empty block in the
/// editor's place for it, which later holds the kit's view. A view with
/// editable content (`content` makes its element) has that content drawn
/// from the start into an element of ours, which the kit's view takes in
/// place of its own when made.
function madeWhenNear(make: NodeViewConstructor, content?: () => { holder: HTMLElement; contentDOM: HTMLElement }): NodeViewConstructor {
  return (node, view, getPos, decorations, innerDecorations) => {
    if (!putOff(view)) return make(node, view, getPos, decorations, innerDecorations);
    const dom = document.createElement("div");
    dom.className = "lazy-slot";
    const { holder, contentDOM } = content?.() ?? {};
    if (holder) dom.append(holder);
    let latest = node;
    let inner: NodeView | null = null;
    let selected = false;
    putOffUntilNear(dom, () => {
      inner = make(latest, view, getPos, decorations, innerDecorations);
      if (contentDOM) {
        inner.contentDOM?.replaceWith(contentDOM);
        (inner as { contentDOM?: HTMLElement | null }).contentDOM = contentDOM;
      }
      holder?.remove();
      dom.append(inner.dom);
      if (selected) inner.selectNode?.();
    });
    return {
      dom,
      contentDOM,
      update: (updated, outer, innerDecos) => {
        if (updated.type !== node.type) return false;
        latest = updated;
        return inner?.update ? inner.update(updated, outer, innerDecos) : true;
      },
      selectNode: () => {
        selected = true;
        if (inner?.selectNode) inner.selectNode();
        else dom.classList.add("ProseMirror-selectednode");
      },
      deselectNode: () => {
        selected = false;
        if (inner?.deselectNode) inner.deselectNode();
        else dom.classList.remove("ProseMirror-selectednode");
      },
      stopEvent: (event) => inner?.stopEvent?.(event) ?? false,
      ignoreMutation: (mutation: ViewMutationRecord) => {
        if (inner?.ignoreMutation) return inner.ignoreMutation(mutation);
        if (mutation.type === "selection") return false;
        return !contentDOM?.contains(mutation.target);
      },
      destroy: () => {
        pending.delete(dom);
        inner?.destroy?.();
      },
    };
  };
}

/// The table's rows go in a body of the kit's kind, in a table of its own
/// until the kit's is made.
function tableBody(): { holder: HTMLElement; contentDOM: HTMLElement } {
  const holder = document.createElement("table");
  const contentDOM = document.createElement("tbody");
  contentDOM.setAttribute("data-content-dom", "true");
  contentDOM.classList.add("content-dom");
  holder.append(contentDOM);
  return { holder, contentDOM };
}

/// Puts the inline formula's view in, and the picture's and the table's
/// views (registered by the kit before this plug-in runs) behind ones made
/// when near.
export const deferHeavyViews: MilkdownPlugin = (ctx: Ctx) => async () => {
  await ctx.wait(SchemaReady);
  ctx.update(nodeViewCtx, (views) => {
    const out = views.map(([name, view]): [string, NodeViewConstructor] => {
      if (name === "image-block") return [name, madeWhenNear(view)];
      if (name === "table") return [name, madeWhenNear(view, tableBody)];
      return [name, view];
    });
    if (!out.some(([name]) => name === "math_inline")) out.push(["math_inline", (node, view) => inlineFormulaView(node, view)]);
    return out;
  });
};
