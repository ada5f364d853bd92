/// <reference types="node" />
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mkdir, mkdtemp, readFile, readdir, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { nodeFs } from "../materials/testing/node-fs";
import type { ReviewCard } from "../ai/review";
import type { AISettings } from "../ai/settings";
import { listJournalEntries, type JournalEntry } from "./entries";
import { IgniteRequestId, Journal, type JournalHost } from "./journal";
import { exportFallback, IgniteSystem, MonthReviewSystem, PortraitSystem } from "./prompts";
import { AIQuestionsKey, IgnitedKey, ProfileAtKey } from "./store";
import { MemoryStore, fakeChat, seeded, until } from "./testing/support";
import { PortraitCutOff } from "./texts";

const UNTITLED = "__untitled__";
let ws: string;

beforeEach(async () => {
  ws = await mkdtemp(join(tmpdir(), "qb-journal-"));
  await mkdir(join(ws, "journal"));
});
afterEach(() => rm(ws, { recursive: true, force: true }));

const put = (rel: string, text: string) => writeFile(join(ws, rel), text);
const entryPath = (date: string) => `${ws}/journal/${date}.md`;

/// The page shell's side, as small as the journal needs it.
class TestHost implements JournalHost {
  key = UNTITLED;
  path: string | null = null;
  list: JournalEntry[] = [];
  lists = new Map<string, readonly ReviewCard[]>();
  inFlight = new Map<string, () => void>();
  alerts: string[] = [];
  confirms: string[] = [];
  confirmAnswer = true;
  quotes: string[] = [];
  refreshed = 0;
  reminderCleared = 0;
  panelShown = 0;
  exportOpened = 0;

  workspace = () => ws;
  docPath = () => this.path;
  documentKey = () => this.key;
  entries = () => this.list;
  settings: () => AISettings | Promise<AISettings> = () => ({ baseUrl: "http://model.test/v1/chat/completions", apiKey: "", model: "m" });
  insertQuote = (text: string) => void this.quotes.push(text);
  updateCards = (key: string, change: (c: readonly ReviewCard[]) => readonly ReviewCard[]) => void this.lists.set(key, change(this.lists.get(key) ?? []));
  enterRequest = (id: string, cancel: () => void) => {
    this.cancelRequest(id);
    this.inFlight.set(id, cancel);
  };
  finishRequest = (id: string, cancel: () => void) => {
    if (this.inFlight.get(id) === cancel) this.inFlight.delete(id);
  };
  cancelRequest = (id: string) => {
    const cancel = this.inFlight.get(id);
    this.inFlight.delete(id);
    cancel?.();
  };
  refreshWorkspace = () => void this.refreshed++;
  clearReminder = () => void this.reminderCleared++;
  showSidePanel = () => void this.panelShown++;
  openExportDialog = () => void this.exportOpened++;
  alert = (m: string) => void this.alerts.push(m);
  confirm = (m: string) => {
    this.confirms.push(m);
    return this.confirmAnswer;
  };

  get cards(): readonly ReviewCard[] {
    return this.lists.get(this.key) ?? [];
  }
  /// A document switch: every request is cancelled.
  switchTo(path: string | null) {
    for (const id of [...this.inFlight.keys()]) this.cancelRequest(id);
    this.key = path ?? UNTITLED;
    this.path = path;
  }
}

function setup(now = new Date(2026, 2, 10, 21, 0), store = new MemoryStore()) {
  const host = new TestHost();
  const { calls, chat } = fakeChat();
  const journal = new Journal(host, { fs: nodeFs, store, streamChat: chat, now: () => now, random: seeded(5), schedule: (run) => run() });
  return { host, calls, journal, store };
}

async function writeEntries(dates: string[], text = (d: string) => `${d} 的日记。`) {
  for (const d of dates) await put(`journal/${d}.md`, text(d));
}

