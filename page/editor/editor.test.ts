// @vitest-environment jsdom
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { TextSelection } from "@milkdown/kit/prose/state";
import { describe, expect, it } from "vitest";

import { openEditor, openWithSelection, settle, typeText, type OpenEditor } from "./testing/jsdom";
import { readsBackAsLink } from "./wiki-link";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "fixtures");
const corpus = readdirSync(fixtures)
  .filter((name) => name.endsWith(".md"))
  .map((name) => [name, readFileSync(join(fixtures, name), "utf8")] as const);

/// Types at the very end of the document, the way an author adds a word.
function typeAtEnd(editor: OpenEditor, text: string): void {
  const { view } = editor;
  view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
  typeText(view, text);
}

/// The Markdown after one small edit at the start, with that edit taken out.
async function savedAfterEdit(text: string): Promise<string> {
  const editor = await openEditor("前\n\n" + text);
  try {
    const { view } = editor;
    view.dispatch(view.state.tr.setSelection(TextSelection.atStart(view.state.doc)));
    typeText(view, "改");
    return editor.handle.getMarkdown().replace(/^改前\n\n/, "");
  } finally {
    await editor.close();
  }
}

describe("a document opened and left alone", () => {
  it.each(corpus)("%s is never reported changed and reads back byte for byte", async (_name, text) => {
    const editor = await openEditor(text);
    const { view } = editor;
    // Walk the caret through the document, as reading it does.
    for (const pos of [0, 1, Math.floor(view.state.doc.content.size / 2), view.state.doc.content.size]) {
      view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(pos))));
    }
    await settle();
    expect(editor.changes).toEqual([]);
    expect(editor.handle.getMarkdown()).toBe(text);
    await editor.close();
  });

  it("reads back exactly after an edit that was undone by hand", async () => {
    const text = corpus.find(([name]) => name === "field-notes.md")![1];
    const editor = await openEditor(text);
    const { view } = editor;
    const end = TextSelection.atEnd(view.state.doc).from;
    typeAtEnd(editor, "补");
    await settle();
    expect(editor.changes).toHaveLength(1);
    expect(editor.changes[0]).not.toBe(text);
    view.dispatch(view.state.tr.delete(end, end + 1));
    await settle();
    expect(editor.changes).toHaveLength(2);
    expect(editor.changes[1]).toBe(text);
    expect(editor.handle.getMarkdown()).toBe(text);
    await editor.close();
  });
});

describe("an edited document", () => {
  const notes = corpus.find(([name]) => name === "field-notes.md")![1];

  async function editedNotes(): Promise<string> {
    const editor = await openEditor(notes);
    typeAtEnd(editor, "补");
    await settle();
    const saved = editor.changes.at(-1)!;
    expect(editor.handle.getMarkdown()).toBe(saved);
    await editor.close();
    return saved;
  }

  it("keeps everything the author wrote", async () => {
    const saved = await editedNotes();
    const verbatim = [
      notes.slice(0, notes.indexOf("# 田野笔记")), // front matter, with the blank line after it
      "$$\n\\hat{p} = \\frac{k}{n} = \\frac{2}{4} = 0.5\n$$",
      "$\\sqrt{a^2+b^2}$",
      '<div class="note" align="center">\n  <strong>说明</strong>：本节照片均由笔者拍摄，未经许可请勿转载。\n</div>',
      "<!-- 这里是作者留给自己的批注，不会显示出来 -->",
      notes.slice(notes.indexOf("```python"), notes.indexOf("```\n\n行内代码") + 3),
      "`[[不是链接]]`、`re.compile(r\"\\[\\[\")`",
      "![闸口早市](images/zhakou-morning.jpg)",
      '![东桥鱼市](images/dongqiao-fish.jpg "东桥鱼市，摄于清晨六点")',
      "![印章](images/seal.png)",
      '[中国地方志数据库](https://example.org/difangzhi "地方志")',
      "[^1]: 包括公路的修通、供销社的设立，以及后来超市的出现。",
      "~~旧的提纲已作废~~",
    ];
    for (const piece of verbatim) expect(saved).toContain(piece);
    const links = (text: string) => text.match(/\[\[[^[\]]+\]\]/g);
    expect(links(saved)).toEqual(links(notes));
    // Every table cell survives, in its row.
    for (const row of notes.split("\n").filter((line) => /^\| [甲乙丙丁] /.test(line))) {
      const cells = row.split("|").map((c) => c.trim()).filter(Boolean);
      expect(saved.split("\n").some((line) => cells.every((cell) => line.includes(cell)))).toBe(true);
    }
  });

  it("is written the same way when it is opened and edited again", async () => {
    const once = await editedNotes();
    const editor = await openEditor(once);
    typeAtEnd(editor, "补");
    const twice = editor.handle.getMarkdown();
    await editor.close();
    expect(twice).toBe(once.replace(/补\n$/, "补补\n"));
  });
});

