/// <reference types="node" />
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  EMPTY_ENDPOINT_MESSAGE,
  NO_BODY_MESSAGE,
  SseReader,
  ThinkSplitter,
  httpFailureMessage,
  keyUnreadableNote,
  networkFailureMessage,
  stalledMessage,
  streamChat,
  type ChatEnd,
  type ChatResponse,
  type ChatTransport,
} from "./chat";
import type { ModelEvents } from "../platform";
import type { AISettings } from "./settings";
import { startModelServer, type ModelServer } from "../../tests/fixtures/model-server.mjs";

type Piece = ["r" | "c", string];

/// Collects sink output, merging neighbouring pieces of the same kind.
function recorder() {
  const pieces: Piece[] = [];
  const push = (kind: "r" | "c") => (text: string) => {
    const last = pieces[pieces.length - 1];
    if (last && last[0] === kind) last[1] += text;
    else pieces.push([kind, text]);
  };
  return { pieces, content: push("c"), reasoning: push("r") };
}

function split(pieces: string[]): Piece[] {
  const rec = recorder();
  const splitter = new ThinkSplitter();
  for (const p of pieces) splitter.feed(p, rec.content, rec.reasoning);
  splitter.flush(rec.content, rec.reasoning);
  return rec.pieces;
}

describe("think-tag splitter", () => {
  const cases: { name: string; text: string; want: Piece[] }[] = [
    { name: "reasoning ahead of the answer", text: "<think>先看证据</think>结论：论证不足。", want: [["r", "先看证据"], ["c", "结论：论证不足。"]] },
    { name: "unclosed <think> keeps everything as reasoning", text: "<think>一直在想，没有结束", want: [["r", "一直在想，没有结束"]] },
    { name: "closing tag in content is plain text", text: "a</think>b", want: [["c", "a</think>b"]] },
    { name: "opening tag inside reasoning is plain text", text: "<think>x<think>y</think>z", want: [["r", "x<think>y"], ["c", "z"]] },
    { name: "answer before and after a think block", text: "前<think>中</think>后", want: [["c", "前"], ["r", "中"], ["c", "后"]] },
    { name: "tags are case-sensitive", text: "<THINK>不是标签</THINK>", want: [["c", "<THINK>不是标签</THINK>"]] },
    { name: "empty think block", text: "<think></think>答", want: [["c", "答"]] },
  ];

  it.each(cases)("$name, split at every offset", ({ text, want }) => {
    for (let i = 0; i <= text.length; i++) {
      expect(split([text.slice(0, i), text.slice(i)]), `split at ${i}`).toEqual(want);
    }
    expect(split(Array.from(text)), "one character at a time").toEqual(want);
  });

  it("holds back the last seven characters until the stream ends", () => {
    const rec = recorder();
    const splitter = new ThinkSplitter();
    splitter.feed("短答", rec.content, rec.reasoning);
    expect(rec.pieces).toEqual([]);
    splitter.feed("0123456789", rec.content, rec.reasoning);
    expect(rec.pieces).toEqual([["c", "短答012"]]);
    expect(splitter.tail).toBe("3456789");
    splitter.flush(rec.content, rec.reasoning);
    expect(rec.pieces).toEqual([["c", "短答0123456789"]]);
  });
});

const enc = new TextEncoder();
const event = (delta: object) => `data: ${JSON.stringify({ choices: [{ index: 0, delta }] })}\n\n`;

/// Feeds the reader the text cut into byte chunks at the given offsets.
function readSse(text: string, cuts: number[] = []) {
  const bytes = enc.encode(text);
  const rec = recorder();
  const reader = new SseReader({ onContent: rec.content, onReasoning: rec.reasoning });
  let ended = false;
  let from = 0;
  for (const to of [...cuts, bytes.length]) {
    if (!ended && reader.push(bytes.subarray(from, to))) ended = true;
    from = to;
  }
  if (!ended) reader.finish();
  return { pieces: rec.pieces, sawDone: ended };
}

