// What leaves the machine, in the real app against a model server on
// 127.0.0.1: a fresh data folder sends nothing until an endpoint is set, and
// journal files that link out of the workspace are neither sent nor written.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sleep, waitFor } from "./harness.mjs";
import { fill, isDone, openDoc, pickFromToolbar, readCards, selectText, startReviewApp, waitNewestCard } from "./ai-support.mjs";
import { today, typeInEditor, waitForDialogs } from "./shell-helpers.mjs";

const NoKey =
  "还没有设置 API Key，本次请求没有发出：请打开设置的「AI 接口」填写 API Key，或把 API 地址改成你自己的接口（本机或局域网的接口不需要 Key）。";

/// Records every request the page hands to the shell's HTTP service from now on.
async function recordHttp(app) {
  await app.evaluate(async () => {
    const bridge = await window.__quillboxBridge;
    const post = bridge.post.bind(bridge);
    window.__httpPosted = [];
    bridge.post = (request) => {
      if (JSON.parse(request).service === "http") window.__httpPosted.push(request);
      post(request);
    };
  });
  return () => app.evaluate(() => window.__httpPosted.length);
}

const journalTab = (app) => app.evaluate(() => [...document.querySelectorAll(".lc-tab")].find((t) => t.textContent === "日记").click());
const toolButton = (app, label) => app.evaluate((l) => [...document.querySelectorAll(".jr-tool-btn")].find((b) => b.textContent === l).click(), label);

test("a fresh data folder sends nothing until an endpoint is set", async (t) => {
  const env = await startReviewApp({ files: { "第一章.md": "第一段：所有公司都会被重塑。\n" }, settings: null });
  t.after(() => env.close());
  const { app, server } = env;
  // The Secret Service outlives every data folder: a key an earlier test stored would make this no fresh
  // install. The page reads the key once it starts, so it starts again without it.
  await app.request("credentials", "delete", { service: "Quillbox", account: "model-api-key" });
  await app.setStore({ "quillbox.workspace": env.ws });
  await waitFor(() => app.evaluate(() => document.querySelectorAll(".ft-file").length > 0), { what: "the file tree" });
  const posted = await recordHttp(app);
  await openDoc(app, "第一章.md", "第一段");

  await t.test("a review shows one line pointing to the settings, and nothing is sent", async () => {
    await selectText(app, "第一段：所有公司都会被重塑。");
    await pickFromToolbar(app, "证据检查");
    const card = await waitNewestCard(app, (c) => c.statuses.includes("失败"), "the card to fail");
    assert.equal(card.error, NoKey);
    await app.screenshot("nothing-sent-no-key.png");
  });

  await t.test("the copilot stays quiet on a question", async () => {
    await app.evaluate(() => localStorage.setItem("quillbox.copilotDebounceMs", "200"));
    await typeInEditor(app, "这个数据究竟从哪里来？");
    // a review started after the copilot's pause: once its card has failed, the copilot has had its turn
    await sleep(1000);
    await selectText(app, "第一段：所有公司都会被重塑。");
    await pickFromToolbar(app, "反方辩手");
    await waitFor(async () => (await readCards(app)).length === 2, { what: "the second review" });
    assert.equal(await app.evaluate(() => document.querySelectorAll(".cp-card").length), 0);
    assert.equal(await posted(), 0, "no request reached the shell's HTTP service");
    assert.equal(server.requests.length, 0);
  });

  await t.test("once an endpoint on this machine is set, with no key, requests go there", async () => {
    await app.chooseMenuItem("menu-settings");
    await waitFor(() => app.evaluate(() => !!document.querySelector(".settings")), { what: "the settings panel" });
    await app.evaluate(() => [...document.querySelectorAll(".settings-tab")].find((b) => b.textContent === "AI 接口").click());
    await fill(app, ".ai-base-url", server.url);
    await app.click(".settings-save");
    await waitFor(() => app.evaluate(() => !document.querySelector(".settings")), { what: "the panel to close" });
    server.next({ content: "证据不足。" });
    await selectText(app, "第一段：所有公司都会被重塑。");
    await pickFromToolbar(app, "证据检查");
    const card = await waitNewestCard(app, (c) => isDone(c) && c.content === "证据不足。", "the answer");
    assert.ok(card);
    assert.ok((await posted()) > 0, "the record of the shell's HTTP requests sees this one");
    assert.equal(server.requests.filter((r) => r.body?.messages).length >= 1, true);
  });
});

test("journal files that link out of the workspace are neither sent nor written", async (t) => {
  const outside = mkdtempSync(join(tmpdir(), "qb-outside-"));
  t.after(() => rmSync(outside, { recursive: true, force: true }));
  const PROFILE = "export SECRET_TOKEN=外面的启动文件\n";
  const PRIVATE = "别人的私密日记，不该发出。\n";
  writeFileSync(join(outside, ".profile"), PROFILE);
  writeFileSync(join(outside, "private.md"), PRIVATE);
  const month = today().slice(0, 8);
  const linkedDay = month + (today().slice(8) === "01" ? "02" : "01");
  const files = { "笔记.md": "正文。\n", [`journal/${today()}.md`]: "今天写的一篇。\n", "journal/2020-01-03.md": "旧的一篇。\n" };
  const env = await startReviewApp({ files });
  t.after(() => env.close());
  const { app, server, ws } = env;
  symlinkSync(join(outside, ".profile"), join(ws, "journal", "self.md"));
  symlinkSync(join(outside, "private.md"), join(ws, "journal", `${linkedDay}.md`));
  await app.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
  await journalTab(app);
  await waitFor(() => app.evaluate(() => document.querySelectorAll(".jr-list > .jr-item").length === 2), { what: "the entries" });

  await t.test("an entry linking outside is not listed", async () => {
    const dates = await app.evaluate(() => [...document.querySelectorAll(".jr-list .jr-item-date")].map((e) => e.textContent));
    assert.ok(!dates.includes(linkedDay), `${linkedDay} is not among ${dates}`);
  });

  await t.test("画像 through a linked self.md is refused with a message; the outside file is unchanged", async () => {
    server.next({ content: "## 核心摘要\n\n模型写的画像。\n" });
    await toolButton(app, "画像");
    const dialogs = await waitForDialogs(app, 1);
    assert.match(dialogs.at(-1).message, /^保存自我画像失败：.*工作区以外/);
    assert.equal(readFileSync(join(outside, ".profile"), "utf8"), PROFILE);
  });

  await t.test("回看 sends this month's entries inside the workspace only", async () => {
    server.next({ content: "本月回看。" });
    await toolButton(app, "回看");
    await waitNewestCard(app, (c) => isDone(c) && c.content === "本月回看。", "the month review");
    const user = server.requests.at(-1).body.messages[1].content;
    assert.ok(user.includes("今天写的一篇。"));
  });

  await t.test("no request body holds the outside files", () => {
    assert.ok(server.requests.length >= 2);
    for (const r of server.requests) {
      assert.ok(!r.raw.includes("外面的启动文件") && !r.raw.includes("别人的私密日记"), "an outside text was sent");
      assert.ok(!JSON.stringify(r.body).includes("别人的私密日记") && !JSON.stringify(r.body).includes("SECRET_TOKEN"));
    }
    assert.equal(readFileSync(join(outside, "private.md"), "utf8"), PRIVATE);
  });
  await app.screenshot("nothing-sent-linked-journal.png");
});