describe("generatePortrait", () => {
  const OLD = "# 旧画像\n\n原来的内容。\n";
  type Case = {
    name: string;
    act: (h: TestHost, call: ReturnType<typeof fakeChat>["calls"][number], card: ReviewCard) => void;
    written: boolean;
    status: string;
    notice?: string;
  };
  const cases: Case[] = [
    { name: "a completed answer is written", act: (_h, call) => call.answer("## 核心摘要\n\n写作的人。\n", "先读。"), written: true, status: "done" },
    { name: "a blank answer writes nothing", act: (_h, call) => call.answer(" \n\u3000\n"), written: false, status: "done" },
    { name: "deleting the card mid-stream writes nothing", act: (h, call, card) => (call.cb.onContent("半截"), h.cancelRequest(card.id)), written: false, status: "done" },
    { name: "a document switch mid-stream writes nothing", act: (h, call) => (call.cb.onContent("半截"), h.switchTo("/elsewhere.md")), written: false, status: "done" },
    { name: "an error writes nothing", act: (_h, call) => call.fail("请求失败 HTTP 500：boom"), written: false, status: "error" },
    {
      name: "an answer whose stream stopped before its end writes nothing and says so",
      act: (_h, call) => call.answer("## 核心摘要\n\n写作的", "先读。", true),
      written: false,
      status: "done",
      notice: PortraitCutOff,
    },
  ];
  it.each(cases)("$name", async ({ act, written, status, notice }) => {
    const { host, calls, journal, store } = setup();
    await writeEntries(["2026-03-01", "2026-03-02", "2026-03-03"]);
    await put("journal/self.md", OLD);
    store.setItem(ProfileAtKey, "1000");
    host.key = "/w/doc.md";
    await journal.generatePortrait();
    await until(() => calls.length === 1, "the request");
    const card = host.cards[0];
    expect(card).toMatchObject({ promptName: "自我画像", quote: "最近 30 篇日记（journal 目录）", status: "streaming", materialsCount: 0, insertable: false, collapsed: false });
    expect(host.inFlight.has(card.id)).toBe(true);
    act(host, calls[0], card);
    const final = () => host.lists.get("/w/doc.md")?.find((c) => c.id === card.id);
    await until(() => host.inFlight.size === 0 && (final()?.status ?? "gone") !== "streaming", "the end of the stream");
    if (final()) expect(final()!.status).toBe(status);
    if (notice) expect(final()).toMatchObject({ content: "## 核心摘要\n\n写作的", error: notice });
    await until(() => !written || host.refreshed > 0, "the write");
    const self = await readFile(join(ws, "journal", "self.md"), "utf8");
    if (written) {
      expect(self).toBe("## 核心摘要\n\n写作的人。\n");
      expect(final()!.savedTo).toBe(`${ws}/journal/self.md`);
      expect(final()!.reasoning).toBe("先读。");
      expect(store.getItem(ProfileAtKey)).toBe(String(new Date(2026, 2, 10, 21, 0).getTime()));
      expect([host.reminderCleared, host.refreshed]).toEqual([1, 1]);
    } else {
      expect(self).toBe(OLD);
      expect(store.getItem(ProfileAtKey)).toBe("1000");
      expect([host.reminderCleared, host.refreshed]).toEqual([0, 0]);
    }
  });

  it("reads the newest 30 of 31 entries with the exact messages", async () => {
    const { host, calls, journal } = setup();
    const dates = Array.from({ length: 31 }, (_, i) => `2026-01-${String(i + 1).padStart(2, "0")}`);
    await writeEntries(dates);
    await journal.generatePortrait();
    await until(() => calls.length === 1);
    const [system, user] = calls[0].messages;
    expect(system).toEqual({ role: "system", content: PortraitSystem });
    expect(user.content.startsWith("以下是我最近的日记原文（按日期分节）。请生成我的自我画像。\n\n## 2026-01-02\n2026-01-02 的日记。\n\n## 2026-01-03\n")).toBe(true);
    expect(user.content.includes("2026-01-01")).toBe(false);
    expect(user.content.endsWith("## 2026-01-31\n2026-01-31 的日记。")).toBe(true);
    expect(host.panelShown).toBe(1);
  });

  it("a failed write is reported and leaves the profile time alone", async () => {
    const { host, calls, journal, store } = setup();
    await writeEntries(["2026-03-01"]);
    await mkdir(join(ws, "journal", "self.md"));
    await journal.generatePortrait();
    await until(() => calls.length === 1);
    calls[0].answer("画像。");
    await until(() => host.alerts.length === 1, "the alert");
    expect(host.alerts[0]).toMatch(/^保存自我画像失败：.+/);
    expect(store.getItem(ProfileAtKey)).toBe(null);
  });

  it("never writes through a link out of the workspace, nor sends an entry that links out of it", async () => {
    const outside = await mkdtemp(join(tmpdir(), "qb-outside-"));
    try {
      await writeFile(join(outside, ".profile"), "export PATH=/usr/bin\n");
      await writeFile(join(outside, "2026-03-02.md"), "别人的私密文字");
      await symlink(join(outside, ".profile"), join(ws, "journal", "self.md"));
      await symlink(join(outside, "2026-03-02.md"), join(ws, "journal", "2026-03-02.md"));
      await writeEntries(["2026-03-01", "2026-03-03"]);
      const { host, calls, journal } = setup();
      await journal.generatePortrait();
      await until(() => calls.length === 1, "the request");
      const sent = JSON.stringify(calls[0].messages);
      expect(sent).toContain("2026-03-03 的日记。");
      expect(sent).not.toContain("别人的私密文字");
      expect(sent).not.toContain("2026-03-02");
      calls[0].answer("模型写的画像。");
      await until(() => host.alerts.length === 1, "the refusal");
      expect(host.alerts[0]).toMatch(/^保存自我画像失败：.*工作区以外/);
      expect(await readFile(join(outside, ".profile"), "utf8")).toBe("export PATH=/usr/bin\n");

      await journal.monthReview();
      await until(() => calls.length === 2, "the month review");
      expect(JSON.stringify(calls[1].messages)).not.toContain("别人的私密文字");
    } finally {
      await rm(outside, { recursive: true, force: true });
    }
  });

  it("without entries alerts and asks nothing", async () => {
    const { host, calls, journal } = setup();
    await put("journal/self.md", "旧");
    await journal.generatePortrait();
    expect(host.alerts).toEqual(["还没有可分析的日记。先写几篇，再来生成画像。"]);
    expect(calls.length + host.cards.length).toBe(0);
  });
});

