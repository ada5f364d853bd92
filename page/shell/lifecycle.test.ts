import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PageShellCore, type EditorHandle } from "./lifecycle";
import { MemoryFs, memoryServices } from "./testServices";

const W = "/home/作者/文集";
const Discard = "当前文档有未保存的更改，确定要放弃吗？";

/// An editor stand-in whose Markdown the test sets, reporting changes as the
/// real editor does.
function fakeEditor(core: PageShellCore) {
  let text = core.snapshot.defaultValue;
  const formats: string[] = [];
  const handle: EditorHandle = {
    getMarkdown: () => text,
    insertMarkdown: () => {},
    insertQuote: () => {},
    getCursorBlock: () => null,
    applyFormat: (f) => void formats.push(f),
  };
  core.editorReady({} as HTMLElement, handle);
  return {
    formats,
    type(next: string) {
      text = next;
      core.editorChanged(next);
    },
    /// A change the editor has made but not reported yet.
    typeUnreported(next: string) {
      text = next;
    },
  };
}

function setup(tree: Record<string, string> = {}, store: Record<string, string> = { "quillbox.workspace": W }) {
  const fs = new MemoryFs(tree);
  fs.dirs.add(W);
  const env = memoryServices(fs, { store });
  const core = new PageShellCore(env.services);
  return { fs, core, ...env };
}

async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("leaving a document with changes", () => {
  it("saves a titled document silently, and stays when that save fails", async () => {
    const { core, fs, log } = setup({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "乙" });
    await core.openDocument(W + "/甲.md");
    const ed = fakeEditor(core);
    ed.type("甲，改过");
    await core.openDocument(W + "/乙.md");
    expect(fs.files.get(W + "/甲.md")).toBe("甲，改过");
    expect(core.snapshot.docPath).toBe(W + "/乙.md");
    expect(log.confirms).toEqual([]);

    const ed2 = fakeEditor(core);
    ed2.type("乙，改过");
    fs.failWrite.set(W + "/乙.md", "磁盘已满");
    await core.openDocument(W + "/甲.md");
    expect(log.alerts).toEqual(["保存失败：磁盘已满"]);
    expect(core.snapshot).toMatchObject({ docPath: W + "/乙.md", dirty: true });
  });

  it("asks before discarding an untitled document, on open, ⌘W and quit alike", async () => {
    const { core, log, answers } = setup({ [W + "/甲.md"]: "甲" });
    fakeEditor(core).type("草稿");
    answers.push(false, false, false);
    await core.openDocument(W + "/甲.md");
    await core.closeWindow();
    await core.quit();
    expect(log.confirms).toEqual([Discard, Discard, Discard]);
    expect(log.commands).toEqual([]);
    expect(core.snapshot).toMatchObject({ docPath: null, dirty: true, currentText: "草稿" });

    answers.push(true);
    await core.quit();
    expect(log.commands).toEqual(["force_quit"]);
  });

  it("counts a keystroke the editor has not reported yet", async () => {
    const { core, fs, log, answers } = setup({ [W + "/甲.md"]: "甲" });
    await core.openDocument(W + "/甲.md");
    const ed = fakeEditor(core);
    ed.typeUnreported("甲，最后一个字");
    await core.quit();
    expect(fs.files.get(W + "/甲.md")).toBe("甲，最后一个字");
    expect(log.confirms).toEqual([]);

    core.switchDocument("", null);
    const blank = fakeEditor(core);
    blank.typeUnreported("未命名里刚写的");
    answers.push(false);
    expect(await core.settleUnsaved()).toBe(false);
    expect(log.confirms).toEqual([Discard]);
  });

  it("closes and quits without a question when nothing is unsaved", async () => {
    const { core, log } = setup();
    await core.closeWindow();
    await core.quit();
    expect(log.confirms).toEqual([]);
    expect(log.commands).toEqual(["close_main_window", "force_quit"]);
  });
});

