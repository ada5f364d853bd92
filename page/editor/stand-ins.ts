/// Beyond its first blocks, a long document's top-level blocks are not made
/// on the page while the document is put in: each is an empty stand-in
/// (`STAND_IN_CLASS`) until the lazy drawing (`lazy-blocks.ts`) wakes it,
/// with a node decoration carrying `WAKE`, which makes the editor draw the
/// block anew, in full. Making every block's elements (and the small apps
/// of its pictures and tables, and its typeset formulas) was most of a
/// book's opening: one task of a second and more.
///
/// Only what the editor draws while a long document is first put in stands
/// in (`drawingInBulk`); whatever is drawn later (typed, pasted, undone) is
/// made in full at once.

import { nodeViewCtx, schemaCtx, SchemaReady } from "@milkdown/kit/core";
import type { Ctx, MilkdownPlugin } from "@milkdown/kit/ctx";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import type { Decoration, EditorView, NodeView, NodeViewConstructor } from "@milkdown/kit/prose/view";

/// Class of a top-level block's stand-in.
export const STAND_IN_CLASS = "lazy-stand";
/// The part of a far block not drawn at all (one of a run's blocks after
/// its first): what a stand-in is when it is made.
export const GONE_CLASS = "lazy-gone";
/// The key, in a node decoration's spec, that wakes a stand-in.
export const WAKE = "quillboxWake";
/// Top-level blocks made in full when a long document is put in: enough for
/// the first screens.
export const LIVE_AT_OPENING = 80;

// Set while a long document is drawn in bulk: whether a view's far blocks
// stand in.
let bulk: ((view: EditorView) => boolean) | null = null;

/// Runs `draw` (which draws a whole document) with the far blocks of the
/// views `defer` says are drawn lazily standing in. Kept across an awaited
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

// For the document being put in: its top-level blocks, and the position
// from which they stand in.
let standing: { doc: ProseNode; blocks: Set<ProseNode>; from: number } | null = null;

/// Whether the block `node`, being drawn at `pos`, is made as a stand-in.
function standsIn(view: EditorView, node: ProseNode, pos: number | undefined): boolean {
  if (pos === undefined || !putOff(view)) return false;
  const { doc } = view.state;
  if (standing?.doc !== doc) {
    const blocks = new Set<ProseNode>();
    doc.forEach((child) => blocks.add(child));
    const from = LIVE_AT_OPENING < doc.childCount ? doc.resolve(0).posAtIndex(LIVE_AT_OPENING, 0) : doc.content.size;
    standing = { doc, blocks, from };
  }
  return pos >= standing.from && standing.blocks.has(node);
}

/// A top-level block's stand-in: an empty element, drawn anew in full when
/// woken (or when its block changes).
function standIn(node: ProseNode): NodeView {
  const dom = document.createElement("div");
  // Made out of the drawing, as nearly every stand-in stays: giving a book's
  // worth of them their part one by one afterwards took tens of
  // milliseconds of the opening.
  dom.className = `${STAND_IN_CLASS} ${GONE_CLASS}`;
  return {
    dom,
    update: (updated, outer: readonly Decoration[]) => updated === node && !outer.some((d) => (d.spec as Record<string, unknown>)[WAKE]),
    ignoreMutation: () => true,
    stopEvent: () => false,
  };
}

/// `make` (the kit's view for a kind of block, or none: the schema's own
/// drawing), with a stand-in for the blocks that stand in.
function orStandIn(make: NodeViewConstructor | undefined): NodeViewConstructor {
  return (node, view, getPos, decorations, innerDecorations) => {
    // While the editor makes a view, `getPos` gives the position it is made at.
    if (standsIn(view, node, getPos())) return standIn(node);
    return (make?.(node, view, getPos, decorations, innerDecorations) ?? null) as NodeView;
  };
}

/// Puts a stand-in before every kind of top-level block's view (the kit's
/// views are registered before this plug-in runs).
export const standInsForFarBlocks: MilkdownPlugin = (ctx: Ctx) => async () => {
  await ctx.wait(SchemaReady);
  const schema = ctx.get(schemaCtx);
  ctx.update(nodeViewCtx, (views) => {
    const out = [...views];
    // Every kind of block that can stand at the top stands in when far.
    const top = Object.values(schema.nodes).filter((type) => schema.topNodeType.contentMatch.matchType(type) || type.isInGroup("block"));
    for (const type of top) {
      const at = out.findIndex(([name]) => name === type.name);
      if (at >= 0) out[at] = [type.name, orStandIn(out[at][1])];
      else out.push([type.name, orStandIn(undefined)]);
    }
    return out;
  });
};
