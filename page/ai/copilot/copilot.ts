/// The writing copilot: after the author pauses at the end of a sentence it
/// may pass a note into the side panel's copilot tab, an answer card for a
/// question or a materials card for a claim. It never touches the document.
/// The page shell keeps the card lists and the in-flight request table; the
/// copilot works through `CopilotHost` and owns its switches (on/off, muted
/// kinds) and the time of its last note.

import { errorText } from "../../common/errors";
import { runCardRequest, scheduleCardUpdate, type TextGrowth } from "../cards";
import { streamChat as defaultStreamChat, type ChatCallbacks, type ChatMessage } from "../chat";
import { fillTemplate } from "../prompt";
import type { AISettings } from "../settings";
import { buildMaterialsPrompt as defaultBuildMaterials } from "../../materials/prompt";
import type { MaterialRecord } from "../../materials/store";
import { classifyIntent as defaultClassify, type Intent } from "./classify";
import { matchMaterials, type MaterialMatch } from "./match";
import { endsSentence, paragraphAt, quickRule, MIN_CLASSIFIED, type CursorBlock } from "./rules";
import {
  clearMuted,
  readCooldownMs,
  readEnabled,
  readMuted,
  storeEnabled,
  storeMuted,
  takeBudgetUnit,
  type CopilotKind,
  type CopilotStore,
} from "./store";

export type CopilotStatus = "streaming" | "done" | "error";

export type CopilotCard = {
  id: string;
  kind: CopilotKind;
  trigger: string;
  content: string;
  contentGrowth?: TextGrowth;
  reasoning: string;
  status: CopilotStatus;
  error?: string;
  createdAt: number;
  matches?: MaterialMatch[];
};

export const ANSWER_SYSTEM =
  "你是作者的写作副驾——聪明、简洁的同行者。作者写作时停下问了一个问题。基于提供的素材与全文背景直接回答：不超过 300 字、具体、不奉承；素材里没有依据就明说，不要编造。用中文回答。";
export const ANSWER_TEMPLATE = "作者写作时停下问了一个问题：\n\n「{{selection}}」\n\n---\n\n全文背景（可能压缩）：\n\n{{document}}";
export const TRIGGER_PREVIEW = 140;

/// What the page shell gives the copilot.
export interface CopilotHost {
  /// The open document's key: its path when it was switched in, or "__untitled__".
  documentKey(): string;
  docPath(): string | null;
  workspace(): string | null;
  materials(): readonly MaterialRecord[];
  /// True in a document that wants no unasked notes (a journal entry).
  quiet?(): boolean;
  /// The AI settings once they have finished loading; rejects with a message
  /// for the author when they cannot be read.
  settings(): AISettings | Promise<AISettings>;
  currentMarkdown(): string;
  /// The editor's cursor block (null without a remembered cursor or outside a text block).
  cursorBlock(): CursorBlock | null;
  updateCopilotCards(documentKey: string, change: (cards: readonly CopilotCard[]) => readonly CopilotCard[]): void;
  enterRequest(id: string, cancel: () => void): void;
  finishRequest(id: string, cancel: () => void): void;
  cancelRequest(id: string): void;
}

export interface CopilotDeps {
  store: CopilotStore;
  /// Milliseconds since the epoch; tests fix it.
  now?: () => number;
  /// A number in [0, 1) for the random part of card ids.
  random?: () => number;
  streamChat?: (settings: AISettings, messages: ChatMessage[], callbacks: ChatCallbacks, signal?: AbortSignal) => Promise<void>;
  buildMaterialsPrompt?: (materials: MaterialRecord[]) => Promise<string>;
  classifyIntent?: (settings: AISettings, paragraph: string) => Promise<Intent>;
  /// Runs a card update later; streamed pieces are gathered until then.
  schedule?: (run: () => void) => void;
}

export interface CopilotSwitches {
  enabled: boolean;
  muted: readonly CopilotKind[];
}