describe("saving", () => {
  it("autosaves a titled document 2000 ms after the last change, never an untitled one", async () => {
    const { core, fs } = setup({ [W + "/甲.md"]: "甲" });
    const untitled = fakeEditor(core);
    untitled.type("无题");
    await vi.advanceTimersByTimeAsync(5000);
    expect(fs.writes).toEqual([]);

    core.switchDocument("甲", W + "/甲.md");
    const ed = fakeEditor(core);
    ed.type("甲一");
    await vi.advanceTimersByTimeAsync(1500);
    ed.type("甲二");
    await vi.advanceTimersByTimeAsync(1999);
    expect(fs.writes).toEqual([]);
    expect(core.snapshot.dirty).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(fs.files.get(W + "/甲.md")).toBe("甲二");
    expect(core.snapshot.dirty).toBe(false);
  });

  it("an edit back to the saved text clears the dirty flag", () => {
    const { core } = setup();
    core.switchDocument("原文", W + "/甲.md");
    const ed = fakeEditor(core);
    ed.type("原文！");
    expect(core.snapshot.dirty).toBe(true);
    ed.type("原文");
    expect(core.snapshot.dirty).toBe(false);
  });

  it("keeps text typed during a write dirty, so it is written next", async () => {
    const { core, fs } = setup({ [W + "/甲.md"]: "甲" });
    await core.openDocument(W + "/甲.md");
    const ed = fakeEditor(core);
    ed.type("第一句");
    let release!: () => void;
    fs.gate = new Promise((r) => (release = r));
    const saving = core.saveDocument();
    ed.type("第一句。第二句");
    release();
    await saving;
    expect(fs.files.get(W + "/甲.md")).toBe("第一句");
    expect(core.snapshot).toMatchObject({ dirty: true, savedText: "第一句", currentText: "第一句。第二句" });
    fs.gate = null;
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(fs.files.get(W + "/甲.md")).toBe("第一句。第二句");
    expect(core.snapshot.dirty).toBe(false);
  });

  it("a save that lands after a switch leaves the new document alone", async () => {
    const { core, fs } = setup({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "乙" });
    await core.openDocument(W + "/甲.md");
    fakeEditor(core).type("甲改");
    let release!: () => void;
    fs.gate = new Promise((r) => (release = r));
    const saving = core.saveDocument();
    core.switchDocument("乙", W + "/乙.md");
    release();
    await saving;
    expect(fs.files.get(W + "/甲.md")).toBe("甲改");
    expect(core.snapshot).toMatchObject({ docPath: W + "/乙.md", dirty: false, savedText: "乙" });
  });

  it("⌘S on an untitled document asks for a path; cancelling leaves it untitled and dirty", async () => {
    const { core, fs, log, dialogAnswers } = setup();
    fakeEditor(core).type("开头");
    await core.saveDocument();
    expect(log.dialogs).toEqual([
      { kind: "save", options: { title: "保存文档", defaultPath: W + "/未命名.md", filters: [{ name: "Markdown", extensions: ["md"] }] } },
    ]);
    expect(core.snapshot).toMatchObject({ docPath: null, dirty: true });

    dialogAnswers.push(W + "/开头.md");
    const keyBefore = core.snapshot.documentKey;
    await core.saveDocumentAs();
    expect(log.dialogs[1].options.title).toBe("另存为");
    expect(fs.files.get(W + "/开头.md")).toBe("开头");
    expect(core.snapshot).toMatchObject({ docPath: W + "/开头.md", dirty: false, documentKey: keyBefore });
  });
});

