/// <reference types="node" />
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { ChatCallbacks, ChatMessage } from "./chat";
import { CUT_OFF_NOTICE, streamChat } from "./chat";
import { builtinPrompts, type PromptRecord } from "./prompts";
import { DOCUMENT_BUDGET, cutSelection } from "./prompt";
import type { AISettings } from "./settings";
import {
  CRITIC_PERSONA,
  EMPTY_ANSWER_NOTICE,
  SAVE_FAILED,
  SAVE_NEEDS_PATH,
  createReviews,
  formatReviewFile,
  freeReviewFileName,
  newCardId,
  reviewFileName,
  type ReviewCard,
  type ReviewDeps,
  type ReviewHost,
} from "./review";
import type { MaterialRecord } from "../materials/store";
import { nodeFs } from "../materials/testing/node-fs";
import { startModelServer } from "../../tests/fixtures/model-server.mjs";

const UNTITLED = "__untitled__";

/// The page shell's side, as small as the reviews need it.
class TestShell implements ReviewHost {
  key = UNTITLED;
  path: string | null = null;
  text = "全文第一段。\n\n全文第二段。";
  mats: MaterialRecord[] = [];
  lists = new Map<string, readonly ReviewCard[]>();
  inFlight = new Map<string, () => void>();
  alerts: string[] = [];
  inserted: string[] = [];
  refreshed = 0;
  shown = 0;

  documentKey = () => this.key;
  docPath = () => this.path;
  materials = () => this.mats;
  settings: () => AISettings | Promise<AISettings> = () => ({ baseUrl: "http://model.test/v1/chat/completions", apiKey: "k", model: "m" });
  currentMarkdown = () => this.text;
  updateCards = (key: string, change: (c: readonly ReviewCard[]) => readonly ReviewCard[]) => {
    this.lists.set(key, change(this.lists.get(key) ?? []));
  };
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
  /// False stands for a page with no editor to take the text.
  editorReady = true;
  insertMarkdown = (md: string) => {
    if (!this.editorReady) return false;
    this.inserted.push(md);
    return true;
  };
  alert = (m: string) => void this.alerts.push(m);
  showReviews = () => void this.shown++;

  get cards(): readonly ReviewCard[] {
    return this.lists.get(this.key) ?? [];
  }
  /// A document switch: every request is cancelled, another list is shown.
  switchTo(path: string | null, text = "") {
    for (const id of [...this.inFlight.keys()]) this.cancelRequest(id);
    this.key = path ?? UNTITLED;
    this.path = path;
    this.text = text;
  }
}

interface FakeCall {
  messages: ChatMessage[];
  cb: Required<ChatCallbacks>;
  signal: AbortSignal;
  end(): void;
}

/// A chat client the test drives by hand; a cancelled call ends with onDone, as the real one does.
function fakeChat() {
  const calls: FakeCall[] = [];
  const chat: NonNullable<ReviewDeps["streamChat"]> = (_s, messages, cb, signal) =>
    new Promise<void>((resolve) => {
      let ended = false;
      const call: FakeCall = {
        messages,
        cb: cb as Required<ChatCallbacks>,
        signal: signal!,
        end: () => {
          if (ended) return;
          ended = true;
          resolve();
        },
      };
      signal!.addEventListener("abort", () => {
        if (ended) return;
        queueMicrotask(() => {
          cb.onDone?.({ complete: false });
          call.end();
        });
      });
      calls.push(call);
    });
  return { calls, chat };
}

const tick = () => new Promise((r) => setTimeout(r, 0));
const prompt = (id: string) => builtinPrompts().find((p) => p.id === id)!;

function setup(extra: ReviewDeps = {}) {
  const shell = new TestShell();
  const { calls, chat } = fakeChat();
  const reviews = createReviews(shell, {
    streamChat: chat,
    buildMaterialsPrompt: async (m) => (m.length ? `\n[素材 ${m.map((x) => x.title).join(",")}]` : ""),
    loadPromptLibrary: () => builtinPrompts(),
    schedule: (run) => run(),
    ...extra,
  });
  return { shell, calls, reviews };
}

describe("card ids", () => {
  it("have the form card-<ms>-<up to six base-36 characters>", () => {
    for (let i = 0; i < 50; i++) expect(newCardId("card-", 1700000000123)).toMatch(/^card-1700000000123-[0-9a-z]{1,6}$/);
    expect(newCardId("cp-")).toMatch(/^cp-\d+-[0-9a-z]{1,6}$/);
  });
});