/// What a check did, for tests and for the record.
export type CheckOutcome =
  | "journal"
  | "off"
  | "blank"
  | "cooldown"
  | "no-paragraph"
  | "unfinished"
  | "out-of-scope"
  | "undecided"
  | "budget"
  | "no-settings"
  | "muted"
  | "answer"
  | "materials"
  | "no-match"
  | "classified-none"
  | "switched";

export interface Copilot {
  /// The trigger rules, run by the debounce timer. Resolves once a
  /// classification, if one was asked for, has come back.
  check(): Promise<CheckOutcome>;
  readonly switches: CopilotSwitches;
  subscribe(listener: () => void): () => void;
  getSwitches(): CopilotSwitches;
  toggleEnabled(): void;
  muteKind(kind: string): void;
  unmuteAll(): void;
  deleteCard(card: { id: string }): void;
}

export { CARD_UPDATE_MS } from "../cards";

/// "cp-", the time in milliseconds, "-", up to six random base-36 characters.
export function copilotCardId(at: number, random: () => number = Math.random): string {
  return `cp-${at}-${random().toString(36).slice(2, 8)}`;
}

export function triggerOf(paragraph: string): string {
  const text = paragraph.trim();
  return text.length > TRIGGER_PREVIEW ? text.slice(0, TRIGGER_PREVIEW) + "…" : text;
}

