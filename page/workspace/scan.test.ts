import { describe, expect, it } from "vitest";
import { scanWorkspace, scanWorkspaceAtOnce, type ListedItem, type TreeItem, type TreeLimits } from "./scan";
import { newDocumentName } from "./names";

/// A folder tree as nested objects: a string value is a file, an object a
/// folder, `null` a folder whose listing fails, and "link" an item that is
/// neither (a socket, a broken link).
type Tree = { [name: string]: Tree | string | null };

function fakeReadDir(root: string, tree: Tree) {
  const listed: string[] = [];
  const readDir = async (path: string): Promise<ListedItem[]> => {
    listed.push(path);
    if (!path.startsWith(root)) throw "no such folder";
    let node: Tree | string | null = tree;
    for (const seg of path.slice(root.length).split("/").filter(Boolean)) {
      if (node === null || typeof node === "string" || !(seg in node)) throw "no such folder";
      node = node[seg];
    }
    if (node === null) throw "permission denied";
    if (typeof node === "string") throw "not a folder";
    return Object.entries(node).map(([name, v]) => ({
      name,
      isFile: typeof v === "string" && v !== "link",
      isDirectory: v === null || typeof v === "object",
    }));
  };
  return { readDir, listed };
}

const W = "/home/作者/文集";

async function scan(tree: Tree) {
  const { readDir } = fakeReadDir(W, tree);
  return scanWorkspace(W, readDir);
}

const rows = (entries: Awaited<ReturnType<typeof scan>>) =>
  entries.map((e) => `${"  ".repeat(e.depth)}${e.isDir ? "[" + e.name + "]" : e.name}`);

describe("scanWorkspace", () => {
  it("lists folders (each followed by its contents) before files, in pinyin order", async () => {
    const entries = await scan({
      "中文.md": "",
      "阿拉伯.md": "",
      "草稿.txt": "",
      "北京.markdown": "",
      apple: { "b.md": "", "a.md": "", 中: { "x.md": "" } },
      "Zebra.md": "",
      报告: { "z.md": "" },
    });
    expect(rows(entries)).toEqual([
      "[报告]",
      "  z.md",
      "[apple]",
      "  [中]",
      "    x.md",
      "  a.md",
      "  b.md",
      "阿拉伯.md",
      "北京.markdown",
      "草稿.txt",
      "中文.md",
      "Zebra.md",
    ]);
  });

  it("fills name, path, relPath, depth and isDir", async () => {
    const entries = await scan({ 卷一: { 第一章: { "开篇.md": "" } } });
    expect(entries).toEqual([
      { name: "卷一", path: W + "/卷一", relPath: "卷一", depth: 0, isDir: true },
      { name: "第一章", path: W + "/卷一/第一章", relPath: "卷一/第一章", depth: 1, isDir: true },
      { name: "开篇.md", path: W + "/卷一/第一章/开篇.md", relPath: "卷一/第一章/开篇.md", depth: 2, isDir: false },
    ]);
  });

  it("lists folders down to depth 3 and files down to depth 2, and does not look deeper", async () => {
    const { readDir, listed } = fakeReadDir(W, {
      a: { "a1.md": "", b: { "b1.md": "", c: { "c1.md": "", d: { "d1.md": "", e: {} } } } },
    });
    const entries = await scanWorkspace(W, readDir);
    // c1.md lies three folders down (depth 3): its folder shows, the file does not.
    expect(rows(entries)).toEqual(["[a]", "  [b]", "    [c]", "      [d]", "    b1.md", "  a1.md"]);
    expect(listed).not.toContain(W + "/a/b/c/d/e");
  });

  it("never lists build, VCS and hidden names, and hides journal only at the top", async () => {
    const entries = await scan({
      node_modules: { "x.md": "" },
      ".git": { "x.md": "" },
      dist: { "x.md": "" },
      target: { "x.md": "" },
      ".hidden": { "x.md": "" },
      ".draft.md": "",
      journal: { "2024-05-01.md": "" },
      notes: {
        node_modules: { "y.md": "" },
        dist: {},
        ".obsidian": {},
        ".secret.md": "",
        journal: { "旅行.md": "" },
      },
    });
    expect(rows(entries)).toEqual(["[notes]", "  [journal]", "    旅行.md"]);
  });

  it("keeps only document extensions, in any letter case, and skips items that are neither file nor folder", async () => {
    const entries = await scan({
      "Notes.MD": "",
      "长文.Markdown": "",
      "list.TXT": "",
      "report.doc": "",
      "md": "",
      "readme.md.bak": "",
      "sock.md": "link",
    });
    expect(entries.map((e) => e.name)).toEqual(["长文.Markdown", "list.TXT", "Notes.MD"]);
  });

  it("skips folders that cannot be listed and survives an unreadable workspace", async () => {
    expect(rows(await scan({ 锁住: null, 开放: { "a.md": "" }, "b.md": "" }))).toEqual([
      "[开放]",
      "  a.md",
      "[锁住]",
      "b.md",
    ]);
    const { readDir } = fakeReadDir("/elsewhere", {});
    expect(await scanWorkspace(W, readDir)).toEqual([]);
  });
});

