// A model's event stream read by the shell, in the real app against a
// server on 127.0.0.1 that writes the stream one byte at a time, so that
// every event is cut at every byte boundary (inside "data:", between "\r"
// and "\n", inside four-byte characters): the page receives the same text
// as a stream read whole, in order, and learns whether the model finished.
import { test } from "node:test";
import assert from "node:assert/strict";
import { waitFor } from "./harness.mjs";
import { isDone, openDoc, pickFromToolbar, selectText, startReviewApp, waitNewestCard } from "./ai-support.mjs";

const chunk = (choice) => `data: ${JSON.stringify({ id: "c1", object: "chat.completion.chunk", choices: [{ index: 0, ...choice }] })}\n\n`;

/// A provider's stream with the shapes a reader has to get right.
const STREAM = [
  ": keep-alive\n\n",
  chunk({ delta: { role: "assistant", content: "" }, finish_reason: null }),
  chunk({ delta: { reasoning_content: "先看论证链，" } }),
  chunk({ delta: { reasoning_content: "再看证据😀。" } }).replace(/\n/g, "\r\n"),
  "event: message\nid: 3\n" + chunk({ delta: { content: "<think>还要" } }),
  chunk({ delta: { content: "想一步。</think>断言" } }),
  'data: {"usage":{"total_tokens":42}}\n\n',
  "data: not json\n\n",
  chunk({ delta: { content: "多于论证🧐，" } }),
  `data:${JSON.stringify({ choices: [{ delta: { content: "证据不足。" } }] })}\r\n\r\n`,
  chunk({ delta: {}, finish_reason: "stop" }),
  "data: [DONE]\n\n",
];
const ANSWER = "<think>还要想一步。</think>断言多于论证🧐，证据不足。";
const REASONING = "先看论证链，再看证据😀。";

/// Joins the runs of the shell's "events" messages: answer and reasoning, alternating, answer first.
function joinEvents(messages) {
  const out = { answer: "", reasoning: "", end: null, events: 0 };
  for (const m of messages) {
    if (m.kind === "events") {
      out.events++;
      m.data.forEach((run, i) => (i % 2 === 0 ? (out.answer += run) : (out.reasoning += run)));
    } else if (m.kind === "end") out.end = m.data;
    else out.end = { [m.kind]: m.data };
  }
  return out;
}

