// The workspace search in the real app: ⌘⇧F over every document and the
// journal, results grouped by file in scan order with the hit marked, a hit
// opened with the cursor on it, file names found by pinyin, and no search
// on text an input method is still composing.

import { test } from "node:test";
import assert from "node:assert/strict";
import { launchApp, waitFor } from "./harness.mjs";
import { makeWorkspace, openStoredWorkspace, titleName, today } from "./shell-helpers.mjs";

const results = (app) =>
  app.evaluate(() =>
    [...document.querySelectorAll(".search-row")].map((row) =>
      row.classList.contains("search-file")
        ? { file: row.querySelector(".search-file-name").textContent, tag: row.querySelector(".search-tag")?.textContent ?? null }
        : { line: row.querySelector(".search-line").textContent, mark: row.querySelector("mark").textContent, text: row.querySelector(".search-context").textContent },
    ),
  );

const searchState = (app) =>
  app.evaluate(() => {
    const panel = document.querySelector(".search-panel");
    return panel ? { runs: Number(panel.dataset.runs), query: panel.dataset.query, done: panel.dataset.done !== undefined } : null;
  });

async function openSearch(app) {
  await app.key("ctrl+shift+f");
  await app.page.waitForSelector(".search-input");
  await waitFor(() => app.evaluate(() => document.activeElement?.classList.contains("search-input")), {
    what: "the search field to take the focus",
  });
}

async function searchFor(app, text) {
  await app.type(text);
  await waitFor(async () => {
    const s = await searchState(app);
    return s?.query === text && s.done;
  }, { what: `the search for ${text}` });
}

test("workspace search", async (t) => {
  const ws = makeWorkspace({
    "读书笔记.md": "# 读书笔记\n\n第一段没有。\n\n第二段写到 Quillbox 的名字，还有 quillbox。\n",
    "卷一/序.md": "序言里也有ＱＵＩＬＬＢＯＸ？\n",
    "其他.md": "无关的文字\n",
    [`journal/${today()}.md`]: "今天又想到 quillbox。\n",
  });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);

  await t.test("⌘⇧F finds every spelling, grouped by file in scan order, the journal last", async () => {
    await openSearch(app);
    await searchFor(app, "quillbox");
    assert.deepEqual(await results(app), [
      { file: "序.md", tag: null },
      { line: "1 行", mark: "ＱＵＩＬＬＢＯＸ", text: "序言里也有ＱＵＩＬＬＢＯＸ？" },
      { file: "读书笔记.md", tag: null },
      { line: "5 行", mark: "Quillbox", text: "第二段写到 Quillbox 的名字，还有 quillbox。" },
      { line: "5 行", mark: "quillbox", text: "第二段写到 Quillbox 的名字，还有 quillbox。" },
      { file: `${today()}.md`, tag: null },
      { line: "1 行", mark: "quillbox", text: "今天又想到 quillbox。" },
    ]);
    await app.screenshot("search-panel.png");
  });

  await t.test("Enter on a hit opens its document with the hit selected", async () => {
    for (let i = 0; i < 4; i++) await app.page.keyboard.press("ArrowDown");
    await app.page.keyboard.press("Enter");
    await waitFor(async () => (await titleName(app)) === "读书笔记.md", { what: "the document to open" });
    await waitFor(() => app.evaluate(() => window.getSelection().toString() === "quillbox"), {
      what: "the second hit to be selected",
    });
    const where = await app.evaluate(() => window.getSelection().anchorNode.parentElement.closest("p").textContent);
    assert.equal(where, "第二段写到 Quillbox 的名字，还有 quillbox。");
    assert.equal(await app.evaluate(() => !!document.querySelector(".search-panel")), false);
  });

  await t.test("a full-width question mark finds the half-width one and back", async () => {
    await openSearch(app);
    await searchFor(app, "?");
    assert.deepEqual((await results(app)).map((r) => r.mark ?? r.file), ["序.md", "？"]);
    await app.page.keyboard.press("Escape");
    await waitFor(async () => (await searchState(app)) === null, { what: "the panel to close" });
  });

  await t.test("file names match by pinyin initials and full pinyin; a click opens the file", async () => {
    await app.evaluate(() => document.querySelector(".ft-file")?.click()); // another document first
    await waitFor(async () => (await titleName(app)) !== "读书笔记.md", { what: "another document" });
    for (const query of ["dsbj", "dushubiji"]) {
      await openSearch(app);
      await searchFor(app, query);
      assert.deepEqual(await results(app), [{ file: "读书笔记.md", tag: "文件名匹配" }], query);
      await app.page.keyboard.press("Escape");
      await waitFor(async () => (await searchState(app)) === null, { what: "the panel to close" });
    }
    await openSearch(app);
    await searchFor(app, "dsbj");
    await app.click(".search-file");
    await waitFor(async () => (await titleName(app)) === "读书笔记.md", { what: "the named document to open" });
  });

  await t.test("no search runs on half-composed text", async () => {
    await openSearch(app);
    const cdp = await app.page.createCDPSession();
    for (const text of ["d", "du", "dus", "dushu"]) {
      await cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
    }
    await cdp.send("Input.insertText", { text: "读书" });
    await waitFor(async () => (await searchState(app))?.query === "读书", { what: "the search for the committed text" });
    assert.equal((await searchState(app)).runs, 1, "only the committed text was searched");
    await waitFor(async () => (await searchState(app)).done, { what: "the search to end" });
    assert.deepEqual((await results(app)).filter((r) => r.file).map((r) => r.file), ["读书笔记.md"]);
    await cdp.detach();
  });
});
