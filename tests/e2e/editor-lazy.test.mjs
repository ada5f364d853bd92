// A whole book in one file, in the real app: blocks far from the viewport
// are drawn as boxes of their height, and everything the author does with
// the keyboard, the mouse, the input method and the clipboard still works
// across them. The novel here has about 2,400 blocks, above the count from
// which the editor draws lazily.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { novelDocument } from "../../bench/long-document.mjs";
import { launchApp, waitFor } from "./harness.mjs";
import { hasDirtyDot, makeWorkspace, openStoredWorkspace, read, titleName } from "./shell-helpers.mjs";

const NOVEL = novelDocument(75000);

async function openNovel(app) {
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "小说.md").click());
  await waitFor(async () => (await titleName(app)) === "小说.md", { what: "the novel to open" });
  await app.page.waitForSelector(".editor-root .ProseMirror.lazy-blocks");
  await app.evaluate(() => document.querySelector(".editor-root .ProseMirror").focus());
}

// Waits two frames: the editor looks at the viewport once per frame.
const settle = (app) => app.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0)))));

/// Where things stand: the pane's scroll, the blocks (far or live), where
/// the selection's ends lie (block index and whether that block is live),
/// and which blocks cover the middle of the pane.
const look = (app) =>
  app.evaluate(() => {
    const surface = document.querySelector(".editor-root .ProseMirror");
    const pane = document.querySelector(".editor-pane");
    // The blocks: the editor's drawn caret and other widgets are passed
    // over; a far block not made yet is an empty stand-in.
    const blocks = [...surface.children].filter((e) => e.classList.contains("lazy-stand") || e.getAttribute("contenteditable") !== "false");
    const blockOf = (node) => {
      let at = node?.nodeType === Node.TEXT_NODE ? node.parentElement : node;
      while (at && at.parentElement !== surface) at = at.parentElement;
      return at ? blocks.indexOf(at) : -1;
    };
    const s = getSelection();
    const box = pane.getBoundingClientRect();
    const onScreen = blocks
      .map((b, i) => [b.getBoundingClientRect(), i])
      .filter(([r]) => r.bottom > box.top && r.top < box.bottom)
      .map(([, i]) => i);
    return {
      scrollTop: pane.scrollTop,
      scrollHeight: pane.scrollHeight,
      clientHeight: pane.clientHeight,
      count: blocks.length,
      far: blocks.flatMap((b, i) => (b.classList.contains("lazy-live") ? [] : [i])),
      anchor: blockOf(s.anchorNode),
      focus: blockOf(s.focusNode),
      onScreen,
      texts: [blocks[0].textContent, blocks.at(-1).textContent],
    };
  });

async function savedAs(app, path, expected) {
  await waitFor(async () => read(path) === expected && !(await hasDirtyDot(app)), { timeout: 20000, what: "the autosave" });
}