describe("creating documents", () => {
  it("⌘N shows the name input on the files tab; without a workspace it gives a blank document", async () => {
    const { core } = setup();
    core.set({ treeOpen: false, leftTab: "outline" });
    await core.newDocument();
    expect(core.snapshot).toMatchObject({ treeOpen: true, leftTab: "files", creating: true });

    const bare = setup({}, {}).core;
    bare.switchDocument("旧文", "/tmp/旧文.md");
    const key = bare.snapshot.docKey;
    await bare.newDocument();
    expect(bare.snapshot).toMatchObject({ docPath: null, currentText: "", creating: false, docKey: key + 1 });
  });

  it("creates an empty file by the name rule and opens it", async () => {
    const { core, fs } = setup();
    core.set({ creating: true });
    await core.createSubmit("  草稿 ");
    expect(fs.files.get(W + "/草稿.md")).toBe("");
    expect(core.snapshot).toMatchObject({ docPath: W + "/草稿.md", creating: false });
    expect(core.snapshot.entries.map((e) => e.name)).toEqual(["草稿.md"]);
  });

  it("refuses a name that is taken, whether the scan knows it or only the disk does", async () => {
    const { core, fs, log } = setup({ [W + "/旧稿.md"]: "旧稿内容" });
    await core.refreshWorkspace(W);
    core.set({ creating: true });
    await core.createInWorkspace("旧稿");
    fs.put(W + "/新来.md", "别处写入");
    await core.createInWorkspace("新来.md");
    expect(log.alerts).toEqual(["「旧稿.md」已存在", "「新来.md」已存在"]);
    expect(fs.files.get(W + "/旧稿.md")).toBe("旧稿内容");
    expect(fs.files.get(W + "/新来.md")).toBe("别处写入");
    expect(core.snapshot).toMatchObject({ docPath: null, creating: true });
  });

  it("creates nothing for a name of blanks, and reports other write failures", async () => {
    const { core, fs, log } = setup();
    await core.createInWorkspace(" \u3000 ");
    expect(fs.writes).toEqual([]);
    fs.failWrite.set(W + "/锁.md", "权限不足");
    await core.createInWorkspace("锁");
    expect(log.alerts).toEqual(["新建失败：权限不足"]);
  });
});

describe("moving files", () => {
  it("keeps the open document open under its new path", async () => {
    const { core, fs } = setup({ [W + "/稿.md"]: "稿", [W + "/卷一/序.md"]: "序" });
    await core.openDocument(W + "/稿.md");
    const key = core.snapshot.docKey;
    await core.moveFile(W + "/稿.md", W + "/卷一");
    expect(fs.files.has(W + "/稿.md")).toBe(false);
    expect(fs.files.get(W + "/卷一/稿.md")).toBe("稿");
    expect(core.snapshot).toMatchObject({ docPath: W + "/卷一/稿.md", documentKey: W + "/稿.md", docKey: key });
    expect(core.snapshot.entries.map((e) => e.relPath)).toEqual(["卷一", "卷一/稿.md", "卷一/序.md"]);
  });

  it("refuses to move onto a file of the same name, and ignores a drop on the file's own folder", async () => {
    const { core, fs, log } = setup({ [W + "/序.md"]: "外面的序", [W + "/卷一/序.md"]: "里面的序" });
    await core.moveFile(W + "/序.md", W + "/卷一");
    await core.moveFile(W + "/卷一/序.md", W + "/卷一");
    expect(log.alerts).toEqual(["移动失败：目标文件夹里已有同名文件「序.md」，未移动。"]);
    expect(fs.files.get(W + "/序.md")).toBe("外面的序");
    expect(fs.files.get(W + "/卷一/序.md")).toBe("里面的序");
  });
});

