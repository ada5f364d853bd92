import { describe, expect, it, vi } from "vitest";
import { CUT_OFF_NOTICE } from "../chat";
import { isJournalDocument } from "../../journal/paths";
import type { AISettings } from "../settings";
import type { MaterialRecord } from "../../materials/store";
import { ANSWER_SYSTEM, createCopilot, type CheckOutcome, type CopilotCard, type CopilotHost } from "./copilot";
import type { Intent } from "./classify";
import type { CursorBlock } from "./rules";
import { BUDGET_KEY, type CopilotStore } from "./store";

const WS = "/w/稿";
const DOC = `${WS}/第一章.md`;
const T0 = new Date(2026, 2, 1, 10, 0, 0).getTime();
const SETTINGS: AISettings = { baseUrl: "http://127.0.0.1:9/v1/chat/completions", apiKey: "k", model: "m" };

const material = (title: string, body: string, trust = "媒体报道"): MaterialRecord =>
  ({ title, body, trust, source: "", fileName: title + ".md", path: `${WS}/第一章.materials/${title}.md` }) as MaterialRecord;

function memoryStore(entries: Record<string, string> = {}): CopilotStore & { map: Map<string, string> } {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, v),
    removeItem: (k) => void map.delete(k),
  };
}

interface Setup {
  markdown: string;
  block?: CursorBlock | null;
  path?: string | null;
  materials?: MaterialRecord[];
  store?: Record<string, string>;
  intent?: Intent;
  classify?: (paragraph: string) => Promise<Intent>;
  settings?: () => AISettings | Promise<AISettings>;
  buildMaterials?: () => Promise<string>;
}

/// A copilot over a page shell stand-in with a fixed clock.
function setup(s: Setup) {
  let clock = T0;
  const state = {
    key: s.path ?? "__untitled__",
    path: s.path === undefined ? DOC : s.path,
    markdown: s.markdown,
    block: s.block === undefined ? null : s.block,
    materials: s.materials ?? [],
    workspace: WS as string | null,
  };
  const lists = new Map<string, readonly CopilotCard[]>();
  const inFlight = new Map<string, () => void>();
  const streams: { messages: { role: string; content: string }[]; callbacks: any; signal?: AbortSignal }[] = [];
  const classified: string[] = [];
  let serialized = 0;
  const store = memoryStore(s.store);
  const host: CopilotHost = {
    documentKey: () => state.key,
    docPath: () => state.path,
    workspace: () => state.workspace,
    materials: () => state.materials,
    // the journal marks its documents quiet
    quiet: () => isJournalDocument(state.workspace, state.key),
    settings: s.settings ?? (() => SETTINGS),
    currentMarkdown: () => {
      serialized++;
      return state.markdown;
    },
    cursorBlock: () => state.block,
    updateCopilotCards: (key, change) => lists.set(key, change(lists.get(key) ?? [])),
    enterRequest: (id, cancel) => inFlight.set(id, cancel),
    finishRequest: (id) => inFlight.delete(id),
    cancelRequest: (id) => {
      inFlight.get(id)?.();
      inFlight.delete(id);
    },
  };
  const copilot = createCopilot(host, {
    store,
    now: () => clock,
    random: () => 0.123456789,
    streamChat: async (_settings, messages, callbacks, signal) => {
      streams.push({ messages, callbacks, signal });
    },
    buildMaterialsPrompt: s.buildMaterials ?? (async (m) => (m.length ? `\n\n[素材 ${m.length} 条]` : "")),
    classifyIntent: async (_settings, paragraph) => {
      classified.push(paragraph);
      return s.classify ? s.classify(paragraph) : s.intent ?? "none";
    },
    schedule: (run) => run(),
  });
  return {
    copilot,
    state,
    store,
    streams,
    classified,
    inFlight,
    cards: (key = state.key) => lists.get(key) ?? [],
    serialized: () => serialized,
    advance: (ms: number) => (clock += ms),
    setClock: (at: number) => (clock = at),
  };
}

