/// Ordered-list numbers, kept right after each change (a bullet list whose
/// first item was made a numbered one becomes a numbered list; the items of
/// a numbered list are numbered from its start). The kit's own plug-in does
/// this by walking the whole document after every keystroke; this one does
/// the same, with the same result, to the top-level blocks changed since it
/// last looked (the whole document the first time).

import { bulletListSchema, listItemSchema, orderedListSchema } from "@milkdown/kit/preset/commonmark";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { Plugin, PluginKey, type Transaction } from "@milkdown/kit/prose/state";
import { $prose } from "@milkdown/kit/utils";

import { changedRanges, type Range } from "./changed-ranges";

/// The top-level blocks of `doc` that the ranges touch, as [node, position, index].
function touchedBlocks(doc: ProseNode, ranges: readonly Range[] | "all"): [ProseNode, number, number][] {
  const blocks: [ProseNode, number, number][] = [];
  if (ranges === "all") {
    doc.forEach((node, offset, index) => blocks.push([node, offset, index]));
    return blocks;
  }
  const size = doc.content.size;
  const wanted = new Map<number, number>();
  for (const [from, to] of ranges) {
    const start = Math.max(0, Math.min(from, size));
    const end = Math.max(start, Math.min(to, size));
    // The blocks on either side of a boundary, too: joining or splitting
    // lists happens there.
    const before = doc.childBefore(start);
    let index = before.node ? before.index : doc.childAfter(start).index;
    let offset = before.node ? before.offset : start;
    if (index > 0) {
      index--;
      offset -= doc.child(index).nodeSize;
    }
    const last = Math.min(doc.childCount - 1, doc.childAfter(end).index + 1);
    for (; index <= last; offset += doc.child(index++).nodeSize) wanted.set(index, offset);
  }
  for (const index of [...wanted.keys()].sort((a, b) => a - b)) blocks.push([doc.child(index), wanted.get(index)!, index]);
  return blocks;
}

export const syncListOrder = $prose((ctx) => {
  let pending: Range[] | "all" = "all";
  let pendingDoc: ProseNode | null = null;

  const syncOrderLabel = (transactions: readonly Transaction[], _oldState: unknown, newState: { doc: ProseNode; selection: unknown; tr: Transaction }) => {
    // What changed since the last look, carried through every transaction.
    if (pending !== "all" && transactions[0]?.before !== pendingDoc) pending = "all";
    for (const tr of transactions) if (pending !== "all") pending = changedRanges(tr, pending);
    pendingDoc = newState.doc;

    if (!newState.selection || transactions.some((tr) => tr.getMeta("addToHistory") === false || !tr.isGeneric)) return null;
    const orderedListType = orderedListSchema.type(ctx);
    const bulletListType = bulletListSchema.type(ctx);
    const listItemType = listItemSchema.type(ctx);
    const handleNodeItem = (attrs: Record<string, unknown>, index: number, order = 1) => {
      const expectedLabel = `${index + order}.`;
      if (attrs.label === expectedLabel) return false;
      attrs.label = expectedLabel;
      return true;
    };
    let tr = newState.tr;
    let needDispatch = false;
    const visit = (node: ProseNode, pos: number, parent: ProseNode | null, index: number) => {
      if (node.type === bulletListType) {
        const base = node.maybeChild(0);
        if (base?.type === listItemType && base.attrs.listType === "ordered") {
          needDispatch = true;
          tr.setNodeMarkup(pos, orderedListType, { spread: true });
          node.descendants((child, childPos, _parent, childIndex) => {
            if (child.type === listItemType) {
              const attrs = { ...child.attrs };
              if (handleNodeItem(attrs, childIndex)) tr = tr.setNodeMarkup(childPos, undefined, attrs);
            }
            return false;
          });
        }
      } else if (node.type === listItemType && parent?.type === orderedListType) {
        const attrs = { ...node.attrs };
        let changed = false;
        if (attrs.listType !== "ordered") {
          attrs.listType = "ordered";
          changed = true;
        }
        if (parent?.maybeChild(0)) changed = handleNodeItem(attrs, index, parent?.attrs.order ?? 1);
        if (changed) {
          tr = tr.setNodeMarkup(pos, undefined, attrs);
          needDispatch = true;
        }
      }
    };
    for (const [block, at, index] of touchedBlocks(newState.doc, pending)) {
      visit(block, at, newState.doc, index);
      block.descendants((node, pos, parent, i) => visit(node, at + 1 + pos, parent, i));
    }
    pending = [];
    return needDispatch ? tr.setMeta("addToHistory", false) : null;
  };

  return new Plugin({ key: new PluginKey("QUILLBOX_KEEP_LIST_ORDER"), appendTransaction: syncOrderLabel as never });
});
