/// Review cards: starting a review with a prompt, streaming the answer into
/// its card, re-running, deleting, collapsing, saving beside the document and
/// inserting the writing prompt's answer. The page shell keeps the card lists
/// and the in-flight request table; this module works through `ReviewHost`.

import { streamIntoCard } from "./card-stream";
import { CUT_OFF_NOTICE, streamChat as defaultStreamChat, type ChatCallbacks, type ChatMessage } from "./chat";
import { cutSelection, fillTemplate } from "./prompt";
import { WRITE_PROMPT_ID, loadPromptLibrary as defaultLoadLibrary, type PromptRecord } from "./prompts";
import type { AISettings } from "./settings";
import { buildMaterialsPrompt as defaultBuildMaterials } from "../materials/prompt";
import type { MaterialRecord } from "../materials/store";
import { fs as platformFs } from "../platform";

export type CardStatus = "streaming" | "done" | "error";

export type ReviewCard = {
  id: string;
  promptName: string;
  quote: string;
  content: string;
  reasoning: string;
  status: CardStatus;
  error?: string;
  collapsed: boolean;
  materialsCount: number;
  insertable: boolean;
  /// The quote was longer than a prompt takes; only its opening was sent.
  quoteCut?: boolean;
  inserted?: boolean;
  savedTo?: string;
};

export const CRITIC_PERSONA =
  "你是一位严厉、挑剔但建设性的资深编辑，服务于一位写 AI+商业深度分析的中文作者。你的职责是诘问和批评，不是代写。回答直接、具体、尖锐，不奉承，不发金牌。用中文回答，使用 Markdown 组织你的回答。";
export const EMPTY_ANSWER_NOTICE =
  "（模型只返回了思考过程、没有正文：思考链占满了输出预算。请点击重新评审，或在设置里换用其他模型。）";
/// A card whose stream has ended: done, with a notice under an answer the
/// stream stopped before the model finished (`complete` false), or in place
/// of a blank one.
export function finishedCard<T extends ReviewCard>(old: T, complete: boolean, cutOff: string = CUT_OFF_NOTICE): T {
  if (!complete) return { ...old, status: "done", error: cutOff };
  return old.content.trim() ? { ...old, status: "done" } : { ...old, status: "done", error: EMPTY_ANSWER_NOTICE };
}
export const SAVE_NEEDS_PATH = "请先保存当前文档——评审会保存到文章同级目录。";
export const SAVE_FAILED = "保存评审失败：";

/// What the page shell gives the reviews.
export interface ReviewHost {
  /// The open document's key: its path when it was switched in, or "__untitled__".
  documentKey(): string;
  docPath(): string | null;
  materials(): readonly MaterialRecord[];
  /// The AI settings once they have finished loading; rejects with a message
  /// for the author when they cannot be read.
  settings(): AISettings | Promise<AISettings>;
  currentMarkdown(): string;
  /// Changes the card list of a document, open or not.
  updateCards(documentKey: string, change: (cards: readonly ReviewCard[]) => readonly ReviewCard[]): void;
  /// Enters a request under an id, cancelling one already there.
  enterRequest(id: string, cancel: () => void): void;
  /// Removes an ended request from the table, if it is still the one entered.
  finishRequest(id: string, cancel: () => void): void;
  /// Cancels the request under an id and removes it.
  cancelRequest(id: string): void;
  refreshWorkspace(): void;
  /// Inserts into the document; false when there is no editor to take it.
  insertMarkdown(markdown: string): boolean;
  alert(message: string): void;
  /// Called when a picked prompt starts a review: hide the toolbar, close
  /// the palette, open the side panel.
  showReviews?(): void;
}

export interface ReviewFs {
  mkdir(path: string, options?: { recursive?: boolean }): Promise<unknown>;
  writeTextFile(path: string, contents: string, options?: { createNew?: boolean }): Promise<unknown>;
  readDir(path: string): Promise<{ name: string }[]>;
}

export interface ReviewDeps {
  streamChat?: (settings: AISettings, messages: ChatMessage[], callbacks: ChatCallbacks, signal?: AbortSignal) => Promise<void>;
  buildMaterialsPrompt?: (materials: MaterialRecord[]) => Promise<string>;
  loadPromptLibrary?: () => PromptRecord[];
  fs?: ReviewFs;
  now?: () => Date;
  /// Runs a card update later; streamed pieces are gathered until then, so a
  /// fast stream changes a card at most once a frame.
  schedule?: (run: () => void) => void;
}