test("a long novel: far blocks are boxes; the keyboard, undo, the clipboard and the input method work across them", async (t) => {
  const ws = makeWorkspace({ "短稿.md": "短稿。\n", "小说.md": NOVEL });
  const path = join(ws, "小说.md");
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openNovel(app);
  await app.focusWindow();
  const keys = app.page.keyboard;
  const chord = async (...combo) => {
    for (const k of combo.slice(0, -1)) await keys.down(k);
    await keys.press(combo.at(-1));
    for (const k of combo.slice(0, -1).reverse()) await keys.up(k);
    await settle(app);
  };

  await t.test("most blocks are far, those on screen are live", async () => {
    await settle(app);
    const at = await look(app);
    assert.ok(at.count > 2000, `${at.count} blocks`);
    assert.ok(at.far.length > at.count * 0.9, `${at.far.length} of ${at.count} far`);
    assert.ok(at.onScreen.length > 3 && at.onScreen.every((i) => !at.far.includes(i)), "what is on screen is live");
  });

  await t.test("the far blocks are a few boxes: one for each run of them, as tall as the run", async () => {
    const drawn = await app.evaluate(() => {
      const surface = document.querySelector(".editor-root .ProseMirror");
      const blocks = [...surface.children].filter((e) => e.classList.contains("lazy-stand") || e.getAttribute("contenteditable") !== "false");
      const shown = blocks.filter((b) => getComputedStyle(b).display !== "none");
      return {
        count: blocks.length,
        shown: shown.length,
        runs: shown.filter((b) => b.classList.contains("lazy-run")).map((b) => b.getBoundingClientRect().height),
        // The surface reaches down as far as the book would drawn whole.
        height: surface.getBoundingClientRect().height,
      };
    });
    assert.ok(drawn.shown < 300, `${drawn.shown} of ${drawn.count} blocks drawn`);
    assert.ok(drawn.runs.length >= 1 && drawn.runs.every((h) => h > 0), `runs ${drawn.runs.join(", ")}`);
    // About 30 characters a paragraph: more than a line's height each.
    assert.ok(drawn.height > drawn.count * 30, `${drawn.height} px for ${drawn.count} blocks`);
  });

  await t.test("typing at the end reads no text before it (the page's updates leave the editor's text alone)", async () => {
    // Every read of the first block's text is counted from here on.
    await app.evaluate(() => {
      const first = document.querySelector(".editor-root .ProseMirror > p");
      const text = document.createTreeWalker(first, NodeFilter.SHOW_TEXT).nextNode();
      const native = Object.getOwnPropertyDescriptor(Node.prototype, "nodeValue");
      window.__firstTextReads = 0;
      Object.defineProperty(text, "nodeValue", {
        configurable: true,
        get() {
          window.__firstTextReads++;
          return native.get.call(this);
        },
        set(value) {
          native.set.call(this, value);
        },
      });
    });
    await chord("Control", "End");
    const before = await app.evaluate(() => document.querySelector(".tb-daily")?.textContent ?? "");
    await keys.type("丁");
    // The day's tally in the title bar counts the key: the page has updated.
    await waitFor(async () => (await app.evaluate(() => document.querySelector(".tb-daily")?.textContent ?? "")) !== before, { what: "the day's tally to count the key" });
    // The change is reported, counted and saved: the page has updated again.
    await waitFor(async () => read(path)?.trimEnd().endsWith("丁") && !(await hasDirtyDot(app)), { timeout: 20000, what: "the change saved" });
    assert.equal(await app.evaluate(() => window.__firstTextReads), 0);
    await chord("Control", "z");
  });

  await t.test("Ctrl+End and Ctrl+Home go to the book's ends, drawn", async () => {
    await chord("Control", "End");
    let at;
    await waitFor(async () => (at = await look(app)).focus === at.count - 1 && at.onScreen.includes(at.count - 1), { what: "the caret in the last block, on screen" });
    assert.ok(!at.far.includes(at.count - 1));
    assert.ok(at.scrollTop > at.scrollHeight / 2);
    await chord("Control", "Home");
    await waitFor(async () => (at = await look(app)).focus === 0 && at.onScreen.includes(0) && at.scrollTop < at.clientHeight, { what: "the caret in the first block, at the top" });
    assert.ok(!at.far.includes(0));
  });

  await t.test("PageDown scrolls through the book without a jump back or a skip, live all the way", async () => {
    const heights = new Set();
    let before = await look(app);
    for (let i = 0; i < 25; i++) {
      await keys.press("PageDown");
      await settle(app);
      const at = await look(app);
      assert.ok(at.scrollTop > before.scrollTop, `PageDown ${i + 1} moved down (${before.scrollTop} → ${at.scrollTop})`);
      assert.ok(at.scrollTop - before.scrollTop <= at.clientHeight * 1.1, `PageDown ${i + 1} moved at most a screen`);
      assert.ok(at.onScreen.every((b) => !at.far.includes(b)), `what is on screen after PageDown ${i + 1} is live`);
      heights.add(at.scrollHeight);
      before = at;
    }
    // The estimates are close: the scroll bar's length stays within a few percent.
    const all = [...heights];
    assert.ok(Math.max(...all) / Math.min(...all) < 1.05, `scroll heights ${all.join(", ")}`);
  });

  await t.test("arrows into a block far off screen; Shift+arrows across many blocks", async () => {
    await chord("Control", "Home");
    // The pane scrolled away from the caret: the blocks around it went far.
    await app.evaluate(() => (document.querySelector(".editor-pane").scrollTop = document.querySelector(".editor-pane").scrollHeight / 2));
    await settle(app);
    await waitFor(async () => (await look(app)).far.includes(5), { what: "the blocks near the caret to go far" });
    for (let i = 0; i < 4; i++) await keys.press("ArrowDown");
    await settle(app);
    let at = await look(app);
    assert.ok(at.focus >= 2 && at.focus <= 4, `the caret went down block by block (block ${at.focus})`);
    assert.ok(at.onScreen.includes(at.focus), "and is on screen");
    await keys.down("Shift");
    for (let i = 0; i < 6; i++) await keys.press("PageDown");
    for (let i = 0; i < 3; i++) await keys.press("ArrowDown");
    await keys.up("Shift");
    await settle(app);
    at = await look(app);
    assert.ok(at.focus - at.anchor > 40, `the selection spans blocks ${at.anchor}–${at.focus}`);
    const count = at.count;
    await keys.type("丙");
    await waitFor(async () => (await look(app)).count < count - 40, { what: "the selection replaced" });
  });

  await t.test("undo and redo across blocks that went far", async () => {
    const first = (await look(app)).texts[0];
    await chord("Control", "z");
    await waitFor(async () => (await look(app)).count > 2000, { what: "the selection back" });
    await chord("Control", "Home");
    await keys.type("甲");
    await chord("Control", "End");
    await keys.type("乙");
    await waitFor(async () => (await look(app)).far.includes(0), { what: "the first block to go far" });
    await chord("Control", "z");
    await chord("Control", "z");
    let at;
    await waitFor(async () => (at = await look(app)).texts[0] === first && !at.texts[1].endsWith("乙"), { what: "both edits undone" });
    await chord("Control", "Shift", "z");
    await chord("Control", "Shift", "z");
    await waitFor(async () => (at = await look(app)).texts[0] === "甲" + first && at.texts[1].endsWith("乙"), { what: "both edits redone" });
    await chord("Control", "z");
    await chord("Control", "z");
    await savedAs(app, path, NOVEL);
  });

  await t.test("select all, cut and paste the whole book", async () => {
    await chord("Control", "a");
    await chord("Control", "x");
    await waitFor(async () => (await look(app)).count <= 2, { what: "the book cut" });
    await chord("Control", "v");
    await waitFor(async () => (await look(app)).count > 2000, { what: "the book pasted" });
    // Written anew from the model, the novel reads as it was.
    await waitFor(async () => read(path)?.length > NOVEL.length * 0.9 && !(await hasDirtyDot(app)), { timeout: 20000, what: "the autosave" });
    assert.equal(read(path).trim(), NOVEL.trim());
  });

  await t.test("Chinese composition in a block that has just become live", async () => {
    await app.evaluate(() => (document.querySelector(".editor-pane").scrollTop = 0));
    await settle(app);
    await app.evaluate(() => (document.querySelector(".editor-pane").scrollTop = document.querySelector(".editor-pane").scrollHeight * 0.7));
    let at;
    await waitFor(async () => (at = await look(app)).onScreen.length > 3 && at.onScreen.every((b) => !at.far.includes(b)), { what: "the middle drawn" });
    const target = at.onScreen[Math.floor(at.onScreen.length / 2)];
    const point = await app.evaluate((i) => {
      const block = [...document.querySelector(".editor-root .ProseMirror").children].filter((e) => e.classList.contains("lazy-stand") || e.getAttribute("contenteditable") !== "false")[i];
      const r = block.getBoundingClientRect();
      return { x: r.left + 30, y: r.top + Math.min(12, r.height / 2), text: block.textContent };
    }, target);
    await app.page.mouse.click(point.x, point.y);
    await waitFor(async () => (await look(app)).focus === target, { what: "the caret in the block clicked" });
    const cdp = await app.page.target().createCDPSession();
    for (const text of ["x", "xia", "xia'yu"]) await cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
    await cdp.send("Input.insertText", { text: "下雨" });
    await waitFor(
      () => app.evaluate((i) => [...document.querySelector(".editor-root .ProseMirror").children].filter((e) => e.classList.contains("lazy-stand") || e.getAttribute("contenteditable") !== "false")[i].textContent.includes("下雨"), target),
      { what: "the composed text in the block" },
    );
    const block = await app.evaluate((i) => [...document.querySelector(".editor-root .ProseMirror").children].filter((e) => e.classList.contains("lazy-stand") || e.getAttribute("contenteditable") !== "false")[i].textContent, target);
    assert.equal(block.replace("下雨", ""), point.text, "composed into that block only");
    await waitFor(async () => read(path)?.includes(block) && !(await hasDirtyDot(app)), { timeout: 20000, what: "the autosave" });
  });
});