describe("startReview", () => {
  it("streams into a new card, collapsing the earlier ones", async () => {
    const { shell, calls, reviews } = setup();
    shell.mats = [{ title: "年报", source: "", trust: "一手资料", body: "b", fileName: "年报.md", path: "/m/年报.md" }];
    void reviews.startReview(prompt("builtin-evidence"), "选中的段落");
    await tick();
    void reviews.startReview(prompt("builtin-research"), "调研主题");
    await tick();
    expect(shell.cards.map((c) => [c.promptName, c.collapsed, c.status, c.materialsCount])).toEqual([
      ["证据检查", true, "streaming", 1],
      ["调查研究", false, "streaming", 1],
    ]);

    const [evidence, research] = calls;
    expect(evidence.messages[0]).toEqual({ role: "system", content: CRITIC_PERSONA });
    expect(evidence.messages[1].content).toBe(prompt("builtin-evidence").template.replace("{{selection}}", "选中的段落").replace("{{document}}", shell.text) + "\n[素材 年报]");
    expect(research.messages[0].content).toBe(prompt("builtin-research").systemPrompt);

    research.cb.onReasoning("先想");
    research.cb.onContent("结论");
    research.cb.onContent("：不足");
    research.cb.onDone({ complete: true });
    expect(shell.cards[1]).toMatchObject({ status: "done", reasoning: "先想", content: "结论：不足", insertable: false });
    expect(shell.cards[1].error).toBeUndefined();
    expect(shell.inFlight.has(shell.cards[1].id)).toBe(false);
    expect(shell.inFlight.has(shell.cards[0].id)).toBe(true);
  });

  it("an answer without text ends as done with the empty-answer notice", async () => {
    const { shell, calls, reviews } = setup();
    void reviews.startReview(prompt("builtin-opponent"), "q");
    await tick();
    calls[0].cb.onReasoning("想了很久");
    calls[0].cb.onContent("  \n ");
    calls[0].cb.onDone({ complete: true });
    expect(shell.cards[0]).toMatchObject({ status: "done", error: EMPTY_ANSWER_NOTICE, reasoning: "想了很久" });
  });

  it("an answer whose stream stopped before the model finished keeps its text, with a notice", async () => {
    const { shell, calls, reviews } = setup();
    void reviews.startReview(prompt("builtin-opponent"), "q");
    await tick();
    calls[0].cb.onContent("写到一半");
    calls[0].cb.onDone({ complete: false });
    expect(shell.cards[0]).toMatchObject({ status: "done", content: "写到一半", error: CUT_OFF_NOTICE });
  });

  it("a failure shows on the card", async () => {
    const { shell, calls, reviews } = setup();
    void reviews.startReview(prompt("builtin-opponent"), "q");
    await tick();
    calls[0].cb.onContent("半截");
    calls[0].cb.onError(new Error("请求失败 HTTP 401：bad key"));
    expect(shell.cards[0]).toMatchObject({ status: "error", error: "请求失败 HTTP 401：bad key", content: "半截" });
  });

  it("marks only the writing prompt's cards insertable", async () => {
    const { shell, reviews } = setup();
    for (const p of builtinPrompts()) void reviews.startReview(p, "q");
    await tick();
    expect(shell.cards.filter((c) => c.insertable).map((c) => c.promptName)).toEqual(["写作"]);
  });

  it("gathers streamed pieces into one card update per scheduled run", async () => {
    const runs: (() => void)[] = [];
    const { shell, calls, reviews } = setup({ schedule: (run) => runs.push(run) });
    let updates = 0;
    const update = shell.updateCards;
    shell.updateCards = (k, c) => {
      updates++;
      update(k, c);
    };
    void reviews.startReview(prompt("builtin-cliche"), "q");
    await tick();
    updates = 0;
    for (const piece of "一二三四五六七八九十") calls[0].cb.onContent(piece);
    expect(runs).toHaveLength(1);
    expect(shell.cards[0].content).toBe("");
    runs[0]();
    expect(updates).toBe(1);
    expect(shell.cards[0].content).toBe("一二三四五六七八九十");
    calls[0].cb.onContent("尾");
    calls[0].cb.onDone({ complete: true }); // the end does not wait for the next frame
    expect(shell.cards[0]).toMatchObject({ content: "一二三四五六七八九十尾", status: "done" });
  });
});

