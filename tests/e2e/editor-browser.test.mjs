// The real editor in a browser, alone on its test page: real keys, the
// engine's composition input, paste, the completion list, the block caret.
// The same behaviours in the desktop app are in editor-app.test.mjs.

import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { pause, startEditorPage } from "./editor-page.mjs";

const FIXTURES = new URL("../../page/editor/fixtures/", import.meta.url);
const corpus = readdirSync(FIXTURES)
  .filter((name) => name.endsWith(".md"))
  .map((name) => [name, readFileSync(new URL(name, FIXTURES), "utf8")]);

// Longer than the kit's 200 ms change-reporting delay.
const SETTLE = 450;

const NAMES = ["周记", "读书笔记", "Alpha", "alphabet", "运河志", "口述史方法", "王老师", "提纲-第二版", "第九个", "第十个"];

let ed;
before(async () => {
  ed = await startEditorPage();
});
after(async () => {
  await ed?.close();
});

const suggest = () =>
  ed.page.evaluate(() => {
    const list = document.querySelector(".wl-suggest");
    if (!list || list.style.display === "none") return null;
    return {
      items: [...list.querySelectorAll(".wl-suggest-item")].map((i) => i.textContent),
      active: list.querySelector(".wl-suggest-item.active")?.textContent ?? null,
    };
  });

const links = () =>
  ed.page.evaluate(() =>
    [...document.querySelectorAll(".ProseMirror .wl-link")].map((el) => ({
      target: el.getAttribute("data-target"),
      missing: el.classList.contains("wl-missing"),
    })),
  );

// Starts or updates a composition, as an input method does on each key, and
// waits until the editor has read the text being composed, as it has long
// done when an input method's next key or commit comes.
async function composing(text) {
  await ed.cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
  await ed.page.waitForFunction((t) => window.editorTest.recorded.handle.getCursorBlock()?.text.includes(t), { polling: "raf" }, text);
}

// Commits a composition and waits until the editor has taken the commit in.
// Under load the browser may hand an input method's commit to the page after
// key events sent later, which no real input method does: the next key waits.
async function commitText(text) {
  await ed.page.evaluate(() => {
    window.compositionEnded = false;
    document
      .querySelector(".ProseMirror")
      .addEventListener("compositionend", () => (window.compositionEnded = true), { once: true });
  });
  await ed.cdp.send("Input.insertText", { text });
  await ed.page.waitForFunction(() => window.compositionEnded, { polling: "raf" });
  // The editor reads the committed text in a task after the event.
  await ed.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));
}

async function openAtEnd(text, options = {}) {
  await ed.open({ text, targets: NAMES, ...options });
  await ed.caretAfter(options.caretAfter);
}

describe("a document opened and read", () => {
  for (const [name, text] of corpus) {
    test(`${name}: clicking, scrolling, selecting and arrow keys report no change and save it unchanged`, async () => {
      await ed.open({ text, targets: NAMES });
      const { page } = ed;
      for (const selector of [".ProseMirror h1", ".ProseMirror p", ".ProseMirror li", ".ProseMirror blockquote", ".ProseMirror table td"]) {
        const point = await page.evaluate((sel) => {
          const el = document.querySelector(sel);
          if (!el) return null;
          el.scrollIntoView({ block: "center" });
          const box = el.getBoundingClientRect();
          return box.width && box.height ? { x: box.left + Math.min(20, box.width / 2), y: box.top + box.height / 2 } : null;
        }, selector);
        if (!point) continue;
        await page.mouse.click(point.x, point.y);
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("End");
        await page.keyboard.down("Shift");
        await page.keyboard.press("ArrowLeft");
        await page.keyboard.up("Shift");
      }
      await page.evaluate(() => document.querySelector(".editor-pane").scrollTo(0, 99999));
      await page.keyboard.press("PageUp");
      await pause(SETTLE);
      const { changes } = await ed.recorded();
      assert.deepEqual(changes, []);
      assert.equal(await ed.markdown(), text);
    });
  }
});