describe("event-stream reader", () => {
  const cases: { name: string; text: string; want: Piece[]; done: boolean }[] = [
    { name: "[DONE] right after data:", text: event({ content: "答案内容较长一些" }) + "data:[DONE]\n" + event({ content: "之后" }), want: [["c", "答案内容较长一些"]], done: true },
    { name: "[DONE] with a blank", text: event({ content: "甲" }) + "data: [DONE]\n\n", want: [["c", "甲"]], done: true },
    { name: "CRLF line ends", text: event({ content: "一" }).replace(/\n/g, "\r\n") + "data: [DONE]\r\n", want: [["c", "一"]], done: true },
    {
      name: "comments, event, id and retry lines are skipped",
      text: ": keep-alive\n\nevent: message\nid: 7\nretry: 100\n" + event({ content: "正文" }),
      want: [["c", "正文"]],
      done: false,
    },
    { name: "invalid JSON is ignored", text: "data: {not json\n" + event({ content: "后续" }), want: [["c", "后续"]], done: false },
    {
      name: "reasoning_content and content in one event: reasoning first",
      text: event({ reasoning_content: "想", content: "答" }),
      want: [["r", "想"], ["c", "答"]],
      done: false,
    },
    {
      name: "the non-streaming message shape",
      text: `data: ${JSON.stringify({ choices: [{ message: { role: "assistant", content: "整段回答" } }] })}\n`,
      want: [["c", "整段回答"]],
      done: false,
    },
    {
      name: "error objects, empty deltas and odd payloads are ignored",
      text: 'data: {"error":{"message":"overloaded"}}\ndata: null\ndata: 42\ndata: {"choices":[]}\ndata: \n' + event({ content: "", role: "assistant" }) + event({ content: "好" }),
      want: [["c", "好"]],
      done: false,
    },
    { name: "a last line without a line break is dropped", text: event({ content: "留下" }) + 'data: {"choices":[{"delta":{"content":"丢掉"}}]}', want: [["c", "留下"]], done: false },
    { name: "think tags inside content", text: event({ content: "<thi" }) + event({ content: "nk>推理</th" }) + event({ content: "ink>回答" }), want: [["r", "推理"], ["c", "回答"]], done: false },
  ];

  it.each(cases)("$name", ({ text, want, done }) => {
    const { pieces, sawDone } = readSse(text);
    expect(pieces).toEqual(want);
    expect(sawDone).toBe(done);
  });

  it("decodes multi-byte characters split between chunks at every byte", () => {
    const text = event({ reasoning_content: "思考😀" }) + event({ content: "中文回答，含表情🎉和标点。" }) + "data: [DONE]\n";
    const length = enc.encode(text).length;
    for (let cut = 0; cut <= length; cut++) {
      expect(readSse(text, [cut]).pieces, `cut at byte ${cut}`).toEqual([["r", "思考😀"], ["c", "中文回答，含表情🎉和标点。"]]);
    }
    const everyByte = Array.from({ length }, (_, i) => i);
    expect(readSse(text, everyByte).pieces).toEqual([["r", "思考😀"], ["c", "中文回答，含表情🎉和标点。"]]);
  });
});

describe("event-stream reader fed by the shell", () => {
  /// Feeds the reader the shell's pieces (runs of answer and reasoning, answer first).
  function readPieces(pieces: ModelEvents[]) {
    const rec = recorder();
    const reader = new SseReader({ onContent: rec.content, onReasoning: rec.reasoning });
    for (const piece of pieces) expect(reader.push(piece)).toBe(false);
    reader.finish();
    return { pieces: rec.pieces, end: reader.end };
  }

  it.each<{ name: string; pieces: ModelEvents[]; want: Piece[]; end: ChatEnd }>([
    {
      name: "reasoning, then the answer, finished",
      pieces: [{ runs: ["", "先想"] }, { runs: ["", "一想", "答案"] }, { runs: [], end: { finished: true, finishReason: "stop" } }],
      want: [["r", "先想一想"], ["c", "答案"]],
      end: { complete: true, finishReason: "stop" },
    },
    {
      name: "think tags split across pieces go through the one splitter",
      pieces: [{ runs: ["<thi"] }, { runs: ["nk>推理</th"] }, { runs: ["ink>回答"] }, { runs: [], end: { finished: true, finishReason: "" } }],
      want: [["r", "推理"], ["c", "回答"]],
      end: { complete: true },
    },
    {
      // as with the events read here: reasoning goes straight out, while the answer's last seven characters wait in the splitter
      name: "runs alternating inside one piece keep their order",
      pieces: [{ runs: ["甲乙丙丁戊己庚辛", "想", "壬癸"] }, { runs: [], end: { finished: true, finishReason: "" } }],
      want: [["c", "甲"], ["r", "想"], ["c", "乙丙丁戊己庚辛壬癸"]],
      end: { complete: true },
    },
    { name: "empty pieces (bytes with no text) change nothing", pieces: [{ runs: [] }, { runs: ["短"] }, { runs: [] }], want: [["c", "短"]], end: { complete: false } },
    {
      name: "a body that stopped before the model finished",
      pieces: [{ runs: ["半截"] }, { runs: [], end: { finished: false, finishReason: "" } }],
      want: [["c", "半截"]],
      end: { complete: false },
    },
  ])("$name", ({ pieces, want, end }) => {
    expect(readPieces(pieces)).toEqual({ pieces: want, end });
  });
});

