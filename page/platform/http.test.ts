// The fetch-shaped wrapper over the shell's streaming HTTP service, driven
// through a stand-in bridge object that speaks the shell's messages.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Listener = (...a: any[]) => void;

function fakeBridge(script: (req: { id: number; service: string; op: string; args: any }, send: Record<string, Listener>) => void) {
  const listeners: Record<string, Listener[]> = { reply: [], event: [], stream: [] };
  const signal = (name: string) => ({ connect: (cb: Listener) => listeners[name].push(cb) });
  const send = {
    reply: (m: string) => listeners.reply.forEach((l) => l(m)),
    // a stream message's parts arrive as the signal's three arguments
    stream: (m: { id: number; kind: string; data?: unknown }) => listeners.stream.forEach((l) => l(m.id, m.kind, m.data ?? null)),
  };
  const requests: any[] = [];
  const bridge = {
    post(text: string) {
      const req = JSON.parse(text);
      requests.push(req);
      queueMicrotask(() => script(req, send));
    },
    reply: signal("reply"),
    event: signal("event"),
    stream: signal("stream"),
  };
  return { bridge, requests };
}

async function load(script: Parameters<typeof fakeBridge>[0]) {
  vi.resetModules();
  const { bridge, requests } = fakeBridge(script);
  (globalThis as any).window = { __quillboxBridge: Promise.resolve(bridge) };
  const mod = await import("./http");
  return { http: mod.http, requests };
}

