// @vitest-environment jsdom
// Another version of the document, taken into the open editor in place:
// what a save then writes, what undo reaches, and what is not typing.

import { undo } from "@milkdown/kit/prose/history";
import { TextSelection } from "@milkdown/kit/prose/state";
import { afterEach, describe, expect, it } from "vitest";

import { openEditor, openWithSelection, settle, typeText, type OpenEditor } from "./testing/jsdom";
import { compileQuery } from "./find/core";
import { findSessionIn, onSessionsChanged } from "./find/plugin";
import { onTyped } from "./typing";

/// Puts the caret at the end of the text block holding `text`.
function caretAfter(editor: OpenEditor, text: string): void {
  const { view } = editor;
  let at = -1;
  view.state.doc.descendants((node, pos) => {
    if (at >= 0) return false;
    if (node.isTextblock && node.textContent.includes(text)) at = pos + 1 + node.content.size;
    return !node.isTextblock;
  });
  if (at < 0) throw new Error(`no block holds ${text}`);
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
}

const opened = "# 旧稿\n\n旧的一段。\n";

// Each new version is written in habits the editor's own writer would not
// choose, so a block written anew instead of kept would show.
const versions: [string, string][] = [
  ["setext headings, star bullets, underscore emphasis", "新稿\n===\n\n* 甲\n* 乙\n\n这是 _强调_ 的一段。\n\n尾段\n"],
  ["front matter and a byte order mark", "\uFEFF---\ntitle: 新\n---\n\n1) 一\n2) 二\n\n尾段\n"],
  ["CRLF line ends and a closed heading", "## 标题 ##\r\n\r\n***\r\n\r\n尾段\r\n"],
  ["a table and a fenced block", "| 甲 | 乙 |\n|:--|--:|\n| 1 | 2 |\n\n~~~js\nlet a  =  1\n~~~\n\n尾段\n"],
];

describe("a new version taken in place", () => {
  let editor: OpenEditor | null = null;
  afterEach(async () => {
    await editor?.close();
    editor = null;
  });

  it.each(versions)("%s: saved with no edit it is the disk text; an edit in one block keeps the others' bytes", async (_name, disk) => {
    editor = await openEditor(opened);
    const view = editor.view;
    expect(editor.handle.replaceDocument(disk)).toBe(true);
    expect(editor.view).toBe(view);
    expect(editor.handle.getMarkdown()).toBe(disk);

    caretAfter(editor, "尾段");
    typeText(editor.view, "改");
    expect(editor.handle.getMarkdown()).toBe(disk.replace("尾段", "尾段改"));
  });

  it("starts a fresh undo history, reports nothing and counts no typing", async () => {
    editor = await openEditor(opened);
    caretAfter(editor, "旧的一段");
    typeText(editor.view, "（旧稿里写的）");
    await settle();
    const reportedBefore = editor.changes.length;
    let typedCount = 0;
    const stop = onTyped((n) => (typedCount += n));
    try {
      const disk = "# 新稿\n\n新的一段，长一些。\n";
      editor.handle.replaceDocument(disk);
      while (undo(editor.view.state, editor.view.dispatch));
      expect(editor.handle.getMarkdown()).toBe(disk);
      await settle();
      expect(editor.changes.length).toBe(reportedBefore);
      expect(typedCount).toBe(0);

      // typing goes on at a caret kept inside the new text
      expect(editor.view.state.selection.head).toBeLessThanOrEqual(editor.view.state.doc.content.size);
      typeText(editor.view, "续");
      expect(typedCount).toBe(1);
      await settle();
      expect(editor.changes.at(-1)).toContain("续");
      expect(editor.changes.at(-1)).toContain("新的一段，长一些。");
    } finally {
      stop();
    }
  });

  // [where the caret was, what the other version changed, where the caret is after]
  it.each([
    ["at the end, text added before it", "# 旧稿\n\n旧的一段。‸\n", "# 旧稿\n\n新加的一段。\n\n旧的一段。\n", "旧的一段。‸"],
    ["at the start, text added after it", "# ‸旧稿\n\n旧的一段。\n", "# 旧稿\n\n旧的一段。\n\n新加的一段。\n", "‸旧稿"],
    ["inside the changed text", "# 旧稿\n\n旧的‸一段。\n", "# 旧稿\n\n新的一段。\n", "新的‸一段。"],
    ["past the end of a shorter version", "# 旧稿\n\n旧的一段。‸\n", "短\n", "短‸"],
  ])("a caret %s keeps its place", async (_name, marked, disk, expected) => {
    editor = await openWithSelection(marked);
    editor.handle.replaceDocument(disk);
    typeText(editor.view, "‸");
    expect(editor.handle.getMarkdown()).toContain(expected);
  });

  it("an open search follows into the new version", async () => {
    editor = await openEditor("甲乙\n\n甲\n");
    const root = editor.root;
    const query = compileQuery("甲", { caseSensitive: false, wholeWord: false, regex: false })!.query!;
    findSessionIn(root)!.search(query);
    // as the find bar does: a new session is searched for the same query
    const stop = onSessionsChanged(() => findSessionIn(root)?.search(query));
    try {
      editor.handle.replaceDocument("甲\n\n甲甲\n\n乙\n");
      expect(findSessionIn(root)!.status().total).toBe(3);
      expect(editor.handle.getMarkdown()).toBe("甲\n\n甲甲\n\n乙\n");
      typeText(editor.view, "丙");
      expect(editor.handle.getMarkdown()).toContain("丙");
    } finally {
      stop();
    }
  });

  it("shows a front matter the new version gained or lost", async () => {
    editor = await openEditor(opened);
    editor.handle.replaceDocument("---\ntitle: 新\n---\n\n正文\n");
    expect(editor.root.querySelector(".front-matter")?.textContent).toBe("---\ntitle: 新\n---");
    editor.handle.replaceDocument("正文\n");
    expect(editor.root.querySelector(".front-matter")).toBeNull();
    expect(editor.handle.getMarkdown()).toBe("正文\n");
  });
});