const settings: AISettings = { baseUrl: "https://model.test/v1/chat/completions", apiKey: "sk-test", model: "glm-5.3-flash" };
const messages = [
  { role: "system" as const, content: "系统" },
  { role: "user" as const, content: "用户" },
];

interface Outcome {
  reasoning: string;
  content: string;
  ends: string[];
  error?: string;
}

async function run(transport: ChatTransport, signal?: AbortSignal, s: AISettings = settings): Promise<Outcome> {
  const out: Outcome = { reasoning: "", content: "", ends: [] };
  await streamChat(
    s,
    messages,
    {
      onReasoning: (t) => (out.reasoning += t),
      onContent: (t) => (out.content += t),
      // an answer the model did not finish (cut off, or cancelled) must not count as a whole one
      onDone: (end) => out.ends.push(end.complete ? "done" : "done, incomplete"),
      onError: (e) => {
        out.ends.push("error");
        out.error = e.message;
      },
    },
    signal,
    transport,
  );
  return out;
}

function streamOf(chunks: string[], fail?: Error): ReadableStream<Uint8Array> {
  let i = 0;
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      if (i < chunks.length) controller.enqueue(enc.encode(chunks[i++]));
      else if (fail) controller.error(fail);
      else controller.close();
    },
  });
}

function respond(partial: Partial<ChatResponse>): ChatTransport {
  return async () => ({ ok: true, status: 200, body: null, text: async () => "", ...partial });
}