describe("http through the shell", () => {
  beforeEach(() => vi.resetModules());
  afterEach(() => delete (globalThis as any).window);

  // The shell sends the body as text, its characters whole (its own tests cover the cutting).
  it("streams the body in the shell's text pieces", async () => {
    const { http, requests } = await load((req, send) => {
      if (req.op !== "fetch") return;
      send.reply(JSON.stringify({ id: req.id, ok: true, value: { status: 200, statusText: "OK", headers: [["Content-Type", "text/event-stream"]] } }));
      const s = req.args.stream;
      send.stream({ id: s, kind: "chunk", data: "data: 你" });
      send.stream({ id: s, kind: "chunk", data: "好😀\n\n" });
      send.stream({ id: s, kind: "end" });
    });
    const res = await http("https://api.example.com/v1/chat/completions", { method: "POST", headers: { a: "b" }, body: "{}" });
    expect(res.ok).toBe(true);
    expect(res.headers.get("content-type")).toBe("text/event-stream");
    expect(await res.text()).toBe("data: 你好😀\n\n");
    expect(requests[0].args).toMatchObject({ url: "https://api.example.com/v1/chat/completions", method: "POST", headers: { a: "b" }, body: "{}" });
  });

  it("with events, yields the shell's runs of text and how the stream ended", async () => {
    const { http, requests } = await load((req, send) => {
      if (req.op !== "fetch") return;
      send.reply(JSON.stringify({ id: req.id, ok: true, value: { status: 200, statusText: "OK", headers: [] } }));
      const s = req.args.stream;
      send.stream({ id: s, kind: "events", data: ["", "想"] });
      send.stream({ id: s, kind: "events", data: [] });
      send.stream({ id: s, kind: "events", data: ["答😀", "再想", "答完"] });
      send.stream({ id: s, kind: "end", data: { finished: true, finishReason: "stop" } });
    });
    const res = await http("https://api.example.com/v1/chat/completions", { method: "POST", body: "{}", events: true });
    const pieces = [];
    const reader = res.body!.getReader();
    for (let r = await reader.read(); !r.done; r = await reader.read()) pieces.push(r.value);
    expect(pieces).toEqual([
      { runs: ["", "想"] },
      { runs: [] },
      { runs: ["答😀", "再想", "答完"] },
      { runs: [], end: { finished: true, finishReason: "stop" } },
    ]);
    expect(requests[0].args.events).toBe(true);
  });

  it("a batch of several requests' messages reaches each request's body in order", async () => {
    const streams: number[] = [];
    const { http } = await load((req, send) => {
      if (req.op !== "fetch") return;
      send.reply(JSON.stringify({ id: req.id, ok: true, value: { status: 200, statusText: "OK", headers: [] } }));
      streams.push(req.args.stream);
      if (streams.length < 2) return;
      const [a, b] = streams;
      send.stream({ id: a, kind: "events", data: ["甲一"] });
      send.stream({
        id: 0,
        kind: "batch",
        data: [
          [b, "events", ["", "乙想"]],
          [a, "events", ["甲二"]],
          [b, "events", []],
          [9999, "events", ["无人收"]],
        ],
      });
      send.stream({ id: 0, kind: "batch", data: [[a, "end", { finished: true, finishReason: "stop" }], [b, "events", ["乙答"]]] });
      send.stream({ id: b, kind: "end", data: { finished: false, finishReason: "" } });
    });
    const read = async (res: Awaited<ReturnType<typeof http>>) => {
      const pieces = [];
      const reader = res.body!.getReader();
      for (let r = await reader.read(); !r.done; r = await reader.read()) pieces.push(r.value);
      return pieces;
    };
    const [first, second] = await Promise.all([
      http("https://a.example/", { method: "POST", events: true }),
      http("https://b.example/", { method: "POST", events: true }),
    ]);
    const [a, b] = await Promise.all([read(first), read(second)]);
    expect(a).toEqual([{ runs: ["甲一"] }, { runs: ["甲二"] }, { runs: [], end: { finished: true, finishReason: "stop" } }]);
    expect(b).toEqual([{ runs: ["", "乙想"] }, { runs: [] }, { runs: ["乙答"] }, { runs: [], end: { finished: false, finishReason: "" } }]);
  });

  it("an error status brings its body as text, with or without events", async () => {
    const { http } = await load((req, send) => {
      if (req.op !== "fetch") return;
      send.reply(JSON.stringify({ id: req.id, ok: true, value: { status: 401, statusText: "Unauthorized", headers: [] } }));
      send.stream({ id: req.args.stream, kind: "chunk", data: '{"error":"bad key"}' });
      send.stream({ id: req.args.stream, kind: "end" });
    });
    const res = await http("https://api.example.com/", { method: "POST", events: true });
    expect([res.ok, res.status, await res.text()]).toEqual([false, 401, '{"error":"bad key"}']);
  });

  it("reports a transport failure as a TypeError saying Failed to fetch", async () => {
    const { http } = await load((req, send) => send.reply(JSON.stringify({ id: req.id, ok: false, error: "Connection refused" })));
    const err = await http("http://127.0.0.1:9/").catch((e) => e);
    expect(err).toBeInstanceOf(TypeError);
    expect(err.message).toContain("Failed to fetch");
    expect(err.message).toContain("Connection refused");
  });

  it("abort ends the body with an AbortError and tells the shell", async () => {
    const { http, requests } = await load((req, send) => {
      if (req.op === "fetch") {
        send.reply(JSON.stringify({ id: req.id, ok: true, value: { status: 200, statusText: "OK", headers: [] } }));
        send.stream({ id: req.args.stream, kind: "chunk", data: "data: 1\n\n" });
      } else send.reply(JSON.stringify({ id: req.id, ok: true, value: null }));
    });
    const controller = new AbortController();
    const res = await http("http://x/", { signal: controller.signal });
    const reader = res.body!.getReader();
    expect((await reader.read()).value).toBe("data: 1\n\n");
    controller.abort();
    const err = await reader.read().catch((e) => e);
    expect(err.name).toBe("AbortError");
    await new Promise((r) => setTimeout(r, 0));
    expect(requests.map((r) => r.op)).toEqual(["fetch", "abort"]);
  });

  it("an already aborted signal never reaches the shell", async () => {
    const { http, requests } = await load(() => {});
    const controller = new AbortController();
    controller.abort();
    const err = await http("http://x/", { signal: controller.signal }).catch((e) => e);
    expect(err.name).toBe("AbortError");
    expect(requests).toEqual([]);
  });
});
