/// One streaming card request from start to end: it enters the table of
/// running requests, gathers the answer's pieces into the card between two
/// scheduled updates, waits for the AI settings (nothing is sent before they
/// have loaded: until then the endpoint the author chose is not known),
/// stops quietly when cancelled meanwhile, and finishes the card: done (with
/// a notice under an answer the stream stopped before the model finished,
/// or when the model sent no answer text), or failed with the reason.

import { errorText } from "../../common/errors";
import { CUT_OFF_NOTICE, type ChatCallbacks, type ChatMessage } from "../chat";
import type { AISettings } from "../settings";
import { finishedCard, type StreamedCard } from "./model";
import { scheduleCardUpdate, type Schedule } from "./schedule";
import { streamIntoCard } from "./stream";

/// The table of running requests, by card id.
export interface RequestTable {
  enterRequest(id: string, cancel: () => void): void;
  finishRequest(id: string, cancel: () => void): void;
}

export type StreamChat = (
  settings: AISettings,
  messages: ChatMessage[],
  callbacks: ChatCallbacks,
  signal?: AbortSignal,
) => Promise<void>;

export interface CardRequest<C extends StreamedCard> {
  id: string;
  requests: RequestTable;
  /// Puts the new card in its list; runs right after the request is entered.
  place(): void;
  /// Edits the card in its list.
  change(edit: (card: C) => C): void;
  /// False once a later request for the same card has started: this one's
  /// pieces and end are dropped.
  current?(): boolean;
  settings(): Promise<AISettings> | AISettings;
  /// The messages to send; a failure ends the card with its reason.
  messages(): Promise<ChatMessage[]> | ChatMessage[];
  streamChat: StreamChat;
  schedule?: Schedule;
  /// Whether a done card without answer text carries the empty-answer notice.
  emptyNotice?: boolean;
  /// The notice under an answer cut off before the model finished.
  cutOffNotice?: string;
  /// Asked once the messages are ready: false takes the card away again and
  /// sends nothing.
  wanted?(): boolean;
  withdraw?(): void;
  /// The answer ended well, whole, and was not cancelled: its whole text.
  completed?(answer: string): void;
}

export async function runCardRequest<C extends StreamedCard>(o: CardRequest<C>): Promise<void> {
  const controller = new AbortController();
  const cancel = () => controller.abort();
  const current = o.current ?? (() => true);
  o.requests.enterRequest(o.id, cancel);
  o.place();

  const change = (edit: (card: C) => C) => {
    if (current()) o.change(edit);
  };
  const pieces = streamIntoCard<C>(change, o.schedule ?? scheduleCardUpdate);
  const end = (edit: (card: C) => C) => {
    o.requests.finishRequest(o.id, cancel);
    pieces.flush();
    change(edit);
  };
  // Whether the answer so far is blank: the card's text is these pieces joined.
  let blank = true;
  const finished = (complete: boolean) => (old: C): C =>
    finishedCard(old, complete, { emptyNotice: !!o.emptyNotice, cutOff: o.cutOffNotice ?? CUT_OFF_NOTICE, blank });
  const failed = (reason: string) => (old: C): C => ({ ...old, status: "error", error: reason });

  let messages: ChatMessage[];
  let settings: AISettings;
  try {
    messages = await o.messages();
    settings = await o.settings();
  } catch (e) {
    end(failed(errorText(e)));
    return;
  }
  if (controller.signal.aborted) return end(finished(true));
  if (o.wanted && !o.wanted()) {
    o.requests.finishRequest(o.id, cancel);
    o.withdraw?.();
    return;
  }

  let answer = "";
  await o.streamChat(
    settings,
    messages,
    {
      onReasoning: pieces.reasoning,
      onContent: (piece) => {
        answer += piece;
        if (blank && /\S/.test(piece)) blank = false;
        pieces.content(piece);
      },
      onDone: ({ complete }) => {
        const aborted = controller.signal.aborted;
        end(finished(complete || aborted));
        // Deleting the card, a document switch or a re-run cancels: nothing
        // follows then, nor from an answer whose stream stopped before its end.
        if (!aborted && complete && current()) o.completed?.(answer);
      },
      onError: (error) => end(failed(error.message)),
    },
    controller.signal,
  );
}