describe("streamChat", () => {
  it("posts the settings' model and the two messages with the members in order", async () => {
    const seen: Parameters<ChatTransport>[] = [];
    const transport: ChatTransport = async (url, init) => {
      seen.push([url, init]);
      return { ok: true, status: 200, body: streamOf(["data: [DONE]\n"]), text: async () => "" };
    };
    await run(transport, undefined, { ...settings, apiKey: "" });
    const [url, init] = seen[0];
    expect(url).toBe(settings.baseUrl);
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer " });
    expect(init.body).toBe(
      JSON.stringify({ model: "glm-5.3-flash", messages, temperature: 0.7, max_tokens: 16384, reasoning_effort: "low", stream: true }),
    );
    expect(Object.keys(JSON.parse(init.body))).toEqual(["model", "messages", "temperature", "max_tokens", "reasoning_effort", "stream"]);
  });

  const failures: { name: string; transport: ChatTransport; error: string }[] = [
    {
      name: "HTTP 401 with a long body keeps its first 300 characters",
      transport: respond({ ok: false, status: 401, text: async () => "鉴".repeat(250) + "x".repeat(100) }),
      error: "请求失败 HTTP 401：" + "鉴".repeat(250) + "x".repeat(50),
    },
    {
      name: "HTTP 500 whose body cannot be read",
      transport: respond({ ok: false, status: 500, text: async () => Promise.reject(new Error("gone")) }),
      error: httpFailureMessage(500, ""),
    },
    { name: "a response without a body", transport: respond({ body: null }), error: NO_BODY_MESSAGE },
    ...["Failed to fetch (connection refused)", "Load failed", "NetworkError when attempting to fetch resource."].map((message) => ({
      name: `transport failure "${message}"`,
      transport: (async () => Promise.reject(new TypeError(message))) as ChatTransport,
      error: networkFailureMessage(message),
    })),
    {
      name: "another transport failure keeps its own message",
      transport: (async () => Promise.reject(new Error("URL 格式不对"))) as ChatTransport,
      error: "URL 格式不对",
    },
    {
      name: "a failure while reading the stream",
      transport: respond({ body: streamOf([event({ content: "半截回答写到这里" })], new TypeError("network error")) }),
      error: "network error",
    },
  ];

  it.each(failures)("reports $name through onError only", async ({ transport, error }) => {
    const out = await run(transport);
    expect(out.ends).toEqual(["error"]);
    expect(out.error).toBe(error);
  });

  it("refuses an empty endpoint without sending anything", async () => {
    let called = false;
    const out = await run(
      async () => {
        called = true;
        throw new Error("unreachable");
      },
      undefined,
      { ...settings, baseUrl: "  " },
    );
    expect(called).toBe(false);
    expect(out).toMatchObject({ ends: ["error"], error: EMPTY_ENDPOINT_MESSAGE });
  });

  it.each([
    { name: "[DONE]", tail: ["data: [DONE]\n"], end: "done" },
    { name: "a finish_reason without [DONE]", tail: ['data: {"choices":[{"delta":{},"finish_reason":"stop"}]}\n'], end: "done" },
    // a dropped connection that looks like a clean end: the answer is not whole
    { name: "neither: the stream was cut off", tail: [], end: "done, incomplete" },
    { name: "a finish_reason of null", tail: ['data: {"choices":[{"delta":{},"finish_reason":null}]}\n'], end: "done, incomplete" },
  ])("a stream that ends after $name ends with onDone after the held-back text", async ({ tail, end }) => {
    const out = await run(respond({ body: streamOf([event({ content: "短" }), ...tail]) }));
    expect(out).toMatchObject({ content: "短", ends: [end] });
  });

  it("cancelling before the server answers ends with onDone", async () => {
    const controller = new AbortController();
    const transport: ChatTransport = (_url, init) =>
      new Promise((_resolve, reject) =>
        init.signal!.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError"))),
      );
    const pending = run(transport, controller.signal);
    controller.abort();
    expect(await pending).toEqual({ reasoning: "", content: "", ends: ["done, incomplete"] });
  });

  it("cancelling mid-stream keeps what was delivered and drops the held-back tail", async () => {
    const controller = new AbortController();
    let pull = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(c) {
        if (pull++ === 0) return c.enqueue(enc.encode(event({ content: "已经送达的部分，尾巴留下七个字" })));
        // the next read waits until the request is cancelled
        setTimeout(() => controller.abort(), 20);
        return new Promise<void>(() => {});
      },
    });
    const out = await run(respond({ body }), controller.signal);
    expect(out.ends).toEqual(["done, incomplete"]);
    expect(out.content).toBe("已经送达的部分，");
  });

  it("an onContent that throws ends the call once, as an error", async () => {
    const ends: string[] = [];
    await streamChat(
      settings,
      messages,
      {
        onContent: () => {
          throw new Error("card gone");
        },
        onDone: () => ends.push("done"),
        onError: (e) => ends.push("error:" + e.message),
      },
      undefined,
      respond({ body: streamOf([event({ content: "一段超过七个字的回答" }), "data: [DONE]\n"]) }),
    );
    expect(ends).toEqual(["error:card gone"]);
  });
});

