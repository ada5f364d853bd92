// The Markdown editor in the real app: documents left alone stay as they
// are on disk, the format shortcuts (real keys) and the native menu's format
// items, images stored beside the document, Chinese input through the
// engine's composition, and a look at a rich document in two themes.

import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync, existsSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { launchApp, sleep, waitFor } from "./harness.mjs";
import { hasDirtyDot, makeWorkspace, openStoredWorkspace, read, titleName } from "./shell-helpers.mjs";

const FIXTURES = new URL("../../page/editor/fixtures/", import.meta.url);
const corpus = Object.fromEntries(
  readdirSync(FIXTURES)
    .filter((name) => name.endsWith(".md"))
    .map((name) => [name, readFileSync(new URL(name, FIXTURES), "utf8")]),
);

// A 1×1 PNG.
const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
// Past the autosave's 2000 ms.
const AUTOSAVE = 2600;

async function openFile(app, name) {
  await app.evaluate((n) => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === n).click(), name);
  await waitFor(async () => (await titleName(app)) === name, { what: `${name} to open` });
  await app.page.waitForSelector(".editor-root .ProseMirror");
}

/// Puts the caret after `text` in the editor (or selects `text` when `select`)
/// and waits until the editor has taken it up. The editor reads a new
/// selection on "selectionchange"; when that read comes together with a
/// change of its own DOM (a node view redrawn after the last format), it
/// keeps its old selection and writes it back to the page: then the caret is
/// set once more.
async function caret(app, text, { select = false } = {}) {
  const place = () =>
    app.evaluate(
      (needle, whole) => {
        const surface = document.querySelector(".editor-root .ProseMirror");
        surface.focus();
        const walker = document.createTreeWalker(surface, NodeFilter.SHOW_TEXT);
        let node;
        while ((node = walker.nextNode())) {
          const at = node.data.indexOf(needle);
          if (at < 0) continue;
          const range = document.createRange();
          range.setStart(node, whole ? at : at + needle.length);
          range.setEnd(node, at + needle.length);
          getSelection().removeAllRanges();
          getSelection().addRange(range);
          // The engine sends "selectionchange" in a task of its own, late on
          // a loaded machine: send it now so the editor reads the selection.
          document.dispatchEvent(new Event("selectionchange"));
          return true;
        }
        return false;
      },
      text,
      select,
    );
  const held = () =>
    app.evaluate(
      (needle, whole) =>
        new Promise((resolve) =>
          requestAnimationFrame(() =>
            setTimeout(() => {
              const s = getSelection();
              const node = s.focusNode;
              const at = node?.nodeType === Node.TEXT_NODE ? node.data.indexOf(needle) : -1;
              resolve(at >= 0 && s.focusOffset === at + needle.length && s.anchorOffset === (whole ? at : at + needle.length));
            }),
          ),
        ),
      text,
      select,
    );
  await waitFor(
    async () => {
      assert.ok(await place(), `no text ${text} in the editor`);
      return held();
    },
    { what: `the caret at ${text}` },
  );
}

const editorHtml = (app) => app.evaluate(() => document.querySelector(".editor-root .ProseMirror").innerHTML);

/// Runs an action that changes the document and waits until the editor shows it.
async function changing(app, what, action) {
  const before = await editorHtml(app);
  await action();
  await waitFor(async () => (await editorHtml(app)) !== before, { what });
}

/// Sends a format key that leaves the document as it is (promoting a top
/// heading, demoting the lowest one): waits for the menu's event to arrive.
async function leavingAlone(app, what, action) {
  const seen = (await app.events("menu-format")).length;
  await action();
  await waitFor(async () => (await app.events("menu-format")).length > seen, { what });
  await app.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
}

/// Waits for the autosave after the last edit: the text on disk shows `mark`
/// and the document is no longer dirty.
async function savedWith(app, path, mark) {
  await waitFor(async () => read(path)?.includes(mark) && !(await hasDirtyDot(app)), { timeout: 15000, what: "the autosave" });
  return read(path);
}

