// @vitest-environment jsdom
// A long document's first part, shown while the whole is read: it must read
// as the start of the whole document does, and the editor must end up with
// the whole text.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { undo } from "@milkdown/kit/prose/history";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { longDocument, novelDocument } from "../../bench/long-document.mjs";
import { firstPartOf, readInSlices, slicesOf } from "./first-part";
import { sourceMapOf } from "./source-map";
import { openEditor, type OpenEditor } from "./testing/jsdom";

const para = (i: number) => `第${i}段，她说：“我们明天再走。”他没有回答，只是看着窗外的河。`;
const paras = (from: number, to: number) => Array.from({ length: to - from }, (_, k) => para(from + k)).join("\n\n");

/// The top-level blocks of a document, as Markdown-independent JSON.
const blocks = (doc: ProseNode) => doc.content.content.map((node) => JSON.stringify(node.toJSON()));

describe("the first part of a long text", () => {
  let editor: OpenEditor;
  beforeAll(async () => {
    editor = await openEditor("准备。\n");
  });
  afterAll(async () => {
    await editor.close();
  });

  // Each body is cut with a first part of about 200 units; every block of
  // the part but its last must be the whole text's own, and the part must
  // not end inside the construct named.
  it.each([
    ["plain paragraphs", `${paras(0, 20)}\n`],
    ["a code fence with blank lines across the cut", `${paras(0, 4)}\n\n\`\`\`js\nlet a = 1;\n\n${"\n// 注释\n".repeat(40)}\nlet b = 2;\n\`\`\`\n\n${paras(4, 20)}\n`],
    ["a longer closing fence, and a shorter one inside", `${paras(0, 4)}\n\n\`\`\`\`\n\`\`\`\n${"\n内容\n".repeat(60)}\n\`\`\`\`\n\n${paras(4, 20)}\n`],
    ["a formula with blank lines", `${paras(0, 4)}\n\n$$\na = b\n${"\n+ c\n".repeat(60)}\n$$\n\n${paras(4, 20)}\n`],
    ["a comment with blank lines", `${paras(0, 4)}\n\n<!-- 作者备注\n${"\n备注\n".repeat(60)}\n-->\n\n${paras(4, 20)}\n`],
    ["a list item's indented paragraphs", `${paras(0, 4)}\n\n- 一项\n${"\n    续写的一段，仍在列表项里。\n".repeat(30)}\n${paras(4, 20)}\n`],
    ["a loose list's items", `${paras(0, 4)}\n\n${Array.from({ length: 30 }, (_, i) => `${i + 1}. 第${i}项，写得长一些。`).join("\n\n")}\n\n${paras(4, 20)}\n`],
    ["raw HTML with blank lines", `${paras(0, 4)}\n\n<pre>\n${"\n原样的一行\n".repeat(40)}\n</pre>\n\n${paras(4, 20)}\n`],
    ["CRLF line ends", `${paras(0, 20).replace(/\n/g, "\r\n")}\r\n`],
  ])("%s", (_name, body) => {
    const part = firstPartOf(body, 200);
    expect(part).not.toBeNull();
    expect(body.startsWith(part!)).toBe(true);
    expect(part!.length).toBeGreaterThanOrEqual(200);
    const shown = blocks(editor.parse(part!));
    const whole = blocks(editor.parse(body));
    expect(shown.length).toBeGreaterThan(1);
    expect(shown.slice(0, -1)).toEqual(whole.slice(0, shown.length - 1));
    // The part ends on a whole block: its last one is the whole text's too.
    expect(shown.at(-1)).toEqual(whole[shown.length - 1]);
  });

  it("carries the link definitions written further on, so its links read the same", () => {
    const body = `见[来源][src]与[另一处][b]。\n\n${paras(0, 20)}\n\n[src]: https://example.com/a\n[b]: <https://example.com/b> "题"\n`;
    const part = firstPartOf(body, 200)!;
    expect(part).toContain("[src]: https://example.com/a");
    expect(blocks(editor.parse(part))[0]).toEqual(blocks(editor.parse(body))[0]);
  });

  it.each([
    ["a short text", paras(0, 2)],
    ["a code fence never closed before the search ends", `${paras(0, 2)}\n\n\`\`\`\n${"\n代码\n".repeat(400)}`],
    ["no blank line at all", "字".repeat(5000)],
  ])("is none for %s (read whole)", (_name, body) => {
    expect(firstPartOf(body, 200)).toBeNull();
  });
});