const atEnd = (text: string): CursorBlock => ({ text, atEnd: true });
const Q8 = "这个数据从哪里来？"; // 9 characters
const CLAIM60 = "我认为中国新能源汽车的渗透率在二零二四年已经超过一半，宁德时代的电池出货量继续领先全球市场，比亚迪的销量也创下了新的纪录。";
const CLAIM80 = CLAIM60 + "这一趋势意味着传统燃油车企必须在未来三年内完成转型，否则将被市场彻底淘汰出局。";
/// Long enough for the classifier, and no claim for the quick rules.
const EXCLAIM80 = CLAIM80.replace(/。$/, "！");
const BATTERY = material("宁德时代年报", "电池出货量全球第一。\n第二行");

describe("copilotCheck, one check at a time", () => {
  it("has a long enough claim fixture", () => {
    expect(CLAIM60.length).toBeGreaterThanOrEqual(60);
    expect(CLAIM60.length).toBeLessThan(80);
    expect(CLAIM80.length).toBeGreaterThanOrEqual(81);
  });

  it.each<[string, Setup, CheckOutcome, number]>([
    // [case, setup, outcome, classifier calls]
    ["a journal entry", { markdown: Q8, block: atEnd(Q8), path: `${WS}/journal/2026-03-01.md` }, "journal", 0],
    ["a file in a journal subfolder", { markdown: Q8, block: atEnd(Q8), path: `${WS}/journal/旧/草稿.md` }, "journal", 0],
    ["a folder named like the journal is not it", { markdown: Q8, block: atEnd(Q8), path: `${WS}/journalism/a.md` }, "answer", 0],
    ["an untitled document", { markdown: Q8, block: atEnd(Q8), path: null }, "answer", 0],
    ["a document outside the workspace", { markdown: Q8, block: atEnd(Q8), path: "/elsewhere/a.md" }, "answer", 0],
    ["switched off", { markdown: Q8, block: atEnd(Q8), store: { "quillbox.copilotEnabled": "false" } }, "off", 0],
    ["anything but false is on", { markdown: Q8, block: atEnd(Q8), store: { "quillbox.copilotEnabled": "no" } }, "answer", 0],
    ["a blank document", { markdown: " \n\u3000\n", block: atEnd("") }, "blank", 0],
    ["the cursor mid-paragraph", { markdown: Q8, block: { text: Q8, atEnd: false } }, "no-paragraph", 0],
    ["the cursor at the end of the same paragraph", { markdown: Q8, block: atEnd(`  ${Q8}\u3000`) }, "answer", 0],
    ["no sentence-final punctuation", { markdown: "这一段还没写完", block: atEnd("这一段还没写完") }, "unfinished", 0],
    ["an empty block", { markdown: "正文。", block: atEnd("") }, "unfinished", 0],
    ["7 in all: 6 characters before ？", { markdown: "今天吃什么呢？", block: atEnd("今天吃什么呢？") }, "undecided", 0],
    ["8 in all: 7 characters before ？", { markdown: "今天该吃什么呢？", block: atEnd("今天该吃什么呢？") }, "answer", 0],
    ["8 characters ending in ? and white space", { markdown: "which one? \n", block: atEnd("which one? ") }, "answer", 0],
    ["写个脚本, whatever its punctuation", { markdown: "能不能帮我写个脚本来统计字数？", block: atEnd("能不能帮我写个脚本来统计字数？") }, "out-of-scope", 0],
    ["画个图 in a long claim", { markdown: CLAIM80 + "画个图。", block: atEnd(CLAIM80 + "画个图。") }, "out-of-scope", 0],
    ["a 60-character claim with a scoring material", { markdown: CLAIM60, block: atEnd(CLAIM60), materials: [BATTERY] }, "materials", 0],
    ["a 60-character claim whose materials do not score", { markdown: CLAIM60, block: atEnd(CLAIM60), materials: [material("天气", "晴")] }, "no-match", 0],
    ["a 60-character claim without materials", { markdown: CLAIM60, block: atEnd(CLAIM60) }, "undecided", 0],
    ["a claim holding a question mark", { markdown: "为什么？" + CLAIM60, block: atEnd("为什么？" + CLAIM60), materials: [BATTERY] }, "undecided", 0],
    ["an 80-character claim without materials, classified none", { markdown: CLAIM80, block: atEnd(CLAIM80) }, "classified-none", 1],
    ["an 80-character claim with materials takes the quick rule", { markdown: CLAIM80, block: atEnd(CLAIM80), materials: [BATTERY] }, "materials", 0],
    ["79 undecided characters are not classified", { markdown: EXCLAIM80.slice(1), block: atEnd(EXCLAIM80.slice(-79)) }, "undecided", 0],
    ["an undecided paragraph classified as a question", { markdown: EXCLAIM80, block: atEnd(EXCLAIM80), intent: "answer" }, "answer", 1],
    ["an undecided paragraph classified as needing materials", { markdown: EXCLAIM80, block: atEnd(EXCLAIM80), intent: "materials", materials: [BATTERY] }, "materials", 1],
    ["an undecided paragraph classified as needing materials, none scoring", { markdown: EXCLAIM80, block: atEnd(EXCLAIM80), intent: "materials" }, "no-match", 1],
    ["no cursor: the last piece between blank lines", { markdown: `# 标题\n\n第一段。\n\n${Q8}\n\n`, block: null }, "answer", 0],
    ["no cursor: a heading ending in ？ is skipped", { markdown: `${CLAIM60.slice(0, 10)}\n\n## 这个标题是一个问题吗？\n`, block: null }, "unfinished", 0],
    ["no cursor: only headings", { markdown: "# 这个标题是一个问题吗？\n\n## 还有一个标题是问题吗？", block: null }, "no-paragraph", 0],
    ["no cursor: blank lines holding white space", { markdown: `前文。\n \u3000\n${Q8}`, block: null }, "answer", 0],
  ])("%s", async (_name, s, outcome, classifications) => {
    const t = setup(s);
    expect(await t.copilot.check()).toBe(outcome);
    expect(t.classified.length).toBe(classifications);
    const kinds = t.cards().map((c) => c.kind);
    expect(kinds).toEqual(outcome === "answer" || outcome === "materials" ? [outcome] : []);
    await vi.waitFor(() => expect(t.streams.length).toBe(outcome === "answer" ? 1 : 0));
  });
});