describe("the editor's own font", () => {
  // Characters no other document here uses, so their faces are not in yet.
  const BODY = "鹦鹉螺饕餮魑魅魍魉";
  const HEADING = "罍甗";
  // Long enough for the opening to wait for its faces.
  const text = `# 标题${HEADING}\n\n正文${BODY}，含 $x^2$ 一式。\n\n${"一二三四五六七八九十。".repeat(2000)}\n`;
  const faces = (weight, chars) =>
    ed.page.evaluate(
      ([w, c]) => {
        const style = getComputedStyle(document.querySelector(".editor-root"));
        return document.fonts.check(`${w} ${style.fontSize} ${style.fontFamily}`, c);
      },
      [weight, chars],
    );

  test("the faces a long document needs, formulas' too, are in before it is first laid out", async () => {
    await ed.open({ text: "短。\n" });
    assert.equal(await faces(400, BODY), false, "the body's faces were loaded before the test");
    await ed.open({ text });
    assert.equal(await faces(400, BODY + HEADING), true);
    assert.equal(await faces(600, HEADING), true);
    assert.equal(await ed.page.evaluate(() => document.fonts.check("italic 16px KaTeX_Math", "x")), true);
  });
});

describe("wiki-link completion", () => {
  test("'[[' lists the first eight names, typing narrows without regard to case, Enter inserts", async () => {
    await openAtEnd("正文。");
    await ed.page.keyboard.type("见[[");
    assert.deepEqual(await suggest(), { items: NAMES.slice(0, 8), active: "周记" });
    await ed.page.keyboard.type("ALP");
    assert.deepEqual(await suggest(), { items: ["Alpha", "alphabet"], active: "Alpha" });
    await ed.page.keyboard.press("ArrowDown");
    assert.equal((await suggest()).active, "alphabet");
    await ed.page.keyboard.press("ArrowDown");
    assert.equal((await suggest()).active, "Alpha", "↓ wraps around");
    await ed.page.keyboard.press("ArrowUp");
    assert.equal((await suggest()).active, "alphabet", "↑ wraps around");
    await ed.page.keyboard.press("Enter");
    assert.equal(await suggest(), null);
    await ed.page.keyboard.type("之后");
    await pause(SETTLE);
    assert.equal(await ed.markdown(), "正文。见[[alphabet]]之后");
    assert.deepEqual(await links(), [{ target: "alphabet", missing: false }]);
  });

  test("Tab inserts, Escape closes, a query without a match closes", async () => {
    await openAtEnd("");
    await ed.page.keyboard.type("[[读");
    await ed.page.keyboard.press("Tab");
    assert.equal(await suggest(), null);
    await ed.page.keyboard.type(" [[运");
    assert.deepEqual((await suggest()).items, ["运河志"]);
    await ed.page.keyboard.press("Escape");
    assert.equal(await suggest(), null);
    await ed.page.keyboard.type("河");
    assert.deepEqual((await suggest()).items, ["运河志"], "typing opens it again");
    await ed.page.keyboard.type("没有");
    assert.equal(await suggest(), null);
    await pause(SETTLE);
    // Unfinished brackets stay text, which the kit escapes.
    assert.equal(await ed.markdown(), "[[读书笔记]] \\[\\[运河没有\n");
  });

  test("names that would not read back as a link are left out, and the list says why", async () => {
    await openAtEnd("", { targets: ["[草稿]第一章", "第一章", "a*b*"] });
    await ed.page.keyboard.type("[[章");
    const list = await ed.page.evaluate(() => ({
      items: [...document.querySelectorAll(".wl-suggest-item")].map((i) => i.textContent),
      note: document.querySelector(".wl-suggest-note")?.textContent ?? null,
    }));
    assert.deepEqual(list, {
      items: ["第一章"],
      note: "「[草稿]第一章」名称含有 [ ] * ` 等符号，写成双链后无法识别，未列入补全",
    });
    await ed.page.keyboard.press("Enter");
    await pause(SETTLE);
    assert.equal(await ed.markdown(), "[[第一章]]\n");
  });

  test("Enter and Tab pass on to the editor while the list is closed", async () => {
    await openAtEnd("* 甲");
    await ed.page.keyboard.press("Enter");
    await ed.page.keyboard.type("乙");
    await ed.page.keyboard.press("Tab");
    await pause(SETTLE);
    assert.equal(await ed.markdown(), "* 甲\n  * 乙");
  });

  test("a mouse-down on a candidate inserts it and keeps the focus", async () => {
    await openAtEnd("开头");
    await ed.page.keyboard.type("[[");
    const item = await ed.page.$$(".wl-suggest-item");
    await item[1].click();
    assert.equal(await suggest(), null);
    assert.equal(await ed.page.evaluate(() => document.activeElement?.classList.contains("ProseMirror")), true);
    await ed.page.keyboard.type("后");
    await pause(SETTLE);
    assert.equal(await ed.markdown(), "开头[[读书笔记]]后");
  });

  test("the list stands 4 px under the caret, and goes when the editor loses focus", async () => {
    await openAtEnd("段落");
    await ed.page.keyboard.type("[[");
    const place = await ed.page.evaluate(() => {
      const list = document.querySelector(".wl-suggest");
      const caret = getSelection().getRangeAt(0).getBoundingClientRect();
      const box = list.getBoundingClientRect();
      return { dx: Math.round(box.left - caret.left), dy: Math.round(box.top - caret.bottom) };
    });
    assert.deepEqual(place, { dx: 0, dy: 4 });
    await ed.page.evaluate(() => document.querySelector(".ProseMirror").blur());
    assert.equal(await suggest(), null);
  });

  test("typing [[name]] makes a link; blank and over-long names stay text", async () => {
    await openAtEnd("");
    await ed.page.keyboard.type(`[[周记]] [[ 读书笔记 ]] [[  ]] [[${"长".repeat(81)}]] 【【全角】】`);
    await pause(SETTLE);
    assert.deepEqual(await links(), [
      { target: "周记", missing: false },
      { target: "读书笔记", missing: false },
    ]);
    assert.equal(await ed.markdown(), `[[周记]] [[读书笔记]] [[  ]] [[${"长".repeat(81)}]] 【【全角】】\n`);
  });

  test("clicks on a link report its target, missing links too", async () => {
    await openAtEnd("见 [[周记]] 与 [[不存在]]。");
    assert.deepEqual(await links(), [
      { target: "周记", missing: false },
      { target: "不存在", missing: true },
    ]);
    const [present, missing] = await ed.page.$$(".ProseMirror .wl-link");
    await present.click();
    await missing.click();
    assert.deepEqual((await ed.recorded()).opened, ["周记", "不存在"]);
  });
});

