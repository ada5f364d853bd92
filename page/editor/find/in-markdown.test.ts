import { describe, expect, it } from "vitest";
import { compileQuery, type FindOptions } from "./core";
import { applyChanges, changesInMarkdown } from "./in-markdown";

const q = (text: string, o: Partial<FindOptions> = {}) =>
  compileQuery(text, { caseSensitive: false, wholeWord: false, regex: false, ...o })!.query!;

const replaced = (md: string, query: string, replacement: string, o: Partial<FindOptions> = {}) =>
  applyChanges(md, changesInMarkdown(md, q(query, o), replacement));

describe("replacing in stored Markdown", () => {
  it.each<[string, string, string, string, string, Partial<FindOptions>?]>([
    ["plain text", "张三来了。张三走了。\n", "张三", "李四", "李四来了。李四走了。\n"],
    ["inside marks, the delimiters kept", "**张三**和*张三*、~~张三~~\n", "张三", "李四", "**李四**和*李四*、~~李四~~\n"],
    ["a match across a delimiter is left", "**张**三\n", "张三", "李四", "**张**三\n"],
    ["a heading's text, not its marker", "# 张三\n\n## 第二章\n", "#", "＃", "# 张三\n\n## 第二章\n"],
    ["a link's text, not its address", "[张三](https://example.com/张三 \"张三\")\n", "张三", "李四", "[李四](https://example.com/张三 \"张三\")\n"],
    ["an image's address is left", "![张三](张三.assets/a.png)\n", "张三", "李四", "![李四](张三.assets/a.png)\n"],
    ["a wiki link's target is text", "见 [[张三]]。\n", "张三", "李四", "见 [[李四]]。\n"],
    ["code spans and code blocks are text", "`张三()`\n\n```js\nlet 张三 = 1;\n```\n", "张三", "李四", "`李四()`\n\n```js\nlet 李四 = 1;\n```\n"],
    ["the fence's language is not", "```张三\nx\n```\n", "张三", "李四", "```张三\nx\n```\n"],
    ["front matter is left", "---\ntitle: 张三\n---\n张三\n", "张三", "李四", "---\ntitle: 张三\n---\n李四\n"],
    ["list, task and quotation markers are left", "- [ ] 张三\n> 1. 张三\n", "-|1\\.|>", "", "- [ ] 张三\n> 1. 张三\n", { regex: true }],
    ["an HTML tag is left", "<span title=\"张三\">张三</span>\n", "张三", "李四", "<span title=\"张三\">张三</span>\n"],
    ["a table's pipes are left, its cells are text", "| 张三 | 李四 |\n| --- | --- |\n| 张三 | 1 |\n", "张三", "王五", "| 王五 | 李四 |\n| --- | --- |\n| 王五 | 1 |\n"],
    ["an intraword underscore is text", "zhang_san and _em_\n", "g_s", "g-s", "zhang-san and _em_\n"],
    ["lines are never joined", "张\n三\n", "张\\s三", "x", "张\n三\n", { regex: true }],
    ["CRLF lines", "张三\r\n张三\r\n", "张三$", "李四", "李四\r\n李四\r\n", { regex: true }],
    ["groups in the replacement", "第1章 第23章\n", "第(\\d+)章", "Chapter $1", "Chapter 1 Chapter 23\n", { regex: true }],
    ["full-width kept apart", "Ａ与A\n", "A", "B", "Ａ与B\n"],
  ])("%s", (_name, md, query, replacement, expected, o) => {
    expect(replaced(md, query, replacement, o)).toBe(expected);
  });

  it("gives each change its line and context", () => {
    const [c] = changesInMarkdown("# 标题\n\n前面的文字，张三在这里，后面的文字。\n", q("张三"), "李四");
    expect(c).toMatchObject({ line: 3, before: "前面的文字，", match: "张三", after: "在这里，后面的文字。", replacement: "李四" });
  });

  it("finds 10,000 changes and stops at a limit", () => {
    const md = "的地得。\n".repeat(10_000);
    expect(changesInMarkdown(md, q("得"), "的")).toHaveLength(10_000);
    expect(changesInMarkdown(md, q("得"), "的", 10)).toHaveLength(10);
  });
});