describe("blocks the author did not touch, once another block is edited", () => {
  // Each of these is written differently by the writer (see writer.test.ts
  // and editor-markdown.md) or as it was; left alone, all are kept as read.
  it.each([
    "- 甲\n- 乙\n",
    "+ 甲\n",
    "1) 甲\n2) 乙\n",
    "1. 甲\n1. 乙\n",
    "- [ ] 任务\n",
    "* 甲\n    * 嵌套\n",
    "---\n\n段\n",
    "标题\n===\n",
    "# 标题 #\n",
    "行一  \n行二\n",
    "    缩进代码\n",
    "```latex\nx^2\n```\n",
    "__强__ 与 _斜_\n",
    "~单~\n",
    "注[1]与[注]\n",
    "$ 5 元\n",
    "&copy; &#x4E2D;\n",
    '[文字][ref]\n\n[ref]: https://a.org "t"\n',
    "> 引\n续\n",
    "甲\n\n\n\n乙\n",
    "| a | b |\n|:---|---:|\n| 长一点 | c |\n",
    "最后一行没有换行",
    "行一\n行二\n",
    "https://example.org 裸链接\n",
    "中文**强调**中文\n",
    "***粗斜***\n",
    "含\\*星号\\*\n",
    "`a` 与 ``b`c``\n",
    '<span style="color:red">红</span>字\n',
    "<details>\n<summary>概要</summary>\n\n内容\n\n</details>\n",
    "$$\nx\n$$\n",
    "[[ 带空格 ]] 与 [[甲|乙]]\n",
    "![](a.png)\n",
    "![江边的雾](a.png)\n",
    "![雾](a.png \"题\")\n",
    "段 ![雾](a.png) 段\n",
  ])("%j is kept as written", async (written) => {
    expect(await savedAfterEdit(written)).toBe(written);
  });
});

describe("bold and italic next to Chinese punctuation", () => {
  it.each([
    ["前«“引号”»后", "bold", "strong"],
    ["他说«（注）»然后", "italic", "emphasis"],
  ])("survive a save and a reopen (%j)", async (marked, format, mark) => {
    const editor = await openWithSelection(marked);
    editor.handle.applyFormat(format);
    const saved = editor.handle.getMarkdown();
    await editor.close();
    const reopened = await openEditor(saved);
    const marks: string[] = [];
    reopened.view.state.doc.descendants((node) => {
      if (node.isText) marks.push(`${node.text}:${node.marks.map((m) => m.type.name).join()}`);
    });
    await reopened.close();
    const inner = marked.slice(marked.indexOf("«") + 1, marked.indexOf("»"));
    expect(marks).toContain(`${inner}:${mark}`);
    expect(marks.join("")).not.toContain("*");
  });
});

describe("wiki links", () => {
  async function linksOf(text: string): Promise<{ targets: string[]; saved: string }> {
    const editor = await openEditor(text);
    const targets: string[] = [];
    editor.view.state.doc.descendants((node) => {
      if (node.type.name === "wiki_link") targets.push(node.attrs.target);
    });
    typeAtEnd(editor, "。");
    const saved = editor.handle.getMarkdown();
    await editor.close();
    return { targets, saved };
  }

  it.each([
    ["见 [[周记]] 与 [[ 读书 ]]\n", ["周记", " 读书 "]],
    ["**加粗里的 [[甲]]** 与 [链接里的 [[乙]]](https://a.org)\n", ["甲", "乙"]],
    ["> 引文里的 [[丙]]\n>\n> * 列表里的 [[丁]]\n", ["丙", "丁"]],
    ["| 表 |\n| - |\n| [[戊]] |\n", ["戊"]],
    ["`[[代码]]` 与\n\n```\n[[代码块]]\n```\n", []],
    ["[[]] 与 【【全角】】 与 [[a]b]]\n", []],
  ])("in %j are %j, and are written back as they were", async (text, targets) => {
    const result = await linksOf(text);
    expect(result.targets).toEqual(targets);
    for (const target of targets) expect(result.saved).toContain(`[[${target}]]`);
  });

  it("do not swallow text that follows them", async () => {
    const { saved } = await linksOf("[[甲]]\\(乙)\n");
    const again = await linksOf(saved);
    expect(again.targets).toEqual(["甲"]);
    expect(again.saved.replace(/。+\n$/, "")).toBe(saved.replace(/。\n$/, ""));
  });

  it("are drawn as spans carrying their target", async () => {
    const editor = await openEditor("[[周记]] 与 [[不存在]]", { wikiLinkExists: (name) => name === "周记" });
    const spans = [...editor.root.querySelectorAll<HTMLElement>("span.wl-link")];
    expect(spans.map((s) => [s.dataset.target, s.textContent, s.classList.contains("wl-missing")])).toEqual([
      ["周记", "周记", false],
      ["不存在", "不存在", true],
    ]);
    await editor.close();
  });

  it.each([
    ["周记", true],
    ["星号*一个", true],
    ["下划线_名字", true],
    ["2024-03-15", true],
    ["[草稿]第一章", false],
    ["a*b*", false],
    ["*斜体*", false],
    ["代`码`", false],
    ["**粗**体", false],
  ])("completing %j keeps a link that reads back after reopening: %s", async (name, linkable) => {
    const editor = await openEditor("");
    const schema = editor.view.state.schema;
    const check = readsBackAsLink(editor.parse, schema.nodes.wiki_link);
    expect(check(name)).toBe(linkable);
    // What the check says is what happens to a completed link written out and opened again.
    editor.view.dispatch(editor.view.state.tr.insert(1, schema.nodes.wiki_link.create({ target: name })));
    const saved = editor.handle.getMarkdown();
    await editor.close();
    const reopened = await linksOf(saved);
    expect(reopened.targets.includes(name)).toBe(linkable);
  });

  describe("typed", () => {
    const typed = async (text: string, marked = "‸") => {
      const editor = await openWithSelection(marked);
      typeText(editor.view, text);
      const targets: string[] = [];
      editor.view.state.doc.descendants((node) => {
        if (node.type.name === "wiki_link") targets.push(node.attrs.target);
      });
      const saved = editor.handle.getMarkdown();
      await editor.close();
      return { targets, saved };
    };

    it.each([
      ["[[周记]]", ["周记"]],
      ["[[ 周记 ]]", ["周记"]],
      ["[[  ]]", []],
      ["【【周记】】", []],
      [`[[${"字".repeat(80)}]]`, ["字".repeat(80)]],
      [`[[${"字".repeat(81)}]]`, []],
    ])("%j makes the links %j", async (text, targets) => {
      expect((await typed(text)).targets).toEqual(targets);
    });

    it("inside inline code stay code", async () => {
      expect((await typed("[[甲]]", "前`代‸码`后")).targets).toEqual([]);
    });

    it("longer than 80 characters become a link when the document is opened again", async () => {
      const long = "字".repeat(81);
      const { saved } = await typed(`[[${long}]]`);
      expect(saved).toBe(`[[${long}]]`);
      expect((await linksOf(saved)).targets).toEqual([long]);
    });
  });
});

