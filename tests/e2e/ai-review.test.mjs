// Reviews in the real app against a model server on 127.0.0.1: the toolbar
// and the palette, streaming cards, re-run, save, insert, the reading view,
// failures, document switches and inert rendering of hostile answers.
import { test } from "node:test";
import { createServer } from "node:http";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, waitFor } from "./harness.mjs";
import { cardButton, isDone, openDoc, pickFromToolbar, readCards, selectText, startReviewApp, waitNewestCard } from "./ai-support.mjs";

const CHAPTER_ONE = "# 第一章\n\n第一段：AI 正在改变商业。\n\n第二段：所有公司都会被重塑。\n";
const CHAPTER_TWO = "# 第二章\n\n另一章的正文。\n";
const FILES = { "第一章.md": CHAPTER_ONE, "第二章.md": CHAPTER_TWO };
const CRITIC =
  "你是一位严厉、挑剔但建设性的资深编辑，服务于一位写 AI+商业深度分析的中文作者。你的职责是诘问和批评，不是代写。回答直接、具体、尖锐，不奉承，不发金牌。用中文回答，使用 Markdown 组织你的回答。";

test("a review picked from the toolbar streams, saves, re-runs and reads full screen", async (t) => {
  const env = await startReviewApp({ files: FILES });
  t.after(() => env.close());
  const { app, server, ws } = env;
  await openDoc(app, "第一章.md", "第二段");

  server.next({ reasoning: "先看论证链。", content: "## 主张\n\n断言多于论证。", delayMs: 5 });
  await selectText(app, "第二段：所有公司都会被重塑。");
  await pickFromToolbar(app, "证据检查");
  const card = await waitNewestCard(app, isDone, "the first review");

  await t.test("the card shows the quote, reasoning and rendered answer", () => {
    assert.equal(card.prompt, "证据检查");
    assert.equal(card.quote, "第二段：所有公司都会被重塑。");
    assert.equal(card.reasoning, "先看论证链。");
    assert.match(card.html, /<h2>主张<\/h2>/);
    assert.deepEqual(card.buttons, ["复制", "保存", "重新评审", "删除"]);
  });

  await t.test("the request carries the model, the two messages and the members in order", () => {
    const { body, headers } = server.requests[0];
    assert.deepEqual(Object.keys(body), ["model", "messages", "temperature", "max_tokens", "reasoning_effort", "stream"]);
    assert.equal(headers["content-type"], "application/json");
    assert.equal(body.messages[0].content, CRITIC);
    assert.ok(body.messages[1].content.startsWith("以下是我文章中的一段选文：\n\n第二段：所有公司都会被重塑。\n\n---\n\n全文背景（可能截断）：\n\n# 第一章"));
    assert.ok(body.messages[1].content.endsWith("指出哪些主张目前是断言而非论证。"));
  });

  await t.test("the toolbar is gone and the reviews tab counts one card", async () => {
    assert.equal(await app.evaluate(() => !!document.querySelector(".floating-toolbar")), false);
    assert.equal(await app.evaluate(() => document.querySelector(".side-panel-count").textContent), "1");
  });

  await t.test("saving writes the review beside the document", async () => {
    await cardButton(app, card.id, "保存");
    await waitNewestCard(app, (c) => c.buttons.includes("已保存"), "the saved mark");
    const [name] = readdirSync(join(ws, "第一章.reviews"));
    assert.match(name, /^\d{8}-\d{6}-证据检查\.md$/);
    const text = readFileSync(join(ws, "第一章.reviews", name), "utf8");
    assert.match(text, /^# 评审：证据检查\n\n- 文章：第一章\n- 时间：.+\n\n> 第二段：所有公司都会被重塑。\n\n## 主张\n\n断言多于论证。\n\n---\n\n## 思考过程\n\n先看论证链。\n$/);
  });

  await t.test("re-running replaces the card's answer and clears its saved mark", async () => {
    server.next({ content: "第二次的回答。" });
    await cardButton(app, card.id, "重新评审");
    const again = await waitNewestCard(app, (c) => isDone(c) && c.content === "第二次的回答。", "the re-run");
    assert.equal(again.id, card.id);
    assert.equal(again.reasoning, null);
    assert.ok(again.buttons.includes("保存"));
    assert.equal((await readCards(app)).length, 1);
    assert.equal(server.requests.length, 2);
  });

  await t.test("the reading view follows a streaming answer", async () => {
    const long = Array.from({ length: 40 }, (_, i) => `第${i + 1}句批评。`).join("");
    server.next({ content: long, pieces: 2, delayMs: 40 });
    await cardButton(app, card.id, "重新评审");
    await waitNewestCard(app, (c) => (c.content ?? "").length > 4, "first pieces");
    await cardButton(app, card.id, "全屏阅读");
    const reader = () => app.evaluate(() => ({ head: document.querySelector(".reading-head")?.textContent, text: document.querySelector(".reading-content")?.textContent.trim() ?? "" }));
    const first = await reader();
    assert.match(first.head, /生成中…/);
    await waitFor(async () => (await reader()).text.length > first.text.length + 10, { what: "the reader to grow" });
    await app.screenshot("ai-reading-view.png");
    await waitFor(async () => !(await reader()).head.includes("生成中…"), { what: "the end of the stream", timeout: 20000 });
    assert.equal((await reader()).text, long);
    await app.page.keyboard.press("Escape");
    await waitFor(() => app.evaluate(() => !document.querySelector(".reading-overlay")), { what: "the reader to close" });
  });
});

test("the palette picks a prompt; the writing prompt's answer goes into the document once", async (t) => {
  const env = await startReviewApp({ files: FILES });
  t.after(() => env.close());
  const { app, server } = env;
  await openDoc(app, "第一章.md", "第二段");

  await t.test("⌘J opens the palette over the selection; typing filters and Enter picks", async () => {
    server.next({ content: "补写的一段：重塑需要十年。" });
    await selectText(app, "第一段：AI 正在改变商业。");
    await app.key("ctrl+j");
    await waitFor(() => app.evaluate(() => document.activeElement?.classList.contains("palette-input")), { what: "the palette" });
    assert.equal(await app.evaluate(() => document.querySelectorAll(".palette-item").length), 8);
    await app.page.keyboard.type("写作");
    await waitFor(() => app.evaluate(() => document.querySelectorAll(".palette-item").length === 1), { what: "the filter" });
    await app.page.keyboard.press("Enter");
    const card = await waitNewestCard(app, isDone, "the writing card");
    assert.equal(await app.evaluate(() => !!document.querySelector(".palette-overlay")), false);
    assert.equal(card.prompt, "写作");
    assert.equal(card.quote, "第一段：AI 正在改变商业。");
    const system = server.requests.at(-1).body.messages[0].content;
    assert.ok(system.startsWith("你是一位中文深度写作者的续写助手。"));
  });

  await t.test("inserting puts the answer into the document, once", async () => {
    const [card] = await readCards(app);
    await cardButton(app, card.id, "插入正文");
    await waitFor(() => app.evaluate(() => document.querySelector(".ProseMirror").textContent.includes("补写的一段：重塑需要十年。")), { what: "the inserted text" });
    const after = (await readCards(app))[0];
    assert.ok(after.buttons.includes("已插入"));
    assert.equal(await app.evaluate((id) => [...document.querySelector(`[data-card-id="${id}"]`).querySelectorAll("button")].find((b) => b.textContent === "已插入").disabled, card.id), true);
    const count = await app.evaluate(() => document.querySelector(".ProseMirror").textContent.split("补写的一段").length - 1);
    assert.equal(count, 1);
  });

  await t.test("reasoning inline in <think> is split from the answer; the older card collapses", async () => {
    server.next({ content: "<think>内联的推理过程</think>反驳一：样本太小。", pieces: 3 });
    await selectText(app, "第二段：所有公司都会被重塑。");
    await pickFromToolbar(app, "反方辩手");
    const card = await waitNewestCard(app, (c) => c.prompt === "反方辩手" && isDone(c), "the inline-think card");
    assert.equal(card.reasoning, "内联的推理过程");
    assert.equal(card.content, "反驳一：样本太小。");
    const cards = await readCards(app);
    assert.deepEqual(cards.map((c) => c.collapsed), [false, true]);
    assert.equal(cards[1].buttons.includes("插入正文") || cards[1].buttons.includes("已插入"), true);
    assert.equal(cards[0].buttons.includes("插入正文"), false);
  });
});

test("failures and streams show on their cards", async (t) => {
  const env = await startReviewApp({ files: FILES });
  t.after(() => env.close());
  const { app, server } = env;
  await openDoc(app, "第一章.md", "第二段");

  server.next({ reasoning: "推理。", content: "已经完成的回答：**要点**一、二、三。" });
  await selectText(app, "第一段：AI 正在改变商业。");
  await pickFromToolbar(app, "洞察还是共识");
  await waitNewestCard(app, isDone, "a finished card");

  await t.test("HTTP 401 with a long body shows its first 300 characters", async () => {
    const body = JSON.stringify({ error: { message: "Incorrect API key provided. ".repeat(30), type: "invalid_request_error" } });
    server.next({ status: 401, body });
    await selectText(app, "第二段：所有公司都会被重塑。");
    await pickFromToolbar(app, "证据检查");
    const card = await waitNewestCard(app, (c) => c.statuses.includes("失败"), "the failed card");
    assert.equal(card.error, "请求失败 HTTP 401：" + body.slice(0, 300));
  });

  await t.test("side panel with streaming, done and error cards", async () => {
    server.next({ content: "还在慢慢写的回答，".repeat(30), pieces: 1, delayMs: 60 });
    await selectText(app, "第二段：所有公司都会被重塑。");
    await pickFromToolbar(app, "陈词滥调检测");
    await waitNewestCard(app, (c) => (c.content ?? "").length > 6, "a streaming card");
    await app.evaluate(() => document.querySelectorAll(".challenge-card.collapsed .card-collapse-btn").forEach((b) => b.click()));
    await sleep(200);
    const path = await app.screenshot("ai-side-panel-cards.png");
    assert.ok(path);
    const statuses = (await readCards(app)).map((c) => c.statuses.filter((s) => s !== "素材×0"));
    assert.deepEqual(statuses, [["生成中…"], ["失败"], []]);
  });

  await t.test("a refused connection", async () => {
    const closed = await (await import("../fixtures/model-server.mjs")).startModelServer();
    const url = closed.url;
    await closed.close();
    await app.setStore({ "quillbox.settings": JSON.stringify({ baseUrl: url, model: "m" }) });
    await waitFor(() => app.evaluate(() => document.querySelectorAll(".ft-file").length > 0), { what: "the file tree" });
    await openDoc(app, "第一章.md", "第二段");
    await selectText(app, "第二段：所有公司都会被重塑。");
    await pickFromToolbar(app, "证据检查");
    const card = await waitNewestCard(app, (c) => c.statuses.includes("失败"), "the refused card");
    assert.match(card.error, /^网络连接失败：可能是目标服务器证书过期、API 地址填写错误或本机网络不可达（原始错误：.*Failed to fetch.*）$/);
  });
});

test("switching documents stops the stream and keeps the partial card with its document", async (t) => {
  const env = await startReviewApp({ files: FILES });
  t.after(() => env.close());
  const { app, server } = env;
  await openDoc(app, "第一章.md", "第二段");
  const full = "逐字写出的批评。".repeat(40);
  server.next({ content: full, pieces: 1, delayMs: 30 });
  await selectText(app, "第二段：所有公司都会被重塑。");
  await pickFromToolbar(app, "陈词滥调检测");
  await waitNewestCard(app, (c) => (c.content ?? "").length > 10, "some pieces");
  assert.equal(server.openCount(), 1);

  await openDoc(app, "第二章.md", "另一章");
  await waitFor(() => server.openCount() === 0, { what: "the request to stop", timeout: 5000 });
  assert.deepEqual(await readCards(app), []);
  assert.equal(await app.evaluate(() => document.querySelector(".side-panel-body").textContent), "选中正文中的段落，选择一种评审。AI 的批评只会出现在这里。");

  await openDoc(app, "第一章.md", "第二段");
  const [card] = await readCards(app);
  assert.ok(isDone(card), JSON.stringify(card.statuses));
  assert.ok(card.content.length > 10 && card.content.length < full.length, `partial: ${card.content.length}`);
  assert.ok(full.startsWith(card.content));
});

test("answers carrying scripts, handlers, script links and SVG render inert", async (t) => {
  const env = await startReviewApp({ files: FILES });
  t.after(() => env.close());
  const { app, server } = env;
  await openDoc(app, "第一章.md", "第二段");
  const payloads = [
    "<script>window.__pwned='script'</script>",
    "<img src=x onerror=\"window.__pwned='img'\">",
    "<svg onload=\"window.__pwned='svg'\"><circle r=4 /></svg>",
    "<svg><script>window.__pwned='svg-script'</script></svg>",
    "<svg><animate onbegin=\"window.__pwned='animate'\" attributeName=x dur=1s />",
    "<iframe src=\"javascript:parent.__pwned='iframe'\"></iframe>",
    "<iframe srcdoc=\"<script>parent.__pwned='srcdoc'</script>\"></iframe>",
    "<details open ontoggle=\"window.__pwned='details'\"><summary>x</summary></details>",
    "<a id=\"jslink\" href=\"javascript:window.__pwned='link'\">点我</a>",
    "[md 链接](javascript:window.__pwned='mdlink')",
    "<math><mtext><table><mglyph><style><img src=x onerror=\"window.__pwned='mxss'\">",
    "<style>body{display:none}</style>",
    "<form action=\"javascript:window.__pwned='form'\"><button id=\"formbtn\">提交</button></form>",
  ];
  server.next({ content: "## 回答\n\n" + payloads.join("\n\n") + "\n\n结束。", pieces: 7 });
  await selectText(app, "第二段：所有公司都会被重塑。");
  await pickFromToolbar(app, "证据检查");
  await waitNewestCard(app, isDone, "the hostile answer");
  await sleep(500);
  const found = await app.evaluate(() => {
    const root = document.querySelector(".card-content");
    const bad = [];
    for (const el of root.querySelectorAll("*")) {
      if (["SCRIPT", "IFRAME", "STYLE", "FORM", "OBJECT", "EMBED"].includes(el.tagName)) bad.push(el.tagName);
      for (const a of el.attributes) {
        if (/^on/i.test(a.name)) bad.push(`${el.tagName}[${a.name}]`);
        if (/^\s*javascript:/i.test(a.value)) bad.push(`${el.tagName}[${a.name}=${a.value}]`);
      }
    }
    return { bad, pwned: window.__pwned ?? null, bodyShown: getComputedStyle(document.body).display };
  });
  assert.deepEqual(found, { bad: [], pwned: null, bodyShown: "block" });
  // clicking what is left does nothing either
  await app.evaluate(() => document.querySelectorAll(".card-content a").forEach((a) => a.click()));
  await sleep(300);
  assert.equal(await app.evaluate(() => window.__pwned ?? null), null);
  assert.equal(await app.evaluate(() => document.querySelector(".card-content h2")?.textContent), "回答");
});

test("answers load nothing from the network and keep only web and mail links", async (t) => {
  const env = await startReviewApp({ files: FILES });
  t.after(() => env.close());
  const { app, server } = env;
  // Anything the card fetches lands here.
  const hits = [];
  const watcher = createServer((req, res) => {
    hits.push(req.url);
    res.end();
  });
  await new Promise((r) => watcher.listen(0, "127.0.0.1", r));
  t.after(() => new Promise((r) => watcher.close(r)));
  const remote = `http://127.0.0.1:${watcher.address().port}`;
  const dot = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

  await openDoc(app, "第一章.md", "第二段");
  const answer = [
    "## 回答",
    `![泄露](${remote}/md.png?q=第二段)`,
    `<img src="${remote}/html.png" alt="图">`,
    `<img src="${dot}" srcset="${remote}/srcset.png 2x" alt="点">`,
    `<video src="${remote}/v.mp4" poster="${remote}/poster.png"></video>`,
    `<table background="${remote}/bg.png"><tr><td>格</td></tr></table>`,
    "[网页](https://example.com/)",
    "[写信](mailto:author@example.com)",
    "[脚本](javascript:window.__pwned=1)",
    `<a href="data:text/html,<b>x</b>">数据</a>`,
    "<a href=\"file:///etc/passwd\">文件</a>",
    "<a href=\"quillbox://localhost/\">本页</a>",
    "<a href=\"quillbox-file://localhost/etc/passwd\">本地文件</a>",
    "结束。",
  ].join("\n\n");
  server.next({ content: answer, pieces: 9 });
  await selectText(app, "第二段：所有公司都会被重塑。");
  await pickFromToolbar(app, "证据检查");
  await waitNewestCard(app, isDone, "the answer");
  // every image the card kept has finished loading (or failing) by now
  await waitFor(() => app.evaluate(() => [...document.querySelectorAll(".card-content img")].every((i) => i.complete)), { what: "the card's images" });
  const shown = await app.evaluate(() => ({
    images: [...document.querySelectorAll(".card-content img[src]")].map((i) => i.getAttribute("src")),
    links: [...document.querySelectorAll(".card-content [href]")].map((a) => a.getAttribute("href")),
    loaders: [...document.querySelectorAll(".card-content [srcset], .card-content [poster], .card-content [background], .card-content video, .card-content source")].length,
  }));
  assert.deepEqual(shown, { images: [dot], links: ["https://example.com/", "mailto:author@example.com"], loaders: 0 });
  assert.deepEqual(hits, []);
});