test("documents opened and read are never marked changed nor written", async (t) => {
  const ws = makeWorkspace(corpus);
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  const before = Object.fromEntries(Object.keys(corpus).map((name) => [name, statSync(join(ws, name)).mtimeMs]));

  for (const name of Object.keys(corpus)) {
    await t.test(name, async () => {
      await openFile(app, name);
      for (const selector of ["h1", "h2", "p", "li", "blockquote", "td"]) {
        const point = await app.evaluate((sel) => {
          const el = document.querySelector(`.editor-root .ProseMirror ${sel}`);
          if (!el) return null;
          el.scrollIntoView({ block: "center" });
          const box = el.getBoundingClientRect();
          if (!box.width || !box.height) return null;
          const at = { x: box.left + Math.min(20, box.width / 2), y: box.top + box.height / 2 };
          // A click on a wiki link opens another document: reading never does that.
          return document.elementFromPoint(at.x, at.y)?.closest(".wl-link, a") ? null : at;
        }, selector);
        if (!point) continue;
        await app.page.mouse.click(point.x, point.y);
        await app.page.keyboard.press("ArrowDown");
        await app.page.keyboard.press("End");
      }
      await sleep(AUTOSAVE);
      assert.equal(await hasDirtyDot(app), false);
      assert.equal(statSync(join(ws, name)).mtimeMs, before[name], "not written");
      // An explicit save writes the text exactly as it was.
      // ⌘S is the page's own key (no menu item): sent straight to the page.
      await app.page.keyboard.down("Control");
      await app.page.keyboard.press("s");
      await app.page.keyboard.up("Control");
      await waitFor(() => statSync(join(ws, name)).mtimeMs !== before[name], { what: "⌘S to write" });
      assert.equal(read(join(ws, name)), corpus[name]);
    });
  }
});

// Written with the other bullet, as it follows another bullet list.
const ADJACENT_TASK = "- [ ] 任务";

const FORMAT_TEXT = [
  "段一", "段二", "段三", "段四", "段五", "段六", "# 回段落", "### 提升", "### 降低", "# 顶级", "###### 底级",
  "引用", "> > 深引", "有序", "无序", "任务", "代码", "表格", "分割", "文字里行内与删除与粗体与斜体。",
].join("\n\n");

test("format shortcuts, with real keys", async (t) => {
  const ws = makeWorkspace({ "格式.md": FORMAT_TEXT + "\n" });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openFile(app, "格式.md");
  await app.focusWindow();
  app.focused = true;

  const steps = [
    ["段一", "ctrl+1"], ["段二", "ctrl+2"], ["段三", "ctrl+3"], ["段四", "ctrl+4"], ["段五", "ctrl+5"], ["段六", "ctrl+6"],
    ["回段落", "ctrl+0"], ["提升", "ctrl+equal"], ["降低", "ctrl+minus"], ["顶级", "ctrl+equal"], ["底级", "ctrl+minus"],
    ["引用", "ctrl+alt+q"], ["深引", "ctrl+alt+q"], ["有序", "ctrl+alt+o"], ["无序", "ctrl+alt+u"], ["任务", "ctrl+alt+x"],
    ["代码", "ctrl+alt+c"], ["表格", "ctrl+alt+t"], ["分割", "ctrl+alt+minus"],
  ];
  await app.listen("menu-format");
  const unchanged = new Set(["顶级", "底级"]);
  for (const [text, keys] of steps) {
    await caret(app, text);
    await (unchanged.has(text) ? leavingAlone : changing)(app, `${keys} on ${text}`, () => app.key(keys));
  }
  for (const [text, keys] of [["行内", "ctrl+shift+grave"], ["删除", "ctrl+shift+x"], ["粗体", "ctrl+b"], ["斜体", "ctrl+i"]]) {
    await caret(app, text, { select: true });
    await changing(app, `${keys} on ${text}`, () => app.key(keys));
  }
  const saved = await savedWith(app, join(ws, "格式.md"), "*斜体*");
  const lines = saved.split("\n");
  for (const line of [
    "# 段一", "## 段二", "### 段三", "#### 段四", "##### 段五", "###### 段六", "回段落", "## 提升", "#### 降低", "# 顶级", "###### 底级",
    "> 引用", "深引", "1. 有序", "* 无序", ADJACENT_TASK, "```", "代码", "***", "文字里`行内`与~~删除~~与**粗体**与*斜体*。",
  ]) {
    assert.ok(lines.includes(line), `line ${JSON.stringify(line)} in:\n${saved}`);
  }
  const table = lines.findIndex((line) => line === "表格");
  assert.match(lines.slice(table + 1).join("\n"), /^\n\|.*\|.*\|.*\|\n\| [-:]+ \|/);
});

