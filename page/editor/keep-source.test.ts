// @vitest-environment jsdom
// What a save writes: the author's own text for every block they left
// alone, and the changed blocks in the document's own habits.

import { TextSelection } from "@milkdown/kit/prose/state";
import { describe, expect, it } from "vitest";

import { missingEnd } from "./keep-source";
import { openEditor, openWithSelection, typeText } from "./testing/jsdom";

/// The saved text after "改" was typed in a paragraph of its own at the end.
async function savedAfterAppending(text: string): Promise<string> {
  const editor = await openEditor(text);
  try {
    const { view } = editor;
    const last = view.state.doc.lastChild!;
    if (last.type.name !== "paragraph" || last.content.size) {
      view.dispatch(view.state.tr.insert(view.state.doc.content.size, view.state.schema.nodes.paragraph.create()));
    }
    view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
    typeText(view, "改");
    return editor.handle.getMarkdown();
  } finally {
    await editor.close();
  }
}

/// The saved text after "改" was typed at the caret "‸".
async function savedAfterTyping(marked: string): Promise<string> {
  const editor = await openWithSelection(marked);
  try {
    typeText(editor.view, "改");
    return editor.handle.getMarkdown();
  } finally {
    await editor.close();
  }
}

describe("blocks the author left alone keep their bytes", () => {
  it.each([
    // Markers, rules, closing hashes, aligned tables, two-space breaks,
    // entities, single-quoted titles and footnotes side by side.
    "- 甲\n- 乙\n\n---\n\n#### 第四级 ####\n\n| a  | b |\n|:---|--:|\n| 1  | 2 |\n\n行一  \n行二\n\n&copy; [x](/u 'title')\n\n[^1]: 注一\n[^2]: 注二\n",
    "一\r\n\r\n- 乙\r\n",
    "\uFEFF# 标题\n\n正文\n",
    "---\ntitle: 题\n---\n\n正文\n",
    "[foo]: /url\n\n[foo] 段\n",
    "[foo]: /url\n",
    "段\n\n\n\n尾  ",
    "```\nfoo\n```",
  ])("%j, a paragraph added at the end", async (text) => {
    const saved = await savedAfterAppending(text);
    const eol = text.includes("\r\n") ? "\r\n" : "\n";
    expect(saved.replace(`${eol}${eol}改`, "")).toBe(text);
  });

  it.each([
    // Something after a block that runs to the end closes it first.
    ["```\nfoo", "```\nfoo\n```\n\n改"],
    ["```\n", "```\n```\n\n改\n"],
    ["<style\n  type=\"text/css\">\n\nfoo\n", "<style\n  type=\"text/css\">\n\nfoo\n</style>\n\n改\n"],
    // Nothing but front matter: the new text is set off by a blank line.
    ["---\n---\n", "---\n---\n\n改\n"],
    ["```foo``\n", "```foo``\n\n改\n"],
  ])("%j", async (text, saved) => {
    expect(await savedAfterAppending(text)).toBe(saved);
  });
});

describe("a changed block is written in the document's habits", () => {
  it.each([
    ["- 甲‸\n- 乙\n\n---\n\n段\n", "- 甲改\n- 乙\n\n---\n\n段\n"],
    ["1) 甲‸\n2) 乙\n", "1) 甲改\n2) 乙\n"],
    ["段‸\n\n* * *\n\n- * * *\n", "段改\n\n* * *\n\n- * * *\n"],
    ["## 标题‸ ##\n\n正文\n", "## 标题改 ##\n\n正文\n"],
    ["标题‸\n===\n\n正文\n", "标题改\n===\n\n正文\n"],
    ["~~~\ncode\n~~~\n\n段‸\n", "~~~\ncode\n~~~\n\n段改\n"],
    ["行一  \n行二‸\n", "行一  \n行二改\n"],
    ["行一\\\n行二‸\n", "行一\\\n行二改\n"],
    ["_强_ 与 __粗__‸\n", "_强_ 与 __粗改__\n"],
    // Line endings, and a definition the edited paragraph refers to.
    ["一\r\n\r\n段‸\r\n二\r\n", "一\r\n\r\n段改\r\n二\r\n"],
    ["[foo]: /url\n\n[foo] 段‸\n\n尾\n", "[foo]: /url\n\n[foo](/url) 段改\n\n尾\n"],
    // Two lists of one kind side by side are written together, so that
    // they stay two lists.
    ["- a\n- b\n\n* c‸\n", "- a\n- b\n\n* c改\n"],
    // A definition between two paragraphs stays between them.
    ["甲‸\n\n[d]: /x\n\n乙\n", "甲改\n\n[d]: /x\n\n乙\n"],
  ])("%j", async (text, saved) => {
    expect(await savedAfterTyping(text)).toBe(saved);
  });
});

describe("the end a kept block needs before what follows", () => {
  it.each([
    ["```js\nx", "\n```"],
    ["````\nx\n```", "\n````"],
    ["~~~\nx\n~~~", ""],
    ["```\nx\n", "```"],
    ["<!-- 注", "-->"],
    ["<div>\nx", ""],
    ["段落", ""],
    // Not a fence: a backtick after the opening one.
    ["```foo``", ""],
  ])("%j", (text, end) => {
    expect(missingEnd(text, "\n")).toBe(end);
  });
});

describe("blocks the kit settled when the document was opened", () => {
  // An image alone in a paragraph is shown as an image block; math blocks
  // are made anew by a plug-in.
  it.each(["$$\na^2\n$$\n", "前\n\n$$\na^2+b^2=c^2\n$$\n\n后 $x$。\n", "![foo](train.jpg)\n", "![foo *bar*]\n\n[foo *bar*]: train.jpg \"train & tracks\"\n", "甲\n\n![](/url)\n\n乙\n"])(
    "%j keeps its text",
    async (text) => {
      expect((await savedAfterAppending(text)).replace("\n\n改", "")).toBe(text);
    },
  );
});

describe("blocks made anew beside each other", () => {
  // Math blocks and image blocks carry no place in the text read; side by
  // side, an edit before them once wrote both of them twice.
  it.each([
    "改这里‸\n\n$$\nE = mc^2\n$$\n\n![远图](./远图.png)\n\n“后。”\n",
    "甲‸\n\n![远图](./远图.png)\n\n$$\nE = mc^2\n$$\n\n乙\n",
    "甲‸\n\n```js\nconst far = 1;\n```\n\n$$\na\n$$\n\n$$\nb\n$$\n\n![图](a.png)\n",
    "甲‸\r\n\r\n$$\r\na\r\n$$\r\n\r\n![图](a.png)\r\n\r\n乙\r\n",
    "甲‸\n\n$$\na\n\nb\n$$\n\n![图][d]\n\n[d]: /x.png\n\n乙\n",
  ])("%j keeps every other block's bytes", async (marked) => {
    expect(await savedAfterTyping(marked)).toBe(marked.replace("‸", "改"));
  });

  it("a block whose text cannot be placed is written once, and the definition beside it kept", async () => {
    // A formula with a blank line in it, right before a paragraph.
    const marked = "甲‸\n\n$$\na\n\nb\n$$\n\n[d]: /x\n\n乙 [链][d]\n";
    const saved = await savedAfterTyping(marked);
    expect(saved.startsWith("甲改\n\n$$\na\n\nb\n$$\n\n")).toBe(true);
    expect(saved.split("$$").length).toBe(3);
    expect(saved).toContain("[d]: /x");
    expect(saved).toContain("乙 [链][d]");
  });
});