describe("the settings a review is sent with", () => {
  it("a review started before the settings have loaded waits for them and goes where they say", async () => {
    let load!: (s: AISettings) => void;
    const { shell } = setup();
    const loaded = new Promise<AISettings>((r) => (load = r));
    const seen: AISettings[] = [];
    shell.settings = () => loaded;
    const chat = createReviews(shell, {
      streamChat: async (s, _m, cb) => {
        seen.push(s);
        cb.onDone?.({ complete: true });
      },
      buildMaterialsPrompt: async () => "",
      schedule: (run) => run(),
    });
    const started = chat.startReview(prompt("builtin-evidence"), "选段");
    await tick();
    expect(seen).toEqual([]);
    expect(shell.cards[0].status).toBe("streaming");
    load({ baseUrl: "http://127.0.0.1:8080/v1/chat/completions", apiKey: "", model: "local" });
    await started;
    expect(seen.map((s) => s.baseUrl)).toEqual(["http://127.0.0.1:8080/v1/chat/completions"]);
    expect(shell.cards[0].status).toBe("done");
  });

  it("settings that cannot be read fail the card with their message and send nothing", async () => {
    const { shell, calls, reviews } = setup();
    shell.settings = () => Promise.reject(new Error("AI 设置读取失败（不是有效的设置记录）……"));
    await reviews.startReview(prompt("builtin-evidence"), "选段");
    expect(calls).toEqual([]);
    expect(shell.cards[0]).toMatchObject({ status: "error", error: "AI 设置读取失败（不是有效的设置记录）……" });
    expect(shell.inFlight.size).toBe(0);
  });

  it("a document switch while the settings load sends nothing", async () => {
    let load!: (s: AISettings) => void;
    const { shell, calls, reviews } = setup();
    shell.settings = () => new Promise<AISettings>((r) => (load = r));
    shell.switchTo("/w/甲.md");
    const started = reviews.startReview(prompt("builtin-evidence"), "选段");
    await tick();
    shell.switchTo("/w/乙.md");
    load({ baseUrl: "http://127.0.0.1:1/", apiKey: "", model: "m" });
    await started;
    expect(calls).toEqual([]);
  });
});

describe("a quote longer than a prompt takes", () => {
  it.each([
    { name: "at the budget: whole, no note", length: DOCUMENT_BUDGET, sent: DOCUMENT_BUDGET, cut: false },
    { name: "one over: cut, with the note", length: DOCUMENT_BUDGET + 1, sent: DOCUMENT_BUDGET, cut: true },
    { name: "a whole 300,000-character document", length: 300_000, sent: DOCUMENT_BUDGET, cut: true },
  ])("$name", async ({ length, sent, cut }) => {
    const { shell, calls, reviews } = setup();
    const quote = "字".repeat(length);
    const selectionOnly: PromptRecord = { id: "x", name: "只看选文", template: "{{selection}}", builtin: false };
    void reviews.startReview(selectionOnly, quote);
    await tick();
    expect(calls[0].messages[1].content.length).toBe(sent);
    expect(!!shell.cards[0].quoteCut).toBe(cut);
    expect(shell.cards[0].quote.length).toBe(length);
  });

  it("never splits a character outside the Basic Multilingual Plane", () => {
    const text = "字".repeat(DOCUMENT_BUDGET - 1) + "😀😀";
    expect(cutSelection(text)).toEqual({ text: "字".repeat(DOCUMENT_BUDGET - 1), cut: true });
  });
});

