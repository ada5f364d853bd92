// @vitest-environment jsdom
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { TextSelection, type Transaction } from "@milkdown/kit/prose/state";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { touchesTable } from "./table-fixers";
import { openEditor, type OpenEditor } from "./testing/jsdom";

const TEXT = "前一段。\n\n| 甲 | 乙 |\n| --- | --- |\n| 一 | 二 |\n\n后一段。\n";

/// Where the first node named `name` (and holding `text`, if given) starts.
function find(doc: ProseNode, name: string, text?: string): { pos: number; node: ProseNode } {
  let found: { pos: number; node: ProseNode } | null = null;
  doc.descendants((node, pos) => {
    if (found) return false;
    if (node.type.name === name && (text === undefined || node.textContent.includes(text))) found = { pos, node };
    return !found;
  });
  if (!found) throw new Error(`no ${name}`);
  return found;
}

describe("the kit's table fixers are asked only about tables", () => {
  let editor: OpenEditor;
  beforeAll(async () => {
    editor = await openEditor(TEXT);
  });
  afterAll(() => editor.close());

  const cases: [string, (tr: Transaction, doc: ProseNode) => Transaction, boolean][] = [
    ["typing in the paragraph before", (tr, doc) => tr.insertText("改", find(doc, "paragraph", "前一段").pos + 1), false],
    ["typing in the paragraph after", (tr, doc) => tr.insertText("改", find(doc, "paragraph", "后一段").pos + 2), false],
    ["a mark on the paragraph after", (tr, doc) => tr.addMark(find(doc, "paragraph", "后一段").pos + 1, find(doc, "paragraph", "后一段").pos + 3, doc.type.schema.marks.strong.create()), false],
    ["typing in a cell", (tr, doc) => tr.insertText("改", find(doc, "paragraph", "二").pos + 1), true],
    ["taking the whole table out", (tr, doc) => tr.delete(find(doc, "table").pos, find(doc, "table").pos + find(doc, "table").node.nodeSize), true],
    ["putting a copy of the table in after", (tr, doc) => tr.insert(doc.content.size, find(doc, "table").node), true],
    ["a paragraph cut through to the table", (tr, doc) => tr.delete(find(doc, "paragraph", "前一段").pos + 2, find(doc, "paragraph", "二").pos + 1), true],
  ];

  it.each(cases)("%s", (_name, change, expected) => {
    const { state } = editor.view;
    expect(touchesTable([change(state.tr, state.doc)])).toBe(expected);
  });

  it("a row left short by a change is still made whole", () => {
    const { view } = editor;
    const before = view.state.doc;
    const row = find(before, "table_row", "一");
    const cell = row.node.child(1);
    const cellStart = row.pos + 1 + row.node.child(0).nodeSize;
    view.dispatch(view.state.tr.delete(cellStart, cellStart + cell.nodeSize));
    expect(find(view.state.doc, "table_row", "一").node.childCount).toBe(2);
    // A key elsewhere leaves the table as it is.
    const after = find(view.state.doc, "paragraph", "后一段").pos + 1;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, after)).insertText("又"));
    expect(find(view.state.doc, "table").node.childCount).toBe(2);
  });
});