export function createCopilot(host: CopilotHost, deps: CopilotDeps): Copilot {
  const { store } = deps;
  const now = deps.now ?? (() => Date.now());
  const random = deps.random ?? Math.random;
  const stream = deps.streamChat ?? defaultStreamChat;
  const buildMaterials = deps.buildMaterialsPrompt ?? ((m: MaterialRecord[]) => defaultBuildMaterials(m));
  const classify = deps.classifyIntent ?? ((s: AISettings, p: string) => defaultClassify(s, p));
  const schedule = deps.schedule ?? scheduleCardUpdate;

  let switches: CopilotSwitches = { enabled: readEnabled(store), muted: readMuted(store) };
  const listeners = new Set<() => void>();
  const setSwitches = (next: CopilotSwitches) => {
    switches = next;
    for (const l of [...listeners]) l();
  };
  // No note yet: the first check is never held back by the cooldown.
  let lastNote = 0;

  // The journal marks its entries quiet by the path they were opened as, not
  // by the workspace open now: an entry stays an entry while it is open.
  const inJournal = () => host.quiet?.() ?? false;

  /// Why a check that waited must stop now: the copilot was switched off,
  /// another document was opened, or it is a journal entry; null to go on.
  function stopped(key: string): CheckOutcome | null {
    if (!readEnabled(store) || !switches.enabled) return "off";
    if (host.documentKey() !== key) return "switched";
    if (inJournal()) return "journal";
    return null;
  }

  /// Makes a note of a kind for the document open now.
  function give(kind: CopilotKind, paragraph: string, settings: AISettings | null): CheckOutcome {
    if (switches.muted.includes(kind)) return "muted";
    if (kind === "answer") {
      if (!settings) return "no-settings";
      lastNote = now();
      void startAnswer(paragraph, settings);
      return "answer";
    }
    lastNote = now();
    return addMaterialsCard(paragraph) ? "materials" : "no-match";
  }

  function addMaterialsCard(paragraph: string): boolean {
    const matches = matchMaterials(paragraph, host.materials());
    if (matches.length === 0) return false;
    const at = now();
    const card: CopilotCard = {
      id: copilotCardId(at, random),
      kind: "materials",
      trigger: triggerOf(paragraph),
      content: "",
      reasoning: "",
      status: "done",
      createdAt: at,
      matches,
    };
    host.updateCopilotCards(host.documentKey(), (cards) => [...cards, card]);
    return true;
  }

  async function startAnswer(paragraph: string, settings: AISettings): Promise<void> {
    const at = now();
    const id = copilotCardId(at, random);
    const key = host.documentKey();
    const card: CopilotCard = {
      id,
      kind: "answer",
      trigger: triggerOf(paragraph),
      content: "",
      reasoning: "",
      status: "streaming",
      createdAt: at,
    };
    const change = (edit: (card: CopilotCard) => CopilotCard) =>
      host.updateCopilotCards(key, (cards) => cards.map((c) => (c.id === id ? edit(c) : c)));
    await runCardRequest<CopilotCard>({
      id,
      requests: host,
      place: () => host.updateCopilotCards(key, (cards) => [...cards, card]),
      change,
      settings: () => settings,
      messages: async () => {
        const document = host.currentMarkdown();
        const materials = [...host.materials()];
        const user = fillTemplate(ANSWER_TEMPLATE, paragraph, document) + (await buildMaterials(materials));
        return [
          { role: "system", content: ANSWER_SYSTEM },
          { role: "user", content: user },
        ];
      },
      // switched off or left while the materials were read: nothing is sent
      wanted: () => !stopped(key),
      withdraw: () => host.updateCopilotCards(key, (cards) => cards.filter((c) => c.id !== id)),
      streamChat: stream,
      schedule,
    });
  }

  async function check(): Promise<CheckOutcome> {
    if (inJournal()) return "journal";
    if (!readEnabled(store)) return "off";
    // Reading the cursor block has no effect, and a block holding text proves
    // the document is not blank: the whole document is serialized only when
    // that proof is missing, so a check stays cheap in a long document.
    const block = host.cursorBlock();
    let markdown: string | null = null;
    const document = () => (markdown ??= host.currentMarkdown());
    if (!(block && block.text.trim() !== "") && document().trim() === "") return "blank";
    if (now() - lastNote < readCooldownMs(store)) return "cooldown";
    const paragraph = paragraphAt(block, block ? "" : document());
    if (paragraph === null) return "no-paragraph";
    if (!endsSentence(paragraph)) return "unfinished";
    const quick = quickRule(paragraph, host.materials().length > 0);
    if (quick === "none") return "out-of-scope";
    if (quick === "materials") return give(quick, paragraph, null);
    if (!quick && paragraph.length < MIN_CLASSIFIED) return "undecided";
    if (quick && switches.muted.includes(quick)) return "muted";
    // Whatever is sent next is a background call: settings that cannot be
    // read, or no key for the default endpoint, end it silently, and before
    // a unit of the day's budget is spent.
    const key = host.documentKey();
    let settings: AISettings;
    try {
      settings = await host.settings();
    } catch {
      return "no-settings";
    }
    // Every wait may have seen the copilot switched off or the document left.
    const gone = stopped(key);
    if (gone) return gone;
    if (quick) return give(quick, paragraph, settings);
    if (!takeBudgetUnit(store, new Date(now()))) return "budget";
    const intent = await classify(settings, paragraph);
    if (intent === "none") return "classified-none";
    const left = stopped(key);
    if (left) return left;
    return give(intent, paragraph, settings);
  }

  return {
    check,
    get switches() {
      return switches;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSwitches: () => switches,
    toggleEnabled() {
      const enabled = !switches.enabled;
      storeEnabled(store, enabled);
      setSwitches({ ...switches, enabled });
    },
    muteKind(kind) {
      if (kind !== "answer" && kind !== "materials") return;
      const stored = readMuted(store);
      if (!stored.includes(kind)) storeMuted(store, [...stored, kind]);
      if (!switches.muted.includes(kind)) setSwitches({ ...switches, muted: [...switches.muted, kind] });
    },
    unmuteAll() {
      clearMuted(store);
      setSwitches({ ...switches, muted: [] });
    },
    deleteCard(card) {
      host.cancelRequest(card.id);
      host.updateCopilotCards(host.documentKey(), (cards) => cards.filter((c) => c.id !== card.id));
    },
  };
}
