// The AI endpoint and prompt library tabs in the real app: the key goes to
// the platform's credential storage and never into the web profile on disk;
// an older stored key is moved there; library edits reach the toolbar.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";
import { FIXTURES, fill, isDone, openDoc, pickFromToolbar, selectText, startReviewApp, waitNewestCard } from "./ai-support.mjs";

const CHAPTER = "# 第一章\n\n第一段：AI 正在改变商业。\n\n第二段：所有公司都会被重塑。\n";
const KEY = "sk-e2e-Qx7f3a9c2d41";
const CREDENTIAL = { service: "Quillbox", account: "model-api-key" };

async function openSettingsTab(app, label) {
  await app.chooseMenuItem("menu-settings");
  // The panel reads its working copies after it opens; until then 保存 is off and the tabs are empty.
  await waitFor(() => app.evaluate(() => document.querySelector(".settings-save")?.disabled === false), { what: "the settings panel" });
  await app.evaluate((l) => [...document.querySelectorAll(".settings-tab")].find((b) => b.textContent === l).click(), label);
}

async function saveSettings(app) {
  await app.click(".settings-save");
  await waitFor(() => app.evaluate(() => !document.querySelector(".settings")), { what: "the panel to close" });
}

/// Every file under a folder whose bytes hold the text in UTF-8 or UTF-16.
function filesHolding(root, text) {
  const needles = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const info = statSync(path, { throwIfNoEntry: false });
      if (!info) continue;
      if (info.isDirectory()) walk(path);
      else if (info.isFile() && needles.some((n) => readFileSync(path).includes(n))) found.push(path);
    }
  };
  walk(root);
  return found;
}

test("the API key is kept in credential storage, never in the web profile", async (t) => {
  const dataDir = mkdtempSync(join(tmpdir(), "qb-data-"));
  t.after(() => rmSync(dataDir, { recursive: true, force: true }));
  const env = await startReviewApp({ files: { "第一章.md": CHAPTER }, settings: null, dataDir, keepData: true });
  const { app, server } = env;
  let closed = false;
  t.after(async () => {
    if (!closed) await env.close();
  });
  const base = server.url.replace("/chat/completions", "");

  await openSettingsTab(app, "AI 接口");
  await fill(app, ".ai-base-url", `  ${base}/  `);
  await fill(app, ".ai-api-key", KEY);
  await fill(app, ".ai-model", "deepseek-flash");
  await saveSettings(app);

  await t.test("the page-local store holds the normalised endpoint and the model only", async () => {
    const stored = await app.evaluate(() => localStorage.getItem("quillbox.settings"));
    assert.equal(stored, JSON.stringify({ baseUrl: `${base}/chat/completions`, model: "deepseek-flash" }));
  });

  await t.test("requests carry the key and go to the stored endpoint", async () => {
    await openDoc(app, "第一章.md", "第二段");
    server.next({ content: "收到。" });
    await selectText(app, "第二段：所有公司都会被重塑。");
    await pickFromToolbar(app, "证据检查");
    await waitNewestCard(app, isDone, "the review");
    const request = server.requests.at(-1);
    assert.equal(request.url, "/v1/chat/completions");
    assert.equal(request.headers.authorization, `Bearer ${KEY}`);
    assert.equal(request.body.model, "deepseek-flash");
  });

  await env.close();
  closed = true;

  await t.test("nothing in the data folder holds the key", () => {
    assert.deepEqual(filesHolding(dataDir, KEY), []);
    assert.deepEqual(filesHolding(dataDir, "Qx7f3a9c2d41"), []);
  });

  await t.test("the next start reads the key back from credential storage", async () => {
    const again = await launchApp({ dataDir, keepData: true, env: { PATH: `${FIXTURES}:${process.env.PATH}` } });
    try {
      await openSettingsTab(again, "AI 接口");
      await waitFor(() => again.evaluate((k) => document.querySelector(".ai-api-key")?.value === k, KEY), { what: "the key in the field" });
      assert.equal(await again.evaluate(() => document.querySelector(".ai-api-key").type), "password");
    } finally {
      await again.request("credentials", "delete", CREDENTIAL).catch(() => {});
      await again.close();
    }
  });
});