describe("re-running, deleting, switching documents", () => {
  it("a re-run replaces the card in place; the old request no longer touches it", async () => {
    const { shell, calls, reviews } = setup();
    void reviews.startReview(prompt("builtin-write"), "续写这里");
    void reviews.startReview(prompt("builtin-cliche"), "另一段");
    await tick();
    calls[0].cb.onContent("第一次的回答");
    calls[0].cb.onDone({ complete: true });
    const first = shell.cards[0];
    shell.updateCards(shell.key, (cards) => cards.map((c) => (c.id === first.id ? { ...c, inserted: true, savedTo: "/x.md" } : c)));

    void reviews.retryReview(shell.cards[0]);
    await tick();
    expect(shell.cards[0]).toEqual({
      ...first,
      content: "",
      contentGrowth: undefined,
      reasoning: "",
      status: "streaming",
      collapsed: false,
      inserted: undefined,
      savedTo: undefined,
      error: undefined,
    });
    expect(Object.keys(shell.cards[0])).not.toContain("savedTo");
    expect(shell.cards.map((c) => c.id)).toEqual([first.id, shell.cards[1].id]);
    expect(calls[2].messages[1].content).toContain("续写这里");

    // a re-run of a streaming card cancels its request first
    void reviews.retryReview(shell.cards[0]);
    await tick();
    expect(calls[2].signal.aborted).toBe(true);
    calls[2].cb.onContent("迟到的旧片段");
    calls[3].cb.onContent("新回答");
    calls[3].cb.onDone({ complete: true });
    expect(shell.cards[0]).toMatchObject({ content: "新回答", status: "done" });
  });

  it("a re-run whose prompt no longer exists sends the quote under the critic persona", async () => {
    const { shell, calls, reviews } = setup({ loadPromptLibrary: () => [] });
    shell.mats = [{ title: "访谈", source: "", trust: "传闻", body: "", fileName: "a.md", path: "/a.md" }];
    const gone: PromptRecord = { id: "custom-1", name: "读者视角", template: "请读：{{selection}}", builtin: false, systemPrompt: "人格" };
    void reviews.startReview(gone, "原文");
    await tick();
    calls[0].cb.onDone({ complete: true });
    void reviews.retryReview(shell.cards[0]);
    await tick();
    expect(calls[1].messages).toEqual([
      { role: "system", content: CRITIC_PERSONA },
      { role: "user", content: "原文\n[素材 访谈]" },
    ]);
    expect(shell.cards[0].promptName).toBe("读者视角");
  });

  it("a re-run reads the document afresh", async () => {
    const whole: PromptRecord = { id: "x", name: "看全文", template: "{{document}}", builtin: false };
    const { shell, calls, reviews } = setup({ loadPromptLibrary: () => [whole] });
    void reviews.startReview(whole, "q");
    await tick();
    calls[0].cb.onDone({ complete: true });
    shell.text = "改过的全文";
    void reviews.retryReview(shell.cards[0]);
    await tick();
    expect(calls[1].messages[1].content).toBe("改过的全文");
  });

  it("deleting cancels the request and removes the card", async () => {
    const { shell, calls, reviews } = setup();
    void reviews.startReview(prompt("builtin-cliche"), "q");
    await tick();
    const card = shell.cards[0];
    reviews.deleteCard(card);
    expect(calls[0].signal.aborted).toBe(true);
    expect(shell.inFlight.size).toBe(0);
    expect(shell.cards).toEqual([]);
    await tick();
    calls[0].cb.onContent("迟到");
    expect(shell.cards).toEqual([]);
  });

  it("a document switch stops the request and keeps the partial card under its document", async () => {
    const { shell, calls, reviews } = setup();
    shell.switchTo("/w/甲.md", "甲的正文");
    void reviews.startReview(prompt("builtin-cliche"), "甲的段落");
    await tick();
    calls[0].cb.onContent("已经收到的部分");
    shell.switchTo("/w/乙.md", "乙的正文");
    expect(calls[0].signal.aborted).toBe(true);
    await tick();
    expect(shell.cards).toEqual([]);
    expect(shell.lists.get("/w/甲.md")).toMatchObject([{ content: "已经收到的部分", status: "done" }]);
    expect(shell.inFlight.size).toBe(0);
  });

  it("a request cancelled while materials are being read never starts", async () => {
    let release!: (text: string) => void;
    const { shell, calls, reviews } = setup({ buildMaterialsPrompt: () => new Promise((r) => (release = r)) });
    shell.switchTo("/w/甲.md");
    const started = reviews.startReview(prompt("builtin-cliche"), "q");
    await tick();
    shell.switchTo("/w/乙.md");
    release("");
    await started;
    expect(calls).toHaveLength(0);
    expect(shell.lists.get("/w/甲.md")![0].status).toBe("done");
  });

  it("collapse flips; picking blank text starts nothing", async () => {
    const { shell, reviews } = setup();
    expect(reviews.pick(prompt("builtin-cliche"), " \u3000\n")).toBe(false);
    expect(shell.cards).toEqual([]);
    expect(shell.shown).toBe(0);
    expect(reviews.pick(prompt("builtin-cliche"), "  要评的段落 \n")).toBe(true);
    await tick();
    expect(shell.shown).toBe(1);
    expect(shell.cards[0].quote).toBe("要评的段落");
    reviews.toggleCard(shell.cards[0]);
    expect(shell.cards[0].collapsed).toBe(true);
    reviews.toggleCard(shell.cards[0]);
    expect(shell.cards[0].collapsed).toBe(false);
  });
});

