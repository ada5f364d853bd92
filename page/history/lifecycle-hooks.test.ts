// The document lifecycle's moments the draft history keeps versions at:
// every write, the other version before an overwrite or a reload, a move,
// the disk version before the first write of a session, and a restore,
// which is an edit like any other.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Feature } from "../shell/contract";
import { PageShellCore, type EditorHandle } from "../shell/lifecycle";
import { MemoryFs, memoryServices } from "../shell/testServices";

const W = "/home/作者/文集";
const A = W + "/甲.md";

function setup(tree: Record<string, string>) {
  const fs = new MemoryFs(tree);
  fs.dirs.add(W);
  fs.dirs.add(W + "/卷一");
  const env = memoryServices(fs, { store: { "quillbox.workspace": W } });
  const events: string[] = [];
  const listener: Feature = (shell) => ({
    on: {
      saved: (path, text) => void events.push(`save ${path} ${text}`),
      beforeReplace: async (path, text) => {
        const replaced = text ?? (await shell.services.fs.readTextFile(path));
        events.push(`keep ${path} ${replaced}`);
      },
      moved: (from, to) => void events.push(`move ${from} ${to}`),
    },
  });
  const core = new PageShellCore(env.services, [listener]);
  return { fs, core, events };
}

function editor(core: PageShellCore) {
  let text = core.snapshot.defaultValue;
  const handle: EditorHandle = {
    getMarkdown: () => text,
    insertMarkdown: () => {},
    insertQuote: () => {},
    getCursorBlock: () => null,
    applyFormat: () => {},
  };
  core.editorReady({} as HTMLElement, handle);
  return (next: string) => {
    text = next;
    core.editorChanged(next);
  };
}

async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("versions the history is told about", () => {
  it("every write, the autosave included", async () => {
    const { core, events } = setup({ [A]: "甲" });
    await core.openDocument(A);
    const type = editor(core);
    type("甲一");
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    type("甲二");
    await core.saveDocument();
    expect(events).toEqual([`keep ${A} 甲`, `save ${A} 甲一`, `save ${A} 甲二`]);
  });

  it("the disk version before the first write of a session, written elsewhere and never seen by the history", async () => {
    const { core, fs, events } = setup({ [A]: "别处写的全文", [W + "/空.md"]: "" });
    await core.openDocument(A);
    editor(core)("全选后打的一句。");
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(fs.files.get(A)).toBe("全选后打的一句。");
    expect(events).toEqual([`keep ${A} 别处写的全文`, `save ${A} 全选后打的一句。`]);

    // an empty file has nothing to keep
    events.length = 0;
    await core.openDocument(W + "/空.md");
    editor(core)("第一句");
    await core.saveDocument();
    expect(events).toEqual([`save ${W}/空.md 第一句`]);
  });

  it("the other program's version before the author's overwrites it", async () => {
    const { core, fs, events } = setup({ [A]: "甲" });
    await core.openDocument(A);
    editor(core)("我的版本");
    fs.put(A, "别人的版本");
    await core.saveDocument();
    expect(core.snapshot.diskNotice?.kind).toBe("changed");
    await core.overwriteOnDisk();
    expect(events).toEqual([`keep ${A} 别人的版本`, `save ${A} 我的版本`]);
    expect(fs.files.get(A)).toBe("我的版本");
  });

  it("the open text before another program's change replaces it", async () => {
    const { core, fs, events } = setup({ [A]: "甲的原文" });
    await core.openDocument(A);
    fs.put(A, "同步来的新版");
    core.windowFocused();
    await settle();
    expect(core.snapshot.currentText).toBe("同步来的新版");
    expect(events).toEqual([`keep ${A} 甲的原文`]);
  });

  it("a move inside the app", async () => {
    const { core, events } = setup({ [A]: "甲" });
    await core.openDocument(A);
    await core.moveFile(A, W + "/卷一");
    expect(events).toEqual([`move ${A} ${W}/卷一/甲.md`]);
  });
});

describe("restoring a version", () => {
  it("is an edit: the text it replaces is kept, and the autosave writes it", async () => {
    const { core, fs, events } = setup({ [A]: "现在的版本" });
    await core.openDocument(A);
    const type = editor(core);
    type("现在的版本，刚改");
    const docKey = core.snapshot.docKey;
    core.restoreText("早先的版本");
    expect(core.snapshot).toMatchObject({ currentText: "早先的版本", defaultValue: "早先的版本", dirty: true, docKey: docKey + 1 });
    await vi.advanceTimersByTimeAsync(10_000);
    await settle();
    expect(fs.files.get(A)).toBe("早先的版本");
    expect(core.snapshot.dirty).toBe(false);
    expect(events).toEqual([`keep ${A} 现在的版本，刚改`, `keep ${A} 现在的版本`, `save ${A} 早先的版本`]);
  });
});
