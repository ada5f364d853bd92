// Who may reach the bridge, and what it does with bad input, streaming
// HTTP and credentials.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readdirSync, readFileSync, statSync, mkdtempSync, writeFileSync, chmodSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, waitFor, sleep } from "./harness.mjs";

function listen(handler) {
  return new Promise((resolve) => {
    const server = createServer(handler);
    server.listen(0, "127.0.0.1", () => resolve({ server, url: `http://127.0.0.1:${server.address().port}` }));
  });
}

test("a page of another origin cannot reach the bridge", async (t) => {
  const { server, url } = await listen((req, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end(`<script>
      parent.postMessage({ transport: typeof qt !== "undefined" && !!qt.webChannelTransport,
                           bridge: !!window.__quillboxBridge }, "*");
    </script>`);
  });
  const app = await launchApp();
  t.after(async () => {
    await app.close();
    server.close();
  });
  const seen = await app.evaluate(async (src) => {
    const got = new Promise((resolve) => window.addEventListener("message", (e) => resolve(e.data), { once: true }));
    const frame = document.createElement("iframe");
    frame.src = src;
    document.body.append(frame);
    return got;
  }, url + "/frame");
  assert.deepEqual(seen, { transport: false, bridge: false });

  // the main view stays on the app's own origin
  await app.evaluate((u) => { location.href = u; }, url + "/elsewhere");
  await sleep(500);
  assert.equal(await app.evaluate(() => location.origin), "quillbox://localhost");
});

test("links meant for a new window open in the system browser, not in the app", async (t) => {
  const bin = mkdtempSync(join(tmpdir(), "qb-open-"));
  const log = join(bin, "opened.txt");
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\necho "$@" >> ${log}\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  const app = await launchApp({ env: { PATH: `${bin}:${process.env.PATH}` } });
  t.after(() => app.close());
  await app.evaluate(() => {
    const a = document.createElement("a");
    a.href = "https://example.com/资料?q=1";
    a.target = "_blank";
    a.textContent = "link";
    document.body.append(a);
    a.click();
  });
  await waitFor(() => existsSync(log), { what: "the system browser to be asked" });
  assert.equal(readFileSync(log, "utf8").trim(), "https://example.com/%E8%B5%84%E6%96%99?q=1");
  assert.equal(await app.evaluate(() => location.origin), "quillbox://localhost");
  assert.equal((await app.browser.pages()).filter((p) => p.url().startsWith("https:")).length, 0);
});

test("bad input gets a clear error and the shell keeps running", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const cases = [
    ["unknown service", "teleport", "go", {}, "未知的服务：teleport"],
    ["operation outside the capability", "fs", "exists", { path: "/tmp" }, "不允许的操作：fs.exists"],
    ["wrong argument type", "fs", "readTextFile", { path: 7 }, "参数 path 的类型不对：应为 string"],
    ["missing argument", "fs", "rename", { from: "/tmp/a" }, "缺少参数 to（string）"],
    ["wrong nested type", "http", "fetch", { stream: 1.5, url: "http://x" }, "参数 stream 的类型不对：应为 integer"],
  ];
  for (const [name, service, op, args, message] of cases) {
    const r = await app.tryRequest(service, op, args);
    assert.deepEqual(r, { ok: false, error: message }, name);
  }
  // malformed envelopes are answered when they carry an id
  const malformed = await app.evaluate(() => new Promise((resolve) => {
    window.__qbTest.pending.set(4242, { resolve, reject: (e) => resolve(String(e.message)) });
    window.__qbTest.post(JSON.stringify({ id: 4242, service: 5, op: [], args: "x" }));
  }));
  assert.match(malformed, /请求格式不对/);
  await app.evaluate(() => window.__qbTest.post("not json at all"));

  const huge = await app.tryRequest("fs", "writeTextFile", { path: "/tmp/qb-huge.md", contents: "x".repeat(50 * 1024 * 1024) });
  assert.equal(huge.ok, false);
  assert.match(huge.error, /请求过大/);
  assert.equal(await app.request("window", "title"), "墨笺Quillbox");
});

