// @vitest-environment jsdom
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { TextSelection, type EditorState, type Transaction } from "@milkdown/kit/prose/state";
import { describe, expect, it } from "vitest";

import { openEditor, typeText } from "./testing/jsdom";

/// The labels of every numbered list, in document order.
function labels(doc: ProseNode): string[][] {
  const lists: string[][] = [];
  doc.descendants((node) => {
    if (node.type.name === "ordered_list") lists.push(node.children.map((item) => String(item.attrs.label)));
  });
  return lists;
}

/// The position of the `n`-th (from 0) list item in the document.
function itemAt(doc: ProseNode, n: number): { pos: number; node: ProseNode } {
  const items: { pos: number; node: ProseNode }[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === "list_item") items.push({ pos, node });
  });
  return items[n];
}

function listAt(doc: ProseNode, n: number): number {
  const lists: number[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === "ordered_list") lists.push(pos);
  });
  return lists[n];
}

const FILLER = Array.from({ length: 30 }, (_, i) => `第${i + 1}段，与列表无关。`).join("\n\n");

describe("numbered lists after a change far from the last one", () => {
  it.each<[string, string, (state: EditorState) => Transaction, string[][]]>([
    ["an item taken out of the middle", "1. 甲\n2. 乙\n3. 丙\n", (s) => { const it = itemAt(s.doc, 1); return s.tr.delete(it.pos, it.pos + it.node.nodeSize); }, [["1.", "2."]]],
    ["the first item of a list that starts at 3 taken out", "3. 甲\n4. 乙\n5. 丙\n", (s) => { const it = itemAt(s.doc, 0); return s.tr.delete(it.pos, it.pos + it.node.nodeSize); }, [["3.", "4."]]],
    ["the list's start changed", "1. 甲\n2. 乙\n", (s) => s.tr.setNodeAttribute(listAt(s.doc, 0), "order", 7), [["7.", "8."]]],
    ["an item copied in at the front", "1. 甲\n2. 乙\n", (s) => { const it = itemAt(s.doc, 1); return s.tr.insert(itemAt(s.doc, 0).pos, it.node); }, [["1.", "2.", "3."]]],
  ])("%s is renumbered", async (_name, list, edit, expected) => {
    const editor = await openEditor(`开头。\n\n${FILLER}\n\n${list}`);
    try {
      const { view } = editor;
      // A first change at the very start, then the one in the list.
      view.dispatch(view.state.tr.setSelection(TextSelection.atStart(view.state.doc)));
      typeText(view, "改");
      view.dispatch(edit(view.state));
      // The numbers follow on the next change the author makes, wherever it is.
      view.dispatch(view.state.tr.setSelection(TextSelection.atStart(view.state.doc)));
      typeText(view, "再");
      expect(labels(view.state.doc)).toEqual(expected);
    } finally {
      await editor.close();
    }
  });
});