describe("copilotCheck over time", () => {
  it("reads the whole document only when the cursor block cannot show it is not blank, or for a note", async () => {
    const t = setup({ markdown: "长文。\n\n还没写完", block: atEnd("还没写完"), store: { "quillbox.copilotCooldownMs": "1" } });
    expect(await t.copilot.check()).toBe("unfinished");
    expect(t.serialized()).toBe(0);
    t.state.block = atEnd(Q8);
    expect(await t.copilot.check()).toBe("answer");
    await vi.waitFor(() => expect(t.streams.length).toBe(1));
    expect(t.serialized()).toBe(1);
    t.state.block = null;
    t.state.markdown = "还没写完";
    t.advance(10);
    expect(await t.copilot.check()).toBe("unfinished");
    expect(t.serialized()).toBe(2);
  });

  it("holds notes back for the cooldown read from the store", async () => {
    const t = setup({ markdown: Q8, block: atEnd(Q8), store: { "quillbox.copilotCooldownMs": "5000" } });
    expect(await t.copilot.check()).toBe("answer");
    t.advance(4999);
    expect(await t.copilot.check()).toBe("cooldown");
    t.advance(1);
    expect(await t.copilot.check()).toBe("answer");
    expect(t.cards().length).toBe(2);
  });

  it("starts the cooldown on a note that found no material, not on a muted kind", async () => {
    const t = setup({ markdown: CLAIM60, block: atEnd(CLAIM60), materials: [material("天气", "晴")] });
    expect(await t.copilot.check()).toBe("no-match");
    expect(await t.copilot.check()).toBe("cooldown");

    const m = setup({ markdown: Q8, block: atEnd(Q8) });
    m.copilot.muteKind("answer");
    m.copilot.muteKind("materials");
    expect(await m.copilot.check()).toBe("muted");
    expect(await m.copilot.check()).toBe("muted");
    m.state.markdown = CLAIM60;
    m.state.block = atEnd(CLAIM60);
    m.state.materials = [BATTERY];
    expect(await m.copilot.check()).toBe("muted");
    m.copilot.unmuteAll();
    expect(await m.copilot.check()).toBe("materials");
  });

  it("classifies at most 20 undecided paragraphs a local day, and again the next day", async () => {
    const t = setup({ markdown: CLAIM80, block: atEnd(CLAIM80), store: { "quillbox.copilotCooldownMs": "1" } });
    t.setClock(new Date(2026, 2, 1, 8, 0).getTime());
    for (let i = 0; i < 20; i++) {
      expect(await t.copilot.check()).toBe("classified-none");
      t.advance(60_000);
    }
    expect(JSON.parse(t.store.map.get(BUDGET_KEY)!)).toEqual({ date: "2026-03-01", count: 20 });
    t.setClock(new Date(2026, 2, 1, 23, 59, 59).getTime());
    expect(await t.copilot.check()).toBe("budget");
    expect(t.classified.length).toBe(20);
    t.setClock(new Date(2026, 2, 2, 0, 0, 1).getTime());
    expect(await t.copilot.check()).toBe("classified-none");
    expect(t.classified.length).toBe(21);
    expect(JSON.parse(t.store.map.get(BUDGET_KEY)!)).toEqual({ date: "2026-03-02", count: 1 });
  });

  it("reads the switch from the store at each check", async () => {
    const t = setup({ markdown: Q8, block: atEnd(Q8), store: { "quillbox.copilotCooldownMs": "1" } });
    t.store.setItem("quillbox.copilotEnabled", "false");
    expect(await t.copilot.check()).toBe("off");
    t.store.setItem("quillbox.copilotEnabled", "true");
    expect(await t.copilot.check()).toBe("answer");
  });

  it("drops a late classification when another document was opened meanwhile, or a journal entry", async () => {
    let answer!: (i: Intent) => void;
    const held = () => new Promise<Intent>((resolve) => (answer = resolve));
    const t = setup({ markdown: CLAIM80, block: atEnd(CLAIM80), classify: held });
    const pending = t.copilot.check();
    await vi.waitFor(() => expect(answer).toBeTypeOf("function"));
    t.state.key = t.state.path = `${WS}/第二章.md`;
    answer("answer");
    expect(await pending).toBe("switched");
    expect(t.cards(DOC)).toEqual([]);
    expect(t.cards(`${WS}/第二章.md`)).toEqual([]);
    expect(t.streams).toEqual([]);

    const j = setup({ markdown: CLAIM80, block: atEnd(CLAIM80), classify: held });
    answer = undefined!;
    const late = j.copilot.check();
    await vi.waitFor(() => expect(answer).toBeTypeOf("function"));
    j.state.key = j.state.path = `${WS}/journal/2026-03-01.md`;
    answer("answer");
    expect(await late).toBe("switched");
    expect(j.cards()).toEqual([]);
  });
});