/// "card-" (or another prefix), the time in milliseconds, "-", up to six base-36 characters.
export function newCardId(prefix = "card-", now = Date.now()): string {
  return `${prefix}${now}-${Math.random().toString(36).slice(2, 8)}`;
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/// Local time as YYYYMMDD-HHMMSS, then "-", the prompt name without slashes, ".md".
export function reviewFileName(promptName: string, at: Date): string {
  const day = `${at.getFullYear()}${pad(at.getMonth() + 1)}${pad(at.getDate())}`;
  const time = `${pad(at.getHours())}${pad(at.getMinutes())}${pad(at.getSeconds())}`;
  return `${day}-${time}-${promptName.replace(/[/\\]/g, "")}.md`;
}

function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

function withoutExtension(name: string): string {
  return name.replace(/\.[^.]+$/, "");
}

/// The name itself when no file in the folder has it (ignoring letter case),
/// else the name with "-2", "-3", … before ".md": two saves within one second
/// never share a file.
export function freeReviewFileName(name: string, taken: ReadonlySet<string>): string {
  const base = name.replace(/\.md$/, "");
  let candidate = name;
  for (let n = 2; taken.has(candidate.toLowerCase()); n++) candidate = `${base}-${n}.md`;
  return candidate;
}

/// The folder `<name>.reviews` beside the document.
export function reviewsFolderFor(docPath: string): string {
  const slash = docPath.lastIndexOf("/");
  return `${docPath.slice(0, slash)}/${withoutExtension(docPath.slice(slash + 1))}.reviews`;
}

export function formatReviewFile(card: ReviewCard, docPath: string, at: Date): string {
  const lines = [
    `# 评审：${card.promptName}`,
    "",
    `- 文章：${withoutExtension(fileNameOf(docPath))}`,
    `- 时间：${at.toLocaleString("zh-CN")}`,
    "",
    card.quote
      .split("\n")
      .map((line) => "> " + line)
      .join("\n"),
    "",
    card.content,
    "",
  ];
  if (card.reasoning) lines.push("---", "", "## 思考过程", "", card.reasoning, "");
  return lines.join("\n");
}

// Card updates of every streaming review run together, on an animation
// frame and at most every CARD_UPDATE_MS: each update repaints the growing
// cards, and a few updates a second read as live text at a fraction of the
// painting.
export const CARD_UPDATE_MS = 100;
let frameQueue: (() => void)[] = [];
let lastRun = -Infinity;

function runFrameQueue(): void {
  lastRun = performance.now();
  const runs = frameQueue;
  frameQueue = [];
  for (const run of runs) run();
}

function onFrame(): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(runFrameQueue);
  else runFrameQueue();
}

function defaultSchedule(run: () => void): void {
  frameQueue.push(run);
  if (frameQueue.length > 1) return;
  const wait = lastRun + CARD_UPDATE_MS - performance.now();
  if (wait > 0) setTimeout(onFrame, wait);
  else onFrame();
}

export interface Reviews {
  /// Picking a prompt: the trimmed selection (or document) is reviewed; blank text starts nothing.
  pick(prompt: PromptRecord, selectionOrDocument: string): boolean;
  startReview(prompt: PromptRecord, quote: string, existingId?: string): Promise<void>;
  retryReview(card: ReviewCard): Promise<void>;
  deleteCard(card: ReviewCard): void;
  toggleCard(card: ReviewCard): void;
  saveCard(card: ReviewCard): Promise<void>;
  insertCard(card: ReviewCard): void;
}