test("streaming HTTP without CORS headers, abort and refused connections", async (t) => {
  const bigBody = "data: 评审a😀é\n\n".repeat(40000);
  let abortedByClient = false;
  let release;
  const released = new Promise((r) => (release = r));
  const { server, url } = await listen(async (req, res) => {
    let body = "";
    for await (const c of req) body += c;
    if (req.url === "/stream") {
      res.writeHead(200, { "content-type": "text/event-stream", "x-echo": String(req.headers.authorization) });
      res.write("data: 一\n\n");
      await sleep(100);
      res.write("data: 二\n\n");
      await released; // the last piece waits until the test has seen the first two
      res.end(`data: ${body}\n\n`);
    } else if (req.url === "/big") {
      // one write far larger than a stream message, with characters of 1 to 4 bytes
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.end(bigBody);
    } else if (req.url === "/endless") {
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.on("close", () => (abortedByClient = !res.writableEnded));
      for (let i = 0; i < 200 && !res.destroyed; i++) {
        res.write(`data: ${i}\n\n`);
        await sleep(100);
      }
      res.end();
    } else {
      res.writeHead(401, { "content-type": "application/json" });
      res.end(JSON.stringify({ error: "bad key" }));
    }
  });
  const app = await launchApp();
  t.after(async () => {
    await app.close();
    server.close();
  });
  // Body pieces reach the page as text, already decoded from UTF-8.
  const decode = (messages) =>
    messages
      .filter((m) => m.kind === "chunk")
      .map((m) => m.data)
      .join("");

  await t.test("the body arrives chunk by chunk", async () => {
    const head = await app.request("http", "fetch", {
      stream: 501, url: url + "/stream", method: "POST",
      headers: { authorization: "Bearer k", "content-type": "application/json" }, body: "{\"q\":\"问\"}",
    });
    assert.equal(head.status, 200);
    assert.ok(head.headers.some(([k, v]) => k.toLowerCase() === "x-echo" && v === "Bearer k"));
    // The first pieces reach the page while the response is still open.
    await waitFor(async () => decode(await app.streamMessages(501)) === "data: 一\n\ndata: 二\n\n", { what: "the first pieces" });
    assert.ok(!(await app.streamMessages(501)).some((m) => m.kind === "end"));
    release();
    await waitFor(async () => (await app.streamMessages(501)).some((m) => m.kind === "end"), { what: "end" });
    assert.equal(decode(await app.streamMessages(501)), 'data: 一\n\ndata: 二\n\ndata: {"q":"问"}\n\n');
  });

  await t.test("a large body arrives as many small messages that reassemble exactly", async () => {
    await app.request("http", "fetch", { stream: 505, url: url + "/big" });
    await waitFor(async () => (await app.streamMessages(505)).some((m) => m.kind === "end"), { what: "end" });
    const pieces = (await app.streamMessages(505)).filter((m) => m.kind === "chunk").map((m) => m.data);
    assert.ok(pieces.length >= Math.ceil(bigBody.length / 16384), `${pieces.length} messages`);
    assert.ok(Math.max(...pieces.map((p) => p.length)) <= 16384, `largest message ${Math.max(...pieces.map((p) => p.length))} units`);
    // no piece starts or ends inside a character, so each one is text on its own
    assert.deepEqual(pieces.filter((p) => /^[\udc00-\udfff]|[\ud800-\udbff]$/.test(p) || p.includes("\ufffd")), []);
    const text = pieces.join("");
    assert.equal(text.length, bigBody.length);
    assert.ok(text === bigBody);
  });

  await t.test("an error status is still a response with its body", async () => {
    const head = await app.request("http", "fetch", { stream: 502, url: url + "/denied", method: "POST", body: "{}" });
    assert.equal(head.status, 401);
    await waitFor(async () => (await app.streamMessages(502)).some((m) => m.kind === "end"), { what: "end" });
    assert.equal(decode(await app.streamMessages(502)), '{"error":"bad key"}');
  });

  await t.test("abort stops the stream", async () => {
    await app.request("http", "fetch", { stream: 503, url: url + "/endless" });
    await waitFor(async () => (await app.streamMessages(503)).length >= 2, { what: "first chunks" });
    await app.request("http", "abort", { stream: 503 });
    await sleep(300);
    const count = (await app.streamMessages(503)).filter((m) => m.kind === "chunk").length;
    await sleep(500);
    assert.equal((await app.streamMessages(503)).filter((m) => m.kind === "chunk").length, count);
    await waitFor(() => abortedByClient, { what: "the server to see the connection close" });
  });

  await t.test("a refused connection fails the request", async () => {
    const closed = await listen(() => {});
    const port = closed.server.address().port;
    await new Promise((r) => closed.server.close(r));
    const r = await app.tryRequest("http", "fetch", { stream: 504, url: `http://127.0.0.1:${port}/` });
    assert.equal(r.ok, false);
    assert.match(r.error, /refused/i);
  });
});

test("credential storage round-trips a secret through the Secret Service", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const secret = "sk-测试-" + Date.now();
  const where = { service: "ai", account: "api-key" };
  await app.request("credentials", "set", { ...where, secret });
  assert.equal(await app.request("credentials", "get", where), secret);
  await app.request("credentials", "delete", where);
  assert.equal(await app.request("credentials", "get", where), null);
  await app.request("credentials", "set", { ...where, secret });
  // never written into the app's own data folder
  const files = [];
  const walk = (d) => {
    for (const n of readdirSync(d)) {
      const p = join(d, n);
      statSync(p).isDirectory() ? walk(p) : files.push(p);
    }
  };
  walk(app.dataDir);
  assert.ok(files.every((f) => !readFileSync(f).includes(Buffer.from(secret))));
});