describe("today's journal", () => {
  const today = W + "/journal/2024-05-07.md";

  it("without a workspace only explains where the journal lives", async () => {
    const { core, log, fs } = setup({}, {});
    await core.openTodayJournal();
    expect(log.confirms).toEqual(["日记保存在工作区的 journal 目录里。请先在「文件」页打开一个工作区文件夹。"]);
    expect(fs.writes).toEqual([]);
  });

  it("creates today's entry only after unsaved changes are settled", async () => {
    const { core, fs, log, answers } = setup();
    fakeEditor(core).type("未命名的草稿");
    answers.push(false);
    await core.openTodayJournal();
    expect(log.confirms).toEqual([Discard]);
    expect(fs.files.has(today)).toBe(false);

    await core.openTodayJournal();
    expect(fs.files.get(today)).toBe("");
    expect(core.snapshot).toMatchObject({ docPath: today, leftTab: "journal", dirty: false });
    await core.openTodayJournal();
    expect(log.confirms).toHaveLength(2);
  });

  it("opens an existing entry as it is, and never replaces one it cannot read", async () => {
    const { core, fs, log } = setup({ [today]: "早上的日记" });
    await core.openTodayJournal();
    expect(core.snapshot.currentText).toBe("早上的日记");

    const other = setup({ [today]: "读不出的日记" });
    other.fs.failRead.set(today, "编码错误");
    await other.core.openTodayJournal();
    expect(other.fs.files.get(today)).toBe("读不出的日记");
    expect(other.log.alerts).toHaveLength(1);
    expect(other.log.alerts[0]).toMatch(/^创建日记失败：/);
    expect(other.core.snapshot.docPath).toBe(null);
    expect(log.alerts).toEqual([]);
    expect(fs.writes).toEqual([]);
  });
});

describe("native events", () => {
  it("opens only the first path of open-files, and opens (not toggles) the settings", async () => {
    const { core } = setup({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "乙" });
    core.handleNativeEvent("open-files", [W + "/甲.md", W + "/乙.md"]);
    await settle();
    expect(core.snapshot.docPath).toBe(W + "/甲.md");
    core.handleNativeEvent("menu-settings", null);
    core.handleNativeEvent("menu-settings", null);
    expect(core.snapshot.settingsOpen).toBe(true);
  });

  it("applies menu formats only while no panel, palette, reader or export dialog is open", () => {
    const { core } = setup();
    const ed = fakeEditor(core);
    core.handleNativeEvent("menu-format", "h2");
    for (const open of [{ settingsOpen: true }, { paletteOpen: true }, { expandedCard: "card-1" }, { exportOpen: true }]) {
      core.set(open);
      core.handleNativeEvent("menu-format", "hr");
      core.set({ settingsOpen: false, paletteOpen: false, expandedCard: null, exportOpen: false });
    }
    core.handleNativeEvent("menu-format", "bold");
    expect(ed.formats).toEqual(["h2", "bold"]);
  });
});

describe("switching documents", () => {
  it("keeps each document's cards under its key and cancels running requests", () => {
    const { core } = setup();
    core.switchDocument("甲", W + "/甲.md");
    core.updateCards(W + "/甲.md", () => [{ id: "card-1" }]);
    const cancelled: string[] = [];
    core.enterRequest("card-1", () => cancelled.push("card-1"));
    core.enterRequest("journal-ignite-ai", () => cancelled.push("ignite"));
    core.switchDocument("乙", W + "/乙.md");
    expect(cancelled.sort()).toEqual(["card-1", "ignite"]);
    expect(core.inFlightIds).toEqual([]);
    expect(core.snapshot.cards).toEqual([]);
    core.updateCards(W + "/甲.md", (cards) => [...cards, { id: "card-2" }]);
    core.switchDocument("甲", W + "/甲.md");
    expect(core.snapshot.cards.map((c) => c.id)).toEqual(["card-1", "card-2"]);
  });

  it("drops a workspace scan overtaken by a later one", async () => {
    const { core, fs } = setup({ [W + "/旧.md"]: "" });
    const listDir = fs.readDir;
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let calls = 0;
    fs.readDir = async (path) => {
      const listing = await listDir(path);
      if (++calls === 1) await held;
      return listing;
    };
    const slow = core.refreshWorkspace(W);
    fs.files.delete(W + "/旧.md");
    fs.put(W + "/新.md", "");
    await core.refreshWorkspace(W);
    release();
    await slow;
    expect(core.snapshot.entries.map((e) => e.name)).toEqual(["新.md"]);
  });
});