export function createReviews(host: ReviewHost, deps: ReviewDeps = {}): Reviews {
  const stream = deps.streamChat ?? defaultStreamChat;
  const buildMaterials = deps.buildMaterialsPrompt ?? ((m: MaterialRecord[]) => defaultBuildMaterials(m));
  const loadLibrary = deps.loadPromptLibrary ?? (() => defaultLoadLibrary());
  const fs = deps.fs ?? platformFs;
  const now = deps.now ?? (() => new Date());
  const schedule = deps.schedule ?? defaultSchedule;
  // The latest request started for each card id; older requests' callbacks are dropped.
  const latest = new Map<string, object>();

  const change = (key: string, id: string, edit: (card: ReviewCard) => ReviewCard) =>
    host.updateCards(key, (cards) => cards.map((c) => (c.id === id ? edit(c) : c)));

  async function startReview(prompt: PromptRecord, quote: string, existingId?: string): Promise<void> {
    const id = existingId ?? newCardId();
    const controller = new AbortController();
    const cancel = () => controller.abort();
    const token = {};
    latest.set(id, token);
    host.enterRequest(id, cancel);

    const key = host.documentKey();
    const materials = [...host.materials()];
    const selection = cutSelection(quote);
    const card: ReviewCard = {
      id,
      promptName: prompt.name,
      quote,
      content: "",
      reasoning: "",
      status: "streaming",
      collapsed: false,
      materialsCount: materials.length,
      insertable: prompt.id === WRITE_PROMPT_ID,
      ...(selection.cut ? { quoteCut: true } : {}),
    };
    host.updateCards(key, (cards) =>
      existingId ? cards.map((c) => (c.id === id ? card : c)) : [...cards.map((c) => (c.collapsed ? c : { ...c, collapsed: true })), card],
    );

    const current = () => latest.get(id) === token;
    const pieces = streamIntoCard<ReviewCard>((edit) => {
      if (current()) change(key, id, edit);
    }, schedule);
    const end = (edit: (card: ReviewCard) => ReviewCard) => {
      host.finishRequest(id, cancel);
      pieces.flush();
      if (current()) change(key, id, edit);
    };
    const finished = (old: ReviewCard): ReviewCard => finishedCard(old, true);

    const document = host.currentMarkdown();
    let user: string;
    let settings: AISettings;
    try {
      user = fillTemplate(prompt.template, selection.text, document) + (await buildMaterials(materials));
      // Nothing is sent before the settings have loaded: until then the
      // endpoint the author chose is not known.
      settings = await host.settings();
    } catch (e) {
      end((old) => ({ ...old, status: "error", error: e instanceof Error ? e.message : String(e) }));
      return;
    }
    if (controller.signal.aborted) return end(finished);

    await stream(
      settings,
      [
        { role: "system", content: prompt.systemPrompt || CRITIC_PERSONA },
        { role: "user", content: user },
      ],
      {
        onReasoning: pieces.reasoning,
        onContent: pieces.content,
        onDone: ({ complete }) => end((old) => finishedCard(old, complete || controller.signal.aborted)),
        onError: (error) => end((old) => ({ ...old, status: "error", error: error.message })),
      },
      controller.signal,
    );
  }

  async function retryReview(card: ReviewCard): Promise<void> {
    const prompt = loadLibrary().find((p) => p.name === card.promptName) ?? {
      id: "retry",
      name: card.promptName,
      template: "{{selection}}",
      builtin: false,
    };
    await startReview(prompt, card.quote, card.id);
  }

  function deleteCard(card: ReviewCard): void {
    latest.delete(card.id);
    host.cancelRequest(card.id);
    host.updateCards(host.documentKey(), (cards) => cards.filter((c) => c.id !== card.id));
  }

  function toggleCard(card: ReviewCard): void {
    change(host.documentKey(), card.id, (c) => ({ ...c, collapsed: !c.collapsed }));
  }

  async function saveCard(card: ReviewCard): Promise<void> {
    const docPath = host.docPath();
    if (!docPath) {
      host.alert(SAVE_NEEDS_PATH);
      return;
    }
    const key = host.documentKey();
    const at = now();
    const folder = reviewsFolderFor(docPath);
    const text = formatReviewFile(card, docPath, at);
    let path: string;
    try {
      await fs.mkdir(folder, { recursive: true });
      path = await writeNewReview(folder, reviewFileName(card.promptName, at), text);
    } catch (e) {
      host.alert(SAVE_FAILED + (e instanceof Error ? e.message : String(e)));
      return;
    }
    change(key, card.id, (c) => ({ ...c, savedTo: path }));
    host.refreshWorkspace();
  }

  /// Writes the review under a name no file in the folder has; a save that
  /// loses a race for the name tries the next one.
  async function writeNewReview(folder: string, name: string, text: string): Promise<string> {
    for (let attempt = 0; ; attempt++) {
      const taken = new Set((await fs.readDir(folder)).map((e) => e.name.toLowerCase()));
      const path = `${folder}/${freeReviewFileName(name, taken)}`;
      try {
        await fs.writeTextFile(path, text, { createNew: true });
        return path;
      } catch (e) {
        const nowTaken = (await fs.readDir(folder)).some((entry) => `${folder}/${entry.name}` === path);
        if (!nowTaken || attempt >= 5) throw e;
      }
    }
  }

  function insertCard(card: ReviewCard): void {
    if (!card.insertable || card.status !== "done" || !card.content.trim() || card.inserted) return;
    let inserted = false;
    try {
      inserted = host.insertMarkdown(card.content);
    } catch (e) {
      console.error(e);
    }
    if (inserted) change(host.documentKey(), card.id, (c) => ({ ...c, inserted: true }));
  }

  function pick(prompt: PromptRecord, selectionOrDocument: string): boolean {
    const quote = selectionOrDocument.trim();
    if (!quote) return false;
    host.showReviews?.();
    void startReview(prompt, quote);
    return true;
  }

  return { pick, startReview, retryReview, deleteCard, toggleCard, saveCard, insertCard };
}
