/// Small stand-ins for module tests of the journal: a page-local store, a
/// seeded random source and a chat client the test drives by hand (a
/// cancelled call ends with onDone, as the real one does).

import type { ChatCallbacks, ChatMessage } from "../../ai/chat";
import type { StreamChat } from "../journal";

export class MemoryStore {
  readonly items = new Map<string, string>();
  constructor(init: Record<string, string> = {}) {
    for (const [k, v] of Object.entries(init)) this.items.set(k, v);
  }
  getItem = (key: string) => this.items.get(key) ?? null;
  setItem = (key: string, value: string) => void this.items.set(key, value);
}

/// mulberry32: the same sequence for the same seed.
export function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface FakeCall {
  messages: ChatMessage[];
  cb: Required<ChatCallbacks>;
  signal: AbortSignal;
  /// Streams the answer and completes; `cutOff` ends it before the model said it had finished.
  answer(content: string, reasoning?: string, cutOff?: boolean): void;
  fail(message: string): void;
}

export function fakeChat() {
  const calls: FakeCall[] = [];
  const chat: StreamChat = (_settings, messages, cb, signal) =>
    new Promise<void>((resolve) => {
      let ended = false;
      const end = (report: () => void) => {
        if (ended) return;
        ended = true;
        report();
        resolve();
      };
      signal?.addEventListener("abort", () => queueMicrotask(() => end(() => cb.onDone?.({ complete: false }))));
      calls.push({
        messages,
        cb: cb as Required<ChatCallbacks>,
        signal: signal!,
        answer: (content, reasoning = "", cutOff = false) => {
          if (ended) return;
          if (reasoning) cb.onReasoning?.(reasoning);
          for (const piece of content.match(/[\s\S]{1,5}/g) ?? []) cb.onContent?.(piece);
          end(() => cb.onDone?.({ complete: !cutOff }));
        },
        fail: (message) => end(() => cb.onError?.(new Error(message))),
      });
    });
  return { calls, chat };
}

export const tick = () => new Promise((r) => setTimeout(r, 0));

/// Waits, a turn of the event loop at a time, until `check` holds. Real file
/// reads may sit between the turns, so the bound is generous.
export async function until(check: () => boolean, what = "the condition"): Promise<void> {
  const end = Date.now() + 20_000;
  while (Date.now() < end) {
    if (check()) return;
    await tick();
  }
  throw new Error("never reached: " + what);
}
