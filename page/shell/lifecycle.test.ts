import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openTodayEntry } from "../journal/today";
import { docSlot, type Feature } from "./contract";
import { PageShellCore, type EditorHandle } from "./lifecycle";
import { MemoryFs, memoryServices } from "./testServices";

const W = "/home/作者/文集";
const Discard = "当前文档有未保存的更改，确定要放弃吗？";
const SaveFailedOnLeave = (name: string) =>
  `「${name}」没有保存成功（文件可能已变为只读）。要把当前的文字另存到别处吗？选「取消」可以放弃这些更改。`;

/// An editor stand-in whose Markdown the test sets, reporting changes as the
/// real editor does.
function fakeEditor(core: PageShellCore, { replaceable = false } = {}) {
  let text = core.snapshot.defaultValue;
  const formats: string[] = [];
  const replacedWith: string[] = [];
  const handle: EditorHandle = {
    getMarkdown: () => text,
    insertMarkdown: () => {},
    insertQuote: () => {},
    getCursorBlock: () => null,
    applyFormat: (f) => void formats.push(f),
    ...(replaceable
      ? {
          replaceDocument: (markdown: string) => {
            replacedWith.push(markdown);
            text = markdown;
            return true;
          },
        }
      : {}),
  };
  core.editorReady({} as HTMLElement, handle);
  return {
    handle,
    formats,
    replacedWith,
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

function setup(tree: Record<string, string> = {}, store: Record<string, string> = { "quillbox.workspace": W }, features: Feature[] = []) {
  const fs = new MemoryFs(tree);
  fs.dirs.add(W);
  const env = memoryServices(fs, { store });
  const core = new PageShellCore(env.services, features);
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
    const { core, fs, log, answers } = setup({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "乙" });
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
    answers.push(false, false);
    await core.openDocument(W + "/甲.md");
    expect(log.alerts).toEqual(["保存失败：磁盘已满"]);
    expect(log.confirms).toEqual([SaveFailedOnLeave("乙.md"), Discard]);
    expect(core.snapshot).toMatchObject({ docPath: W + "/乙.md", dirty: true });
  });

  it("a file that turned read-only: leaving asks to save elsewhere or to discard, once each, never in a loop", async () => {
    const cases = [
      { name: "saved elsewhere", answers: [true], dialog: W + "/乙（副本）.md", leaves: true, copy: "乙，改过" },
      { name: "no place chosen", answers: [true], dialog: null, leaves: false, copy: undefined },
      { name: "discarded", answers: [false, true], dialog: null, leaves: true, copy: undefined },
      { name: "kept", answers: [false, false], dialog: null, leaves: false, copy: undefined },
    ];
    for (const c of cases) {
      const { core, fs, log, answers, dialogAnswers } = setup({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "乙" });
      await core.openDocument(W + "/乙.md");
      fakeEditor(core).type("乙，改过");
      fs.failWrite.set(W + "/乙.md", "权限不够");
      answers.push(...c.answers);
      if (c.dialog) dialogAnswers.push(c.dialog);
      await core.closeWindow();
      expect(log.commands.includes("close_main_window"), c.name).toBe(c.leaves);
      expect(log.alerts, c.name).toEqual(["保存失败：权限不够"]);
      expect(log.confirms.length, c.name).toBe(c.answers.length);
      expect(fs.files.get(W + "/乙.md"), c.name).toBe("乙");
      expect(fs.files.get(W + "/乙（副本）.md"), c.name).toBe(c.copy);
    }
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
    await settle();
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

describe("a file in an older Chinese encoding", () => {
  it("opens read-only, is never written before the author converts it, and converts with its text kept first", async () => {
    const replaced: Array<[string, string | null]> = [];
    const { core, fs, dialogAnswers } = setup({ [W + "/旧.md"]: "旧稿" }, undefined, [
      () => ({ on: { beforeReplace: (path, text) => void replaced.push([path, text]) } }),
    ]);
    const read: string[] = [];
    (fs as unknown as { readDocument: unknown }).readDocument = async (path: string) => {
      read.push(path);
      return { text: await fs.readTextFile(path), encoding: "GB18030" };
    };
    await core.openDocument(W + "/旧.md");
    expect(read).toEqual([W + "/旧.md"]);
    expect(core.snapshot.legacyEncoding).toBe("GB18030");
    fakeEditor(core);
    await core.saveDocument();
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    expect(fs.writes).toEqual([]);

    // 另存为 writes a UTF-8 copy, which may be edited at once; the original is untouched
    dialogAnswers.push(W + "/旧（副本）.md");
    await core.saveDocumentAs();
    expect(fs.files.get(W + "/旧（副本）.md")).toBe("旧稿");
    expect(core.snapshot).toMatchObject({ docPath: W + "/旧（副本）.md", legacyEncoding: null, dirty: false });
    expect(fs.writes).toEqual([W + "/旧（副本）.md"]);
    await core.openDocument(W + "/旧.md");
    expect(core.snapshot.legacyEncoding).toBe("GB18030");
    fakeEditor(core);

    expect(await core.convertToUtf8()).toBe(true);
    expect(replaced).toEqual([[W + "/旧.md", "旧稿"]]);
    expect(fs.writes).toEqual([W + "/旧（副本）.md", W + "/旧.md"]);
    expect(core.snapshot.legacyEncoding).toBe(null);
    // Another document is never read-only for it.
    core.switchDocument("乙", W + "/乙.md");
    expect(core.snapshot.legacyEncoding).toBe(null);
  });
});

describe("a file that may not be written", () => {
  it("opens read-only; 另存为… writes an editable copy, the file itself is never written, and leaving asks nothing", async () => {
    const { core, fs, log, dialogAnswers } = setup({ [W + "/锁.md"]: "锁住的", [W + "/甲.md"]: "甲" });
    (fs as unknown as { readDocument: unknown }).readDocument = async (path: string) => ({
      text: await fs.readTextFile(path),
      encoding: "UTF-8",
      writable: path !== W + "/锁.md",
    });
    await core.openDocument(W + "/锁.md");
    expect(core.snapshot).toMatchObject({ unwritable: true, legacyEncoding: null, dirty: false });
    fakeEditor(core);
    await core.saveDocument();
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    expect(fs.writes).toEqual([]);
    expect(log.alerts).toEqual([]);

    dialogAnswers.push(W + "/锁（副本）.md");
    await core.saveDocumentAs();
    expect(fs.files.get(W + "/锁（副本）.md")).toBe("锁住的");
    expect(core.snapshot).toMatchObject({ docPath: W + "/锁（副本）.md", unwritable: false, dirty: false });

    await core.openDocument(W + "/锁.md");
    await core.openDocument(W + "/甲.md");
    expect(core.snapshot).toMatchObject({ docPath: W + "/甲.md", unwritable: false });
    await core.openDocument(W + "/锁.md");
    await core.closeWindow();
    expect(log.confirms).toEqual([]);
    expect(log.commands).toContain("close_main_window");
    expect(fs.files.get(W + "/锁.md")).toBe("锁住的");
    expect(fs.writes).toEqual([W + "/锁（副本）.md"]);
  });
});

describe("creating documents", () => {
  it("⌘N shows the name input on the files tab; without a workspace it gives a blank document", async () => {
    const { core } = setup();
    core.toggleTree();
    core.setLeftTab("outline");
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
    await core.newDocument();
    await core.createSubmit("  草稿 ");
    expect(fs.files.get(W + "/草稿.md")).toBe("");
    expect(core.snapshot).toMatchObject({ docPath: W + "/草稿.md", creating: false });
    expect(core.snapshot.entries.map((e) => e.name)).toEqual(["草稿.md"]);
  });

  it("refuses a name that is taken (whether the scan knows it or only the disk does) or hidden", async () => {
    const { core, fs, log } = setup({ [W + "/旧稿.md"]: "旧稿内容" });
    await core.refreshWorkspace(W);
    await core.newDocument();
    await core.createInWorkspace("旧稿");
    fs.put(W + "/新来.md", "别处写入");
    await core.createInWorkspace("新来.md");
    // a hidden file would open but never be listed
    await core.createInWorkspace(" .md");
    expect(log.alerts).toEqual([
      "「旧稿.md」已存在",
      "「新来.md」已存在",
      "「.md」以“.”开头，会成为隐藏文件，不会出现在文件列表里。请换一个名字。",
    ]);
    expect(fs.files.has(W + "/.md")).toBe(false);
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

describe("native events", () => {
  it("opens only the first path of open-files; menu-settings toggles the settings panel like ⌘,", async () => {
    const { core } = setup({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "乙" });
    core.handleNativeEvent("open-files", [W + "/甲.md", W + "/乙.md"]);
    await settle();
    expect(core.snapshot.docPath).toBe(W + "/甲.md");
    core.handleNativeEvent("menu-settings", null);
    expect(core.snapshot.settingsOpen).toBe(true);
    core.handleNativeEvent("menu-settings", null);
    expect(core.snapshot.settingsOpen).toBe(false);
  });

  it("applies menu formats only to a focused (or last focused) editor, and while no dialog-like overlay is open", () => {
    // dialog-like overlays of the features, as they declare them
    const modal: Feature = () => ({ overlays: ["palette", "card", "export"].map((name) => ({ name, modal: true, View: () => null })) });
    const { core } = setup({}, undefined, [modal]);
    const ed = fakeEditor(core);
    // [what happens first, format sent, applied]
    const cases: [string, () => void, string, boolean][] = [
      ["nothing has had the focus yet", () => {}, "h1", false],
      ["the editor took the focus", () => core.focusMoved(true), "h2", true],
      ["the focus left the page (the menu opened)", () => {}, "h3", true],
      ["the settings panel is open", () => core.openSettings(), "hr", false],
      ["the palette is open", () => (core.closeSettings(), core.openOverlay("palette")), "hr", false],
      ["a card is expanded", () => (core.closeOverlay("palette"), core.openOverlay("card", "card-1")), "hr", false],
      ["the export dialog is open", () => (core.closeOverlay("card"), core.openOverlay("export")), "hr", false],
      ["all closed again", () => core.closeOverlay("export"), "bold", true],
      ["the file tree took the focus", () => core.focusMoved(false), "italic", false],
    ];
    const expected: string[] = [];
    for (const [, before, format, applied] of cases) {
      before();
      core.handleNativeEvent("menu-format", format);
      if (applied) expected.push(format);
    }
    expect(ed.formats).toEqual(expected);
  });
});

/// A feature's cards, kept per document.
const Cards = docSlot<readonly { id: string }[]>("test-cards", []);

describe("switching documents", () => {
  it("keeps each document's cards under its key and cancels running requests", () => {
    const { core } = setup();
    core.switchDocument("甲", W + "/甲.md");
    core.update(Cards, W + "/甲.md", () => [{ id: "card-1" }]);
    const cancelled: string[] = [];
    core.enterRequest("card-1", () => cancelled.push("card-1"));
    core.enterRequest("journal-ignite-ai", () => cancelled.push("ignite"));
    core.switchDocument("乙", W + "/乙.md");
    expect(cancelled.sort()).toEqual(["card-1", "ignite"]);
    expect(core.inFlightIds).toEqual([]);
    expect(core.get(Cards)).toEqual([]);
    core.update(Cards, W + "/甲.md", (cards) => [...cards, { id: "card-2" }]);
    core.switchDocument("甲", W + "/甲.md");
    expect(core.get(Cards).map((c) => c.id)).toEqual(["card-1", "card-2"]);
  });

  /// Holds the `nth` folder listing of `fs` back until `release` is called.
  function holdListing(fs: MemoryFs, nth: number): () => void {
    const listDir = fs.readDir;
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let calls = 0;
    fs.readDir = async (path) => {
      const listing = await listDir(path);
      if (++calls === nth) await held;
      return listing;
    };
    return release;
  }

  it("drops a workspace scan overtaken by a later one", async () => {
    const { core, fs } = setup({ [W + "/旧.md"]: "" });
    const release = holdListing(fs, 1);
    const slow = core.refreshWorkspace(W);
    fs.files.delete(W + "/旧.md");
    fs.put(W + "/新.md", "");
    await core.refreshWorkspace(W);
    release();
    await slow;
    expect(core.snapshot.entries.map((e) => e.name)).toEqual(["新.md"]);
  });

  it("a scan overtaken by a later one is done only when the later one has landed", async () => {
    // A rename's own scan, overtaken by one the file watcher asked for: the
    // rename's next step must see the new name.
    const { core, fs } = setup({ [W + "/旧.md"]: "" });
    const release = holdListing(fs, 2);
    fs.files.delete(W + "/旧.md");
    fs.put(W + "/新.md", "");
    const first = core.refreshWorkspace(W);
    const later = core.refreshWorkspace(W);
    let firstDone = false;
    void first.then(() => (firstDone = true));
    await settle();
    expect(firstDone).toBe(false);
    release();
    await first;
    expect(core.snapshot.entries.map((e) => e.name)).toEqual(["新.md"]);
    await later;
  });

  it("lists what the scan's listeners list, and runs their work only for the scan that lands", async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const landed: string[] = [];
    let asked = 0;
    const listing: Feature = () => ({
      on: {
        scanned: async () => {
          const n = ++asked;
          if (n === 1) await held;
          return { listed: [{ name: `第${n}次`, path: `${W}/journal/${n}.md` }], landed: () => void landed.push(`第${n}次`) };
        },
      },
    });
    const failing: Feature = () => ({ on: { scanned: () => Promise.reject(new Error("读不出")) } });
    const { core } = setup({}, undefined, [listing, failing]);
    const slow = core.refreshWorkspace(W);
    await core.refreshWorkspace(W);
    release();
    await slow;
    expect(landed).toEqual(["第2次"]);
    expect(core.snapshot.listed).toEqual([{ name: "第2次", path: W + "/journal/2.md" }]);
  });
});

describe("the open document's file changed by another program", () => {
  const A = W + "/甲.md";
  const copyOf = (n = "") => W + `/甲（冲突 2024-05-07 09.30${n}）.md`;
  const changedNotice = { kind: "changed", fileName: "甲.md" };

  async function editedWhileChangedOnDisk() {
    const env = setup({ [A]: "甲", [W + "/乙.md"]: "乙" });
    await env.core.openDocument(A);
    const ed = fakeEditor(env.core);
    ed.type("我的版本");
    env.fs.put(A, "别人的版本");
    return { ...env, ed };
  }

  it("is never overwritten by an autosave or ⌘S; the author is told once and the text stays dirty", async () => {
    const { core, fs, ed, log } = await editedWhileChangedOnDisk();
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    ed.type("我的版本，又写了一句");
    await vi.advanceTimersByTimeAsync(2000);
    await core.saveDocument();
    expect(fs.files.get(A)).toBe("别人的版本");
    expect(fs.writes).toEqual([]);
    expect(core.snapshot).toMatchObject({ dirty: true, diskNotice: changedNotice, currentText: "我的版本，又写了一句" });
    expect([...log.alerts, ...log.confirms]).toEqual([]);
  });

  it("keeps the author's version as a conflict copy beside it, create-only, and leaves the disk version alone", async () => {
    const { core, fs } = await editedWhileChangedOnDisk();
    fs.put(copyOf(), "同一分钟里早先的副本");
    await core.saveDocument();
    const key = core.snapshot.documentKey;
    expect(await core.keepConflictCopy()).toBe(true);
    expect(fs.files.get(copyOf())).toBe("同一分钟里早先的副本");
    expect(fs.files.get(copyOf(" 2"))).toBe("我的版本");
    expect(fs.files.get(A)).toBe("别人的版本");
    expect(core.snapshot).toMatchObject({ docPath: copyOf(" 2"), documentKey: key, dirty: false, diskNotice: null });
    await settle();
    expect(core.snapshot.entries.map((e) => e.name)).toContain("甲（冲突 2024-05-07 09.30 2）.md");
  });

  it("is replaced only when the author explicitly chooses to overwrite", async () => {
    const { core, fs } = await editedWhileChangedOnDisk();
    await core.saveDocument();
    await core.overwriteOnDisk();
    expect(fs.files.get(A)).toBe("我的版本");
    expect(core.snapshot).toMatchObject({ docPath: A, dirty: false, diskNotice: null });
    // what the page wrote is what it compares with from now on
    ed2: {
      fakeEditor(core).type("再改一次");
      await core.saveDocument();
      expect(fs.files.get(A)).toBe("再改一次");
    }
  });

  it("on leaving, asks: OK keeps a conflict copy and goes on, Cancel stays", async () => {
    const { core, fs, log, answers } = await editedWhileChangedOnDisk();
    const question = "「甲.md」已被其他程序修改，你的更改还没有保存。\n按“确定”把你的版本另存为冲突副本后继续，磁盘上的版本保持原样；按“取消”留在当前文档。";
    answers.push(false);
    await core.openDocument(W + "/乙.md");
    expect(log.confirms).toEqual([question]);
    expect(core.snapshot).toMatchObject({ docPath: A, dirty: true });
    expect(fs.files.has(copyOf())).toBe(false);

    answers.push(true);
    await core.openDocument(W + "/乙.md");
    expect(log.confirms).toEqual([question, question]);
    expect(fs.files.get(copyOf())).toBe("我的版本");
    expect(fs.files.get(A)).toBe("别人的版本");
    expect(core.snapshot.docPath).toBe(W + "/乙.md");
  });

  it("is reloaded on window focus while the document has no unsaved changes; with changes it is only reported", async () => {
    const { core, fs } = setup({ [A]: "甲" });
    await core.openDocument(A);
    core.update(Cards, A, () => [{ id: "card-1" }]);
    const { docKey, documentKey } = core.snapshot;
    fs.put(A, "甲，同步过来的新版");
    core.windowFocused();
    await settle();
    expect(core.snapshot).toMatchObject({
      currentText: "甲，同步过来的新版",
      defaultValue: "甲，同步过来的新版",
      dirty: false,
      docKey: docKey + 1,
      documentKey,
      diskNotice: null,
    });
    expect(core.get(Cards).map((c) => c.id)).toEqual(["card-1"]);

    // a keystroke the editor has not reported yet counts as a change
    fakeEditor(core).typeUnreported("我刚写的");
    fs.put(A, "又一版");
    core.windowFocused();
    await settle();
    expect(core.snapshot).toMatchObject({ currentText: "我刚写的", dirty: true, diskNotice: changedNotice });
    expect(fs.files.get(A)).toBe("又一版");
  });

  it("follows its file in the same editor when the editor can take the new text in place", async () => {
    const replaced: string[] = [];
    const { core, fs } = setup({ [A]: "甲" }, undefined, [() => ({ on: { replaced: (text) => void replaced.push(text) } })]);
    // read-only in an older encoding: following the file leaves that as it is
    (fs as unknown as { readDocument: unknown }).readDocument = async (path: string) => ({ text: await fs.readTextFile(path), encoding: "GB18030", writable: false });
    await core.openDocument(A);
    const ed = fakeEditor(core, { replaceable: true });
    const { docKey } = core.snapshot;
    fs.put(A, "甲，同步过来的新版");
    core.followDisk();
    await settle();
    expect(ed.replacedWith).toEqual(["甲，同步过来的新版"]);
    expect(core.editorHandle).toBe(ed.handle);
    expect(core.snapshot).toMatchObject({
      currentText: "甲，同步过来的新版",
      savedText: "甲，同步过来的新版",
      dirty: false,
      docKey,
      diskNotice: null,
      legacyEncoding: "GB18030",
      unwritable: true,
    });
    expect(replaced).toEqual(["甲，同步过来的新版"]);

    // keys typed on top of the new text are an edit of it
    ed.type("甲，同步过来的新版，接着写");
    expect(core.snapshot).toMatchObject({ dirty: true, docKey });
  });

  // [what happens to the file, while there are changes or not]
  it.each([
    ["deleted, with changes", (fs: MemoryFs) => fs.files.delete(A), true],
    ["its folder moved away, with changes", (fs: MemoryFs) => (fs.files.delete(W + "/卷/甲.md"), fs.dirs.delete(W + "/卷")), true],
    ["deleted, without changes", (fs: MemoryFs) => fs.files.delete(A), false],
  ])("%s: it is not re-created by autosave; the text stays dirty until saved elsewhere", async (_what, remove, edited) => {
    const { core, fs, dialogAnswers, log } = setup({ [A]: "甲", [W + "/卷/甲.md"]: "卷中甲" });
    const path = edited && _what.includes("folder") ? W + "/卷/甲.md" : A;
    await core.openDocument(path);
    const ed = fakeEditor(core);
    if (edited) ed.type("我的版本");
    remove(fs);
    if (edited) await vi.advanceTimersByTimeAsync(2000);
    else core.windowFocused();
    await settle();
    expect(fs.files.has(path)).toBe(false);
    expect(core.snapshot).toMatchObject({ dirty: true, diskNotice: { kind: "missing", fileName: "甲.md" } });
    expect(fs.writes).toEqual([]);

    // ⌘S asks where to save, from the old place; cancelling keeps it dirty
    await core.saveDocument();
    expect(log.dialogs.map((d) => [d.options.title, d.options.defaultPath])).toEqual([["另存为", path]]);
    expect(core.snapshot.dirty).toBe(true);
    dialogAnswers.push(W + "/别处.md");
    await core.saveDocument();
    expect(fs.files.get(W + "/别处.md")).toBe(edited ? "我的版本" : "甲");
    expect(core.snapshot).toMatchObject({ docPath: W + "/别处.md", dirty: false, diskNotice: null });
  });

  it("gone while open: leaving asks before the text is discarded", async () => {
    const { core, fs, log, answers } = setup({ [A]: "甲", [W + "/乙.md"]: "乙" });
    await core.openDocument(A);
    fakeEditor(core).type("我的版本");
    fs.files.delete(A);
    answers.push(false, true);
    await core.openDocument(W + "/乙.md");
    await core.openDocument(W + "/乙.md");
    const question = "「甲.md」已被删除或移走，当前文档有未保存的更改，确定要放弃吗？";
    expect(log.confirms).toEqual([question, question]);
    expect(fs.files.has(A)).toBe(false);
    expect(core.snapshot.docPath).toBe(W + "/乙.md");
  });

  it("a file that is there but cannot be read is not written over", async () => {
    const { core, fs, log } = setup({ [A]: "甲" });
    await core.openDocument(A);
    fakeEditor(core).type("我的版本");
    fs.failRead.set(A, "权限不足");
    await core.saveDocument();
    expect(log.alerts).toEqual(["保存失败：权限不足"]);
    expect(fs.files.get(A)).toBe("甲");
    expect(core.snapshot.dirty).toBe(true);
  });
});

describe("edits made while a switch is under way", () => {
  // Each way of leaving the open document, and what it leads to.
  const ways: [string, (core: PageShellCore) => Promise<void>, (core: PageShellCore, log: { commands: string[] }) => boolean][] = [
    ["opening a file", (core) => core.openDocument(W + "/乙.md"), (core) => core.snapshot.docPath === W + "/乙.md"],
    ["creating a document", (core) => core.createSubmit("丙"), (core) => core.snapshot.docPath === W + "/丙.md"],
    ["today's journal", (core) => openTodayEntry(core), (core) => core.snapshot.docPath === W + "/journal/2024-05-07.md"],
    ["closing the window", (core) => core.closeWindow(), (_core, log) => log.commands.includes("close_main_window")],
  ];

  it.each(ways)("%s saves text typed during its silent save and reads before it goes", async (_way, leave, left) => {
    const { core, fs, log } = setup({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "乙" });
    await core.openDocument(W + "/甲.md");
    const ed = fakeEditor(core);
    ed.type("写到一半");
    const leaving = leave(core);
    for (let i = 0; i < 3; i++) await Promise.resolve();
    ed.type("写到一半，又补了一句");
    await leaving;
    await settle();
    expect(fs.files.get(W + "/甲.md")).toBe("写到一半，又补了一句");
    expect(left(core, log)).toBe(true);
  });

  it.each(ways)("%s asks again about an untitled document typed in after the first answer", async (_way, leave, left) => {
    const { core, log, answers, services } = setup({ [W + "/乙.md"]: "乙" });
    const ed = fakeEditor(core);
    ed.type("无题");
    answers.push(true, false);
    // The author types on as soon as the first question is answered.
    const ask = services.confirm;
    services.confirm = (question) => {
      const answer = ask(question);
      if (log.confirms.length === 1) queueMicrotask(() => ed.type("无题，又写了几个字"));
      return answer;
    };
    await leave(core);
    expect(log.confirms).toEqual([Discard, Discard]);
    expect(core.snapshot).toMatchObject({ docPath: null, dirty: true, currentText: "无题，又写了几个字" });
    expect(left(core, log)).toBe(false);
  });

  it("a double click on a row opens the file once and asks at most once", async () => {
    const { core, log, fs } = setup({ [W + "/乙.md"]: "乙" });
    fakeEditor(core).type("无题");
    let reads = 0;
    const read = fs.readTextFile;
    fs.readTextFile = (path) => (reads++, read(path));
    core.openIfOther(W + "/乙.md");
    core.openIfOther(W + "/乙.md");
    await settle();
    core.openIfOther(W + "/乙.md");
    await settle();
    expect(log.confirms).toEqual([Discard]);
    expect(reads).toBe(1);
    expect(core.snapshot).toMatchObject({ docPath: W + "/乙.md", docKey: 1 });
  });
});

describe("work for the editor asked for while it is being built", () => {
  const handleLogging = (log: string[], name: string): EditorHandle => ({
    getMarkdown: () => "",
    insertMarkdown: () => {},
    insertQuote: (q) => void log.push(`${name}:${q}`),
    getCursorBlock: () => null,
    applyFormat: () => {},
  });

  it("runs at once on a ready editor, waits for one being built, and is dropped by a switch", async () => {
    const { core } = setup({ [W + "/甲.md"]: "", [W + "/乙.md"]: "" });
    const log: string[] = [];
    await core.openDocument(W + "/甲.md");
    core.withEditor((h) => h.insertQuote("先问"));
    expect(log).toEqual([]);
    core.editorReady({} as HTMLElement, handleLogging(log, "甲"));
    core.withEditor((h) => h.insertQuote("再问"));
    expect(log).toEqual(["甲:先问", "甲:再问"]);

    await core.openDocument(W + "/乙.md");
    core.withEditor((h) => h.insertQuote("给甲的"));
    await core.openDocument(W + "/甲.md");
    core.editorReady({} as HTMLElement, handleLogging(log, "甲二"));
    expect(log).toEqual(["甲:先问", "甲:再问"]);
  });
});

describe("a serialiser that fails", () => {
  it("never lets a save record older text as saved: the document stays dirty and the author is told", async () => {
    const { core, fs, log } = setup({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "乙" });
    await core.openDocument(W + "/甲.md");
    let broken = false;
    let text = "甲";
    core.editorReady({} as HTMLElement, {
      getMarkdown: () => {
        if (broken) throw new Error("序列化出错");
        return text;
      },
      insertMarkdown: () => {},
      insertQuote: () => {},
      getCursorBlock: () => null,
      applyFormat: () => {},
    });
    text = "甲，改过";
    core.editorChanged(text);
    broken = true;
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    await core.saveDocument();
    await core.openDocument(W + "/乙.md");
    expect(log.alerts).toEqual(["保存失败：序列化出错", "保存失败：序列化出错", "保存失败：序列化出错"]);
    expect(fs.files.get(W + "/甲.md")).toBe("甲");
    expect(core.snapshot).toMatchObject({ docPath: W + "/甲.md", dirty: true, savedText: "甲" });
  });
});

describe("a move while a save is under way", () => {
  it("lets the write land first, then moves the file; later saves go to the new place", async () => {
    const { core, fs } = setup({ [W + "/稿.md"]: "稿", [W + "/卷一/序.md"]: "序" });
    await core.openDocument(W + "/稿.md");
    const ed = fakeEditor(core);
    ed.type("稿，改过");
    let release!: () => void;
    fs.gate = new Promise((r) => (release = r));
    const first = core.saveDocument();
    await settle();
    const moving = core.moveFile(W + "/稿.md", W + "/卷一");
    await settle();
    ed.type("稿，再改");
    const second = core.saveDocument();
    fs.gate = null;
    release();
    await Promise.all([first, moving, second]);
    await core.saveDocument();
    expect(fs.files.has(W + "/稿.md")).toBe(false);
    expect(fs.files.get(W + "/卷一/稿.md")).toBe("稿，再改");
    expect(core.snapshot).toMatchObject({ docPath: W + "/卷一/稿.md", dirty: false, diskNotice: null });
  });
});

describe("following the disk", () => {
  it("a change on disk shows in a clean document and gives a changed one the notice, without the focus", async () => {
    const { core, fs } = setup({ [W + "/甲.md"]: "甲", [W + "/乙.md"]: "乙" });
    await core.openDocument(W + "/甲.md");
    fakeEditor(core);
    fs.files.set(W + "/甲.md", "别处改的甲");
    core.handleNativeEvent("fs-changed", null);
    await settle();
    expect(core.snapshot).toMatchObject({ currentText: "别处改的甲", dirty: false, diskNotice: null });

    await core.openDocument(W + "/乙.md");
    fakeEditor(core).type("乙，我改的");
    fs.files.set(W + "/乙.md", "别处改的乙");
    core.handleNativeEvent("fs-changed", null);
    await settle();
    expect(core.snapshot.diskNotice).toEqual({ kind: "changed", fileName: "乙.md" });
    expect(fs.files.get(W + "/乙.md")).toBe("别处改的乙");
  });

  it("says once that the workspace is too big to follow", () => {
    const { core } = setup();
    core.handleNativeEvent("fs-watch-limited", null);
    expect(core.snapshot.watchLimited).toBe(true);
    core.dismissWatchLimited();
    core.handleNativeEvent("fs-watch-limited", null);
    expect(core.snapshot.watchLimited).toBe(false);
  });
});
