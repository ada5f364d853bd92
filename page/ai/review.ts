/// Review cards: starting a review with a prompt, streaming the answer into
/// its card, re-running, deleting, collapsing, saving beside the document and
/// inserting the writing prompt's answer. The page shell keeps the card lists
/// and the in-flight request table; this module works through `ReviewHost`.

import { pad } from "../common/dates";
import { besideDocument, fileNameOf, nextFreeName, withoutExtension } from "../common/paths";
import { errorText } from "../common/errors";
import { newCardId, newReviewCard, placeCard, runCardRequest, scheduleCardUpdate, type ReviewCard } from "./cards";
import { streamChat as defaultStreamChat, type ChatCallbacks, type ChatMessage } from "./chat";
import { cutSelection, fillTemplate } from "./prompt";
import { WRITE_PROMPT_ID, loadPromptLibrary as defaultLoadLibrary, type PromptRecord } from "./prompts";
import type { AISettings } from "./settings";
import { buildMaterialsPrompt as defaultBuildMaterials } from "../materials/prompt";
import type { MaterialRecord } from "../materials/store";
import { fs as platformFs } from "../platform";

export { EMPTY_ANSWER_NOTICE, newCardId, type CardStatus, type ReviewCard } from "./cards";

export const CRITIC_PERSONA =
  "你是一位严厉、挑剔但建设性的资深编辑，服务于一位写 AI+商业深度分析的中文作者。你的职责是诘问和批评，不是代写。回答直接、具体、尖锐，不奉承，不发金牌。用中文回答，使用 Markdown 组织你的回答。";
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



/// Local time as YYYYMMDD-HHMMSS, then "-", the prompt name without slashes, ".md".
export function reviewFileName(promptName: string, at: Date): string {
  const day = `${at.getFullYear()}${pad(at.getMonth() + 1)}${pad(at.getDate())}`;
  const time = `${pad(at.getHours())}${pad(at.getMinutes())}${pad(at.getSeconds())}`;
  return `${day}-${time}-${promptName.replace(/[/\\]/g, "")}.md`;
}

/// The name itself when no file in the folder has it (ignoring letter case),
/// else the name with "-2", "-3", … before ".md": two saves within one second
/// never share a file.
export function freeReviewFileName(name: string, taken: ReadonlySet<string>): string {
  return taken.has(name.toLowerCase()) ? nextFreeName(name.replace(/\.md$/, ""), taken) : name;
}

/// The folder `<name>.reviews` beside the document.
export function reviewsFolderFor(docPath: string): string {
  return besideDocument(docPath, ".reviews");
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

export { CARD_UPDATE_MS } from "./cards";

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
  const schedule = deps.schedule ?? scheduleCardUpdate;
  // The latest request started for each card id; older requests' callbacks are dropped.
  const latest = new Map<string, object>();

  const change = (key: string, id: string, edit: (card: ReviewCard) => ReviewCard) =>
    host.updateCards(key, (cards) => cards.map((c) => (c.id === id ? edit(c) : c)));

  async function startReview(prompt: PromptRecord, quote: string, existingId?: string): Promise<void> {
    const id = existingId ?? newCardId();
    const token = {};
    latest.set(id, token);
    const key = host.documentKey();
    const materials = [...host.materials()];
    const selection = cutSelection(quote);
    const card = newReviewCard({
      id,
      promptName: prompt.name,
      quote,
      materialsCount: materials.length,
      insertable: prompt.id === WRITE_PROMPT_ID,
      ...(selection.cut ? { quoteCut: true } : {}),
    });
    await runCardRequest<ReviewCard>({
      id,
      requests: host,
      place: () => host.updateCards(key, (cards) => placeCard(cards, card, !!existingId)),
      change: (edit) => change(key, id, edit),
      current: () => latest.get(id) === token,
      settings: () => host.settings(),
      messages: async () => {
        const document = host.currentMarkdown();
        const user = fillTemplate(prompt.template, selection.text, document) + (await buildMaterials(materials));
        return [
          { role: "system", content: prompt.systemPrompt || CRITIC_PERSONA },
          { role: "user", content: user },
        ];
      },
      streamChat: stream,
      schedule,
      emptyNotice: true,
    });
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
      host.alert(SAVE_FAILED + errorText(e));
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
