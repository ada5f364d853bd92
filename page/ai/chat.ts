/// The streaming chat client every AI feature calls: one request to the
/// OpenAI-compatible endpoint, its server-sent events read, the model's
/// reasoning split from its answer, reported through four callbacks. Inside
/// the desktop app the shell reads the events and sends only their text;
/// elsewhere the client reads them line by line itself. The think-tag
/// splitter serves both.

import { http, type BodyPiece, type ModelEvents } from "../platform";
import type { AISettings } from "./settings";

export interface ChatMessage {
  role: "system" | "user";
  content: string;
}

/// How a call that ended with `onDone` ended. `complete` only when the model
/// said it had finished ("[DONE]" or a `finish_reason`): a cancelled call,
/// or an answer whose stream stopped before, is not complete, and nothing
/// should be written from it.
export interface ChatEnd {
  complete: boolean;
  finishReason?: string;
}

export interface ChatCallbacks {
  onReasoning?: (text: string) => void;
  onContent?: (text: string) => void;
  onDone?: (end: ChatEnd) => void;
  onError?: (error: Error) => void;
}

/// The part of `fetch` the client needs; the shell's HTTP service has this shape.
export interface ChatResponse {
  ok: boolean;
  status: number;
  body: ReadableStream<BodyPiece> | null;
  text(): Promise<string>;
}
export type ChatTransport = (
  url: string,
  init: { method: string; headers: Record<string, string>; body: string; signal?: AbortSignal; events?: boolean },
) => Promise<ChatResponse>;

export const HTTP_BODY_LIMIT = 300;
export const NO_BODY_MESSAGE = "响应没有 body，无法流式读取";
export const EMPTY_ENDPOINT_MESSAGE = "API 地址为空：请在设置的「AI 接口」里填写 API Base URL";
/// How long a request may go without a byte from the endpoint (before the
/// answer begins or between two pieces of it) before it ends as a failure.
export const STREAM_IDLE_MS = 120_000;
/// Shown under an answer whose stream stopped before the model finished it.
export const CUT_OFF_NOTICE = "连接在回答结束前中断：以上内容不完整。";
const NETWORK_FAILURE_MARKS = ["Load failed", "Failed to fetch", "NetworkError when attempting to fetch resource."];

export function httpFailureMessage(status: number, body: string): string {
  return `请求失败 HTTP ${status}：${body.slice(0, HTTP_BODY_LIMIT)}`;
}

export function networkFailureMessage(original: string): string {
  return `网络连接失败：可能是目标服务器证书过期、API 地址填写错误或本机网络不可达（原始错误：${original}）`;
}

export function stalledMessage(idleMs: number): string {
  return `网络连接失败：模型服务 ${Math.round(idleMs / 1000)} 秒没有返回任何数据，请求已中止。可能是服务器繁忙或网络中断，请稍后重试。`;
}

/// Added to a failure when the request went without a key because the key
/// could not be read from the credential storage.
export function keyUnreadableNote(reason: string): string {
  return `（本次请求没有带 API Key：无法从系统钥匙串读取已保存的 Key（${reason}）。请检查系统钥匙串是否已解锁，或在设置的「AI 接口」里重新填写 API Key。）`;
}

type Sink = (text: string) => void;

const OPEN_TAG = "<think>";
const CLOSE_TAG = "</think>";
/// Characters held back from each piece so a tag split across pieces is still found.
export const TAIL_HOLD = 7;

/// Splits inline `<think>…</think>` reasoning from the answer as pieces arrive.
export class ThinkSplitter {
  mode: "content" | "think" = "content";
  tail = "";

  feed(text: string, content: Sink, reasoning: Sink): void {
    let work = this.tail + text;
    this.tail = "";
    for (;;) {
      const tag = this.mode === "content" ? OPEN_TAG : CLOSE_TAG;
      const at = work.indexOf(tag);
      if (at < 0) break;
      if (at > 0) this.sink(content, reasoning)(work.slice(0, at));
      this.mode = this.mode === "content" ? "think" : "content";
      work = work.slice(at + tag.length);
    }
    const keep = Math.min(work.length, TAIL_HOLD);
    this.tail = work.slice(work.length - keep);
    const rest = work.slice(0, work.length - keep);
    if (rest) this.sink(content, reasoning)(rest);
  }

