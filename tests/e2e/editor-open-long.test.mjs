// A book-length file opens in steps, in the real app: its first screen
// shows at once under a note while the rest is read, then the whole book
// takes its place, exactly as written; leaving it mid-read leaves nothing
// behind.

import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";

import { novelDocument } from "../../bench/long-document.mjs";
import { launchApp, waitFor } from "./harness.mjs";
import { hasDirtyDot, makeWorkspace, openStoredWorkspace, read, titleName } from "./shell-helpers.mjs";

// Above the length from which a document opens in steps.
const BOOK = `# 长河\n\n${novelDocument(260000)}`;

/// Clicks a file in the tree and notes, in the page, what the editor showed
/// the first time the reading note appeared: the number of blocks and
/// whether the surface could be reached. With `leaveFor`, that file is
/// clicked at that very moment.
const openWatching = (app, name, leaveFor = null) =>
  app.evaluate(
    (file, other) => {
      window.__firstPart = null;
      const observer = new MutationObserver(() => {
        const note = document.querySelector(".editor-root .editor-reading");
        if (!note || window.__firstPart) return;
        const surface = document.querySelector(".editor-root .ProseMirror");
        window.__firstPart = {
          note: note.textContent,
          blocks: surface?.childElementCount ?? 0,
          text: surface?.textContent.slice(0, 20) ?? "",
          inert: !!document.querySelector(".editor-root")?.inert,
        };
        observer.disconnect();
        if (other) [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === other).click();
      });
      observer.observe(document.body, { childList: true, subtree: true });
      [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === file).click();
    },
    name,
    leaveFor,
  );

const editorState = (app) =>
  app.evaluate(() => {
    const root = document.querySelector(".editor-root");
    const surface = root.querySelector(".ProseMirror");
    // The blocks with text (the drawn caret and the closing empty
    // paragraph are passed over), and the far ones not made on the page yet.
    const blocks = [...(surface?.children ?? [])].filter((e) => e.textContent.trim() || e.classList.contains("lazy-stand"));
    return {
      reading: !!root.querySelector(".editor-reading"),
      inert: root.inert,
      blocks: blocks.length,
      first: blocks[0]?.textContent ?? "",
      last: blocks.at(-1)?.textContent ?? "",
    };
  });

test("a book opens in steps: the first screen at once, then the whole, exactly as written", async (t) => {
  const ws = makeWorkspace({ "短稿.md": "短稿。\n", "长河.md": BOOK });
  const path = join(ws, "长河.md");
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);

  await t.test("the first part shows, inert, under the reading note", async () => {
    await openWatching(app, "长河.md");
    await waitFor(() => app.evaluate(() => window.__firstPart), { what: "the first part" });
    const first = await app.evaluate(() => window.__firstPart);
    assert.equal(first.note, "正在读入全文…");
    assert.equal(first.inert, true);
    assert.ok(first.blocks > 10 && first.blocks < 1000, `blocks in the first part: ${first.blocks}`);
    assert.ok(first.text.startsWith("长河"), first.text);
  });

  await t.test("then the whole book, every block, editable", async () => {
    await waitFor(async () => !(await editorState(app)).reading, { timeout: 60000, what: "the whole book" });
    const state = await editorState(app);
    assert.equal(state.inert, false);
    const paragraphs = BOOK.split(/\n\n+/).filter((p) => p.trim()).length;
    assert.equal(state.blocks, paragraphs);
    assert.equal(await titleName(app), "长河.md");
  });

  await t.test("typed at the end, the book is saved with every other byte as it was", async () => {
    await app.focusWindow();
    await app.evaluate(() => document.querySelector(".editor-root .ProseMirror").focus());
    await app.page.keyboard.down("Control");
    await app.page.keyboard.press("End");
    await app.page.keyboard.up("Control");
    // The book's end, drawn.
    await waitFor(async () => (await editorState(app)).last === BOOK.trim().split("\n").at(-1), { what: "the last paragraph drawn" });
    await app.page.keyboard.sendCharacter("完");
    const expected = BOOK.replace(/\n$/, "完\n");
    await waitFor(async () => read(path) === expected && !(await hasDirtyDot(app)), { timeout: 15000, what: "the autosave" }).catch((error) => {
      const saved = read(path);
      let at = 0;
      while (at < saved.length && saved[at] === expected[at]) at++;
      assert.fail(`${error.message}: saved ${saved.length} vs ${expected.length}, first difference at ${at}: ${JSON.stringify(saved.slice(at - 40, at + 60))} / ${JSON.stringify(expected.slice(at - 40, at + 60))}`);
    });
  });
});

test("leaving a book while it is read: the other document opens, the book is untouched and opens again", async (t) => {
  const ws = makeWorkspace({ "短稿.md": "短稿。\n", "长河.md": BOOK });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openWatching(app, "长河.md", "短稿.md");
  await waitFor(() => app.evaluate(() => window.__firstPart), { what: "the first part" });
  let seen = null;
  await waitFor(
    async () => {
      seen = { title: await titleName(app), ...(await editorState(app)) };
      return seen.title === "短稿.md" && seen.first === "短稿。";
    },
    { what: "the short document" },
  ).catch((error) => assert.fail(`${error.message}: ${JSON.stringify(seen)}`));
  // Long enough for the book's reading to have finished had it gone on.
  await app.evaluate(() => new Promise((r) => setTimeout(r, 1500)));
  const state = await editorState(app);
  assert.deepEqual([state.reading, state.inert, state.blocks, state.first], [false, false, 1, "短稿。"]);
  assert.equal(await titleName(app), "短稿.md");
  assert.equal(read(join(ws, "长河.md")), BOOK);

  await openWatching(app, "长河.md");
  await waitFor(async () => (await titleName(app)) === "长河.md" && !(await editorState(app)).reading && (await editorState(app)).blocks > 1000, {
    timeout: 60000,
    what: "the book again",
  });
});
