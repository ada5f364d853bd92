/// Streaming HTTP through the shell, shaped like `fetch`. Model endpoints
/// often send no CORS headers, so requests go out from the native side.
/// Transport failures reject with a TypeError whose message contains
/// "Failed to fetch", as the web engine's own fetch does. Through the shell
/// the body arrives as text: the shell decodes the UTF-8 bytes (a character
/// cut between two reads arrives whole, bytes that are not UTF-8 as U+FFFD),
/// so its pieces are strings; the window's own fetch gives bytes.
///
/// A request made with `events` asks the shell to read a successful answer
/// as a model's server-sent event stream: its body then yields what the
/// shell read from the events (`ModelEvents`), about once a frame, and
/// nothing else. Outside the shell `events` changes nothing: the caller
/// reads the bytes itself.

import { hasShell, newStreamId, onStream, request } from "./bridge";

export interface HttpRequestInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  signal?: AbortSignal;
  /// Through the shell, read a successful answer as a model's event stream.
  events?: boolean;
}

export interface HttpResponse {
  ok: boolean;
  status: number;
  statusText: string;
  headers: Headers;
  body: ReadableStream<BodyPiece> | null;
  text(): Promise<string>;
}

/// What the shell read from a model's event stream since its last piece:
/// `runs` of answer and reasoning text in stream order, alternating, the
/// first always answer text (empty when the reasoning came first). The last
/// piece of the body carries `end`: whether the model finished the stream
/// ("[DONE]" or a `finish_reason`) or it stopped before.
export interface ModelEvents {
  runs: string[];
  end?: { finished: boolean; finishReason: string };
}

/// A piece of a response body: text through the shell, bytes from the
/// window's fetch, or a model's events read by the shell.
export type BodyPiece = string | Uint8Array | ModelEvents;

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

async function readAll(body: ReadableStream<BodyPiece> | null): Promise<string> {
  if (!body) return "";
  const reader = body.getReader();
  let out = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (typeof value === "string") out += value;
    else if (!(value instanceof Uint8Array)) out += value.runs.join("");
  }
  return out;
}

function textRuns(data: unknown): string[] {
  return Array.isArray(data) ? data.map((run) => (typeof run === "string" ? run : "")) : [];
}

function eventsEnd(data: unknown): ModelEvents["end"] {
  if (!data || typeof data !== "object") return undefined;
  const { finished, finishReason } = data as Record<string, unknown>;
  return { finished: finished === true, finishReason: typeof finishReason === "string" ? finishReason : "" };
}

async function shellFetch(url: string, init: HttpRequestInit): Promise<HttpResponse> {
  const { signal } = init;
  if (signal?.aborted) throw abortError();
  const id = newStreamId();
  let controller!: ReadableStreamDefaultController<BodyPiece>;
  let finished = false;
  const body = new ReadableStream<BodyPiece>({
    start(c) {
      controller = c;
    },
    cancel() {
      finish();
      request("http", "abort", { stream: id }).catch(() => {});
    },
  });
  const stop = onStream(id, (m) => {
    if (finished) return;
    if (m.kind === "chunk" && typeof m.data === "string") controller.enqueue(m.data);
    else if (m.kind === "events") controller.enqueue({ runs: textRuns(m.data) });
    else if (m.kind === "end") {
      finish();
      const end = eventsEnd(m.data);
      if (end) controller.enqueue({ runs: [], end });
      controller.close();
    } else if (m.kind === "error") {
      finish();
      controller.error(new TypeError(String(m.data ?? "network error")));
    }
  });
  const onAbort = () => {
    if (finished) return;
    finish();
    controller.error(abortError());
    request("http", "abort", { stream: id }).catch(() => {});
  };
  function finish() {
    finished = true;
    stop();
    signal?.removeEventListener("abort", onAbort);
  }
  signal?.addEventListener("abort", onAbort);

  let head: { status: number; statusText: string; headers: [string, string][] };
  try {
    head = await request("http", "fetch", {
      stream: id,
      url,
      method: init.method ?? "GET",
      headers: init.headers ?? {},
      body: init.body ?? null,
      events: !!init.events,
    });
  } catch (e) {
    finish();
    if (signal?.aborted) throw abortError();
    throw new TypeError("Failed to fetch (" + String(e) + ")");
  }
  if (signal?.aborted) throw abortError();
  const headers = new Headers();
  for (const [k, v] of head.headers) {
    try {
      headers.append(k, v);
    } catch {
      // a header the Headers class refuses is left out
    }
  }
  return {
    ok: head.status >= 200 && head.status < 300,
    status: head.status,
    statusText: head.statusText,
    headers,
    body,
    text: () => readAll(body),
  };
}

/// `fetch` through the shell when there is one, else the window's own.
export function http(url: string, init: HttpRequestInit = {}): Promise<HttpResponse> {
  if (hasShell()) return shellFetch(url, init);
  return window.fetch(url, init as RequestInit) as Promise<HttpResponse>;
}