describe("answer and materials cards", () => {
  it("streams an answer with the template, the document and the materials prompt", async () => {
    const markdown = `# 第一章\n\n前文。\n\n  ${Q8}  `;
    const t = setup({ markdown, block: atEnd(`  ${Q8}  `), materials: [BATTERY] });
    await t.copilot.check();
    await Promise.resolve();
    const [card] = t.cards();
    expect(card).toMatchObject({ id: `cp-${T0}-${(0.123456789).toString(36).slice(2, 8)}`, kind: "answer", trigger: Q8, content: "", status: "streaming", createdAt: T0 });
    expect(card.id).toMatch(/^cp-\d+-[0-9a-z]{1,6}$/);
    expect([...t.inFlight.keys()]).toEqual([card.id]);
    await vi.waitFor(() => expect(t.streams.length).toBe(1));
    const [{ messages, callbacks }] = t.streams;
    expect(messages).toEqual([
      { role: "system", content: ANSWER_SYSTEM },
      { role: "user", content: `作者写作时停下问了一个问题：\n\n「${Q8}」\n\n---\n\n全文背景（可能压缩）：\n\n${markdown}\n\n[素材 1 条]` },
    ]);
    callbacks.onReasoning("想");
    callbacks.onContent("数据来自");
    callbacks.onContent("年报。");
    expect(t.cards()[0]).toMatchObject({ content: "数据来自年报。", reasoning: "想", status: "streaming" });
    callbacks.onDone({ complete: true });
    expect(t.cards()[0].status).toBe("done");
    expect(t.inFlight.size).toBe(0);
  });

  it.each([
    ["an error from the client", (cb: any) => cb.onError(new Error("请求失败 HTTP 401：bad")), { status: "error", error: "请求失败 HTTP 401：bad" }],
    ["an empty answer", (cb: any) => cb.onDone({ complete: true }), { status: "done", content: "" }],
    [
      "an answer whose stream stopped before its end",
      (cb: any) => (cb.onContent("数据来自"), cb.onDone({ complete: false })),
      { status: "done", content: "数据来自", error: CUT_OFF_NOTICE },
    ],
  ])("ends on %s", async (_name, finish, expected) => {
    const t = setup({ markdown: Q8, block: atEnd(Q8) });
    await t.copilot.check();
    await vi.waitFor(() => expect(t.streams.length).toBe(1));
    finish(t.streams[0].callbacks);
    expect(t.cards()[0]).toMatchObject(expected);
  });

  it("keeps a streaming answer with its own document after a switch", async () => {
    const t = setup({ markdown: Q8, block: atEnd(Q8), path: DOC });
    await t.copilot.check();
    await vi.waitFor(() => expect(t.streams.length).toBe(1));
    t.state.key = `${WS}/第二章.md`;
    t.streams[0].callbacks.onContent("半截");
    t.streams[0].callbacks.onDone({ complete: true });
    expect(t.cards(DOC)[0]).toMatchObject({ content: "半截", status: "done" });
    expect(t.cards()).toEqual([]);
  });

  it("deleting a card cancels its request and removes it", async () => {
    const t = setup({ markdown: Q8, block: atEnd(Q8) });
    await t.copilot.check();
    await vi.waitFor(() => expect(t.streams.length).toBe(1));
    t.copilot.deleteCard(t.cards()[0]);
    expect(t.streams[0].signal?.aborted).toBe(true);
    expect(t.inFlight.size).toBe(0);
    expect(t.cards()).toEqual([]);
  });

  it("cuts a long trigger to 140 characters and lists at most three matches", async () => {
    const long = "新能源".repeat(50) + "。";
    const mats = ["新能源一", "新能源二", "新能源三", "新能源四"].map((title) => material(title, `${title}的正文`));
    const t = setup({ markdown: long, block: atEnd(long), materials: mats });
    expect(await t.copilot.check()).toBe("materials");
    const [card] = t.cards();
    expect(card.trigger).toBe(long.slice(0, 140) + "…");
    expect(card).toMatchObject({ kind: "materials", status: "done", content: "" });
    expect(card.matches!.map((m) => m.title)).toEqual(["新能源一", "新能源二", "新能源三"]);
    expect(t.streams.length).toBe(0);
  });
});

