import { describe, expect, it } from "vitest";

import { readImageAlt, writeImageAlt } from "./image-block-alt";
import { splitFrontMatter } from "./front-matter";

describe("front matter", () => {
  it.each([
    ["---\ntitle: 甲\n---\n\n# 正文\n", "---\ntitle: 甲\n---\n\n", "# 正文\n"],
    ["---\r\na: 1\r\n...\r\nbody", "---\r\na: 1\r\n...\r\n", "body"],
    ["---\n---\n正文", "---\n---\n", "正文"],
    ["---\ntitle: 只有头\n---", "---\ntitle: 只有头\n---", ""],
    ["\uFEFF---\na: 1\n---\nx", "\uFEFF---\na: 1\n---\n", "x"],
    // what YAML allows in a mapping: comments, blank lines, lists and nested keys under a key
    [
      "---\n# 发布设置\ntitle: 长夜\n\ntags:\n  - 小说\n  - 连载\nauthors:\n- 甲\nmeta:\n  draft: true\n---\n正文",
      "---\n# 发布设置\ntitle: 长夜\n\ntags:\n  - 小说\n  - 连载\nauthors:\n- 甲\nmeta:\n  draft: true\n---\n",
      "正文",
    ],
    ["---\n\"作者\": 某人\n标题: 第一章\n---\n", "---\n\"作者\": 某人\n标题: 第一章\n---\n", ""],
  ])("is kept aside from %j", (text, frontMatter, body) => {
    expect(splitFrontMatter(text)).toEqual({ frontMatter, body });
  });

  it.each([
    "# 标题\n---\na\n---\n",
    "正文\n\n---\n\n更多",
    "---\n没有收尾的分隔线\n",
    " ---\na: 1\n---\n",
    // a document that begins with a thematic break: the prose stays editable
    "---\n第一段，不是设置。\n---\n第二段",
    "---\n\n他推开门。\n\n---\n",
    "---\ntitle: 甲\n这一行是正文\n---\n",
    "---\n# 第一章\n---\n",
    "---\n- 清单的一项\n---\n",
    "---\n见 http://example.com\n---\n",
    "---\nNote:this is prose\n---\n",
    "---\n  缩进的一段话\n---\n",
  ])("is not found in %j", (text) => {
    expect(splitFrontMatter(text)).toEqual({ frontMatter: "", body: text });
  });
});

describe("block image alternative text", () => {
  it.each([
    ["1.00", { ratio: 1, alt: "" }],
    ["0.75", { ratio: 0.75, alt: "" }],
    ["江边的雾", { ratio: 1, alt: "江边的雾" }],
    ["2024", { ratio: 1, alt: "2024" }],
    ["", { ratio: 1, alt: "" }],
    [null, { ratio: 1, alt: "" }],
  ])("%j reads as %j", (alt, read) => {
    expect(readImageAlt(alt)).toEqual(read);
  });

  it("is written back unless the image was resized", () => {
    expect(writeImageAlt(1, "江边的雾")).toBe("江边的雾");
    expect(writeImageAlt(0.5, "江边的雾")).toBe("0.50");
    expect(writeImageAlt(1, "")).toBe("");
    expect(writeImageAlt(0.5, "")).toBe("0.50");
  });
});
