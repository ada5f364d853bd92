// The find bar in the real app: Ctrl+F and Ctrl+H (real keys through the
// native menu), matches counted and moved through, options, a clear message
// for an invalid expression, Chinese typed through the engine's composition,
// replace and replace-all keeping marks, one undo for replace-all, Escape
// leaving the current match selected, and editor shortcuts that never reach
// the document from the bar's fields.

import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";
import { hasDirtyDot, makeWorkspace, openStoredWorkspace, read, titleName } from "./shell-helpers.mjs";

const chapter = [
  "# 第一章 张三",
  "",
  "张三走进来。**张三**笑了，张三又走了。",
  "",
  "他给 [张三](https://example.com/) 写信：`zhang_san()`。",
  "",
  "最后一段写张三。",
  "",
].join("\n");

const bar = (app) =>
  app.evaluate(() => {
    const el = document.querySelector(".find-bar");
    if (!el) return null;
    return {
      status: el.querySelector(".find-status").textContent,
      error: !!el.querySelector(".find-error"),
      total: Number(el.dataset.total),
      current: Number(el.dataset.current),
      drawn: document.querySelectorAll(".editor-root .find-match").length,
      currentDrawn: document.querySelector(".editor-root .find-current")?.textContent ?? null,
      focus: document.activeElement?.className ?? null,
    };
  });

async function barSays(app, status) {
  return waitFor(async () => {
    const b = await bar(app);
    return b?.status === status ? b : null;
  }, { what: `the find bar to say ${status}` });
}

const editorText = (app) => app.evaluate(() => document.querySelector(".editor-root .ProseMirror").innerText);

async function openFile(app, name) {
  await app.evaluate((n) => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === n).click(), name);
  await waitFor(async () => (await titleName(app)) === name, { what: `${name} to open` });
  await app.page.waitForSelector(".editor-root .ProseMirror");
}

async function openBar(app, combo, field = "find-input") {
  await app.key(combo);
  await waitFor(() => app.evaluate((f) => document.activeElement?.classList.contains(f), field), {
    what: `${combo} to put the focus in the find bar`,
  });
}

async function fill(app, selector, text) {
  await app.evaluate((s) => {
    const input = document.querySelector(s);
    input.focus();
    input.select();
  }, selector);
  if (text) await app.type(text);
  else await app.page.keyboard.press("Backspace");
}