describe("insert", () => {
  it("is offered for the writing prompt's finished, non-blank answer, once", async () => {
    const { shell, calls, reviews } = setup();
    void reviews.startReview(prompt("builtin-write"), "q");
    void reviews.startReview(prompt("builtin-cliche"), "q");
    await tick();
    const write = () => shell.cards[0];
    reviews.insertCard(write()); // still streaming
    calls[0].cb.onContent("续写的段落。");
    calls[0].cb.onDone({ complete: true });
    calls[1].cb.onContent("批评");
    calls[1].cb.onDone({ complete: true });
    reviews.insertCard(shell.cards[1]); // not the writing prompt
    reviews.insertCard(write());
    reviews.insertCard(write());
    expect(shell.inserted).toEqual(["续写的段落。"]);
    expect(write().inserted).toBe(true);
  });

  it("is not marked inserted when there is no editor to take the text", async () => {
    const { shell, calls, reviews } = setup();
    void reviews.startReview(prompt("builtin-write"), "q");
    await tick();
    calls[0].cb.onContent("续写的段落。");
    calls[0].cb.onDone({ complete: true });
    shell.editorReady = false;
    reviews.insertCard(shell.cards[0]);
    expect(shell.cards[0].inserted).toBeUndefined();
    shell.editorReady = true;
    reviews.insertCard(shell.cards[0]);
    expect(shell.inserted).toEqual(["续写的段落。"]);
    expect(shell.cards[0].inserted).toBe(true);
  });
});

