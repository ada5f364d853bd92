/// The answer card: one model answer streaming into the side panel, as the
/// reviews, the journal's portrait and month review show it.

import { docSlot } from "../../shell/contract";
import type { TextGrowth } from "./stream";

export type CardStatus = "streaming" | "done" | "error";

export type ReviewCard = {
  id: string;
  promptName: string;
  quote: string;
  content: string;
  contentGrowth?: TextGrowth;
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

/// What every streaming card has, whatever else it shows.
export interface StreamedCard {
  id: string;
  content: string;
  contentGrowth?: TextGrowth;
  reasoning: string;
  status: CardStatus;
  error?: string;
}

export const EMPTY_ANSWER_NOTICE =
  "（模型只返回了思考过程、没有正文：思考链占满了输出预算。请点击重新评审，或在设置里换用其他模型。）";

/// A card whose stream has ended: done, with `cutOff` under an answer the
/// stream stopped before the model finished (`complete` false), or, where
/// `emptyNotice` is asked for, the empty-answer notice in place of a blank
/// one. `blank` says whether the answer brought no text but white space: the
/// caller notes it as the pieces come, since looking through a long answer
/// at its end (megabytes joined from the pieces) held that frame for tens
/// of milliseconds.
export function finishedCard<T extends StreamedCard>(
  old: T,
  complete: boolean,
  notices: { emptyNotice: boolean; cutOff: string; blank: boolean },
): T {
  if (!complete) return { ...old, status: "done", error: notices.cutOff };
  return notices.emptyNotice && notices.blank ? { ...old, status: "done", error: EMPTY_ANSWER_NOTICE } : { ...old, status: "done" };
}

/// "card-" (or another prefix), the time in milliseconds, "-", up to six base-36 characters.
export function newCardId(prefix = "card-", now = Date.now()): string {
  return `${prefix}${now}-${Math.random().toString(36).slice(2, 8)}`;
}

/// A new answer card of a prompt, streaming.
export function newReviewCard(fields: Pick<ReviewCard, "id" | "promptName" | "quote"> & Partial<ReviewCard>): ReviewCard {
  return {
    content: "",
    reasoning: "",
    status: "streaming",
    collapsed: false,
    materialsCount: 0,
    insertable: false,
    ...fields,
  };
}

/// A list with the card put in place of the one of its id, or added after
/// the others with those collapsed (a new answer opens, the older ones fold).
export function placeCard(cards: readonly ReviewCard[], card: ReviewCard, replace: boolean): ReviewCard[] {
  return replace
    ? cards.map((c) => (c.id === card.id ? card : c))
    : [...cards.map((c) => (c.collapsed ? c : { ...c, collapsed: true })), card];
}

/// The open document's answer cards, as the side panel lists them.
export const AnswerCards = docSlot<readonly ReviewCard[]>("answer-cards", []);