describe("Chinese input through a composition", () => {
  const compose = async (steps, commit) => {
    for (const text of steps) await composing(text);
    await commitText(commit);
  };

  test("inserts exactly the committed text", async () => {
    await openAtEnd("今天");
    await compose(["x", "xi", "xia", "xia'y", "xia'yu"], "下雨");
    await compose(["l", "le"], "了。");
    await pause(SETTLE);
    assert.equal(await ed.markdown(), "今天下雨了。");
    assert.equal((await ed.recorded()).changes.at(-1), "今天下雨了。");
  });

  test("the completion list does not act on half-composed text", async () => {
    await openAtEnd("");
    await ed.page.keyboard.type("[[");
    const opened = await suggest();
    assert.equal(opened.items.length, 8);
    await ed.cdp.send("Input.imeSetComposition", { text: "zhou", selectionStart: 4, selectionEnd: 4 });
    await pause(80);
    assert.deepEqual(await suggest(), opened, "the pinyin being composed is not a query");
    await ed.cdp.send("Input.insertText", { text: "周" });
    await ed.page.waitForFunction(() => [...document.querySelectorAll(".wl-suggest-item")].map((i) => i.textContent).join() === "周记");
    assert.deepEqual(await suggest(), { items: ["周记"], active: "周记" });
    await ed.page.keyboard.press("Enter");
    await pause(SETTLE);
    assert.equal(await ed.markdown(), "[[周记]]\n");
  });

  test("full-width 【【 is no link; half-width [[ committed by the input method is", async () => {
    await openAtEnd("");
    await compose(["【", "【【"], "【【");
    assert.equal(await suggest(), null);
    await compose(["zhou", "zhouji"], "周记");
    await compose(["】】"], "】】");
    assert.deepEqual(await links(), []);
    await compose(["[["], "[[");
    await ed.page.waitForFunction(() => {
      const list = document.querySelector(".wl-suggest");
      return !!list && list.style.display !== "none";
    });
    assert.equal((await suggest()).items.length, 8);
    await compose(["du"], "读书笔记");
    await compose(["]]"], "]]");
    await pause(SETTLE);
    assert.deepEqual(await links(), [{ target: "读书笔记", missing: false }]);
    assert.equal(await ed.markdown(), "【【周记】】[[读书笔记]]\n");
  });
});