describe("after every wait", () => {
  const Q = "这个数据究竟从哪里来？";
  type Hold = { release: () => void; started: () => boolean };
  /// A wait the test releases: the settings load, the classification, or the materials being read.
  function held<T>(value: T): { run: () => Promise<T> } & Hold {
    let release!: () => void;
    let started = false;
    const gate = new Promise<void>((r) => (release = r));
    return { run: async () => ((started = true), await gate, value), release: () => release(), started: () => started };
  }
  const cases: { name: string; markdown: string; wait: "settings" | "classify" | "materials" }[] = [
    { name: "the settings load", markdown: Q, wait: "settings" },
    { name: "a classification", markdown: CLAIM80, wait: "classify" },
    { name: "the materials being read", markdown: Q, wait: "materials" },
  ];
  for (const c of cases) {
    it(`sends nothing when switched off during ${c.name}, nor when another document was opened`, async () => {
      for (const change of ["off", "switched"] as const) {
        const hold = held(c.wait === "settings" ? SETTINGS : c.wait === "classify" ? "answer" : "");
        const t = setup({
          markdown: c.markdown,
          block: atEnd(c.markdown),
          settings: c.wait === "settings" ? (hold.run as () => Promise<AISettings>) : undefined,
          classify: c.wait === "classify" ? (hold.run as () => Promise<Intent>) : undefined,
          buildMaterials: c.wait === "materials" ? (hold.run as () => Promise<string>) : undefined,
        });
        const outcome = t.copilot.check();
        await vi.waitFor(() => expect(hold.started()).toBe(true));
        if (change === "off") t.copilot.toggleEnabled();
        else t.state.key = t.state.path = `${WS}/第二章.md`;
        hold.release();
        const result = await outcome;
        if (c.wait !== "materials") expect(result).toBe(change);
        await new Promise((r) => setTimeout(r, 0));
        expect(t.streams).toEqual([]);
        expect(t.cards(DOC)).toEqual([]);
        expect(t.cards(`${WS}/第二章.md`)).toEqual([]);
        expect([...t.inFlight.keys()]).toEqual([]);
      }
    });
  }

  it("stays quiet, sending nothing, when the settings refuse (no key for the default endpoint)", async () => {
    const t = setup({ markdown: Q, block: atEnd(Q), settings: () => Promise.reject(new Error("还没有设置 API Key")) });
    expect(await t.copilot.check()).toBe("no-settings");
    expect(t.streams).toEqual([]);
    expect(t.cards()).toEqual([]);
  });
});