describe("saving a review", () => {
  let root: string;
  beforeEach(async () => {
    root = await mkdtemp(join(tmpdir(), "quillbox-reviews-"));
  });
  afterEach(() => rm(root, { recursive: true, force: true }));

  const at = new Date(2026, 2, 5, 9, 7, 3);

  it("names the file after the local time and the prompt without slashes", () => {
    expect(reviewFileName("证据/检查\\v2", at)).toBe("20260305-090703-证据检查v2.md");
  });

  it("writes the review beside the document and marks the card", async () => {
    const { shell, calls, reviews } = setup({ fs: nodeFs, now: () => at });
    shell.switchTo(join(root, "第一章.md"));
    void reviews.startReview(prompt("builtin-cliche"), "第一行\n第二行");
    await tick();
    calls[0].cb.onReasoning("推理过程");
    calls[0].cb.onContent("## 问题\n\n太空泛。");
    calls[0].cb.onDone({ complete: true });
    await reviews.saveCard(shell.cards[0]);
    const path = join(root, "第一章.reviews", "20260305-090703-陈词滥调检测.md");
    expect(shell.cards[0].savedTo).toBe(path);
    expect(shell.refreshed).toBe(1);
    expect(await readFile(path, "utf8")).toBe(
      [
        "# 评审：陈词滥调检测",
        "",
        "- 文章：第一章",
        `- 时间：${at.toLocaleString("zh-CN")}`,
        "",
        "> 第一行\n> 第二行",
        "",
        "## 问题\n\n太空泛。",
        "",
        "---",
        "",
        "## 思考过程",
        "",
        "推理过程",
        "",
      ].join("\n"),
    );
  });

  it("leaves out the reasoning part when there is none", () => {
    const card = { promptName: "p", quote: "q", content: "c", reasoning: "" } as ReviewCard;
    expect(formatReviewFile(card, "/w/a.b.md", at)).toBe(`# 评审：p\n\n- 文章：a.b\n- 时间：${at.toLocaleString("zh-CN")}\n\n> q\n\nc\n`);
  });

  it("asks for a path first in an untitled document, and reports a failed write", async () => {
    const { shell, calls, reviews } = setup({ fs: nodeFs, now: () => at });
    void reviews.startReview(prompt("builtin-cliche"), "q");
    await tick();
    calls[0].cb.onContent("c");
    calls[0].cb.onDone({ complete: true });
    await reviews.saveCard(shell.cards[0]);
    expect(shell.alerts).toEqual([SAVE_NEEDS_PATH]);

    await writeFile(join(root, "第一章.reviews"), "a file in the way");
    shell.path = join(root, "第一章.md");
    await reviews.saveCard(shell.cards[0]);
    expect(shell.alerts[1].startsWith(SAVE_FAILED)).toBe(true);
    expect(shell.alerts[1].length).toBeGreaterThan(SAVE_FAILED.length);
    expect(shell.cards[0].savedTo).toBeUndefined();
  });

  it("two saves within one second get two files", async () => {
    const { shell, calls, reviews } = setup({ fs: nodeFs, now: () => at });
    shell.switchTo(join(root, "文.md"));
    void reviews.startReview(prompt("builtin-cliche"), "q");
    void reviews.startReview(prompt("builtin-cliche"), "q");
    await tick();
    for (const [i, call] of calls.entries()) {
      call.cb.onContent(`第${i + 1}份`);
      call.cb.onDone({ complete: true });
    }
    await Promise.all(shell.cards.map((c) => reviews.saveCard(c)));
    await reviews.saveCard({ ...shell.cards[0], savedTo: undefined });
    const names = (await readdir(join(root, "文.reviews"))).sort();
    expect(names).toEqual(["20260305-090703-陈词滥调检测-2.md", "20260305-090703-陈词滥调检测-3.md", "20260305-090703-陈词滥调检测.md"].sort());
    const bodies = await Promise.all(names.map((n) => readFile(join(root, "文.reviews", n), "utf8")));
    expect(bodies.filter((b) => b.includes("第1份"))).toHaveLength(2);
    expect(bodies.filter((b) => b.includes("第2份"))).toHaveLength(1);
  });

  it.each([
    ["a.md", [], "a.md"],
    ["a.md", ["A.MD"], "a-2.md"],
    ["a.md", ["a.md", "a-2.md", "a-3.md"], "a-4.md"],
  ])("%s with %j taken is written as %s", (name, taken, want) => {
    expect(freeReviewFileName(name, new Set(taken.map((t) => t.toLowerCase())))).toBe(want);
  });

  it("saving again after a re-run writes a new file", async () => {
    let clock = at.getTime();
    const { shell, calls, reviews } = setup({ fs: nodeFs, now: () => new Date((clock += 1000)) });
    shell.switchTo(join(root, "文.md"));
    void reviews.startReview(prompt("builtin-cliche"), "q");
    await tick();
    calls[0].cb.onContent("一");
    calls[0].cb.onDone({ complete: true });
    await reviews.saveCard(shell.cards[0]);
    void reviews.retryReview(shell.cards[0]);
    await tick();
    expect(shell.cards[0].savedTo).toBeUndefined();
    calls[1].cb.onContent("二");
    calls[1].cb.onDone({ complete: true });
    await reviews.saveCard(shell.cards[0]);
    expect(await readdir(join(root, "文.reviews"))).toEqual(["20260305-090704-陈词滥调检测.md", "20260305-090705-陈词滥调检测.md"]);
  });
});

describe("a review against a real event-stream server", () => {
  it("streams reasoning and answer into the card and sends the materials", async () => {
    const server = await startModelServer();
    try {
      server.next({ content: "<think>看看证据</think>证据不足，**需要**数据。", pieces: 2 });
      const shell = new TestShell();
      shell.settings = () => ({ baseUrl: server.url, apiKey: "sk-1", model: "glm-5.3-flash" });
      shell.mats = [{ title: "笔记", source: "", trust: "一手资料", body: "营收 12%", fileName: "笔记.md", path: "/m/笔记.md" }];
      const reviews = createReviews(shell, {
        streamChat: (s, m, cb, signal) => streamChat(s, m, cb, signal, (url, init) => fetch(url, init)),
        schedule: (run) => setTimeout(run, 0),
      });
      await reviews.startReview(prompt("builtin-evidence"), "选段");
      expect(shell.cards[0]).toMatchObject({ reasoning: "看看证据", content: "证据不足，**需要**数据。", status: "done" });
      const body = server.requests[0].body;
      expect(body.messages[1].content.endsWith("### 素材：《笔记》（分级：一手资料）\n营收 12%\n")).toBe(true);
    } finally {
      await server.close();
    }
  });
});