describe("images", () => {
  const paste = (name, type) =>
    ed.page.evaluate(
      (fileName, fileType) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], fileName, { type: fileType }));
        const surface = document.querySelector(".ProseMirror");
        surface.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      },
      name,
      type,
    );

  test("pasted into an untitled document become data addresses; other files are not taken", async () => {
    await openAtEnd("图：");
    await paste("notes.txt", "text/plain");
    await pause(300);
    assert.equal(await ed.markdown(), "图：");
    await paste("photo", "image/png");
    await pause(SETTLE);
    assert.match(await ed.markdown(), /^图：\n\n!\[\]\(data:image\/png;base64,iVBORw0KGgo=\)$/);
  });

  test("dropped into an untitled document become data addresses", async () => {
    await openAtEnd("拖入：");
    await ed.page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array([71, 73, 70])], "动图.GIF", { type: "image/gif" }));
      const target = document.querySelector(".ProseMirror p");
      const box = target.getBoundingClientRect();
      const init = { dataTransfer: data, bubbles: true, cancelable: true, clientX: box.right - 2, clientY: box.top + box.height / 2 };
      target.dispatchEvent(new DragEvent("dragover", init));
      target.dispatchEvent(new DragEvent("drop", init));
    });
    await pause(SETTLE);
    assert.match(await ed.markdown(), /!\[\]\(data:image\/gif;base64,R0lG\)/);
  });

  test("an empty image asks for one with 粘贴或拖入图片", async () => {
    await ed.open({ text: "![]()\n\n段落中 ![]() 的图" });
    const texts = await ed.page.evaluate(() =>
      [...document.querySelectorAll(".milkdown-image-block .placeholder .text, .milkdown-image-inline .placeholder .text")].map((el) => el.textContent.trim()),
    );
    assert.deepEqual(texts, ["粘贴或拖入图片", "粘贴或拖入图片"]);
  });

  describe("in a titled document", () => {
    let titled;
    before(async () => {
      // The stand-in shell answers after 40 ms, so that two pastes overlap.
      titled = await startEditorPage({ shell: true, delay: 40 });
    });
    after(async () => {
      await titled?.close();
    });

    test("go into the .assets folder beside it, named as the document, with their extension, even pasted while another is stored", async () => {
      await titled.open({ text: "游记开头\n", docPath: "/w/旅行/游记.md" });
      await titled.caretAfter("开头");
      for (const [name, type] of [
        ["photo", "image/png"],
        ["Shot.JPEG", "image/jpeg"],
      ]) {
        await titled.page.evaluate(
          (fileName, fileType) => {
            const data = new DataTransfer();
            data.items.add(new File([new Uint8Array([1, 2, 3])], fileName, { type: fileType }));
            document.querySelector(".ProseMirror").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));
          },
          name,
          type,
        );
      }
      await pause(SETTLE);
      const markdown = await titled.markdown();
      const addresses = [...markdown.matchAll(/!\[\]\(([^)]+)\)/g)].map((m) => m[1]);
      assert.equal(addresses.length, 2);
      assert.match(addresses.find((a) => a.endsWith(".png")), /^游记\.assets\/img-\d{13}-[0-9a-z]{4}\.png$/);
      assert.match(addresses.find((a) => a.endsWith(".jpeg")), /^游记\.assets\/img-\d{13}-[0-9a-z]{4}\.jpeg$/);
      const { writes } = await titled.recorded();
      assert.deepEqual(
        writes.map((w) => [w.op, w.path, w.size]).sort(),
        [
          ["mkdir", "/w/旅行/游记.assets", undefined],
          ["mkdir", "/w/旅行/游记.assets", undefined],
          ...addresses.map((a) => ["writeFile", `/w/旅行/${a}`, 3]),
        ].sort(),
      );
      const shown = await titled.page.evaluate(() => [...document.querySelectorAll(".ProseMirror img")].map((img) => img.getAttribute("src")));
      for (const address of addresses) {
        assert.ok(shown.includes(`quillbox-file://localhost/w/${encodeURIComponent("旅行")}/${address.split("/").map(encodeURIComponent).join("/")}`), shown.join());
      }
    });
  });
});