  flush(content: Sink, reasoning: Sink): void {
    if (this.tail) this.sink(content, reasoning)(this.tail);
    this.tail = "";
  }

  private sink(content: Sink, reasoning: Sink): Sink {
    return this.mode === "content" ? content : reasoning;
  }
}

/// Reads the event stream: the events the shell has read already, or text
/// as it comes (decoded by the shell) or bytes, decoded as UTF-8
/// incrementally, cut into lines; hands reasoning and answer text on.
/// `push` yields true at "[DONE]".
export class SseReader {
  /// "[DONE]" came, or the shell said the model finished the stream.
  private finished = false;
  private finishReason = "";
  private decoder = new TextDecoder("utf-8");
  /// Text after the last line break, in the pieces it came in: a long line
  /// arriving in many pieces is joined once, when its line break comes, not
  /// copied again with every piece.
  private held: string[] = [];
  /// Answer text of the events read from the current piece: the splitter
  /// and the receiver see it once per piece, not once per event.
  private answer: string[] = [];
  private splitter = new ThinkSplitter();
  private readonly content: Sink;
  private readonly reasoning: Sink;

  constructor(callbacks: { onContent?: Sink; onReasoning?: Sink }) {
    this.content = (text) => callbacks.onContent?.(text);
    this.reasoning = (text) => callbacks.onReasoning?.(text);
  }

  push(chunk: BodyPiece): boolean {
    if (typeof chunk !== "string" && !(chunk instanceof Uint8Array)) {
      this.events(chunk);
      return false;
    }
    const text = typeof chunk === "string" ? chunk : this.decoder.decode(chunk, { stream: true });
    if (!text.includes("\n")) {
      if (text) this.held.push(text);
      return false;
    }
    const buffer = this.held.length ? this.held.join("") + text : text;
    this.held = [];
    let start = 0;
    let newline = buffer.indexOf("\n");
    while (newline >= 0) {
      let line = buffer.slice(start, newline);
      if (line.endsWith("\r")) line = line.slice(0, -1);
      start = newline + 1;
      if (this.line(line)) {
        this.finished = true;
        this.finish();
        return true;
      }
      newline = buffer.indexOf("\n", start);
    }
    if (start < buffer.length) this.held.push(buffer.slice(start));
    this.passAnswer();
    return false;
  }

  /// The body ended: held-back text goes out; an unfinished last line is dropped.
  finish(): void {
    this.passAnswer();
    this.splitter.flush(this.content, this.reasoning);
  }

  /// How the stream ended so far: complete once "[DONE]" or a `finish_reason` came.
  get end(): ChatEnd {
    const complete = this.finished || this.finishReason !== "";
    return this.finishReason ? { complete, finishReason: this.finishReason } : { complete };
  }

  /// Runs of answer and reasoning text, alternating, answer first.
  private events(piece: ModelEvents): void {
    const { runs } = piece;
    for (let i = 0; i < runs.length; i++) {
      if (!runs[i]) continue;
      if (i % 2 === 0) this.answer.push(runs[i]);
      else {
        this.passAnswer();
        this.reasoning(runs[i]);
      }
    }
    this.passAnswer();
    if (piece.end) {
      this.finished = piece.end.finished;
      if (piece.end.finishReason) this.finishReason = piece.end.finishReason;
    }
  }

  private passAnswer(): void {
    if (!this.answer.length) return;
    const text = this.answer.length === 1 ? this.answer[0] : this.answer.join("");
    this.answer = [];
    this.splitter.feed(text, this.content, this.reasoning);
  }

  private line(line: string): boolean {
    if (!line.startsWith("data:")) return false;
    const payload = line.slice(5).trim();
    if (!payload) return false;
    if (payload === "[DONE]") return true;
    let event: unknown;
    try {
      event = JSON.parse(payload);
    } catch {
      return false;
    }
    const choice = firstChoice(event);
    if (!choice) return false;
    const delta = asObject(choice.delta);
    if (delta) {
      if (isText(delta.reasoning_content)) {
        // what came before it goes out first, in order
        this.passAnswer();
        this.reasoning(delta.reasoning_content);
      }
      if (isText(delta.content)) this.answer.push(delta.content);
    }
    const message = asObject(choice.message);
    if (message && isText(message.content)) this.answer.push(message.content);
    if (isText(choice.finish_reason)) this.finishReason = choice.finish_reason;
    return false;
  }
}