test("the native menu's format items", async (t) => {
  const ws = makeWorkspace({ "菜单.md": FORMAT_TEXT + "\n" });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openFile(app, "菜单.md");

  const items = [
    ["段一", "h1"], ["段二", "h2"], ["段三", "h3"], ["段四", "h4"], ["段五", "h5"], ["段六", "h6"],
    ["回段落", "paragraph"], ["提升", "promote-heading"], ["降低", "demote-heading"],
    ["引用", "blockquote"], ["深引", "blockquote"], ["有序", "ordered-list"], ["无序", "bullet-list"], ["任务", "task-list"],
    ["代码", "code-block"], ["表格", "table"], ["分割", "hr"],
  ];
  for (const [text, format] of items) {
    await caret(app, text);
    await changing(app, `${format} on ${text}`, () => app.chooseMenuItem(`fmt:${format}`));
  }
  for (const [text, format] of [["行内", "inline-code"], ["删除", "strike"], ["粗体", "bold"], ["斜体", "italic"]]) {
    await caret(app, text, { select: true });
    await changing(app, `${format} on ${text}`, () => app.chooseMenuItem(`fmt:${format}`));
  }
  const lines = (await savedWith(app, join(ws, "菜单.md"), "*斜体*")).split("\n");
  for (const line of [
    "# 段一", "## 段二", "### 段三", "#### 段四", "##### 段五", "###### 段六", "回段落", "## 提升", "#### 降低",
    "> 引用", "深引", "1. 有序", "* 无序", ADJACENT_TASK, "代码", "***", "文字里`行内`与~~删除~~与**粗体**与*斜体*。",
  ]) {
    assert.ok(lines.includes(line), `line ${JSON.stringify(line)} in:\n${lines.join("\n")}`);
  }
});

test("a menu format goes where the caret is shown, though the editor has not heard of the move yet", async (t) => {
  // Should fail: the engine tells the editor of a moved caret in a task of
  // its own; when the menu's event ran first, the format went to the block
  // the caret had left (or, for bold on an empty caret, did nothing).
  const ws = makeWorkspace({ "迟到.md": "甲段\n\n乙段\n" });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openFile(app, "迟到.md");
  await caret(app, "甲段");
  // The engine's "selectionchange" held back, as when it comes late.
  await app.evaluate(() => {
    window.addEventListener("selectionchange", (e) => e.stopImmediatePropagation(), { capture: true, once: true });
    const node = [...document.querySelectorAll(".editor-root .ProseMirror p")].find((p) => p.textContent === "乙段").firstChild;
    getSelection().collapse(node, 2);
  });
  await changing(app, "h2 on 乙段", () => app.chooseMenuItem("fmt:h2"));
  const blocks = await app.evaluate(() =>
    [...document.querySelectorAll(".editor-root .ProseMirror > *")].map((b) => b.tagName + ":" + b.textContent),
  );
  assert.deepEqual(blocks.filter((b) => b.endsWith("段")), ["P:甲段", "H2:乙段"]);
});

