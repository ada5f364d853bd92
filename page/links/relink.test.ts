import { describe, expect, it } from "vitest";
import { linkedName, relinkDocuments, relinkText } from "./relink";

describe("links follow a rename", () => {
  it.each<[string, string, string, number]>([
    ["plain link", "见[[旧名]]。", "见[[新名]]。", 1],
    ["heading part kept", "[[旧名#第二节]]", "[[新名#第二节]]", 1],
    ["alias kept", "[[旧名|那一篇]]", "[[新名|那一篇]]", 1],
    ["heading and alias kept", "[[旧名#开头|看这里]]", "[[新名#开头|看这里]]", 1],
    ["blanks around the name kept", "[[ 旧名 ]]", "[[ 新名 ]]", 1],
    ["several on a line", "[[旧名]]与[[旧名|它]]", "[[新名]]与[[新名|它]]", 2],
    ["a longer name is another document", "[[旧名字]] [[新旧名]]", "[[旧名字]] [[新旧名]]", 0],
    ["letter case counts", "[[Draft]]", "[[Draft]]", 0],
    ["an alias that reads like the name is not the target", "[[别处|旧名]]", "[[别处|旧名]]", 0],
    ["inline code left alone", "`[[旧名]]` 和 [[旧名]]", "`[[旧名]]` 和 [[新名]]", 1],
    ["fenced code left alone", "```\n[[旧名]]\n```\n\n[[旧名]]\n", "```\n[[旧名]]\n```\n\n[[新名]]\n", 1],
    ["tilde fence left alone", "~~~md\n[[旧名]]\n~~~\n", "~~~md\n[[旧名]]\n~~~\n", 0],
    ["indented code left alone", "段落\n\n    [[旧名]]\n\n[[旧名]]", "段落\n\n    [[旧名]]\n\n[[新名]]", 1],
    ["in a list and a quote", "- [[旧名]]\n\n> [[旧名]]", "- [[新名]]\n\n> [[新名]]", 2],
  ])("%s", (_case, before, after, count) => {
    expect(relinkText(before, "旧名", "新名")).toEqual({ text: after, count });
  });

  it("reads the name before the heading and alias parts", () => {
    expect(["a", "a#h", "a|b", " a #h|b", "a|b#c"].map(linkedName)).toEqual(["a", "a", "a", "a", "a"]);
  });

  it("lists only the documents that change, with their counts", () => {
    const texts = new Map([
      ["/w/甲.md", "[[旧名]] [[旧名#一]]"],
      ["/w/乙.md", "没有链接"],
      ["/w/丙.md", "`[[旧名]]`"],
      ["/w/丁.md", "[[旧名|别名]]"],
    ]);
    expect(relinkDocuments(texts, "旧名", "新名").map((c) => [c.path, c.count, c.after])).toEqual([
      ["/w/甲.md", 2, "[[新名]] [[新名#一]]"],
      ["/w/丁.md", 1, "[[新名|别名]]"],
    ]);
  });
});