describe("the block caret", () => {
  const caret = () =>
    ed.page.evaluate(() => {
      const el = document.querySelector(".editor-root > .block-caret");
      if (!el || el.style.display === "none") return null;
      const box = el.getBoundingClientRect();
      const at = getSelection().getRangeAt(0).getBoundingClientRect();
      return { dx: Math.round(box.left - at.left), dy: Math.round(box.top - at.top), height: Math.round(box.height), width: Math.round(box.width) };
    });

  // Placed on the frame after the caret moved.
  const placed = () =>
    ed.page.waitForFunction(() => document.querySelector(".editor-root > .block-caret")?.style.display === "", { polling: "raf", timeout: 10_000 });

  test("stands on the caret while the editor has focus and nothing is selected", async () => {
    await openAtEnd("第一行\n\n第二行");
    await placed();
    const shown = await caret();
    assert.equal(shown.dx, 0);
    assert.ok(Math.abs(shown.dy) <= 1, JSON.stringify(shown));
    assert.ok(shown.height >= 18);
    assert.equal(shown.width, 9, "half of the 18 px editor size");
    await ed.page.keyboard.down("Shift");
    await ed.page.keyboard.press("ArrowLeft");
    await ed.page.keyboard.up("Shift");
    // The editor reads the selection the engine changed on its next turn.
    await ed.page.waitForFunction(() => document.querySelector(".editor-root > .block-caret")?.style.display !== "", {
      polling: "raf",
      timeout: 10_000,
    });
    assert.equal(await caret(), null, "hidden over a selection");
    await ed.page.keyboard.press("ArrowRight");
    await placed();
    assert.notEqual(await caret(), null);
    await ed.page.evaluate(() => document.querySelector(".ProseMirror").blur());
    assert.equal(await caret(), null, "hidden without focus");
  });
});

describe("the drawn caret line", () => {
  // Where the line is drawn (before the lean's shift), against the caret.
  const LINE = () => {
    const el = document.querySelector(".ProseMirror .prosemirror-virtual-cursor");
    if (!el || !getSelection().rangeCount) return null;
    const surface = el.closest(".ProseMirror").getBoundingClientRect();
    const at = getSelection().getRangeAt(0).getBoundingClientRect();
    return {
      dx: Math.round(surface.left + parseFloat(el.style.left) - at.left),
      dy: Math.round(surface.top + parseFloat(el.style.top) - at.top),
      lean: el.className.match(/virtual-cursor-(left|right)/)?.[1] ?? null,
    };
  };
  // The line is drawn on the frame after the caret moved.
  const settled = (lean) =>
    ed.page.waitForFunction(
      (line, want) => {
        const shown = new Function(`return (${line})()`)();
        return !!shown && Math.abs(shown.dx) <= 1 && Math.abs(shown.dy) <= 2 && shown.lean === want;
      },
      { polling: "raf", timeout: 10_000 },
      LINE.toString(),
      lean,
    );

  test("follows the caret as it types, and at a bold edge the arrow keys choose whether typing is bold", async () => {
    await openAtEnd("前文**粗体**后文", { caretAfter: "粗体" });
    await settled("left");
    await ed.page.keyboard.press("ArrowRight");
    await settled("right");
    await ed.page.keyboard.type("甲");
    await settled(null);
    await ed.page.keyboard.press("ArrowLeft");
    await ed.page.keyboard.press("ArrowLeft");
    await settled("left");
    await ed.page.keyboard.type("乙");
    await settled("left");
    assert.equal(await ed.markdown(), "前文**粗体乙**甲后文");
  });
});