describe("monthReview", () => {
  it("on the first day of a month without an entry alerts, however full the month before", async () => {
    const { host, calls, journal } = setup(new Date(2026, 3, 1, 0, 5));
    await writeEntries(["2026-03-29", "2026-03-30", "2026-03-31"]);
    await journal.monthReview();
    expect(host.alerts).toEqual(["这个月还没有日记，写几篇后再来回看。"]);
    expect(calls.length).toBe(0);
  });

  it("reviews the month's entries on a card and writes no file", async () => {
    const { host, calls, journal } = setup(new Date(2026, 2, 31, 23, 59));
    await writeEntries(["2026-02-28", "2026-03-01", "2026-03-31"]);
    const before = await readdir(join(ws, "journal"));
    await journal.monthReview();
    await until(() => calls.length === 1);
    expect(calls[0].messages[0].content).toBe(MonthReviewSystem);
    expect(calls[0].messages[1].content).toBe("以下是我 2026 年 3 月的日记原文（按日期分节）。请做这个月的模式识别。\n\n## 2026-03-01\n2026-03-01 的日记。\n\n## 2026-03-31\n2026-03-31 的日记。");
    calls[0].answer("这个月记录太零散，没看到明显模式");
    await until(() => host.cards[0]?.status === "done");
    expect(host.cards[0]).toMatchObject({ promptName: "月度回看", quote: "2026 年 3 月日记（2 篇）", content: "这个月记录太零散，没看到明显模式" });
    expect(await readdir(join(ws, "journal"))).toEqual(before);
  });

  it("a re-run replaces the card's answer in place", async () => {
    const { host, calls, journal } = setup(new Date(2026, 2, 31, 12));
    await writeEntries(["2026-03-01"]);
    await journal.monthReview();
    await until(() => calls.length === 1);
    calls[0].answer("第一次");
    await until(() => host.cards[0]?.status === "done");
    expect(journal.retry(host.cards[0])).toBe(true);
    expect(journal.retry({ id: "card-1-other" })).toBe(false);
    await until(() => calls.length === 2);
    calls[1].answer("第二次");
    await until(() => host.cards[0]?.content === "第二次");
    expect(host.cards.length).toBe(1);
  });
});