describe("streamChat against a real event-stream server", () => {
  let server: ModelServer;
  // The shell's HTTP service reports transport failures as the web engine does.
  const transport: ChatTransport = (url, init) =>
    fetch(url, init).catch((e: Error & { cause?: { code?: string } }) => {
      if (e.name === "AbortError") throw e;
      throw new TypeError(`Failed to fetch (${e.cause?.code ?? e.message})`);
    });
  const at = (url: string): AISettings => ({ ...settings, baseUrl: url });

  beforeAll(async () => {
    server = await startModelServer();
  });
  afterAll(() => server.close());

  it.each([
    { name: "reasoning in reasoning_content", answer: { reasoning: "先想清楚论证链。", content: "## 结论\n\n证据不足。" } },
    { name: "reasoning inline in <think>", answer: { content: "<think>先想清楚论证链。</think>## 结论\n\n证据不足。", pieces: 3 } },
    { name: "bytes cut mid-character", answer: { content: "<think>先想清楚论证链。</think>## 结论\n\n证据不足。", chunkBytes: 5 } },
    { name: "compact data: lines", answer: { reasoning: "先想清楚论证链。", content: "## 结论\n\n证据不足。", compact: true } },
  ])("$name", async ({ answer }) => {
    server.next(answer);
    const out = await run(transport, undefined, at(server.url));
    expect(out).toEqual({ reasoning: "先想清楚论证链。", content: "## 结论\n\n证据不足。", ends: ["done"] });
    const request = server.requests[server.requests.length - 1];
    expect(request.headers.authorization).toBe("Bearer sk-test");
    expect(request.body.messages).toEqual(messages);
  });

  it.each([
    { name: "finish_reason, no [DONE]", answer: { content: "完整的回答。", done: false }, end: "done" },
    {
      name: "the connection closes before either",
      answer: { raw: [`data: ${JSON.stringify({ choices: [{ delta: { content: "完整的回答。" } }] })}\n\n`] },
      end: "done, incomplete",
    },
  ])("how the stream ended: $name", async ({ answer, end }) => {
    server.next(answer);
    expect(await run(transport, undefined, at(server.url))).toEqual({ reasoning: "", content: "完整的回答。", ends: [end] });
  });

  it("HTTP 401 with a long body", async () => {
    const body = JSON.stringify({ error: { message: "invalid api key ".repeat(40) } });
    server.next({ status: 401, body });
    const out = await run(transport, undefined, at(server.url));
    expect(out.error).toBe(httpFailureMessage(401, body));
    expect(out.error!.length).toBe("请求失败 HTTP 401：".length + 300);
  });

  it("a refused connection", async () => {
    const gone = await startModelServer();
    const url = gone.url;
    await gone.close();
    const out = await run(transport, undefined, at(url));
    expect(out.ends).toEqual(["error"]);
    expect(out.error).toMatch(/^网络连接失败：可能是目标服务器证书过期、API 地址填写错误或本机网络不可达（原始错误：Failed to fetch \(ECONNREFUSED\)）$/);
  });

  it.each([
    { name: "nothing at all after the request", answer: { hang: true }, content: "" },
    { name: "a stream that stops halfway", answer: { content: "写到一半，服务器就再也没有发来任何东西", done: false, stall: true }, content: "写到一半，服务器就再也没" }, // the last seven characters stay held back
  ])("a stalled request ends as a failure: $name", async ({ answer, content }) => {
    const idleMs = 300;
    server.next(answer);
    const out = { content: "", ends: [] as string[], error: "" };
    await streamChat(
      at(server.url),
      messages,
      { onContent: (t) => (out.content += t), onDone: () => out.ends.push("done"), onError: (e) => (out.ends.push("error"), (out.error = e.message)) },
      undefined,
      transport,
      idleMs,
    );
    expect(out).toEqual({ content, ends: ["error"], error: stalledMessage(idleMs) });
    expect(out.error).toMatch(/^网络连接失败：/);
    await expect.poll(() => server.openCount(), { timeout: 5000 }).toBe(0);
  });

  it("a failure of a request sent without the key says the key could not be read", async () => {
    server.next({ status: 401, body: "no key" });
    const out = await run(transport, undefined, { ...at(server.url), apiKey: "", keyUnreadable: "系统钥匙串没有应答" });
    expect(out.error).toBe(httpFailureMessage(401, "no key") + "\n" + keyUnreadableNote("系统钥匙串没有应答"));
    expect(server.requests.at(-1)!.headers.authorization).toMatch(/^Bearer\s*$/);
  });

  it("cancelling a slow stream closes the connection", async () => {
    server.next({ content: "慢慢地一个字一个字地写出来".repeat(20), pieces: 1, delayMs: 20 });
    const controller = new AbortController();
    let content = "";
    const pending = streamChat(at(server.url), messages, { onContent: (t) => (content += t) }, controller.signal, transport);
    await expect.poll(() => content.length, { timeout: 5000 }).toBeGreaterThan(3);
    controller.abort();
    await pending;
    const seen = content.length;
    await expect.poll(() => server.openCount(), { timeout: 5000 }).toBe(0);
    expect(content.length).toBe(seen);
  });
});
