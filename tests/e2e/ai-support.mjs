// Shared steps of the review and materials end-to-end tests: a workspace, a
// model server on 127.0.0.1, the app pointed at both, and helpers that act on
// the editor and read the side panel.
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { ROOT, launchApp, waitFor } from "./harness.mjs";
import { startModelServer } from "../fixtures/model-server.mjs";

export const FIXTURES = join(ROOT, "tests", "fixtures");

/// Starts a model server and the app with a workspace holding `files`
/// ({ relative path: text }), the endpoint pointed at the server, and the
/// test `lark-cli` first on PATH answering from `lark` ({ file: text }).
export async function startReviewApp({ files = {}, lark = {}, settings = {}, env = {}, dataDir, keepData } = {}) {
  const ws = mkdtempSync(join(tmpdir(), "qb-ws-"));
  for (const [rel, text] of Object.entries(files)) {
    mkdirSync(dirname(join(ws, rel)), { recursive: true });
    writeFileSync(join(ws, rel), text);
  }
  const larkDir = mkdtempSync(join(tmpdir(), "qb-lark-"));
  for (const [name, text] of Object.entries(lark)) writeFileSync(join(larkDir, name), text);
  const server = await startModelServer();
  const app = await launchApp({
    dataDir,
    keepData,
    env: { PATH: `${FIXTURES}:${process.env.PATH}`, LARK_TEST_DIR: larkDir, ...env },
  });
  const store = { "quillbox.workspace": ws };
  if (settings !== null) store["quillbox.settings"] = JSON.stringify({ baseUrl: server.url, model: "glm-5.3-flash", ...settings });
  await app.setStore(store);
  await waitFor(() => app.evaluate(() => document.querySelectorAll(".ft-file").length > 0 || !!document.querySelector(".ft-empty")), { what: "the file tree" });
  return {
    app,
    server,
    ws,
    larkDir,
    async close() {
      await app.close();
      await server.close();
      rmSync(ws, { recursive: true, force: true });
      rmSync(larkDir, { recursive: true, force: true });
    },
  };
}

/// Opens a document from the file tree and waits until the editor shows `expect`.
export async function openDoc(app, name, expect) {
  await app.evaluate((n) => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent.trim() === n).click(), name);
  await waitFor(() => app.evaluate((t) => document.querySelector(".ProseMirror")?.textContent.includes(t), expect), { what: `editor with ${expect}` });
}

/// Selects `text` inside the editor the way a drag would leave it.
export async function selectText(app, text) {
  await app.evaluate((t) => {
    const root = document.querySelector(".ProseMirror");
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(t);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + t.length);
      root.focus();
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
      return;
    }
    throw new Error("text not in the editor: " + t);
  }, text);
}

/// Picks a toolbar button by its label once the toolbar shows.
export async function pickFromToolbar(app, label) {
  await waitFor(() => app.evaluate(() => !!document.querySelector(".floating-toolbar")), { what: "the floating toolbar" });
  await app.evaluate((l) => [...document.querySelectorAll(".flt-btn")].find((b) => b.textContent === l).click(), label);
}

/// The review cards as shown, newest first.
export function readCards(app) {
  return app.evaluate(() =>
    [...document.querySelectorAll(".challenge-card")].map((c) => ({
      id: c.dataset.cardId,
      prompt: c.querySelector(".card-prompt-name")?.textContent,
      quote: c.querySelector(".card-quote")?.textContent,
      statuses: [...c.querySelectorAll(".card-status")].map((s) => s.textContent),
      content: c.querySelector(".card-content")?.textContent.trim() ?? null,
      html: c.querySelector(".card-content")?.innerHTML ?? null,
      reasoning: c.querySelector(".card-reasoning-body")?.textContent ?? null,
      error: c.querySelector(".card-error-body")?.textContent ?? null,
      buttons: [...c.querySelectorAll(".card-actions button")].map((b) => b.textContent),
      collapsed: c.classList.contains("collapsed"),
    })),
  );
}

/// Waits until the newest card satisfies `check` and returns it.
export async function waitNewestCard(app, check, what = "the newest card", timeout = 15000) {
  return waitFor(
    async () => {
      const [card] = await readCards(app);
      return card && check(card) ? card : false;
    },
    { what, timeout },
  );
}

export const isDone = (card) => !card.statuses.includes("生成中…") && !card.statuses.includes("失败");

/// Clicks a button of the card with this id, by its label.
export async function cardButton(app, id, label) {
  await app.evaluate(
    (i, l) => [...document.querySelector(`.challenge-card[data-card-id="${i}"]`).querySelectorAll("button")].find((b) => b.textContent === l || b.title === l).click(),
    id,
    label,
  );
}

/// Switches the side panel to a tab by its label.
export async function sideTab(app, label) {
  await app.evaluate((l) => [...document.querySelectorAll(".sp-tab")].find((b) => b.textContent === l).click(), label);
}

/// Types into a React-controlled field the way input does.
export async function fill(app, selector, value) {
  // A panel's tab may still be drawing its fields.
  await app.page.waitForSelector(selector);
  await app.evaluate(
    (s, v) => {
      const el = document.querySelector(s);
      const proto = Object.getPrototypeOf(el);
      Object.getOwnPropertyDescriptor(proto, "value").set.call(el, v);
      el.dispatchEvent(new Event(el.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
    },
    selector,
    value,
  );
}
