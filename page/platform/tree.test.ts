import { describe, expect, it } from "vitest";
import { decodeTree } from "./tree";

const f = (name: string) => ({ name, isFile: true, isDirectory: false });
const d = (name: string, items?: ReturnType<typeof f>[] | unknown[]) => ({ name, isFile: false, isDirectory: true, ...(items ? { items } : {}) });
const o = (name: string) => ({ name, isFile: false, isDirectory: false });

describe("decodeTree", () => {
  it.each([
    ["an empty folder", "", []],
    ["files and items of no kind, names with blanks, tabs, line breaks and emoji", "f第1篇 笔记.md/oso\tck/fa\nb.md/f😀.md/", [f("第1篇 笔记.md"), o("so\tck"), f("a\nb.md"), f("😀.md")]],
    ["a folder not listed and a listed empty one", "dnode_modules/D空//", [d("node_modules"), d("空", [])]],
    [
      "nesting that closes several folders at once, then goes on",
      "D卷/D章/D节/fx.md////fy.md/",
      [d("卷", [d("章", [d("节", [f("x.md")])])]), f("y.md")],
    ],
    ["names that look like kinds or end markers", "fD/Df/fd//", [f("D"), d("f", [f("d")])]],
  ])("%s", (_what, text, expected) => {
    expect(decodeTree(text)).toEqual(expected);
  });
});
