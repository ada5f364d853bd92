import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PageShellCore, type EditorHandle } from "../shell/lifecycle";
import { MemoryFs, memoryServices } from "../shell/testServices";
import { openTodayEntry } from "./today";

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

describe("today's journal", () => {
  const today = W + "/journal/2024-05-07.md";

  it("without a workspace only explains where the journal lives", async () => {
    const { core, log, fs } = setup({}, {});
    await openTodayEntry(core);
    expect(log.confirms).toEqual(["日记保存在工作区的 journal 目录里。请先在「文件」页打开一个工作区文件夹。"]);
    expect(fs.writes).toEqual([]);
  });

  it("creates today's entry only after unsaved changes are settled", async () => {
    const { core, fs, log, answers } = setup();
    fakeEditor(core).type("未命名的草稿");
    answers.push(false);
    await openTodayEntry(core);
    expect(log.confirms).toEqual([Discard]);
    expect(fs.files.has(today)).toBe(false);

    await openTodayEntry(core);
    expect(fs.files.get(today)).toBe("");
    expect(core.snapshot).toMatchObject({ docPath: today, leftTab: "journal", dirty: false });
    await openTodayEntry(core);
    expect(log.confirms).toHaveLength(2);
  });

  it("opens an existing entry as it is, and never replaces one it cannot read", async () => {
    const { core, fs, log } = setup({ [today]: "早上的日记" });
    await openTodayEntry(core);
    expect(core.snapshot.currentText).toBe("早上的日记");

    const other = setup({ [today]: "读不出的日记" });
    other.fs.failRead.set(today, "编码错误");
    await openTodayEntry(other.core);
    expect(other.fs.files.get(today)).toBe("读不出的日记");
    expect(other.log.alerts).toHaveLength(1);
    expect(other.log.alerts[0]).toMatch(/^创建日记失败：/);
    expect(other.core.snapshot.docPath).toBe(null);
    expect(log.alerts).toEqual([]);
    expect(fs.writes).toEqual([]);
  });
});

