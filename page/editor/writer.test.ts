// @vitest-environment jsdom
// What an edited document is written as, where the kit's own writing would
// change what a Markdown reader makes of it.

import { TextSelection } from "@milkdown/kit/prose/state";
import { describe, expect, it } from "vitest";

import { openEditor, typeText } from "./testing/jsdom";
import { missingHtmlEnd, writtenBare } from "./writer";

/// What the writer makes of `text` once a paragraph "改" was added at the
/// end: the whole document through the writer, as a changed block is
/// (`getMarkdown` keeps blocks the author did not change as they were read).
async function savedAfterTyping(text: string): Promise<string> {
  const editor = await openEditor(text);
  try {
    const { view } = editor;
    const end = view.state.doc.content.size;
    const last = view.state.doc.lastChild!;
    if (last.type.name !== "paragraph" || last.content.size) {
      view.dispatch(view.state.tr.insert(end, view.state.schema.nodes.paragraph.create()));
    }
    view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
    typeText(view, "改");
    const saved = editor.write(view.state.doc);
    expect(saved.endsWith("\n\n改\n")).toBe(true);
    return saved.slice(0, -"改\n".length).replace(/\n+$/, "\n");
  } finally {
    await editor.close();
  }
}

describe("an edited document", () => {
  it.each([
    // A list item or quotation that begins with another block: the kit puts
    // an empty paragraph first, which is written as nothing. (Bullets and
    // emphasis markers are the document's own.)
    ["- # 标题\n", "- # 标题\n"],
    ["- - 嵌套\n", "- - 嵌套\n"],
    ["-\n  ```\n  代码\n  ```\n", "- ```\n  代码\n  ```\n"],
    ["> 1. > 引\n", "> 1. > 引\n"],
    // Empty items and quotations stay empty, with no raw HTML.
    ["- 甲\n-\n- 乙\n", "- 甲\n-\n- 乙\n"],
    [">\n", ">\n"],
    // Line breaks from character references that would make a blank line.
    ["甲&#10;&#10;乙\n", "甲&#10;\n乙\n"],
    // Raw HTML that runs to an end marker gets it before what follows.
    ['<style\n  type="text/css">\n\nfoo\n', '<style\n  type="text/css">\n\nfoo</style>\n'],
    ["<!-- 注\n", "<!-- 注-->\n"],
    // Marks nest so that each run is written once, spaces inside.
    ["***foo* bar**\n", "***foo* bar**\n"],
    ["__*foo* bar__\n", "__*foo* bar__\n"],
    ['[*foo* bar]\n\n[*foo* bar]: /url "title"\n', '[*foo* bar](/url "title")\n'],
    ["*foo **bar *baz* bim** bop*\n", "*foo **bar baz bim** bop*\n"],
    ["**甲 *乙 丙* 丁**\n", "**甲 *乙 丙* 丁**\n"],
    // Bare addresses stay bare where they stay links of the same extent.
    ["<https://foo.bar/baz bim>\n", "\\<https://foo.bar/baz bim>\n"],
    ["<foo\\+@bar.example.com>\n", "\\<foo+@bar.example.com>\n"],
    ["见 https://example.com/road 与 <https://a.org/x_y>\n", "见 https://example.com/road 与 <https://a.org/x_y>\n"],
    ["<http://foo.bar.baz> 与 <foo@bar.example.com>\n", "<http://foo.bar.baz> 与 <foo@bar.example.com>\n"],
    ["https://example.com\n\nfoo@bar.example.com\n", "https://example.com\n\nfoo@bar.example.com\n"],
    // Links without text, code spans over several lines.
    ["见[](./target.md)。\n", "见[](./target.md)。\n"],
    ["``\nfoo\nbar  \nbaz\n``\n", "`foo bar   baz`\n"],
  ])("%j is written %j", async (written, saved) => {
    expect(await savedAfterTyping(written)).toBe(saved);
  });

  it.each([
    // The document's own habits.
    ["- 甲\n- 乙\n", "- 甲\n- 乙\n"],
    ["+ 甲\n", "+ 甲\n"],
    ["1) 甲\n2) 乙\n", "1) 甲\n2) 乙\n"],
    ["---\n\n段\n", "---\n\n段\n"],
    ["_ _ _\n\n段\n", "_ _ _\n\n段\n"],
    ["标题\n===\n", "标题\n==\n"],
    ["# 标题 #\n", "# 标题 #\n"],
    ["行一  \n行二\n", "行一  \n行二\n"],
    ["__强__ 与 _斜_\n", "__强__ 与 _斜_\n"],
    ["~~~\n码\n~~~\n", "~~~\n码\n~~~\n"],
    // What the writer writes its own way.
    ["1. 甲\n1. 乙\n", "1. 甲\n2. 乙\n"],
    ["* 甲\n    * 嵌套\n", "* 甲\n  * 嵌套\n"],
    ["    缩进代码\n", "```\n缩进代码\n```\n"],
    ["```latex\nx^2\n```\n", "$$\nx^2\n$$\n"],
    ["~单~\n", "~~单~~\n"],
    ["注[1]与[注]\n", "注\\[1]与\\[注]\n"],
    ["$ 5 元\n", "\\$ 5 元\n"],
    ["&copy; &#x4E2D;\n", "© 中\n"],
    ['[文字][ref]\n\n[ref]: https://a.org "t"\n', '[文字](https://a.org "t")\n'],
    ["> 引\n续\n", "> 引\n> 续\n"],
    ["甲\n\n\n\n乙\n", "甲\n\n乙\n"],
    ["| a | b |\n|:---|---:|\n| 长一点 | c |\n", "| a   |  b |\n| :-- | -: |\n| 长一点 |  c |\n"],
  ])("a changed %j is written %j", async (written, saved) => {
    expect(await savedAfterTyping(written)).toBe(saved);
  });

  it("moves a space at the edge of a mark out of it", async () => {
    const editor = await openEditor("甲乙 丙\n");
    const { view } = editor;
    const strong = view.state.schema.marks.strong.create();
    view.dispatch(view.state.tr.addMark(1, 4, strong));
    expect(editor.handle.getMarkdown()).toBe("**甲乙** 丙\n");
    await editor.close();
  });

  it("writes the empty paragraphs inserted after quotes as nothing", async () => {
    const editor = await openEditor("第一段\n");
    editor.handle.insertQuote("甲的话");
    editor.handle.insertQuote("乙的话");
    expect(editor.handle.getMarkdown()).toBe("第一段\n\n> 甲的话\n\n> 乙的话\n");
    await editor.close();
  });
});

describe("the end marker raw HTML still lacks", () => {
  it.each([
    ["<style>\nfoo", "</style>"],
    ["<PRE class=x>\nfoo", "</PRE>"],
    ["<textarea>\nfoo</pre>", ""],
    ["<!-- a", "-->"],
    ["<!-- a -->", ""],
    ["<?php x", "?>"],
    ["<!DOCTYPE html", ">"],
    ["<![CDATA[ x", "]]>"],
    ["<div>\nfoo", ""],
    ["<stylesheet>", ""],
  ])("%j lacks %j", (html, end) => {
    expect(missingHtmlEnd(html)).toBe(end);
  });
});

describe("an address written bare in the opened text", () => {
  it.each([
    ["见 https://a.org/x 。", "https://a.org/x", true],
    ["https://a.org/x", "https://a.org/x", true],
    ["<https://a.org/x>", "https://a.org/x", false],
    ["[https://a.org/x](https://a.org/x)", "https://a.org/x", false],
    ["<foo\\+@bar.example.com>", "foo+@bar.example.com", true],
    ["别处", "https://a.org/x", false],
  ])("%j has %j bare: %s", (source, text, bare) => {
    expect(writtenBare(source, text)).toBe(bare);
  });
});
