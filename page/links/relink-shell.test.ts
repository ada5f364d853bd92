import { describe, expect, it } from "vitest";
import { PageShellCore, type EditorHandle } from "../shell/lifecycle";
import { MemoryFs, memoryServices } from "../shell/testServices";
import { linksOf, relinkAfterRename } from "./feature";

const W = "/w";

function setup(tree: Record<string, string>) {
  const fs = new MemoryFs(tree);
  fs.dirs.add(W);
  const env = memoryServices(fs, { store: { "quillbox.workspace": W } });
  const kept: [string, string][] = [];
  const saved: [string, string][] = [];
  const core = new PageShellCore(env.services, [
    (c) => ({
      on: {
        beforeReplace: (path, text) => void kept.push([path, text!]),
        saved: (path, text) => void saved.push([path, text]),
        renamed: (from, to) => relinkAfterRename(c, from, to, fs.readTextFile),
      },
    }),
  ]);
  return { fs, core, kept, saved, ...env };
}

function editor(core: PageShellCore): { type(text: string): void } {
  let text = core.snapshot.defaultValue;
  const handle: EditorHandle = {
    getMarkdown: () => text,
    insertMarkdown: () => {},
    insertQuote: () => {},
    getCursorBlock: () => null,
    applyFormat: () => {},
  };
  core.editorReady({} as HTMLElement, handle);
  return {
    type(next) {
      text = next;
      core.editorChanged(next);
    },
  };
}

describe("renaming a document in the tree", () => {
  const tree = {
    [W + "/旧名.md"]: "# 旧名\n",
    [W + "/甲.md"]: "见[[旧名]]，又见[[旧名#开头|那篇]]。\n",
    [W + "/卷一/乙.md"]: "`[[旧名]]` 与 [[旧名|它]]\n",
    [W + "/丙.md"]: "没有链接。\n",
  };

  it("asks once, then rewrites each linking document with its earlier text kept first", async () => {
    const { fs, core, log, kept, saved } = setup(tree);
    await core.refreshWorkspace(W);
    await core.renameFile(W + "/旧名.md", "新名");
    expect(fs.files.has(W + "/旧名.md")).toBe(false);
    expect(fs.files.get(W + "/新名.md")).toBe("# 旧名\n");
    expect(log.confirms).toEqual(["更新 2 篇文档中的 3 处链接？"]);
    expect(fs.files.get(W + "/甲.md")).toBe("见[[新名]]，又见[[新名#开头|那篇]]。\n");
    expect(fs.files.get(W + "/卷一/乙.md")).toBe("`[[旧名]]` 与 [[新名|它]]\n");
    expect(fs.files.get(W + "/丙.md")).toBe("没有链接。\n");
    expect(kept.map(([p]) => p).sort()).toEqual([W + "/卷一/乙.md", W + "/甲.md"]);
    expect(kept.find(([p]) => p === W + "/甲.md")![1]).toBe(tree[W + "/甲.md"]);
    expect(saved.map(([p]) => p).sort()).toEqual([W + "/卷一/乙.md", W + "/甲.md"]);
    expect(core.snapshot.entries.map((e) => e.name)).toContain("新名.md");
  });

  it("declined, the documents stay as they were", async () => {
    const { fs, core, answers } = setup(tree);
    await core.refreshWorkspace(W);
    answers.push(false);
    await core.renameFile(W + "/旧名.md", "新名.md");
    expect(fs.files.get(W + "/新名.md")).toBe("# 旧名\n");
    expect(fs.files.get(W + "/甲.md")).toBe(tree[W + "/甲.md"]);
  });

  it("refuses a name taken in the folder, and asks nothing", async () => {
    const { fs, core, log } = setup(tree);
    await core.refreshWorkspace(W);
    await core.renameFile(W + "/旧名.md", "甲");
    expect(log.alerts).toEqual(["重命名失败：「甲.md」已存在"]);
    expect(log.confirms).toEqual([]);
    expect(fs.files.get(W + "/甲.md")).toBe(tree[W + "/甲.md"]);
    expect(fs.files.get(W + "/旧名.md")).toBe("# 旧名\n");
  });

  it("leaves the links alone while another document still bears the old name", async () => {
    const { fs, core, log } = setup({ ...tree, [W + "/卷二/旧名.md"]: "另一篇\n" });
    await core.refreshWorkspace(W);
    await core.renameFile(W + "/旧名.md", "新名");
    expect(log.confirms).toEqual([]);
    expect(fs.files.get(W + "/甲.md")).toBe(tree[W + "/甲.md"]);
  });

  it("the open linking document is saved first, then shows the new links", async () => {
    const { fs, core } = setup(tree);
    await core.refreshWorkspace(W);
    await core.openDocument(W + "/甲.md");
    editor(core).type("见[[旧名]]，又见[[旧名#开头|那篇]]。再添一句。\n");
    await core.renameFile(W + "/旧名.md", "新名");
    expect(fs.files.get(W + "/甲.md")).toBe("见[[新名]]，又见[[新名#开头|那篇]]。再添一句。\n");
    expect(core.snapshot.defaultValue).toBe("见[[新名]]，又见[[新名#开头|那篇]]。再添一句。\n");
    expect(core.snapshot.dirty).toBe(false);
  });

  it("a document another program changed after it was read is left alone and named", async () => {
    const { fs, core, log } = setup(tree);
    await core.refreshWorkspace(W);
    const confirm = core.services.confirm;
    core.services.confirm = (m) => {
      fs.files.set(W + "/甲.md", "别的程序写的 [[旧名]]\n");
      return confirm(m);
    };
    await core.renameFile(W + "/旧名.md", "新名");
    expect(fs.files.get(W + "/甲.md")).toBe("别的程序写的 [[旧名]]\n");
    expect(fs.files.get(W + "/卷一/乙.md")).toBe("`[[旧名]]` 与 [[新名|它]]\n");
    expect(log.alerts).toEqual(["这些文档刚被改动，链接未更新：甲"]);
  });
});

describe("backlinks while the disk is followed", () => {
  const settle = async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
  };

  it("keeps only the latest backlinks when two readings overlap", async () => {
    const fs = new MemoryFs({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "[[甲]]" });
    fs.dirs.add(W);
    const env = memoryServices(fs, { store: { "quillbox.workspace": W } });
    const answers: ((text: string) => void)[] = [];
    let links: ReturnType<typeof linksOf> | null = null;
    const core = new PageShellCore(env.services, [
      (c) => {
        links = linksOf(c, () => new Promise<string>((resolve) => answers.push(resolve)));
        return {
          on: {
            switched: () => void links!.updateBacklinks(),
            scanned: () => ({ landed: () => void links!.updateBacklinks() }),
          },
        };
      },
    ]);
    await core.openDocument(W + "/甲.md");
    await settle();
    const before = answers.length;
    core.handleNativeEvent("fs-changed", null);
    await settle();
    core.handleNativeEvent("fs-changed", null);
    await settle();
    const [older, newer] = answers.slice(before);
    newer("[[甲]]");
    await settle();
    older("");
    await settle();
    expect(links!.backlinks.get()).toEqual([{ name: "乙", path: W + "/乙.md" }]);
  });
});
