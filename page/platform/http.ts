/// Streaming HTTP through the shell, shaped like `fetch`. Model endpoints
/// often send no CORS headers, so requests go out from the native side.
/// Transport failures reject with a TypeError whose message contains
/// "Failed to fetch", as the web engine's own fetch does. Through the shell
/// the body arrives as text: the shell decodes the UTF-8 bytes (a character
/// cut between two reads arrives whole, bytes that are not UTF-8 as U+FFFD),
/// so its pieces are strings; the window's own fetch gives bytes.

import { hasShell, newStreamId, onStream, request } from "./bridge";

export interface HttpRequestInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  signal?: AbortSignal;
}

export interface HttpResponse {
  ok: boolean;
  status: number;
  statusText: string;
  headers: Headers;
  body: ReadableStream<BodyPiece> | null;
  text(): Promise<string>;
}

/// A piece of a response body: text through the shell, bytes from the window's fetch.
export type BodyPiece = string | Uint8Array;

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

async function readAll(body: ReadableStream<string> | null): Promise<string> {
  if (!body) return "";
  const reader = body.getReader();
  let out = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    out += value;
  }
  return out;
}

async function shellFetch(url: string, init: HttpRequestInit): Promise<HttpResponse> {
  const { signal } = init;
  if (signal?.aborted) throw abortError();
  const id = newStreamId();
  let controller!: ReadableStreamDefaultController<string>;
  let finished = false;
  const body = new ReadableStream<string>({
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
    else if (m.kind === "end") {
      finish();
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