describe("the editor handle", () => {
  it("inserts two quotes one after the other, each followed by an empty paragraph", async () => {
    const editor = await openWithSelection("第一段‸\n\n第二段\n");
    editor.handle.insertQuote("甲的话");
    editor.handle.insertQuote("乙的话");
    expect(editor.handle.getMarkdown()).toBe("第一段\n\n> 甲的话\n\n> 乙的话\n\n第二段\n");
    const { selection } = editor.view.state;
    expect(selection.empty).toBe(true);
    expect(selection.$from.parent.type.name).toBe("paragraph");
    expect(selection.$from.parent.content.size).toBe(0);
    expect(editor.view.state.doc.child(selection.$from.index(0)).type.name).toBe("paragraph");
    expect(editor.view.state.doc.child(selection.$from.index(0) - 1).textContent).toBe("乙的话");
    await editor.close();
  });

  it("puts a quote at the end when the editor has not reported a selection", async () => {
    const editor = await openEditor("甲\n\n乙\n");
    editor.handle.insertQuote("引");
    editor.handle.insertQuote("  \u3000\n");
    // An empty paragraph at the very end is not written.
    expect(editor.handle.getMarkdown()).toBe("甲\n\n乙\n\n> 引\n");
    await editor.close();
  });

  it("inserts Markdown at the remembered cursor, or at the end without one", async () => {
    const atEnd = await openEditor("甲\n\n乙\n");
    atEnd.handle.insertMarkdown("**新段落**");
    atEnd.handle.insertMarkdown(" \n ");
    expect(atEnd.handle.getMarkdown()).toBe("甲\n\n乙\n\n**新段落**\n");
    await atEnd.close();

    const atCursor = await openWithSelection("甲‸\n\n乙\n");
    atCursor.handle.insertMarkdown("## 插入的标题\n\n* 一项");
    expect(atCursor.handle.getMarkdown()).toBe("甲\n\n## 插入的标题\n\n* 一项\n\n乙\n");
    await atCursor.close();
  });

  it("tells the caret's block and whether the caret ends it", async () => {
    const cases: Array<[string, { text: string; atEnd: boolean } | null]> = [
      ["甲乙‸\n", { text: "甲乙", atEnd: true }],
      ["甲‸乙\n", { text: "甲乙", atEnd: false }],
      ["«甲乙»\n", { text: "甲乙", atEnd: false }],
      ["见 [[周记]] 吗？‸\n", { text: "见 周记 吗？", atEnd: true }],
    ];
    for (const [marked, block] of cases) {
      const editor = await openWithSelection(marked);
      expect(editor.handle.getCursorBlock()).toEqual(block);
      await editor.close();
    }
    const untouched = await openEditor("甲乙\n");
    expect(untouched.handle.getCursorBlock()).toBeNull();
    await untouched.close();
  });
});