test("find and replace in the open document", async (t) => {
  const ws = makeWorkspace({ "章节.md": chapter });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openFile(app, "章节.md");
  const before = await editorText(app);

  await t.test("Ctrl+F opens the bar; matches are counted and drawn as the author types, the document untouched", async () => {
    await openBar(app, "ctrl+f");
    await app.type("张三");
    const b = await barSays(app, "第 1 / 6 处");
    assert.equal(b.drawn >= 6, true, "every match is drawn"); // a match across a mark boundary is drawn in two pieces
    assert.equal(b.currentDrawn, "张三");
    assert.equal(await editorText(app), before);
    assert.equal(await hasDirtyDot(app), false);
    await app.screenshot("find-bar.png");
  });

  await t.test("Enter and Shift+Enter move through the matches, wrapping", async () => {
    await app.page.keyboard.press("Enter");
    await barSays(app, "第 2 / 6 处");
    await app.page.keyboard.down("Shift");
    await app.page.keyboard.press("Enter");
    await app.page.keyboard.press("Enter");
    await app.page.keyboard.up("Shift");
    await barSays(app, "第 6 / 6 处");
    await app.page.keyboard.press("Enter");
    await barSays(app, "第 1 / 6 处");
  });

  await t.test("options: case, whole words, and an invalid expression gets a message", async () => {
    await fill(app, ".find-input", "ZHANG_SAN");
    await barSays(app, "第 1 / 1 处");
    await app.click('[data-option="caseSensitive"]');
    await barSays(app, "无结果");
    await app.click('[data-option="caseSensitive"]');
    await fill(app, ".find-input", "zhang");
    await barSays(app, "第 1 / 1 处");
    await app.click('[data-option="wholeWord"]');
    await barSays(app, "无结果");
    await app.click('[data-option="wholeWord"]');
    await app.click('[data-option="regex"]');
    await fill(app, ".find-input", "张(三");
    const b = await waitFor(async () => ((await bar(app))?.error ? bar(app) : null), { what: "the expression's message" });
    assert.match(b.status, /^正则表达式有误：/);
    assert.equal(b.drawn, 0);
    await fill(app, ".find-input", "(张|李)三");
    await barSays(app, "第 1 / 6 处");
    await app.click('[data-option="regex"]');
  });

  await t.test("Chinese typed through an input method is searched once it is committed", async () => {
    await fill(app, ".find-input", "");
    await barSays(app, "");
    const cdp = await app.page.target().createCDPSession();
    for (const text of ["z", "zu", "zui", "zuih"]) {
      await cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
    }
    // Nothing is searched for the letters being composed.
    assert.equal((await bar(app)).status, "");
    await cdp.send("Input.insertText", { text: "最后" });
    await barSays(app, "第 1 / 1 处");
    assert.equal(await app.evaluate(() => document.querySelector(".find-input").value), "最后");
  });

  await t.test("editor shortcuts pressed in the find field do not reach the document", async () => {
    for (const combo of ["ctrl+b", "ctrl+1", "ctrl+alt+q"]) await app.key(combo);
    // The page has had every key: an event sent after them comes back after them.
    await app.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal(await editorText(app), before);
    assert.equal(await hasDirtyDot(app), false);
    assert.equal((await bar(app)).focus, "find-input");
  });

  await t.test("Escape closes the bar with the current match selected in the editor", async () => {
    await fill(app, ".find-input", "张三");
    await barSays(app, "第 1 / 6 处");
    await app.page.keyboard.press("Enter");
    await app.page.keyboard.press("Enter");
    await barSays(app, "第 3 / 6 处");
    await app.page.keyboard.press("Escape");
    await waitFor(async () => (await bar(app)) === null, { what: "the bar to close" });
    const sel = await app.evaluate(() => ({
      text: window.getSelection().toString(),
      inEditor: !!document.activeElement?.closest(".editor-root"),
      bold: window.getSelection().containsNode(document.querySelector(".editor-root strong").firstChild, false),
      drawn: document.querySelectorAll(".find-match").length,
    }));
    assert.deepEqual(sel, { text: "张三", inEditor: true, bold: true, drawn: 0 });
  });

  await t.test("replace one, then replace all as one undo step, marks kept", async () => {
    await openBar(app, "ctrl+h");
    // The selection (the bold 张三) is put into the find field.
    await barSays(app, "第 3 / 6 处");
    await fill(app, ".replace-input", "李四");
    await app.click(".find-replace");
    await barSays(app, "第 3 / 5 处");
    assert.match(await app.evaluate(() => document.querySelector(".editor-root strong").textContent), /^李四$/);
    await app.screenshot("find-bar-replace.png");
    await app.click(".find-replace-all");
    await barSays(app, "无结果");
    assert.equal((await editorText(app)).includes("张三"), false);
    // One undo brings back every match replace-all changed, not the single replace.
    await app.evaluate(() => document.querySelector(".editor-root .ProseMirror").focus());
    await app.key("ctrl+z");
    await waitFor(async () => (await editorText(app)).split("张三").length - 1 === 5, { what: "one undo to bring back the five" });
    await app.key("ctrl+s");
    const saved = await waitFor(async () => {
      const text = read(join(ws, "章节.md"));
      return text !== chapter && !(await hasDirtyDot(app)) ? text : null;
    }, { what: "the save" });
    assert.equal(saved, chapter.replace("**张三**", "**李四**"));
  });
});

test("a long document: every match counted, those far away drawn once scrolled to", async (t) => {
  // Long enough that the matches far from the screen are counted after the
  // keystroke's frame.
  const paragraphs = Array.from({ length: 800 }, (_, i) => `第${i + 1}段，张三在这里出现了一次，别的文字填满这一行。`);
  const ws = makeWorkspace({ "长稿.md": paragraphs.join("\n\n") + "\n" });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openFile(app, "长稿.md");
  await openBar(app, "ctrl+f");
  await app.type("张三");
  const first = await barSays(app, "第 1 / 800 处");
  assert.ok(first.drawn < 800, `only the matches near the screen are drawn (${first.drawn})`);
  assert.ok(await app.evaluate(() => performance.getEntriesByName("quillbox-find-count").length > 0), "the far matches were counted after the first ones");
  // Back from the first to the last: the pane scrolls there and draws it.
  await app.page.keyboard.down("Shift");
  await app.page.keyboard.press("Enter");
  await app.page.keyboard.up("Shift");
  await barSays(app, "第 800 / 800 处");
  const shown = await waitFor(
    () =>
      app.evaluate(() => {
        const current = document.querySelector(".editor-root .find-current");
        const pane = document.querySelector(".editor-pane").getBoundingClientRect();
        if (!current) return null;
        const box = current.getBoundingClientRect();
        return box.top >= pane.top && box.bottom <= pane.bottom ? current.closest("p").textContent : null;
      }),
    { what: "the last match on screen" },
  );
  assert.match(shown, /^第800段/);
  // The matches around it are drawn too, once the pane has scrolled there.
  await waitFor(() => app.evaluate(() => [...document.querySelectorAll(".editor-root .find-match")].some((m) => m.closest("p").textContent.startsWith("第799段"))), {
    what: "the matches around the last one to be drawn",
  });
});
