// Bold and strikethrough beside Chinese punctuation, made with the format
// keys in the real editor (its test page in Debian's Chromium): the saved
// text is what a Chinese author writes (`前**“引号”**后。`), holds no
// character reference of a Han character or a punctuation mark, and opened
// again shows the same marks.
//
// The one place Markdown cannot be written plainly: a mark around text that
// begins or ends with a quotation mark (“”‘’), next to a Latin letter or a
// digit. Those marks are not read as marks beside such a neighbour, so the
// neighbour (and only it) is written as a character reference.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startEditorPage } from "./editor-page.mjs";

const PAIRS = ["“”", "‘’", "「」", "『』", "（）", "《》", "【】"];
const SINGLES = ["：", "；", "，", "。", "！", "？"];
const MARKED = [...PAIRS.map((pair) => `${pair[0]}引文${pair[1]}`), ...SINGLES.map((mark) => `重点${mark}`)];
const AROUND = [
  ["前", "后"],
  ["a", "b"],
  ["1", "2"],
];
const CASES = MARKED.flatMap((marked) => AROUND.map(([before, after]) => ({ before, marked, after })));

const MARKS = [
  { name: "bold", tag: "STRONG", marker: "**", keys: ["Control", "b"] },
  { name: "strikethrough", tag: "DEL", marker: "~~", keys: ["Control", "Alt", "x"] },
];

// Quotation marks are not CJK punctuation of their own: beside a Latin letter
// or digit a marker next to them is not read.
const needsReference = ({ before, marked }) => /[“‘]/.test(marked[0]) && /[A-Za-z0-9]/.test(before);

/// Character references of Latin letters and digits read back as the
/// characters; any other reference is left as it is.
const withLatinReferencesRead = (text) =>
  text.replace(/&#x([0-9a-f]+);/gi, (ref, hex) => {
    const ch = String.fromCodePoint(parseInt(hex, 16));
    return /[A-Za-z0-9]/.test(ch) ? ch : ref;
  });

let ed;
before(async () => {
  ed = await startEditorPage();
});
after(async () => {
  await ed?.close();
});

/// Selects `text` inside paragraph `index` of the editor.
async function select(index, text) {
  await ed.page.evaluate(
    async (i, needle) => {
      const paragraph = document.querySelectorAll(".ProseMirror > p")[i];
      const node = paragraph.firstChild;
      const at = node.data.indexOf(needle);
      getSelection().setBaseAndExtent(node, at, node, at + needle.length);
      document.dispatchEvent(new Event("selectionchange"));
      await new Promise((resolve) => setTimeout(resolve));
    },
    index,
    text,
  );
}

async function press(keys) {
  for (const key of keys.slice(0, -1)) await ed.page.keyboard.down(key);
  await ed.page.keyboard.press(keys[keys.length - 1]);
  for (const key of keys.slice(0, -1).reverse()) await ed.page.keyboard.up(key);
}

/// What each paragraph shows as marked with `tag`.
const markedTexts = (tag) =>
  ed.page.evaluate(
    (t) => [...document.querySelectorAll(".ProseMirror > p")].map((p) => [...p.querySelectorAll(t)].map((el) => el.textContent).join("|")),
    tag,
  );

describe("marks beside Chinese punctuation", () => {
  for (const mark of MARKS) {
    test(`${mark.name}, typed with the keys, saved and opened again`, async () => {
      const lines = CASES.map(({ before, marked, after }) => `${before}${marked}${after}`);
      await ed.open({ text: `${lines.join("\n\n")}\n` });
      await ed.page.evaluate(() => document.querySelector(".ProseMirror").focus());
      for (const [i, { marked }] of CASES.entries()) {
        await select(i, marked);
        await press(mark.keys);
        await ed.page.waitForFunction(
          (index, tag) => !!document.querySelectorAll(".ProseMirror > p")[index]?.querySelector(tag),
          {},
          i,
          mark.tag,
        );
      }
      const saved = await ed.markdown();
      const savedLines = saved.trimEnd().split("\n\n");
      const wrong = [];
      CASES.forEach((c, i) => {
        const natural = `${c.before}${mark.marker}${c.marked}${mark.marker}${c.after}`;
        const line = savedLines[i];
        const ok = needsReference(c) ? withLatinReferencesRead(line) === natural : line === natural;
        if (!ok) wrong.push({ natural, line });
      });
      assert.deepEqual(wrong, []);
      assert.doesNotMatch(withLatinReferencesRead(saved), /&#/);

      await ed.open({ text: saved });
      assert.deepEqual(await markedTexts(mark.tag), CASES.map((c) => c.marked));
      assert.equal(await ed.markdown(), saved);
    });
  }

  test("text written with marks beside punctuation opens marked", async () => {
    const text = "前**“引号”**后。\n\n他说**（括号）**里。\n\n以及**重点：**说明。\n\n前~~“引号”~~后。\n";
    await ed.open({ text });
    assert.deepEqual(await markedTexts("STRONG"), ["“引号”", "（括号）", "重点：", ""]);
    assert.deepEqual(await markedTexts("DEL"), ["", "", "", "“引号”"]);
  });

  test("no errors on the page", () => {
    assert.deepEqual(ed.errors, []);
  });
});
