// The journal in the real app against a model server on 127.0.0.1: ⌘D on a
// blank entry offers ignite questions (built-in and model-written) until the
// first text, the self-portrait is written only when its stream completes
// (never from one cut off before the model finished),
// the month review alerts for a month without entries, and the export
// dialog falls back when compiling fails.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { cardButton, fill, isDone, readCards, sideTab, startReviewApp, waitNewestCard } from "./ai-support.mjs";
import { today, titleName, typeInEditor, waitForDialogs } from "./shell-helpers.mjs";

const lastYear = () => String(Number(today().slice(0, 4)) - 1) + today().slice(4);
const editorText = (app) => app.evaluate(() => document.querySelector(".ProseMirror")?.textContent ?? null);
const count = (app, selector) => app.evaluate((s) => document.querySelectorAll(s).length, selector);
const journalTab = (app) => app.evaluate(() => [...document.querySelectorAll(".lc-tab")].find((t) => t.textContent === "日记").click());
const toolButton = (app, label) => app.evaluate((l) => [...document.querySelectorAll(".jr-tool-btn")].find((b) => b.textContent === l).click(), label);

test("⌘D on a blank entry shows ignite questions until the first character, for good", async (t) => {
  const env = await startReviewApp({
    files: {
      "笔记.md": "# 笔记\n\n正文。\n",
      [`journal/${lastYear()}.md`]: "去年今天，下了一场雨。\n",
      "journal/2020-01-06.md": "那天和老周吃了饭，他说要辞职。\n",
    },
  });
  t.after(() => env.close());
  const { app, server, ws } = env;
  await app.setStore({ "quillbox.journalAIQuestions": "true" });
  await waitFor(() => app.evaluate(() => Number(document.querySelector(".app")?.dataset.scan) > 0), { what: "the workspace scan" });
  server.next({ content: "1. 老周后来辞职了吗？\n2. 你为什么记下那场雨？\n3. 3 个月后你会怎么看今天？", delayMs: 20 });

  await app.key("ctrl+d");
  await waitFor(async () => (await titleName(app)) === today() + ".md", { what: "today's entry" });

  await t.test("three questions over the editor, nine in the side panel, three from the model", async () => {
    await waitFor(async () => (await count(app, ".jr-ignite .jr-chip:not(.jr-ai-chip)")) === 3, { what: "the ignite overlay" });
    await waitFor(async () => (await count(app, ".jr-ai-chip")) === 3, { what: "the model-written questions" });
    const overlay = await app.evaluate(() => ({
      title: document.querySelector(".jr-ai-title").textContent,
      ai: [...document.querySelectorAll(".jr-ai-chip")].map((c) => c.textContent),
      hint: document.querySelector(".jr-ignite-hint").textContent,
    }));
    assert.deepEqual(overlay, {
      title: "基于近 2 篇日记",
      ai: ["老周后来辞职了吗？", "你为什么记下那场雨？", "个月后你会怎么看今天？"],
      hint: "今天从哪一句开始都行。",
    });
    const user = server.requests[0].body.messages[1].content;
    assert.ok(user.startsWith(`以下是我最近的日记（按日期分节）。请提出 3 个点火问题。\n\n## 2020-01-06\n那天和老周吃了饭`));
    assert.equal(await app.evaluate(() => document.querySelector(".lc-tab.active").textContent), "日记");
    assert.deepEqual(
      await app.evaluate(() => [...document.querySelectorAll(".jr-onthisday-item .jr-item-date")].map((e) => e.textContent)),
      [lastYear()],
    );
    await app.screenshot("journal-ignite.png");
    await sideTab(app, "副驾");
    assert.equal(await count(app, ".jr-panel .jr-panel-q"), 9);
    await app.screenshot("journal-ignite-panel.png");
  });

  await t.test("typing one character hides every question; deleting it does not bring them back", async () => {
    await typeInEditor(app, "雨");
    await waitFor(async () => (await count(app, ".jr-ignite, .jr-panel")) === 0, { what: "the questions to go" });
    const stored = await app.evaluate(() => JSON.parse(localStorage.getItem("quillbox.journalIgnited")));
    assert.deepEqual(stored, { [today()]: true });
    await app.page.keyboard.press("Backspace");
    await waitFor(async () => (await editorText(app)) === "", { what: "the character to be deleted" });
    const entry = join(ws, "journal", today() + ".md");
    await waitFor(() => readFileSync(entry, "utf8").trim() === "", { what: "the emptied entry to be saved", timeout: 15000 });
    assert.equal(await count(app, ".jr-ignite, .jr-panel"), 0);
  });

  await t.test("reopening the emptied entry offers nothing", async () => {
    await app.evaluate(() => [...document.querySelectorAll(".jr-item")].find((e) => e.textContent.startsWith("2020-01-06")).click());
    await waitFor(async () => (await editorText(app))?.includes("老周"), { what: "the older entry" });
    await app.evaluate((d) => [...document.querySelectorAll(".jr-list > .jr-item")].find((e) => e.textContent.startsWith(d)).click(), today());
    await waitFor(async () => (await titleName(app)) === today() + ".md" && (await editorText(app)) === "", { what: "today's entry again" });
    assert.equal(await count(app, ".jr-ignite, .jr-panel"), 0);
  });
});