test("a stream cut at every byte boundary reaches the page whole", async (t) => {
  const env = await startReviewApp({ files: { "稿.md": "# 稿\n\n需要评审的一段话。\n" } });
  t.after(() => env.close());
  const { app, server } = env;
  const bytes = Buffer.byteLength(STREAM.join(""));

  await t.test("the shell's messages carry the same text and the model's end", async () => {
    server.next({ raw: STREAM, chunkBytes: 1, delayMs: 1 });
    const head = await app.request("http", "fetch", {
      stream: 7000001,
      url: server.url,
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ model: "m", stream: true }),
      events: true,
    });
    assert.equal(head.status, 200);
    await waitFor(async () => (await app.streamMessages(7000001)).some((m) => m.kind === "end" || m.kind === "error"), {
      what: "the end of the stream",
      timeout: 60000,
    });
    const got = joinEvents(await app.streamMessages(7000001));
    assert.deepEqual(got.end, { finished: true, finishReason: "stop" });
    assert.equal(got.answer, ANSWER);
    assert.equal(got.reasoning, REASONING);
    // batched: far fewer messages than the reads of one byte each
    assert.ok(got.events < bytes / 4, `${got.events} messages for ${bytes} bytes`);
  });

  await t.test("a long answer the server writes faster than it is read arrives whole, in bounded messages", async () => {
    // A few megabytes written at once wait in the shell as one backlog,
    // which it reads a slice at a time: nothing may be lost or reordered
    // between slices, at the body's end or across a character cut by a slice.
    const line = "证据😀不足，论证链断在第三步；补一手资料。\n\n";
    const content = line.repeat(Math.ceil((3 << 20) / Buffer.byteLength(line)));
    const reasoning = "先看结构。".repeat(2000);
    server.next({ reasoning, content, pieces: 37 });
    const id = 7000002;
    const head = await app.request("http", "fetch", {
      stream: id,
      url: server.url,
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ model: "m", stream: true }),
      events: true,
    });
    assert.equal(head.status, 200);
    await waitFor(async () => app.evaluate((i) => window.__qbTest.streams.some((m) => m.id === i && (m.kind === "end" || m.kind === "error")), id), {
      what: "the end of the long stream",
      timeout: 60000,
    });
    const { got, largest } = await app.evaluate((i) => {
      const messages = window.__qbTest.streams.filter((m) => m.id === i);
      const out = { answer: "", reasoning: "", end: null, events: 0 };
      let largest = 0;
      for (const m of messages) {
        if (m.kind !== "events") {
          out.end = m.kind === "end" ? m.data : { [m.kind]: m.data };
          continue;
        }
        out.events++;
        largest = Math.max(largest, m.data.reduce((n, run) => n + run.length, 0));
        m.data.forEach((run, k) => (k % 2 === 0 ? (out.answer += run) : (out.reasoning += run)));
      }
      return { got: out, largest };
    }, id);
    assert.deepEqual(got.end, { finished: true, finishReason: "stop" });
    assert.equal(got.reasoning, reasoning);
    assert.ok(got.answer === content, `answer of ${got.answer.length} units, expected ${content.length}`);
    assert.ok(largest <= 16 * 1024, `a message of ${largest} UTF-16 units`);
    assert.ok(got.events >= content.length / (16 * 1024), `${got.events} messages`);
  });

  await t.test("answers streaming at once share the shell's messages, each arriving whole", async () => {
    const answers = [0, 1, 2].map((n) => ({ reasoning: `第${n}路思考😀。`.repeat(40), content: `第${n}路回答🧐，证据不足。\n\n`.repeat(60) }));
    for (const a of answers) server.next({ ...a, pieces: 3, delayMs: 2 });
    const ids = [7000011, 7000012, 7000013];
    const batchesBefore = await app.evaluate(() => window.__qbTest.batches ?? 0);
    await Promise.all(
      ids.map((stream) =>
        app.request("http", "fetch", {
          stream,
          url: server.url,
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ model: "m", stream: true }),
          events: true,
        }),
      ),
    );
    for (const id of ids) {
      await waitFor(async () => (await app.streamMessages(id)).some((m) => m.kind === "end" || m.kind === "error"), {
        what: `the end of stream ${id}`,
        timeout: 60000,
      });
    }
    const got = await Promise.all(ids.map(async (id) => joinEvents(await app.streamMessages(id))));
    got.forEach((g, n) => {
      assert.deepEqual(g.end, { finished: true, finishReason: "stop" });
      assert.equal(g.answer, answers[n].content);
      assert.equal(g.reasoning, answers[n].reasoning);
    });
    const batches = (await app.evaluate(() => window.__qbTest.batches ?? 0)) - batchesBefore;
    assert.ok(batches > 0, "no frame carried more than one stream's text");
  });

  await t.test("a review card shows the same answer and reasoning", async () => {
    await openDoc(app, "稿.md", "需要评审");
    server.next({ raw: STREAM, chunkBytes: 1, delayMs: 1 });
    await selectText(app, "需要评审的一段话。");
    await pickFromToolbar(app, "证据检查");
    const card = await waitNewestCard(app, isDone, "the review", 60000);
    assert.equal(card.content, "断言多于论证🧐，证据不足。");
    assert.equal(card.reasoning, "先看论证链，再看证据😀。还要想一步。");
    assert.equal(card.error, null);
  });

  await t.test("an answer whose stream stops before the model finished keeps its text and a notice", async () => {
    server.next({ raw: STREAM.slice(0, 9), chunkBytes: 1, delayMs: 1 });
    await selectText(app, "需要评审的一段话。");
    await pickFromToolbar(app, "反方辩手");
    const card = await waitNewestCard(app, (c) => c.prompt === "反方辩手" && isDone(c), "the cut-off review", 60000);
    assert.equal(card.content, "断言多于论证🧐，");
    assert.equal(card.error, "连接在回答结束前中断：以上内容不完整。");
    await app.screenshot("model-stream-cut-off.png");
  });
});