/// A tree listing the way the shell gives one: every folder's items, and the
/// items of each folder it goes into under the limits it was given.
function fakeListTree(readDir: (path: string) => Promise<ListedItem[]>) {
  const asked: TreeLimits[] = [];
  const listTree = async (root: string, limits: TreeLimits): Promise<TreeItem[]> => {
    asked.push(limits);
    const walk = async (folder: string, level: number): Promise<TreeItem[]> =>
      Promise.all(
        (await readDir(folder)).map(async (item): Promise<TreeItem> => {
          const into =
            item.isDirectory &&
            level < limits.depth &&
            !limits.skipNames.includes(item.name) &&
            !(limits.skipHidden && item.name.startsWith("."));
          if (!into) return item;
          try {
            return { ...item, items: await walk(folder + "/" + item.name, level + 1) };
          } catch {
            return item;
          }
        }),
      );
    return walk(root, 0);
  };
  return { listTree, asked };
}

describe("scanWorkspaceAtOnce", () => {
  // Each tree holds what one of the scan's rules is about.
  const trees: [string, Tree][] = [
    ["depth: folders to 3, files to 2", { a: { "1.md": "", b: { "2.md": "", c: { "3.md": "", d: { "4.md": "" } } } } }],
    [
      "hidden, never-listed and journal names",
      { ".git": { "x.md": "" }, node_modules: { "y.md": "" }, dist: {}, target: {}, journal: { "j.md": "" }, ".隐藏.md": "", 卷: { journal: { "k.md": "" }, ".obsidian": {} } },
    ],
    ["unlistable folders and items that are neither file nor folder", { 锁: null, 卷: { 锁: null, "socket.md": "link", "甲.md": "" } }],
    ["order: folders first, locale order", { "中文.md": "", 报告: { "z.md": "" }, apple: { "b.MD": "", "a.txt": "" }, "Zebra.md": "", "阿拉伯.md": "" }],
  ];
  it.each(trees)("gives exactly the folder-by-folder scan (%s), in one request", async (_what, tree) => {
    const perFolder = fakeReadDir(W, tree);
    const expected = await scanWorkspace(W, perFolder.readDir);
    const shell = fakeReadDir(W, tree);
    const { listTree, asked } = fakeListTree(shell.readDir);
    const page = fakeReadDir(W, tree);
    expect(await scanWorkspaceAtOnce(W, { readDir: page.readDir, listTree })).toEqual(expected);
    expect(asked).toHaveLength(1);
    // Only the folders that cannot be listed are asked for again, one by one.
    const unlistable: string[] = [];
    for (const path of [...perFolder.listed]) await perFolder.readDir(path).catch(() => unlistable.push(path));
    expect(page.listed.sort()).toEqual(unlistable.sort());
  });

  it("lists folder by folder when the shell gives no tree listing", async () => {
    const tree: Tree = { 卷: { "甲.md": "" }, "乙.md": "" };
    const { readDir } = fakeReadDir(W, tree);
    const expected = await scanWorkspace(W, readDir);
    const failing = async () => Promise.reject("此程序不提供该操作：fs.listTree");
    expect(await scanWorkspaceAtOnce(W, { readDir, listTree: failing })).toEqual(expected);
    expect(await scanWorkspaceAtOnce(W, { readDir })).toEqual(expected);
    expect(await scanWorkspaceAtOnce("/elsewhere", { readDir, listTree: fakeListTree(readDir).listTree })).toEqual([]);
  });
});

describe("newDocumentName", () => {
  const hidden = (f: string) => ({ refused: "「" + f + "」以“.”开头，会成为隐藏文件，不会出现在文件列表里。请换一个名字。" });
  it.each([
    ["草稿", { fileName: "草稿.md" }],
    ["  a/b\\c.MD \t", { fileName: "abc.MD" }],
    ["读书.markdown", { fileName: "读书.markdown" }],
    ["清单.TXT", { fileName: "清单.TXT" }],
    ["v1.2", { fileName: "v1.2.md" }],
    ["\u3000周记\u00a0\ufeff", { fileName: "周记.md" }],
    // slashes are removed before the blanks around what is left are trimmed
    ["/ 草稿", { fileName: "草稿.md" }],
    ["草稿 \\", { fileName: "草稿.md" }],
    // a hidden file would never be listed
    [".草稿", hidden(".草稿.md")],
    [".md", hidden(".md")],
    [" /.MD", hidden(".MD")],
    ["   ", null],
    ["\u3000\ufeff", null],
    ["/\\", null],
    ["", null],
  ])("%j gives %j", (typed, expected) => {
    expect(newDocumentName(typed)).toEqual(expected);
  });
});
