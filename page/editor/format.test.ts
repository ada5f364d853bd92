// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { FORMAT_NAMES } from "./format";
import { openEditor, openWithSelection } from "./testing/jsdom";

/// Applies `names` in turn to the marked document and yields its Markdown.
async function format(marked: string, ...names: string[]): Promise<string> {
  const editor = await openWithSelection(`${marked}\n`);
  try {
    for (const name of names) editor.handle.applyFormat(name);
    return editor.handle.getMarkdown();
  } finally {
    await editor.close();
  }
}

describe("format operations", () => {
  it.each([
    // headings
    ["正文‸", ["h2"], "## 正文\n"],
    ["正文‸", ["h6"], "###### 正文\n"],
    ["## 标题‸", ["paragraph"], "标题\n"],
    ["### 三级‸", ["promote-heading"], "## 三级\n"],
    ["### 三级‸", ["demote-heading"], "#### 三级\n"],
    ["# 一级‸", ["promote-heading"], "# 一级\n"],
    ["###### 六级‸", ["demote-heading"], "###### 六级\n"],
    ["段落‸", ["promote-heading"], "段落\n"],
    ["段落‸", ["demote-heading"], "段落\n"],
    ["## 二‸", ["promote-heading", "promote-heading", "demote-heading"], "## 二\n"],
    // quotations
    ["段落‸", ["blockquote"], "> 段落\n"],
    ["> 引文‸", ["blockquote"], "引文\n"],
    ["> 外层\n>\n> > 内层‸", ["blockquote"], "> 外层\n\n内层\n"],
    ["> > > 三层‸", ["blockquote"], "三层\n"],
    // lists
    ["段落‸", ["ordered-list"], "1. 段落\n"],
    ["1. 甲\n2. 乙‸", ["ordered-list"], "1. 甲\n\n乙\n"],
    ["段落‸", ["bullet-list"], "* 段落\n"],
    ["* 甲‸\n* 乙", ["bullet-list"], "甲\n\n* 乙\n"],
    ["段落‸", ["task-list"], "* [ ] 段落\n"],
    ["段落‸", ["task-list", "task-list"], "段落\n"],
    ["* 项目‸", ["task-list"], "* [ ] 项目\n"],
    ["* [x] 已完成‸", ["task-list"], "已完成\n"],
    ["«甲\n\n乙»", ["task-list"], "* [ ] 甲\n* [ ] 乙\n"],
    // blocks
    ["代码‸", ["code-block"], "```\n代码\n```\n"],
    // The kit's rule leaves an empty paragraph before it, written as nothing.
    ["段落‸", ["hr"], "段落\n\n***\n"],
    // marks
    ["前«中间»后", ["bold"], "前**中间**后\n"],
    ["前«中间»后", ["italic"], "前*中间*后\n"],
    ["前«中间»后", ["inline-code"], "前`中间`后\n"],
    ["前«中间»后", ["strike"], "前~~中间~~后\n"],
    ["前 **«中间»** 后", ["bold"], "前 中间 后\n"],
    // names that are not formats
    ["段落‸", ["h7"], "段落\n"],
    ["段落‸", ["BOLD"], "段落\n"],
  ])("%j with %j", async (marked, names, expected) => {
    expect(await format(marked, ...names)).toBe(expected);
  });

  it("inserts a table of two rows and three columns", async () => {
    const markdown = await format("段落‸", "table");
    const rows = markdown.trim().split("\n").slice(2);
    expect(rows).toHaveLength(3);
    expect(rows.every((row) => row.split("|").length - 2 === 3)).toBe(true);
  });

  it.each([
    ["1. 项目‸", "1. [ ] 项目\n", "项目\n"],
    // The nested item keeps its box when lifted back into the ordered list.
    ["1. 甲\n2. 乙‸", "1. 甲\n   * [ ] 乙\n", "1. 甲\n2. [ ] 乙\n"],
  ])("boxes %j, in an ordered list, and lifts it again", async (marked, boxed, lifted) => {
    expect(await format(marked, "task-list")).toBe(boxed);
    expect(await format(marked, "task-list", "task-list")).toBe(lifted);
  });

  it("leaves a read-only document as it is, whichever format or command is asked", async () => {
    const editor = await openEditor("正文\n", { readOnly: true });
    try {
      for (const name of FORMAT_NAMES) editor.handle.applyFormat(name);
      // Nor does any other command: a replacement, a quote put in.
      editor.handle.transform((state) => state.tr.insertText("改", 1));
      editor.handle.insertQuote("引文");
      expect(editor.handle.getMarkdown()).toBe("正文\n");
    } finally {
      await editor.close();
    }
  });

  describe("acts where the page shows the selection, though the editor has not read it yet", () => {
    // Should fail: the format went to the block the caret had left (the
    // engine tells the editor of a moved selection in a later task).
    const textNode = (root: HTMLElement, text: string) => {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) if (node.nodeValue?.includes(text)) return node;
      throw new Error("no text " + text);
    };
    it.each([
      ["a caret in another block", "h2", (n: Node) => getSelection()!.collapse(n, 2), "甲段\n\n## 乙段\n"],
      ["a word selected in another block", "bold", (n: Node) => getSelection()!.setBaseAndExtent(n, 0, n, 1), "甲段\n\n**乙**段\n"],
    ])("%s", async (_what, name, place, expected) => {
      const editor = await openWithSelection("甲段‸\n\n乙段\n");
      try {
        place(textNode(editor.view.dom, "乙段"));
        editor.handle.applyFormat(name);
        expect(editor.handle.getMarkdown()).toBe(expected);
      } finally {
        getSelection()!.removeAllRanges();
        await editor.close();
      }
    });

    it("keeps the editor's own selection when the page's lies outside it", async () => {
      const editor = await openWithSelection("甲段‸\n\n乙段\n");
      const outside = document.body.appendChild(document.createElement("p"));
      outside.textContent = "别处";
      try {
        getSelection()!.collapse(outside.firstChild!, 1);
        editor.handle.applyFormat("h2");
        expect(editor.handle.getMarkdown()).toBe("## 甲段\n\n乙段\n");
      } finally {
        getSelection()!.removeAllRanges();
        outside.remove();
        await editor.close();
      }
    });
  });

  it("knows twenty format names", () => {
    expect(new Set(FORMAT_NAMES).size).toBe(20);
  });
});