function asObject(value: unknown): Record<string, unknown> | null {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function isText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

function firstChoice(event: unknown): Record<string, unknown> | null {
  const choices = asObject(event)?.choices;
  return Array.isArray(choices) ? asObject(choices[0]) : null;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && "message" in error) return String((error as { message: unknown }).message);
  return String(error);
}

function isAbort(error: unknown): boolean {
  return !!error && typeof error === "object" && (error as { name?: unknown }).name === "AbortError";
}

function userMessage(error: unknown): string {
  const message = messageOf(error);
  return NETWORK_FAILURE_MARKS.some((mark) => message.includes(mark)) ? networkFailureMessage(message) : message;
}

/// One streaming request. Never throws; ends with exactly one of `onDone`
/// (the answer ended, or the call was cancelled; `ChatEnd` says whether the
/// model finished it) and `onError`. A request that receives nothing for
/// `idleMs` ends as a failure.
export async function streamChat(
  settings: AISettings,
  messages: ChatMessage[],
  callbacks: ChatCallbacks,
  signal?: AbortSignal,
  transport: ChatTransport = http,
  idleMs: number = STREAM_IDLE_MS,
): Promise<void> {
  let ended = false;
  let stalled = false;
  let idleTimer: ReturnType<typeof setTimeout> | undefined;
  // The transport is cancelled through this one, by the caller or by the stall watch.
  const inner = new AbortController();
  const forward = () => inner.abort();
  signal?.addEventListener("abort", forward);
  const settle = () => {
    ended = true;
    clearTimeout(idleTimer);
    signal?.removeEventListener("abort", forward);
  };
  const done = (end: ChatEnd = { complete: false }) => {
    if (ended) return;
    settle();
    try {
      callbacks.onDone?.(end);
    } catch (e) {
      console.error(e);
    }
  };
  const fail = (message: string) => {
    if (ended) return;
    settle();
    const full = settings.keyUnreadable ? message + "\n" + keyUnreadableNote(settings.keyUnreadable) : message;
    try {
      callbacks.onError?.(new Error(full));
    } catch (e) {
      console.error(e);
    }
  };
  const cancelled = () => signal?.aborted === true;
  /// How a request that was stopped ends: a stall is a failure, a cancel is not.
  const stopped = () => (stalled ? fail(stalledMessage(idleMs)) : done());
  const watch = () => {
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      stalled = true;
      inner.abort();
    }, idleMs);
  };

  if (cancelled()) return done();
  if (!settings.baseUrl.trim()) return fail(EMPTY_ENDPOINT_MESSAGE);

  let response: ChatResponse;
  watch();
  try {
    response = await transport(settings.baseUrl, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${settings.apiKey}` },
      body: JSON.stringify({
        model: settings.model,
        messages,
        temperature: 0.7,
        max_tokens: 16384,
        reasoning_effort: "low",
        stream: true,
      }),
      signal: inner.signal,
      events: true,
    });
  } catch (e) {
    return cancelled() ? done() : stalled ? stopped() : isAbort(e) ? done() : fail(userMessage(e));
  }
  if (cancelled() || stalled) {
    response.body?.cancel().catch(() => {});
    return cancelled() ? done() : stopped();
  }
  watch();
  if (!response.ok) {
    let text = "";
    try {
      text = await response.text();
    } catch {
      text = "";
    }
    return cancelled() ? done() : stalled ? stopped() : fail(httpFailureMessage(response.status, text));
  }
  if (!response.body) return fail(NO_BODY_MESSAGE);

  const reader = response.body.getReader();
  const stop = () => {
    reader.cancel().catch(() => {});
  };
  inner.signal.addEventListener("abort", stop);
  const sse = new SseReader(callbacks);
  try {
    for (;;) {
      const { done: end, value } = await reader.read();
      if (cancelled()) return done();
      if (stalled) return stopped();
      watch();
      if (end) {
        sse.finish();
        return done(sse.end);
      }
      if (value && sse.push(value)) {
        stop();
        return done(sse.end);
      }
    }
  } catch (e) {
    return cancelled() ? done() : stalled ? stopped() : isAbort(e) ? done() : fail(userMessage(e));
  } finally {
    inner.signal.removeEventListener("abort", stop);
    clearTimeout(idleTimer);
  }
}