describe("ignite questions of a blank entry", () => {
  it.each([
    // paths relative to the workspace
    ["an empty entry", "journal/2026-03-10.md", "", true],
    ["white space only", "journal/2026-03-10.md", " \n\u3000\ufeff", true],
    ["an entry with text", "journal/2026-03-10.md", "今天。", false],
    ["a document outside the journal", "2026-03-10.md", "", false],
    ["an entry file in a subfolder", "journal/旧/2026-03-10.md", "", false],
    ["the portrait", "journal/self.md", "", false],
    ["an untitled document", null, "", false],
  ])("%s", (_name, rel, text, shown) => {
    const { journal } = setup();
    journal.afterSwitch(rel === null ? null : `${ws}/${rel}`, text);
    const { editor, panel } = journal.getSnapshot().ignite;
    expect([editor?.length ?? 0, panel?.length ?? 0]).toEqual(shown ? [3, 9] : [0, 0]);
    if (shown) expect(editor!.filter((q) => panel!.includes(q))).toEqual([]);
  });

  it("the first text hides them for good; deleting it or reopening does not bring them back", () => {
    const { host, journal, store } = setup();
    const path = entryPath("2026-03-10");
    host.path = path;
    journal.afterSwitch(path, "");
    let cancelled = 0;
    host.enterRequest(IgniteRequestId, () => cancelled++);
    journal.onEdit("\n");
    expect(journal.getSnapshot().ignite.editor).not.toBe(null);
    journal.onEdit("我");
    expect(journal.getSnapshot().ignite).toEqual({ editor: null, panel: null, ai: null });
    expect(JSON.parse(store.getItem(IgnitedKey)!)).toEqual({ "2026-03-10": true });
    expect(cancelled).toBe(1);
    journal.onEdit("");
    expect(journal.getSnapshot().ignite.editor).toBe(null);
    journal.afterSwitch(path, "");
    expect(journal.getSnapshot().ignite.editor).toBe(null);
    // another day's blank entry still gets them
    journal.afterSwitch(entryPath("2026-03-11"), "");
    expect(journal.getSnapshot().ignite.editor).toHaveLength(3);
  });

  it("opening a blank entry twice shows different questions; shuffling keeps the model's", () => {
    const { journal } = setup();
    const path = entryPath("2026-03-10");
    journal.afterSwitch(path, "");
    const first = journal.getSnapshot().ignite.editor!.map((q) => q.id);
    journal.afterSwitch(path, "");
    const second = journal.getSnapshot().ignite.editor!.map((q) => q.id);
    expect(second.filter((id) => first.includes(id))).toEqual([]);
    journal.shuffle();
    expect(journal.getSnapshot().ignite.editor!.map((q) => q.id)).not.toEqual(second);
  });

  it("a chip goes into the entry through insertQuote", () => {
    const { host, journal } = setup();
    journal.insertQuestion("今天和谁说了第一句话？说了什么？");
    expect(host.quotes).toEqual(["今天和谁说了第一句话？说了什么？"]);
  });
});

describe("model-written questions", () => {
  async function blankWithAI(dates: string[]) {
    const env = setup(new Date(2026, 2, 10, 8), new MemoryStore({ [AIQuestionsKey]: "true" }));
    await writeEntries([...dates, "2026-03-10"], (d) => (d === "2026-03-10" ? "" : `${d} 的日记。`));
    env.host.list = await listJournalEntries(ws, nodeFs.readDir);
    env.host.path = entryPath("2026-03-10");
    env.journal.afterSwitch(env.host.path, "");
    return env;
  }

  it("come from the newest seven other entries and show without their numbers", async () => {
    const dates = Array.from({ length: 9 }, (_, i) => `2026-03-0${i + 1}`);
    const { host, calls, journal } = await blankWithAI(dates);
    await until(() => calls.length === 1);
    expect(journal.getSnapshot().ignite.ai).toEqual({ status: "loading", count: 7, questions: [] });
    expect(calls[0].messages[0].content).toBe(IgniteSystem);
    const user = calls[0].messages[1].content;
    expect(user.startsWith("以下是我最近的日记（按日期分节）。请提出 3 个点火问题。\n\n## 2026-03-03\n")).toBe(true);
    expect(user.includes("2026-03-02") || user.includes("2026-03-10")).toBe(false);
    expect(host.inFlight.has(IgniteRequestId)).toBe(true);
    calls[0].answer("1. 你为什么没回那条消息？\n2. 周三那顿饭之后呢？\n3. 4 点的会议到底谈了什么？\n4. 多余的一问？");
    await until(() => journal.getSnapshot().ignite.ai?.status === "done");
    expect(journal.getSnapshot().ignite.ai!.questions).toEqual(["你为什么没回那条消息？", "周三那顿饭之后呢？", "点的会议到底谈了什么？"]);
  });

  it.each([
    ["no earlier entries: nothing shows and nothing is asked", [], (_c: ReturnType<typeof fakeChat>["calls"]) => {}, 0],
    ["a failure hides the group silently", ["2026-03-09"], (c: ReturnType<typeof fakeChat>["calls"]) => c[0].fail("boom"), 1],
    ["an answer without a question hides the group", ["2026-03-09"], (c: ReturnType<typeof fakeChat>["calls"]) => c[0].answer("1.\n2.\n"), 1],
  ])("%s", async (_name, dates, act, requests) => {
    const { calls, journal, host } = await blankWithAI(dates);
    if (requests) await until(() => calls.length === 1);
    act(calls);
    await until(() => host.inFlight.size === 0 && journal.getSnapshot().ignite.ai === null, "the group to hide");
    expect(calls.length).toBe(requests);
    expect(journal.getSnapshot().ignite.editor).toHaveLength(3);
  });

  it("a request that could not be sent says why in one line", async () => {
    const env = setup(new Date(2026, 2, 10, 8), new MemoryStore({ [AIQuestionsKey]: "true" }));
    env.host.settings = () => Promise.reject(new Error("还没有设置 API Key，本次请求没有发出"));
    await writeEntries(["2026-03-09", "2026-03-10"], (d) => (d === "2026-03-10" ? "" : `${d} 的日记。`));
    env.host.list = await listJournalEntries(ws, nodeFs.readDir);
    env.host.path = entryPath("2026-03-10");
    env.journal.afterSwitch(env.host.path, "");
    await until(() => env.journal.getSnapshot().ignite.ai?.status === "error", "the line");
    expect(env.journal.getSnapshot().ignite.ai).toMatchObject({ error: "还没有设置 API Key，本次请求没有发出", questions: [] });
    expect(env.calls).toEqual([]);
    expect(env.host.inFlight.size).toBe(0);
  });

  it("the first text cancels them", async () => {
    const { calls, journal } = await blankWithAI(["2026-03-09"]);
    await until(() => calls.length === 1);
    journal.onEdit("写");
    await until(() => calls[0].signal.aborted);
    expect(journal.getSnapshot().ignite.ai).toBe(null);
  });

  it("switching on asks first and starts at once for the open blank entry; switching off cancels", async () => {
    const { host, calls, journal, store } = setup(new Date(2026, 2, 10, 8));
    await writeEntries(["2026-03-09"]);
    host.list = await listJournalEntries(ws, nodeFs.readDir);
    host.path = entryPath("2026-03-10");
    journal.afterSwitch(host.path, "");
    host.confirmAnswer = false;
    journal.toggleAIQuestions();
    expect([journal.getSnapshot().aiQuestionsEnabled, store.getItem(AIQuestionsKey), calls.length]).toEqual([false, null, 0]);
    host.confirmAnswer = true;
    journal.toggleAIQuestions();
    expect(host.confirms).toEqual(Array(2).fill("开启后，点火问题将基于你近期的日记生成，日记内容会发送到你设置的 AI 端点。仅在空白日记打开时生成。"));
    expect(store.getItem(AIQuestionsKey)).toBe("true");
    await until(() => calls.length === 1);
    journal.toggleAIQuestions();
    expect([journal.getSnapshot().aiQuestionsEnabled, store.getItem(AIQuestionsKey), journal.getSnapshot().ignite.ai]).toEqual([false, "false", null]);
    await until(() => calls[0].signal.aborted);
    expect(host.confirms.length).toBe(2);
  });
});

