// @vitest-environment jsdom
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { undo } from "@milkdown/kit/prose/history";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { TextSelection, type Transaction } from "@milkdown/kit/prose/state";
import type { EditorView } from "@milkdown/kit/prose/view";
import { describe, expect, it } from "vitest";

import { longDocument } from "../../bench/long-document.mjs";
import { MarkdownCache } from "./change-report";
import { splitFrontMatter } from "./front-matter";
import { openEditor, settle, typeText } from "./testing/jsdom";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "fixtures");
const corpus = readdirSync(fixtures)
  .filter((name) => name.endsWith(".md"))
  .map((name) => [name, readFileSync(join(fixtures, name), "utf8")] as const);

// Blocks whose Markdown depends on their neighbours: adjacent lists take
// different markers, a rule after a list another character, empty
// paragraphs, code after a list.
const neighbours = [
  "甲段。\n\n乙段。\n\n- 一\n- 二\n\n* 三\n* 四\n\n丙段。\n\n<br />\n\n丁段。\n\n# 标题\n\n戊 **粗** [[链接]] 段。",
  "- 项\n\n***\n\n己段。\n\n1. 甲\n2. 乙\n\n```\ncode\n```\n\n> 引文\n\n庚段。\n\n## 小标题\n\n辛段。",
].map((text, i) => [`neighbours ${i + 1}`, text] as const);

const middleOf = (doc: ProseNode) => {
  let at = -1;
  doc.forEach((node, offset, index) => {
    if (at < 0 && index >= doc.childCount / 2 && node.type.name === "paragraph" && node.childCount) at = offset + node.nodeSize - 1;
  });
  return at;
};

// Edits that reshape blocks, each given the view's state.
const edits: Array<[string, (view: EditorView) => Transaction]> = [
  ["type in a middle paragraph", (v) => v.state.tr.insertText("增", middleOf(v.state.doc))],
  ["split a middle paragraph", (v) => v.state.tr.split(middleOf(v.state.doc) - 1)],
  ["empty paragraph between two", (v) => v.state.tr.split(middleOf(v.state.doc)).split(middleOf(v.state.doc) + 2)],
  ["delete the first block", (v) => v.state.tr.delete(0, v.state.doc.firstChild!.nodeSize)],
  ["turn the last paragraph into a heading", (v) => {
    let pos = -1;
    v.state.doc.forEach((node, offset) => {
      if (node.type.name === "paragraph" && node.childCount) pos = offset;
    });
    return v.state.tr.setNodeMarkup(pos, v.state.schema.nodes.heading, { level: 2 });
  }],
  ["append a list after the end", (v) => v.state.tr.insert(v.state.doc.content.size, v.state.doc.type.schema.nodeFromJSON({
    type: "bullet_list",
    content: [{ type: "list_item", content: [{ type: "paragraph", content: [{ type: "text", text: "末项" }] }] }],
  }))],
];

describe("Markdown kept per run of blocks", () => {
  it.each([...corpus, ...neighbours, ["a long document", longDocument(30_000)] as const])(
    "%s: after each edit, exactly what the kit writes for the whole document",
    async (_name, text) => {
      const editor = await openEditor(text);
      try {
        const { view, write } = editor;
        const cache = new MarkdownCache(write);
        expect(cache.markdown(view.state.doc)).toBe(write(view.state.doc));
        for (const [, edit] of edits) {
          view.dispatch(edit(view));
          expect(cache.markdown(view.state.doc)).toBe(write(view.state.doc));
        }
      } finally {
        await editor.close();
      }
    },
  );

  it("written ahead in pieces, gives the same Markdown", async () => {
    const editor = await openEditor(longDocument(20_000));
    try {
      const { view, write } = editor;
      const cache = new MarkdownCache(write);
      let steps = 0;
      while (!cache.prepare(view.state.doc, () => steps++ % 3 !== 2));
      view.dispatch(edits[0][1](view));
      expect(cache.markdown(view.state.doc)).toBe(write(view.state.doc));
    } finally {
      await editor.close();
    }
  });
});

describe("the reported Markdown once reporting waits for a pause", () => {
  const notes = corpus.find(([name]) => name === "field-notes.md")![1];

  it("reads exactly on demand before the report, and undoing back to the opened text reads clean", async () => {
    const editor = await openEditor(notes);
    try {
      const { view, write } = editor;
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, middleOf(view.state.doc))));
      typeText(view, "补记");
      const typed = editor.handle.getMarkdown();
      // Only the edited paragraph changed.
      expect(typed.replace("补记", "")).toBe(notes);
      expect(editor.changes).toEqual([]);
      await settle();
      expect(editor.changes).toEqual([typed]);

      while (undo(view.state, view.dispatch));
      expect(editor.handle.getMarkdown()).toBe(notes);
      await settle();
      expect(editor.changes).toEqual([typed, notes]);
    } finally {
      await editor.close();
    }
  });
});