test("the self-portrait is written only when its stream completes", async (t) => {
  const OLD = "# 旧画像\r\n\r\n  保留原样的字节。  \n";
  const files = { "笔记.md": "正文。\n", "journal/self.md": OLD };
  for (const d of ["2020-01-01", "2020-01-02", "2020-01-03"]) files[`journal/${d}.md`] = `${d}：写了一点。\n`;
  const env = await startReviewApp({ files });
  t.after(() => env.close());
  const { app, server, ws } = env;
  const self = join(ws, "journal", "self.md");
  await journalTab(app);

  await t.test("deleting the card mid-stream leaves the old self.md byte for byte", async () => {
    const long = Array.from({ length: 60 }, (_, i) => `第${i + 1}条观察。`).join("");
    server.next({ content: long, pieces: 2, delayMs: 30 });
    await toolButton(app, "画像");
    const card = await waitNewestCard(app, (c) => (c.content ?? "").length > 6, "the portrait to stream");
    assert.equal(card.prompt, "自我画像");
    assert.equal(card.quote, "最近 30 篇日记（journal 目录）");
    await cardButton(app, card.id, "删除");
    await waitFor(async () => (await readCards(app)).length === 0 && server.openCount() === 0, { what: "the card and its stream to end" });
    assert.deepEqual(readFileSync(self), Buffer.from(OLD));
  });

  await t.test("a portrait whose stream stops before the model finished leaves self.md and says so", async () => {
    const event = (content) => `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content }, finish_reason: null }] })}\n\n`;
    // the connection closes cleanly after half the answer: no finish_reason, no [DONE]
    server.next({ raw: [event("## 核心摘要\n\n"), event("一个在写作的")] });
    await toolButton(app, "画像");
    const card = await waitNewestCard(app, (c) => isDone(c) && (c.content ?? "").endsWith("一个在写作的"), "the cut-off portrait");
    assert.equal(card.error, "连接在回答结束前中断：以上画像不完整，没有写入 self.md。");
    assert.ok(!card.buttons.includes("已保存"));
    assert.deepEqual(readFileSync(self), Buffer.from(OLD));
    await app.screenshot("journal-portrait-cut-off.png");
  });

  await t.test("a completed portrait replaces self.md and is marked saved", async () => {
    server.next({ reasoning: "先通读。", content: "## 核心摘要\n\n一个在写作的人。（源自 2020-01-03）\n", delayMs: 5 });
    await toolButton(app, "画像");
    const card = await waitNewestCard(app, (c) => isDone(c) && c.buttons.includes("已保存"), "the saved portrait");
    assert.equal(card.reasoning, "先通读。");
    assert.equal(readFileSync(self, "utf8"), "## 核心摘要\n\n一个在写作的人。（源自 2020-01-03）\n");
    const at = Number(await app.evaluate(() => localStorage.getItem("quillbox.journalProfileAt")));
    assert.ok(at > 0);
    const user = server.requests.at(-1).body.messages[1].content;
    assert.ok(user.startsWith("以下是我最近的日记原文（按日期分节）。请生成我的自我画像。\n\n## 2020-01-01\n"));
  });

  await t.test("the export dialog falls back when compiling fails", async () => {
    server.next({ status: 500, body: "boom" });
    await toolButton(app, "导出");
    await waitFor(() => app.evaluate(() => !!document.querySelector(".jr-modal-task")), { what: "the export dialog" });
    await fill(app, ".jr-modal-task", "帮我规划下个月的写作选题");
    await app.click(".jr-modal .primary-btn");
    await waitFor(() => app.evaluate(() => !!document.querySelector(".jr-modal-preview")), { what: "the preview" });
    const shown = await app.evaluate(() => ({
      label: [...document.querySelectorAll(".jr-modal-label")].map((l) => l.textContent),
      preview: document.querySelector(".jr-modal-preview").value,
      button: document.querySelector(".jr-modal .primary-btn").textContent,
    }));
    assert.deepEqual(shown.label, ["本次任务说明（AI 会把自我画像编译成与该任务匹配的提示词）", "提示词预览（可编辑）——编译失败，已回退为直接拼接"]);
    assert.equal(
      shown.preview,
      "（编译失败，已回退为直接拼接）\n\n# 关于我（由长期日记蒸馏，供你更好地理解我的需求）\n\n## 核心摘要\n\n一个在写作的人。（源自 2020-01-03）\n\n# 本次任务\n\n帮我规划下个月的写作选题\n",
    );
    assert.equal(shown.button, "重新生成");
    await app.screenshot("journal-export.png");
    await app.page.keyboard.press("Escape");
    await waitFor(() => app.evaluate(() => !document.querySelector(".jr-modal-overlay")), { what: "the dialog to close" });
  });
});