test("the outline jumps to a heading far down, drawn", async (t) => {
  const ws = makeWorkspace({ "短稿.md": "短稿。\n", "小说.md": NOVEL });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openNovel(app);
  await app.evaluate(() => [...document.querySelectorAll(".lc-tab")].find((e) => e.textContent === "大纲").click());
  await app.page.waitForSelector(".outline-item");
  const last = await app.evaluate(() => [...document.querySelectorAll(".outline-item")].at(-1).textContent);
  await app.evaluate((name) => [...document.querySelectorAll(".outline-item")].find((e) => e.textContent === name).click(), last);
  await waitFor(
    () =>
      app.evaluate((name) => {
        const pane = document.querySelector(".editor-pane").getBoundingClientRect();
        const heading = [...document.querySelectorAll(".editor-root h2")].find((h) => h.textContent === name);
        const r = heading.getBoundingClientRect();
        return heading.classList.contains("lazy-live") && r.top >= pane.top - 2 && r.bottom <= pane.bottom && heading.nextElementSibling && heading.nextElementSibling.classList.contains("lazy-live");
      }, last),
    { what: `${last} on screen, drawn` },
  );
  assert.ok((await app.evaluate(() => document.querySelector(".editor-pane").scrollTop)) > 10000);
});

// A tiny picture (2×2 pixels), put beside the book.
const PICTURE = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGM44OAARAwQCgAlDgUBrqS64gAAAABJRU5ErkJggg==",
  "base64",
);

