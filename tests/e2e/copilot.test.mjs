// The writing copilot in the real app against a model server on 127.0.0.1:
// a question typed and left gets an answer card, a long claim gets the
// document's materials, an undecided paragraph is classified first; mute,
// delete, the switch, and silence in a journal entry.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { openDoc, startReviewApp } from "./ai-support.mjs";
import { today, typeInEditor } from "./shell-helpers.mjs";

const MATERIAL = "---\ntitle: 宁德时代年报\ntrust: 一手资料\n---\n电池出货量全球第一，储能业务增长三成。\n第二行。\n";
const FILES = {
  "稿.md": "# 稿\n\n前文一段。\n",
  "稿.materials/宁德时代年报.md": MATERIAL,
  "稿.materials/天气.md": "---\ntitle: 天气\n---\n晴。\n",
};
const ANSWER_SYSTEM =
  "你是作者的写作副驾——聪明、简洁的同行者。作者写作时停下问了一个问题。基于提供的素材与全文背景直接回答：不超过 300 字、具体、不奉承；素材里没有依据就明说，不要编造。用中文回答。";
const CLASSIFIER_SYSTEM =
  '你是意图分类器。判断这段中文写作段落作者最可能需要什么，只输出 JSON：{"intent":"answer"}（在提问求答案）、{"intent":"materials"}（做了论断，需要相关证据素材）或 {"intent":"none"}（都不需要）。不要输出任何其他内容。';
const MATERIALS_HEAD =
  "\n---\n\n## 作者的参考素材（优先依据这些材料下判断；引用素材中的结论时注明素材标题；采信度按分级：一手资料 > 官方发布 > 媒体报道 > 二手转述 > 传闻）\n\n### 素材：《宁德时代年报》（分级：一手资料）\n电池出货量全球第一";

/// The copilot cards as shown, newest first.
function readCopilot(app) {
  return app.evaluate(() => ({
    tab: document.querySelector(".sp-tab.active")?.textContent,
    head: [...document.querySelectorAll(".cp-head button")].map((b) => b.textContent),
    cards: [...document.querySelectorAll(".cp-card")].map((c) => ({
      id: c.dataset.cardId,
      kind: c.dataset.kind,
      trigger: c.querySelector(".card-quote")?.textContent,
      head: [...c.querySelectorAll(".card-head > *")].map((s) => s.textContent),
      content: c.querySelector(".card-content")?.textContent.trim() ?? null,
      matches: [...c.querySelectorAll(".cp-match")].map((m) => [...m.children].map((x) => x.textContent)),
      buttons: [...c.querySelectorAll(".card-actions button")].map((b) => b.textContent),
    })),
  }));
}

async function waitCards(app, check, what) {
  let last;
  try {
    return await waitFor(async () => {
      last = await readCopilot(app);
      return check(last) ? last : false;
    }, { what, timeout: 20000 });
  } catch (e) {
    throw new Error(`${e.message}; the tab showed ${JSON.stringify(last)}`);
  }
}

async function clickIn(app, selector, label) {
  await app.evaluate((s, l) => [...document.querySelectorAll(s)].find((b) => b.textContent === l).click(), selector, label);
}

/// Waits until the autosave has written `text`: the debounce (much shorter
/// than the autosave delay) has fired by then.
async function waitSaved(path, text) {
  await waitFor(() => existsSync(path) && readFileSync(path, "utf8").includes(text), { what: `${text} on disk`, timeout: 15000 });
  return readFileSync(path, "utf8");
}