describe("list-item keys", () => {
  test("Enter splits, Tab and ⇧Tab sink and lift, Enter on an empty item leaves the list", async () => {
    await openAtEnd("* 甲");
    const { keyboard } = ed.page;
    // Chinese characters arrive the way an input method commits them.
    const type = async (text) => {
      await composing("x");
      await commitText(text);
    };
    await keyboard.press("Enter");
    await type("乙");
    await keyboard.press("Tab");
    await keyboard.press("Enter");
    await type("丙");
    await keyboard.down("Shift");
    await keyboard.press("Tab");
    await keyboard.up("Shift");
    await keyboard.press("Enter");
    await keyboard.press("Enter");
    await type("正文");
    await pause(SETTLE);
    assert.equal(await ed.markdown(), "* 甲\n  * 乙\n* 丙\n\n正文");
  });

  test("text typed in the frame an item was made in keeps the caret after it", async () => {
    // The kit's list-item view set the selection it was made with again on
    // the next frame; text typed before that frame must not see the caret
    // jump back.
    await openAtEnd("");
    const typed = await ed.page.evaluate(async () => {
      const settle = () => Promise.resolve().then(() => undefined);
      const type = async (text) => {
        document.execCommand("insertText", false, text);
        await settle();
        await settle();
      };
      await type("-");
      await type(" ");
      await type("项");
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      await type("乙");
      return window.editorTest.recorded.handle.getMarkdown();
    });
    assert.equal(typed, "* 项乙\n");
  });

  test("a caret put in place as soon as a document is ready stays there", async () => {
    // The kit's list-item view set the selection it was made with (the
    // document's start) again one frame later, whatever the author did first.
    const block = await ed.page.evaluate(async () => {
      await window.editorTest.open({ text: "* 甲\n\n正文" });
      const surface = document.querySelector(".ProseMirror");
      surface.focus();
      const text = surface.lastElementChild.firstChild;
      getSelection().collapse(text, text.length);
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))));
      return window.editorTest.recorded.handle.getCursorBlock()?.text;
    });
    assert.equal(block, "正文");
  });

  test("a press on a task's box ticks and clears it; on a bullet it changes nothing", async () => {
    await openAtEnd("* [ ] 甲\n* 乙");
    const press = async (i) => {
      const { x, y } = await ed.page.evaluate((i) => {
        const box = document.querySelectorAll(".ProseMirror .label-wrapper")[i].getBoundingClientRect();
        return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      }, i);
      await ed.page.mouse.click(x, y);
    };
    const labels = () =>
      ed.page.evaluate(() => [...document.querySelectorAll(".ProseMirror .label")].map((l) => l.className.replace("milkdown-icon label ", "")));
    assert.deepEqual(await labels(), ["unchecked", "bullet"]);
    await press(0);
    assert.equal(await ed.markdown(), "* [x] 甲\n* 乙");
    assert.deepEqual(await labels(), ["checked", "bullet"]);
    await press(1);
    await press(0);
    // back to what was opened, which then reads as opened
    assert.equal(await ed.markdown(), "* [ ] 甲\n* 乙");
    assert.deepEqual(await labels(), ["unchecked", "bullet"]);
  });

  test("Backspace at the start of an item lifts it out", async () => {
    await openAtEnd("* 甲\n* 乙", { caretAfter: "乙" });
    await ed.page.keyboard.press("Home");
    await ed.page.keyboard.press("Backspace");
    await pause(SETTLE);
    assert.doesNotMatch(await ed.markdown(), /\* 乙/);
    assert.match(await ed.markdown(), /乙/);
  });
});

describe("the placeholder", () => {
  const placeholder = () =>
    ed.page.evaluate(() => {
      const el = document.querySelector(".crepe-placeholder");
      return el ? getComputedStyle(el, "::before").content : null;
    });

  test("reads 开始写作… in the empty block, and is not drawn under the ignite questions", async () => {
    await openAtEnd("");
    assert.equal(await placeholder(), '"开始写作…"');
    await ed.page.evaluate(() => {
      const overlay = document.createElement("div");
      overlay.className = "jr-ignite";
      document.querySelector(".editor-pane").appendChild(overlay);
    });
    await pause(50);
    assert.equal(await placeholder(), "none");
    await ed.page.evaluate(() => document.querySelector(".jr-ignite").remove());
    await pause(50);
    assert.equal(await placeholder(), '"开始写作…"');
  });
});

test("no errors on the page", () => {
  assert.deepEqual(ed.errors, []);
});