test("pasted images", async (t) => {
  const ws = makeWorkspace({ "游记.md": "游记开头\n" });
  const app = await launchApp();
  t.after(() => app.close());

  const paste = (name, type) =>
    app.evaluate(
      (fileName, fileType, base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const data = new DataTransfer();
        data.items.add(new File([bytes], fileName, { type: fileType }));
        document.querySelector(".editor-root .ProseMirror").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));
      },
      name,
      type,
      PNG,
    );
  const shownImages = () =>
    app.evaluate(() =>
      [...document.querySelectorAll(".editor-root .ProseMirror img")].map((img) => ({ src: img.getAttribute("src"), width: img.naturalWidth })),
    );

  await t.test("in the untitled document are kept as data addresses", async () => {
    await app.page.waitForSelector(".editor-root .ProseMirror");
    await app.evaluate(() => document.querySelector(".editor-root .ProseMirror").focus());
    await paste("photo", "image/png");
    await waitFor(async () => (await shownImages()).length === 1, { what: "the image" });
    const [image] = await shownImages();
    assert.equal(image.src, `data:image/png;base64,${PNG}`);
  });

  await t.test("in a titled document are written into its .assets folder and shown from there", async () => {
    await openStoredWorkspace(app, ws);
    await openFile(app, "游记.md");
    await caret(app, "开头");
    await paste("photo", "image/png");
    await paste("Shot.JPEG", "image/jpeg");
    // Each image is written through a temporary file and renamed: wait for both final names.
    const stored = () => (existsSync(join(ws, "游记.assets")) ? readdirSync(join(ws, "游记.assets")).sort() : []);
    await waitFor(() => ["png", "jpeg"].every((ext) => stored().some((f) => f.endsWith("." + ext))), { what: "two image files" });
    const files = stored();
    assert.equal(files.length, 2, files.join(", "));
    assert.match(files.find((f) => f.endsWith(".png")), /^img-\d{13}-[0-9a-z]{4}\.png$/);
    assert.match(files.find((f) => f.endsWith(".jpeg")), /^img-\d{13}-[0-9a-z]{4}\.jpeg$/);
    for (const file of files) assert.equal(readFileSync(join(ws, "游记.assets", file)).toString("base64"), PNG);
    await waitFor(
      async () => {
        const images = await shownImages();
        return images.length === 2 && images.every((i) => i.width === 1) ? images : null;
      },
      { what: "the images to load from the shell's local-file addresses" },
    ).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await shownImages())}`);
    });
    const saved = await savedWith(app, join(ws, "游记.md"), `](游记.assets/${files[1]})`);
    for (const file of files) assert.ok(saved.includes(`](游记.assets/${file})`), saved);
  });
});

test("Chinese input through the engine's composition", async (t) => {
  const ws = makeWorkspace({ "日记.md": "今天", "周记.md": "", "读书.md": "" });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openFile(app, "日记.md");
  const cdp = await app.page.target().createCDPSession();
  const compose = async (steps, commit) => {
    for (const text of steps) await cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
    const ended = await app.evaluate(() => {
      if (window.__compositionEnds === undefined) {
        window.__compositionEnds = 0;
        document.addEventListener("compositionend", () => window.__compositionEnds++, true);
      }
      return window.__compositionEnds;
    });
    await cdp.send("Input.insertText", { text: commit });
    await waitFor(() => app.evaluate((n) => window.__compositionEnds > n, ended), { what: `"${commit}" to be committed` });
    // The editor reads the committed text in a task after the event.
    await app.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));
  };
  const suggestions = () =>
    app.evaluate(() => {
      const list = document.querySelector(".wl-suggest");
      return list && list.style.display !== "none" ? [...list.children].map((c) => c.textContent) : null;
    });

  await caret(app, "今天");
  await compose(["x", "xia", "xia'yu"], "下雨");
  await compose(["【【"], "【【");
  assert.equal(await suggestions(), null, "full-width brackets open no list");
  await compose(["zhou"], "周记");
  await compose(["】】"], "】】");
  await compose(["[["], "[[");
  let all = null;
  await waitFor(async () => (all = await suggestions()) !== null, { what: "the link list after [[" });
  assert.deepEqual([...all].sort(), ["周记", "日记", "读书"].sort());
  await cdp.send("Input.imeSetComposition", { text: "zhou", selectionStart: 4, selectionEnd: 4 });
  await sleep(100);
  assert.deepEqual(await suggestions(), all, "the pinyin being composed is no query");
  await cdp.send("Input.insertText", { text: "周" });
  await waitFor(async () => JSON.stringify(await suggestions()) === JSON.stringify(["周记"]), { what: "the list narrowed to 周记" });
  await app.page.keyboard.press("Enter");
  // The file had no final line break, and gets none.
  await waitFor(() => read(join(ws, "日记.md")) === "今天下雨【【周记】】[[周记]]", { timeout: 15000, what: "the autosave with the link" });
});

test("a rich document in paper and in a dark theme", async (t) => {
  const ws = makeWorkspace({ "田野笔记.md": corpus["field-notes.md"], "运河志.md": "", "王老师.md": "" });
  const app = await launchApp();
  t.after(() => app.close());
  for (const theme of ["paper", "dark"]) {
    await openStoredWorkspace(app, ws, { "quillbox.theme": theme });
    await openFile(app, "田野笔记.md");
    await caret(app, "本笔记整理自");
    await sleep(600);
    const first = await app.screenshot(`editor-${theme}-1.png`);
    await app.evaluate(() => document.querySelector(".editor-pane").scrollBy(0, 1400));
    await sleep(300);
    const second = await app.screenshot(`editor-${theme}-2.png`);
    assert.ok(statSync(first).size > 0 && statSync(second).size > 0);
  }
});

test("the editor's text is drawn from the joined face, which an empty editor does not fetch", async (t) => {
  // Faces of the family the editor puts first, loaded, that hold "的".
  const joinedLoaded = (app) =>
    app.evaluate(async () => {
      await document.fonts.ready;
      const holds = (range) =>
        range.split(",").some((part) => {
          const [from, to = from] = part.trim().slice(2).split("-").map((h) => parseInt(h, 16));
          return from <= 0x7684 && 0x7684 <= to;
        });
      return [...document.fonts]
        .filter((f) => f.family.replace(/["']/g, "") === "Noto Serif SC Text" && f.status === "loaded" && holds(f.unicodeRange))
        .map((f) => f.weight);
    });
  const long = `# 长稿\n\n${"写作的人大概都有这样的经验，初稿写完的那一刻觉得它好极了。\n\n".repeat(800)}`;
  const ws = makeWorkspace({ "长稿.md": long, "空.md": "" });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openFile(app, "空.md");
  assert.deepEqual(await joinedLoaded(app), [], "an empty editor fetched the joined face");
  await openFile(app, "长稿.md");
  assert.ok((await joinedLoaded(app)).includes("400"), "the body's joined face is in");
  const drawn = await app.evaluate(() => {
    const family = getComputedStyle(document.querySelector(".editor-root .ProseMirror p")).fontFamily;
    return { first: family.split(",")[0].replace(/["']/g, ""), ready: document.fonts.check(`400 18px ${family}`, "的") };
  });
  assert.deepEqual(drawn, { first: "Noto Serif SC Text", ready: true });
});