describe("export", () => {
  it("opens with the portrait, or with none when self.md is missing", async () => {
    const { host, journal } = setup();
    await journal.openExport();
    expect([journal.getSnapshot().exportPortrait, host.exportOpened]).toEqual([null, 1]);
    await put("journal/self.md", "# 画像\n");
    await journal.openExport();
    expect(journal.getSnapshot().exportPortrait).toBe("# 画像\n");
  });

  it.each([
    ["an answer is the prompt, trimmed", (c: ReturnType<typeof fakeChat>["calls"][number]) => c.answer("\n# 本次任务\n写。\n"), "# 本次任务\n写。"],
    ["a blank answer is a failure", (c: ReturnType<typeof fakeChat>["calls"][number]) => c.answer("  "), null],
    ["an error is a failure", (c: ReturnType<typeof fakeChat>["calls"][number]) => c.fail("boom"), null],
    ["an answer cut off before its end is a failure", (c: ReturnType<typeof fakeChat>["calls"][number]) => c.answer("# 本次任务\n写", "", true), null],
  ])("compileExport: %s", async (_name, act, expected) => {
    const { host, calls, journal } = setup();
    const result = journal.compileExport("规划选题", "# 画像");
    expect([...host.inFlight.keys()]).toEqual([`export-compile-${new Date(2026, 2, 10, 21, 0).getTime()}`]);
    await until(() => calls.length === 1, "the request once the settings are read");
    expect(calls[0].messages[1].content).toBe("# 自我画像\n\n# 画像\n\n# 任务说明\n\n规划选题");
    act(calls[0]);
    expect(await result).toBe(expected);
    expect(host.inFlight.size).toBe(0);
  });

  it("falls back to the portrait and the task put together", () => {
    expect(exportFallback("\n# 画像\n内容\n", "  规划选题 ")).toBe(
      "（编译失败，已回退为直接拼接）\n\n# 关于我（由长期日记蒸馏，供你更好地理解我的需求）\n\n# 画像\n内容\n\n# 本次任务\n\n规划选题\n",
    );
  });
});