// Mixed documents: headings, lists, quotes, tables, code, formulas,
// pictures, wiki links, emphasis beside Chinese punctuation.
const MIXED = `${longDocument(30_000)}\n\n> 引文一段\n>\n> 第二段引文\n\n| 甲 | 乙 |\n| --- | --- |\n| 一 | 二 |\n\n$$\nE = mc^2\n\n+ x\n$$\n\n![图](images/a.png)\n\n前**“引号”**后。[[人物表]]\n\n* 星号的列表\n* 第二项\n\n***\n\n标题\n===\n\n${novelDocument(20_000)}`;

describe("a text read in slices", () => {
  let editor: OpenEditor;
  beforeAll(async () => {
    editor = await openEditor("准备。\n");
  });
  afterAll(async () => {
    await editor.close();
  });
  const pause = () => Promise.resolve();

  it.each([
    ["the mixed corpus with more", MIXED, 500],
    ["CRLF line ends", MIXED.replace(/\n/g, "\r\n"), 2_000],
    ["a novel", novelDocument(30_000), 300],
    ["a text without a place to cut", "字".repeat(3_000), 100],
  ])("%s: the same document and source map as one reading", async (_name, body, length) => {
    const sliced = (await readInSlices(editor.parse, body, pause, () => true, length))!;
    const whole = editor.parse(body);
    if (length < body.length / 4 && !body.startsWith("字")) expect(slicesOf(body, length).length).toBeGreaterThan(4);
    expect(sliced.eq(whole)).toBe(true);
    expect(sourceMapOf(sliced)).toEqual(sourceMapOf(whole));
  });

  it("carries the definitions a slice may use to it: links and footnote marks (any letter case) read the same", async () => {
    const body = `见[来源][src]${paras(0, 20)}注[^1]\n\n\`\`\`\n[code]: 不是定义\n\`\`\`\n\n${paras(20, 40)}又见[^NOTE]，[^1]。\n\n[src]: https://example.com "题"\n\n[^1]: 一条注释，*强调*。\n\n    注释的第二段。\n\n[^note]: 另一条。\n\n${paras(40, 50)}\n`;
    const sliced = (await readInSlices(editor.parse, body, pause, () => true, 100))!;
    const whole = editor.parse(body);
    expect(slicesOf(body, 100).length).toBeGreaterThan(10);
    expect(sliced.eq(whole)).toBe(true);
    expect(sourceMapOf(sliced)).toEqual(sourceMapOf(whole));
  });

  it("stops when the document is no longer wanted", async () => {
    let slicesRead = 0;
    const read = (markdown: string) => (slicesRead++, editor.parse(markdown));
    expect(await readInSlices(read, paras(0, 60), pause, () => slicesRead < 2, 100)).toBeNull();
    expect(slicesRead).toBe(2);
  });
});

describe("a long document opened in steps", () => {
  it("ends with the whole text in the editor, written back unchanged, and takes edits", async () => {
    window.__quillboxFirstPartFrom = 0;
    const text = `# 长篇\n\n${paras(0, 600)}\n\n\`\`\`\n代码\n\`\`\`\n\n[[人物表]]的末尾。\n`;
    // The first part is shown with the note under it before the whole is in.
    let shownFirst: number | null = null;
    const watch = new MutationObserver(() => {
      const note = document.querySelector(".editor-root .editor-reading");
      if (note && shownFirst === null) shownFirst = document.querySelector(".editor-root .ProseMirror")!.childElementCount;
    });
    watch.observe(document.body, { childList: true, subtree: true });
    const editor = await openEditor(text);
    watch.disconnect();
    try {
      expect(shownFirst).toBeGreaterThan(1);
      expect(shownFirst).toBeLessThan(editor.view.state.doc.childCount / 2);
      expect(editor.root.inert).toBe(false);
      expect(editor.root.querySelector(".editor-reading")).toBeNull();
      expect(editor.view.state.doc.childCount).toBe(blocks(editor.parse(text)).length);
      expect(editor.handle.getMarkdown()).toBe(text);
      editor.handle.transform((state) => state.tr.insertText("改", state.doc.content.size - 1));
      expect(editor.handle.getMarkdown()).toBe(text.replace("的末尾。\n", "的末尾。改\n"));
      // The first part is not in the undo history: undo takes back the edit
      // and nothing more.
      const { view } = editor;
      expect(undo(view.state, view.dispatch)).toBe(true);
      expect(editor.handle.getMarkdown()).toBe(text);
      expect(undo(view.state, view.dispatch)).toBe(false);
      expect(editor.view.state.doc.childCount).toBe(blocks(editor.parse(text)).length);
    } finally {
      delete window.__quillboxFirstPartFrom;
      await editor.close();
    }
  });
});