// Far down the book: a table, code, a formula, a picture beside the document
// and a paragraph to select.
const INSIDE = [
  "| 甲 | 乙 |\n| --- | --- |\n| 表一 | 表二 |",
  "```js\nconst far = 1;\n```",
  "$$\nE = mc^2\n$$",
  "公式之后，行内还有 $a^2+b^2$，图片之前。",
  "![远图](./远图.png)",
  "远处的一句话，选中它。",
].join("\n\n");

test("blocks far down come live whole: a table, code, formulas, a picture beside the document; the block handle and the selection toolbar on them", async (t) => {
  const cut = NOVEL.indexOf("\n\n", Math.floor(NOVEL.length * 0.7));
  const book = NOVEL.slice(0, cut) + "\n\n" + INSIDE + NOVEL.slice(cut);
  const ws = makeWorkspace({ "短稿.md": "短稿。\n", "小说.md": book });
  writeFileSync(join(ws, "远图.png"), PICTURE);
  const path = join(ws, "小说.md");
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openNovel(app);
  await app.focusWindow();

  // The top-level block holding an element, and whether it is live and on screen.
  const blockState = (selector) =>
    app.evaluate((s) => {
      const surface = document.querySelector(".editor-root .ProseMirror");
      let at = surface.querySelector(s);
      if (!at) return null;
      while (at.parentElement !== surface) at = at.parentElement;
      const r = at.getBoundingClientRect();
      const pane = document.querySelector(".editor-pane").getBoundingClientRect();
      return { live: at.classList.contains("lazy-live"), onScreen: r.bottom > pane.top && r.top < pane.bottom, height: r.height };
    }, selector);

  await t.test("they start far, not made on the page", async () => {
    await settle(app);
    // Far blocks are empty stand-ins: none of the table, the picture or the
    // formulas is made while far.
    const far = await app.evaluate(() => ({
      standIns: document.querySelectorAll(".editor-root .ProseMirror > .lazy-stand").length,
      made: document.querySelectorAll(".editor-root .ProseMirror table, .editor-root .ProseMirror .milkdown-image-block, .editor-root .ProseMirror .katex").length,
    }));
    assert.ok(far.standIns > 2000, `${far.standIns} stand-ins`);
    assert.equal(far.made, 0);
  });

  await t.test("found, each is drawn with what is inside it", async () => {
    // The author finds a word in the table: find draws its block and
    // scrolls to it.
    await app.key("ctrl+f");
    await waitFor(() => app.evaluate(() => document.activeElement?.classList.contains("find-input")), { what: "the find bar" });
    await app.type("表二");
    // The whole book is searched after the blocks on screen: the match far
    // down is counted a moment later.
    const status = () => app.evaluate(() => document.querySelector(".find-bar .find-status")?.textContent ?? "");
    await waitFor(() => app.evaluate(() => document.querySelector(".find-bar")?.dataset.total === "1"), { what: "the match counted" });
    await app.page.keyboard.press("Enter");
    await waitFor(async () => (await status()) === "第 1 / 1 处", { what: "the match found" });
    await app.page.keyboard.press("Escape");
    await waitFor(async () => (await blockState("table"))?.live, { what: "the table live" });
    // The cells are laid out with their text.
    await waitFor(
      () => app.evaluate(() => [...document.querySelectorAll(".editor-root .ProseMirror td, .editor-root .ProseMirror th")].some((c) => c.textContent.includes("表二") && c.getBoundingClientRect().height > 0)),
      { what: "the table's cells drawn" },
    );
    // The code block's editor, the formula's rendering and the picture.
    await waitFor(
      () => app.evaluate(() => [...document.querySelectorAll(".editor-root .ProseMirror .cm-content")].some((c) => c.textContent.includes("const far = 1;") && c.getBoundingClientRect().height > 0)),
      { what: "the code drawn in its editor" },
    );
    await waitFor(() => app.evaluate(() => [...document.querySelectorAll(".editor-root .ProseMirror .katex")].some((k) => k.getBoundingClientRect().width > 0)), {
      what: "the formula rendered",
    });
    await waitFor(
      () => app.evaluate(() => [...document.querySelectorAll('.editor-root .ProseMirror [data-type="math_inline"] .katex')].some((k) => k.getBoundingClientRect().width > 0)),
      { what: "the inline formula typeset" },
    );
    await waitFor(
      () => app.evaluate(() => [...document.querySelectorAll(".editor-root .ProseMirror img")].some((i) => i.complete && i.naturalWidth === 2 && i.getBoundingClientRect().width > 0)),
      { what: "the picture beside the document shown" },
    );
  });

  await t.test("typing in a table cell that came live is saved", async () => {
    const point = await app.evaluate(() => {
      const cell = [...document.querySelectorAll(".editor-root .ProseMirror td")].find((c) => c.textContent.includes("表二"));
      const r = cell.getBoundingClientRect();
      return { x: r.right - 4, y: r.top + r.height / 2 };
    });
    await app.page.mouse.click(point.x, point.y);
    await app.page.keyboard.press("End");
    await app.page.keyboard.type("改");
    await waitFor(async () => read(path)?.includes("表二改") && !(await hasDirtyDot(app)), { timeout: 20000, what: "the cell's change saved" });
    // Only the table is written anew (its columns padded to one width).
    const saved = read(path);
    assert.ok(saved.startsWith(book.slice(0, book.indexOf("| 甲"))), "the text before the table as it was");
    assert.ok(saved.endsWith(book.slice(book.indexOf("```js"))), "the text after the table as it was");
  });

  await t.test("the block handle stands beside a block far down", async () => {
    const point = await app.evaluate(() => {
      const p = [...document.querySelectorAll(".editor-root .ProseMirror > p")].find((e) => e.textContent.includes("远处的一句话"));
      p.scrollIntoView({ block: "center" });
      const r = p.getBoundingClientRect();
      return { x: r.left + 40, y: r.top + r.height / 2, top: r.top };
    });
    await settle(app);
    await app.page.mouse.move(point.x, point.y - 6);
    await app.page.mouse.move(point.x, point.y);
    // The handle comes to the block under the pointer (from wherever it
    // stood for the block before).
    await waitFor(
      () =>
        app.evaluate((top) => {
          const h = document.querySelector(".milkdown-block-handle");
          if (!h || h.dataset.show === "false") return false;
          const r = h.getBoundingClientRect();
          return r.height > 0 && Math.abs(r.top - top) < 40;
        }, point.top),
      { what: "the block handle beside the block" },
    );
  });

  await t.test("the selection toolbar shows over a selection far down", async () => {
    await app.evaluate(() => {
      const p = [...document.querySelectorAll(".editor-root .ProseMirror > p")].find((e) => e.textContent.includes("远处的一句话"));
      const text = document.createTreeWalker(p, NodeFilter.SHOW_TEXT).nextNode();
      const range = document.createRange();
      range.setStart(text, 0);
      range.setEnd(text, 6);
      document.querySelector(".editor-root .ProseMirror").focus();
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    const bar = await waitFor(
      () =>
        app.evaluate(() => {
          const bar = document.querySelector(".floating-toolbar");
          if (!bar) return null;
          const r = bar.getBoundingClientRect();
          const pane = document.querySelector(".editor-pane").getBoundingClientRect();
          return r.height > 0 ? { inPane: r.top >= pane.top - 60 && r.bottom <= pane.bottom + 60 } : null;
        }),
      { what: "the floating toolbar" },
    );
    assert.ok(bar.inPane, "the toolbar is by the selection, on screen");
  });
});