test("the copilot passes notes while the author types", async (t) => {
  const env = await startReviewApp({ files: FILES });
  t.after(() => env.close());
  const { app, server, ws } = env;
  const doc = join(ws, "稿.md");
  await app.setStore({ "quillbox.copilotDebounceMs": "300", "quillbox.copilotCooldownMs": "1500" });
  await waitFor(() => app.evaluate(() => document.querySelectorAll(".ft-file").length > 0), { what: "the file tree" });
  await openDoc(app, "稿.md", "前文一段");

  await t.test("a question left standing gets an answer card streamed in", async () => {
    server.next({ reasoning: "想一想。", content: "数据来自**宁德时代年报**。", delayMs: 20 });
    await typeInEditor(app, "\n这个数据究竟从哪里来？");
    const shown = await waitCards(app, (s) => s.cards[0]?.content === "数据来自宁德时代年报。" && !s.cards[0].head.includes("思考中…"), "the answer card");
    assert.equal(shown.tab, "副驾");
    assert.deepEqual(shown.head, ["副驾开"]);
    assert.deepEqual(shown.cards.map((c) => [c.kind, c.trigger, c.head, c.buttons]), [
      ["answer", "这个数据究竟从哪里来？", ["解答"], ["复制", "别再提这类", "删除"]],
    ]);
    assert.match(shown.cards[0].id, /^cp-\d+-[0-9a-z]{1,6}$/);

    const text = await waitSaved(doc, "这个数据究竟从哪里来？");
    assert.equal(server.requests.length, 1);
    const { body, headers } = server.requests[0];
    assert.equal(headers["content-type"], "application/json");
    assert.match(headers.authorization, /^Bearer/);
    assert.deepEqual(Object.keys(body), ["model", "messages", "temperature", "max_tokens", "reasoning_effort", "stream"]);
    assert.equal(body.stream, true);
    assert.equal(body.messages.length, 2);
    assert.deepEqual(body.messages[0], { role: "system", content: ANSWER_SYSTEM });
    const user = body.messages[1].content;
    assert.ok(
      user.startsWith(`作者写作时停下问了一个问题：\n\n「这个数据究竟从哪里来？」\n\n---\n\n全文背景（可能压缩）：\n\n${text}${MATERIALS_HEAD}`),
      user,
    );
    assert.ok(user.includes("### 素材：《天气》（分级：媒体报道）\n晴。"));
  });

  await t.test("a long claim gets the matching materials at once, with no request", async () => {
    const claim = "宁德时代的电池出货量已经连续多年位居全球第一，储能业务也在快速增长，这说明中国企业在新能源产业链上已经基本掌握了主导权。";
    assert.ok(claim.length >= 60 && claim.length < 80);
    await typeInEditor(app, "\n" + claim);
    const shown = await waitCards(app, (s) => s.cards.length === 2, "the materials card");
    assert.deepEqual(shown.cards[0], {
      ...shown.cards[0],
      kind: "materials",
      trigger: claim,
      head: ["素材"],
      content: null,
      matches: [["宁德时代年报", "一手资料", "电池出货量全球第一，储能业务增长三成。"]],
      buttons: ["别再提这类", "删除"],
    });
    await waitSaved(doc, claim);
    assert.equal(server.requests.length, 1);
    await app.screenshot("copilot-tab-cards.png");
  });

  await t.test("an undecided long paragraph is classified first, then answered", async () => {
    server.next({ content: '```json\n{"intent": "answer"}\n```' });
    server.next({ content: "先把口径讲清楚。" });
    const para = "我一直在想这件事到底应该从哪个角度切入才能让读者既看到宏观趋势又理解具体公司的选择，也许应该先讲清楚整个产业链的上下游分工，再去讲每一家公司各自所处的位置和它们的选择吧！";
    assert.ok(para.length >= 80);
    await typeInEditor(app, "\n" + para);
    await waitCards(app, (s) => s.cards.length === 3 && s.cards[0].content === "先把口径讲清楚。", "the classified answer");
    const { body } = server.requests[1];
    assert.deepEqual(body, {
      model: "glm-5.3-flash",
      messages: [
        { role: "system", content: CLASSIFIER_SYSTEM },
        { role: "user", content: para },
      ],
      temperature: 0,
      max_tokens: 50,
      stream: false,
    });
    assert.equal(server.requests[2].body.stream, true);
    const budget = await app.evaluate(() => JSON.parse(localStorage.getItem("quillbox.copilotBudget")));
    assert.deepEqual(budget, { date: today(), count: 1 });
  });

  await t.test("a muted kind gets no more notes until unmuted", async () => {
    const before = await readCopilot(app);
    await app.evaluate((id) => [...document.querySelector(`.cp-card[data-card-id="${id}"]`).querySelectorAll("button")].find((b) => b.textContent === "别再提这类").click(), before.cards[0].id);
    await waitCards(app, (s) => s.head.includes("已静音 1 类 · 恢复"), "the muted count");
    assert.equal(await app.evaluate(() => localStorage.getItem("quillbox.copilotMuted")), '["answer"]');
    await typeInEditor(app, "\n那么下一个问题又是什么呢？");
    await waitSaved(doc, "那么下一个问题又是什么呢？");
    assert.equal((await readCopilot(app)).cards.length, 3, "cards already shown stay");
    assert.equal(server.requests.length, 3);

    await clickIn(app, ".cp-head button", "已静音 1 类 · 恢复");
    await waitCards(app, (s) => s.head.length === 1, "the unmute button to go");
    assert.equal(await app.evaluate(() => localStorage.getItem("quillbox.copilotMuted")), null);
  });

  await t.test("deleting a streaming answer cancels its request", async () => {
    server.next({ content: "慢慢写的回答，".repeat(100), pieces: 1, delayMs: 80 });
    await typeInEditor(app, "\n删掉这张卡会怎么样呢？");
    const shown = await waitCards(app, (s) => s.cards.length === 4 && s.cards[0].head.includes("思考中…") && s.cards[0].content, "a streaming answer");
    assert.equal(server.openCount(), 1);
    await app.evaluate((id) => [...document.querySelector(`.cp-card[data-card-id="${id}"]`).querySelectorAll("button")].find((b) => b.textContent === "删除").click(), shown.cards[0].id);
    await waitFor(() => server.openCount() === 0, { what: "the connection to close", timeout: 5000 });
    assert.equal((await readCopilot(app)).cards.length, 3);
  });

  await t.test("switched off, the copilot stays quiet; the switch persists", async () => {
    await clickIn(app, ".cp-head button", "副驾开");
    await waitCards(app, (s) => s.head[0] === "副驾关", "the switch to turn off");
    assert.equal(await app.evaluate(() => localStorage.getItem("quillbox.copilotEnabled")), "false");
    const requests = server.requests.length;
    await typeInEditor(app, "\n关掉以后还会回答问题吗？");
    await waitSaved(doc, "关掉以后还会回答问题吗？");
    assert.equal((await readCopilot(app)).cards.length, 3);
    assert.equal(server.requests.length, requests);
    await clickIn(app, ".cp-head button", "副驾关");
    await waitCards(app, (s) => s.head[0] === "副驾开", "the switch to turn on");
  });

  await t.test("a journal entry never gets a note", async () => {
    const requests = server.requests.length;
    await app.key("ctrl+d");
    const entry = join(ws, "journal", `${today()}.md`);
    await waitFor(() => existsSync(entry), { what: "today's entry" });
    await waitFor(() => app.evaluate(() => document.querySelector(".tb-file-name")?.textContent.endsWith(".md") && !document.querySelector(".tb-file-name").textContent.startsWith("稿")), { what: "the entry to open" });
    await typeInEditor(app, "今天为什么又拖延了这么久？");
    await waitSaved(entry, "今天为什么又拖延了这么久？");
    assert.equal(server.requests.length, requests);
    assert.deepEqual((await readCopilot(app)).cards, []);
  });
});