describe("journal entries", () => {
  const Q = "今天为什么又拖延了这么久？";
  it("keeps an entry an entry by the path it was opened as, whatever workspace is open now", async () => {
    const cases: { path: string; workspace: string | null; quiet: boolean }[] = [
      { path: `${WS}/journal/2026-03-01.md`, workspace: "/w/另一个", quiet: true }, // opened in A, then folder B
      { path: "/下载/journal/2026-03-01.md", workspace: null, quiet: true }, // from outside any workspace
      { path: `${WS}/journal/self.md`, workspace: WS, quiet: true },
      { path: `${WS}/journal/2026-03-01.md`, workspace: WS, quiet: true },
      { path: `${WS}/日记/2026-03-01.md`, workspace: WS, quiet: false },
      { path: `${WS}/journal/旧/2026-03-01.md`, workspace: "/w/另一个", quiet: false },
    ];
    for (const c of cases) {
      const t = setup({ markdown: Q, block: atEnd(Q), path: c.path });
      t.state.workspace = c.workspace;
      expect(await t.copilot.check(), c.path).toBe(c.quiet ? "journal" : "answer");
    }
  });
});

describe("switches", () => {
  it("stores the switch and the muted kinds, dropping unknown kinds and repeats", () => {
    const t = setup({ markdown: "", store: { "quillbox.copilotMuted": '["materials","x"]' } });
    expect(t.copilot.getSwitches()).toEqual({ enabled: true, muted: ["materials"] });
    const seen = vi.fn();
    t.copilot.subscribe(seen);
    t.copilot.toggleEnabled();
    expect(t.store.map.get("quillbox.copilotEnabled")).toBe("false");
    t.copilot.muteKind("answer");
    t.copilot.muteKind("answer");
    t.copilot.muteKind("other");
    expect(JSON.parse(t.store.map.get("quillbox.copilotMuted")!)).toEqual(["materials", "answer"]);
    expect(t.copilot.getSwitches()).toEqual({ enabled: false, muted: ["materials", "answer"] });
    t.copilot.unmuteAll();
    expect(t.store.map.has("quillbox.copilotMuted")).toBe(false);
    expect(t.copilot.getSwitches().muted).toEqual([]);
    expect(seen).toHaveBeenCalledTimes(3);
  });
});
