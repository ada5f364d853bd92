import { describe, expect, it } from "vitest";
import { countInSlices, countMarkdown, countText, LinesPerSlice, readingMinutes } from "./count";

describe("字数 of plain text", () => {
  it.each([
    ["Han characters one each", "春眠不觉晓", 5],
    ["punctuation and white space count nothing", "春眠，不觉晓。\n　处处闻啼鸟！", 10],
    ["a run of Latin letters is one word", "Hello world", 2],
    ["mixed Chinese and English", "我用Markdown写作", 5],
    ["digits form one word, with their points and commas", "共 12,345 字，约 3.5 小时", 7],
    ["apostrophes and hyphens inside a word", "don't re-read", 2],
    ["full-width letters and digits are words too", "ＡＢＣ　１２３", 2],
    ["kana and Hangul one each, with the long-vowel mark", "カレーライス 한국어", 9],
    ["an emoji counts one, joined and modified ones too", "好👍🏽 👨‍👩‍👧 🇨🇳", 4],
    ["symbols that are not emoji count nothing", "© ® → ± %", 0],
    ["other alphabets count by word", "Привет мир αβγ", 3],
    ["empty", "", 0],
  ])("%s", (_name, text, expected) => {
    expect(countText(text)).toBe(expected);
  });
});

describe("字数 of Markdown", () => {
  it.each([
    ["heading and emphasis marks", "# 标题\n\n**加粗**和*斜体*", 7],
    ["list and task markers, numbered ones too", "- 苹果\n1. 香蕉\n12) 梨\n- [x] 完成\n- [ ] 未完", 9],
    ["a quote inside a list", "> - 引用", 2],
    ["front matter", "---\ntitle: My Book\ntags: [a, b]\n---\n正文", 2],
    ["a fenced code block counts its code, not its fences", "```js\nlet x = 1\n```\n完", 4],
    ["a tilde fence and a longer closing fence", "~~~\n代码\n~~~~\n后", 3],
    ["inline code counts its words", "用 `npm run` 构建", 5],
    ["wiki link with shown text counts only the shown text", "见[[chapter-one|第一章]]", 4],
    ["plain wiki link counts its name, not its heading", "见[[读书笔记#摘录]]", 5],
    ["link address does not count", "[官网](https://example.com/a-b) 链接", 4],
    ["image address does not count, its text does", "![封面](images/cover-2024.png)", 2],
    ["embedded file does not count", "![[diagram.png]]图", 1],
    ["reference link and its definition", "[文档][ref]\n\n[ref]: https://example.com", 2],
    ["HTML tags and comments", "<span class=\"x\">红</span><!-- note 备注 -->", 1],
    ["a comment over several lines", "前<!-- 第一行\n第二行\n -->后", 2],
    ["a fence inside a comment is no fence", "<!--\n```\n-->\n正文", 2],
    ["footnote mark", "正文[^1]", 2],
    ["autolink", "<https://example.com> 网址", 2],
    ["table pipes and rule", "| 甲 | 乙 |\n|---|---|\n| 1 | 2 |\n\n---", 4],
    ["mixed document", "# 第1章 Intro\n\n他说：“Hello, 世界！” 😀\n\n```\ncode\n```", 11],
  ])("%s", (_name, markdown, expected) => {
    expect(countMarkdown(markdown)).toBe(expected);
  });

  it("counts in slices exactly as at once, fences and comments crossing slices", async () => {
    const block = "# 标题\n\n```\n代码 code\n\n<!--\n```\n正文 text<!-- 注\n释 -->尾\n";
    const text = block.repeat(Math.ceil((3 * LinesPerSlice) / 9) + 1);
    const counted = await new Promise<number>((resolve) => countInSlices(text, resolve));
    expect(counted).toBe(countMarkdown(text));
    // a cancelled count never reports
    let reported = false;
    countInSlices(text, () => (reported = true))();
    await new Promise((r) => setTimeout(r, 50));
    expect(reported).toBe(false);
  });

  it("keeps pace with a long document", () => {
    const text = ("第一章 The Beginning 起初神创造天地。[[注释|注]] ![图](a.png)\n\n").repeat(10000);
    expect(countMarkdown(text)).toBe(10000 * 14);
  });
});

describe("reading time", () => {
  it.each([
    [0, 0],
    [1, 1],
    [400, 1],
    [12345, 31],
  ])("%i 字 → %i 分钟", (count, minutes) => {
    expect(readingMinutes(count)).toBe(minutes);
  });
});
