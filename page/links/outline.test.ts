import { describe, expect, it } from "vitest";
import { fromMarkdown } from "mdast-util-from-markdown";
import { toString } from "mdast-util-to-string";
import type { Nodes } from "mdast";

import { outlineOf } from "./outline";

const rows = (text: string) => outlineOf(text).map((h) => [h.level, h.text, h.index]);

/// The headings of levels 1 to 4 as the editor's Markdown reader finds them, in order.
function readerHeadings(text: string): [number, string][] {
  const found: [number, string][] = [];
  const visit = (node: Nodes) => {
    if (node.type === "heading" && node.depth <= 4) found.push([node.depth, toString(node)]);
    if ("children" in node) for (const child of node.children) visit(child as Nodes);
  };
  visit(fromMarkdown(text));
  return found;
}

const cases: [string, (string | number)[][]][] = [
  ["# 一\n## 二\n### 三\n#### 四", [[1, "一", 0], [2, "二", 1], [3, "三", 2], [4, "四", 3]]],
  ["##### 五级\n###### 六级\n# 留下", [[1, "留下", 0]]],
  ["#没有空格\n#\n# \n#  ", [[1, "", 0], [1, "", 1], [1, "", 2]]],
  ["  # 缩进\n\t## 制表缩进\n# 顶格", [[1, "缩进", 0], [1, "顶格", 1]]],
  ["标题\n===\n副标题\n---", [[1, "标题", 0], [2, "副标题", 1]]],
  ["> # 引用里\n\n正文", [[1, "引用里", 0]]],
  ["- # 列表里\n1. ## 编号里", [[1, "列表里", 0], [2, "编号里", 1]]],
  ["# 尾随空白  \t\r\n## 中间  空格 ##", [[1, "尾随空白", 0], [2, "中间  空格", 1]]],
  // typed with a Chinese input method: the editor reads a paragraph, not a heading
  ["#\u3000全角空格\n# 真标题", [[1, "真标题", 0]]],
  ["# 前\n```js\n# 围栏里\n```\n# 后", [[1, "前", 0], [1, "后", 1]]],
  ["  ```\n# 缩进的围栏里\n```\n# 外面", [[1, "外面", 0]]],
  ["```\n# 未闭合的围栏", []],
  ["~~~\n# 波浪线围栏里\n~~~\n# 外面", [[1, "外面", 0]]],
  ["````\n```\n# 长围栏里\n````\n# 外面", [[1, "外面", 0]]],
  ["段落\n\n---\n\n# 分隔线之后", [[1, "分隔线之后", 0]]],
  ["- 列表项\n---", []],
  ["", []],
];

describe("the outline of a text", () => {
  it.each(cases)("%j", (text, headings) => {
    expect(rows(text)).toEqual(headings);
  });

  it("holds the same headings, in the same order, as the editor's Markdown reader", () => {
    for (const [text] of cases) {
      const ours = outlineOf(text).map((h) => [h.level, h.text]);
      expect(ours, JSON.stringify(text)).toEqual(readerHeadings(text));
    }
  });
});