test("the month review alerts for a month without entries and reviews one with them", async (t) => {
  const env = await startReviewApp({ files: { "笔记.md": "正文。\n", "journal/2020-01-15.md": "很久以前的一篇。\n" } });
  t.after(() => env.close());
  const { app, server, ws } = env;
  await journalTab(app);

  await t.test("no entry this month: the alert, and no request", async () => {
    await toolButton(app, "回看");
    const dialogs = await waitForDialogs(app, 1);
    assert.deepEqual(dialogs.at(-1), { type: "alert", message: "这个月还没有日记，写几篇后再来回看。" });
    assert.equal(server.requests.length, 0);
  });

  await t.test("a question clicked goes into today's entry as a quotation and ends the offer", async () => {
    await app.key("ctrl+d");
    await waitFor(async () => (await titleName(app)) === today() + ".md", { what: "today's entry" });
    await waitFor(async () => (await count(app, ".jr-ignite .jr-chip")) === 3, { what: "the ignite overlay" });
    const question = await app.evaluate(() => {
      const chip = document.querySelectorAll(".jr-ignite .jr-chip")[1];
      chip.click();
      return chip.textContent;
    });
    await waitFor(() => app.evaluate((q) => document.querySelector(".ProseMirror blockquote")?.textContent.trim() === q, question), { what: "the quotation" });
    await waitFor(async () => (await count(app, ".jr-ignite")) === 0, { what: "the overlay to go" });
    await typeInEditor(app, "这个月的第一篇。");
    const entry = join(ws, "journal", today() + ".md");
    await waitFor(() => readFileSync(entry, "utf8").includes("第一篇"), { what: "the entry saved", timeout: 15000 });
    assert.ok(readFileSync(entry, "utf8").includes(`> ${question}\n\n这个月的第一篇。`));
  });

  await t.test("with today's entry the month is reviewed on a card", async () => {
    server.next({ content: "这个月记录太零散，没看到明显模式" });
    await toolButton(app, "回看");
    const card = await waitNewestCard(app, isDone, "the month review");
    const [y, m] = today().split("-").map(Number);
    assert.equal(card.prompt, "月度回看");
    assert.equal(card.quote, `${y} 年 ${m} 月日记（1 篇）`);
    assert.equal(card.content, "这个月记录太零散，没看到明显模式");
  });
});
