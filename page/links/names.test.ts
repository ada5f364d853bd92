import { describe, expect, it } from "vitest";

import { LinkIndex, linkNameOf, linkTargetsOf } from "./names";
import { file, folder } from "./testing";

describe("the link targets of a raw text", () => {
  it.each([
    ["见 [[周记]] 与 [[读书]]", ["周记", "读书"]],
    ["[[周记]] 又 [[ 周记 ]]，再 [[读书]]", ["周记", "读书"]],
    ["[[ ]] 与 [[]] 与 [[\u3000]]", []],
    ["`[[代码里]]` 和\n```\n[[围栏里]]\n```", ["代码里", "围栏里"]],
    ["[[a[b]] [[c]d]] [[[e]]]", ["e"]],
    ["[[2024-03-15]] [[Alpha]] [[alpha]]", ["2024-03-15", "Alpha", "alpha"]],
    ["[[跨\n行]]", ["跨\n行"]],
    ["没有链接", []],
  ])("%j", (text, targets) => {
    expect(linkTargetsOf(text)).toEqual(targets);
  });
});

describe("link names", () => {
  it.each([
    ["/ws/读书.md", "读书"],
    ["/ws/a/第一章.markdown", "第一章"],
    ["/ws/v1.2.txt", "v1.2"],
    ["/ws/无扩展名", "无扩展名"],
  ])("%s is named %s", (path, name) => {
    expect(linkNameOf(path)).toBe(name);
  });
});

describe("the link index of a scan and a journal", () => {
  const entries = [
    file("/ws/读书.md"),
    folder("/ws/甲"),
    file("/ws/甲/周记.md"),
    file("/ws/甲/2024-03-15.md"),
    folder("/ws/乙"),
    file("/ws/乙/周记.txt"),
    file("/ws/Alpha.md"),
  ];
  const journal = [
    { name: "2024-03-16", path: "/ws/journal/2024-03-16.md" },
    { name: "2024-03-15", path: "/ws/journal/2024-03-15.md" },
  ];
  const index = new LinkIndex(entries, journal);

  it("names files in scan order, then journal dates newest first, each once", () => {
    expect(index.names).toEqual(["读书", "周记", "2024-03-15", "Alpha", "2024-03-16"]);
  });

  it.each([
    ["周记", "/ws/甲/周记.md"], // the first of two files with the same name
    ["2024-03-15", "/ws/甲/2024-03-15.md"], // a document before a journal date
    ["2024-03-16", "/ws/journal/2024-03-16.md"],
    ["Alpha", "/ws/Alpha.md"],
    ["alpha", null], // letter case counts
    ["甲", null], // folders are not documents
    ["不存在", null],
  ])("%s leads to %s", (name, path) => {
    expect(index.pathOf(name)).toBe(path);
    expect(index.has(name)).toBe(path !== null);
  });
});