test("a key left in an older stored record is moved into credential storage", async (t) => {
  const env = await startReviewApp({ files: { "第一章.md": CHAPTER }, settings: { apiKey: "sk-legacy-0042" } });
  t.after(() => env.close());
  const { app, server } = env;
  // the credential storage starts empty, so the older record is read
  await app.request("credentials", "delete", CREDENTIAL);
  await app.setStore({ "quillbox.settings": JSON.stringify({ baseUrl: server.url, model: "glm-5.3-flash", apiKey: "sk-legacy-0042" }) });
  t.after(() => app.request("credentials", "delete", CREDENTIAL).catch(() => {}));
  await waitFor(async () => !(await app.evaluate(() => localStorage.getItem("quillbox.settings"))).includes("apiKey"), { what: "the record without the key" });
  assert.deepEqual(JSON.parse(await app.evaluate(() => localStorage.getItem("quillbox.settings"))), { baseUrl: server.url, model: "glm-5.3-flash" });
  await openDoc(app, "第一章.md", "第二段");
  server.next({ content: "收到。" });
  await selectText(app, "第一段：AI 正在改变商业。");
  await pickFromToolbar(app, "证据检查");
  await waitNewestCard(app, isDone, "the review");
  assert.equal(server.requests.at(-1).headers.authorization, "Bearer sk-legacy-0042");
  await app.reload();
  await openSettingsTab(app, "AI 接口");
  await waitFor(() => app.evaluate(() => document.querySelector(".ai-api-key")?.value === "sk-legacy-0042"), { what: "the moved key" });
});

test("library edits saved in the settings reach the toolbar and the palette", async (t) => {
  const env = await startReviewApp({ files: { "第一章.md": CHAPTER } });
  t.after(() => env.close());
  const { app } = env;
  await openSettingsTab(app, "评审库");
  const rowButton = (name, label) =>
    app.evaluate(
      (n, l) => [...[...document.querySelectorAll(".custom-prompt-row")].find((r) => r.querySelector(".prompt-row-name").textContent === n).querySelectorAll("button")].find((b) => b.textContent === l || b.title === l).click(),
      name,
      label,
    );
  await rowButton("反方辩手", "上移");
  await rowButton("反方辩手", "上移");
  await rowButton("调查研究", "删除");
  await fill(app, ".prompt-draft-name", "读者视角");
  await fill(app, ".prompt-draft-template", "以读者身份读：{{selection}}");
  await app.evaluate(() => [...document.querySelectorAll(".prompt-draft-actions button")].find((b) => b.textContent === "新增工具").click());
  await saveSettings(app);

  await openDoc(app, "第一章.md", "第二段");
  await selectText(app, "第二段：所有公司都会被重塑。");
  await waitFor(() => app.evaluate(() => !!document.querySelector(".floating-toolbar")), { what: "the toolbar" });
  assert.deepEqual(await app.evaluate(() => [...document.querySelectorAll(".flt-btn")].map((b) => b.textContent)), [
    "反方辩手",
    "证据检查",
    "洞察还是共识",
    "陈词滥调检测",
    "结构诊断",
    "更多…",
  ]);
  const stored = JSON.parse(await app.evaluate(() => localStorage.getItem("quillbox.promptLibrary")));
  // the deleted built-in comes back at the end when the library is read again
  assert.deepEqual(stored.map((p) => p.name).slice(-2), ["读者视角", "调查研究"]);
  await app.key("ctrl+j");
  await waitFor(() => app.evaluate(() => !!document.querySelector(".palette-input")), { what: "the palette" });
  await app.page.keyboard.type("读者");
  assert.deepEqual(await app.evaluate(() => [...document.querySelectorAll(".palette-item")].map((i) => i.textContent)), ["读者视角"]);
});
