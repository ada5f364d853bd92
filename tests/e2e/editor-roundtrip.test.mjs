// The author's Markdown survives an edit. Every CommonMark 0.31.2 example
// (npm commonmark-spec), and a set of GFM and math documents, is opened in the real
// editor on its test page; a final paragraph is typed with real keys and the
// text the editor would save is taken. The original and the saved text are
// rendered to HTML by a reference renderer (commonmark.js for CommonMark,
// micromark with its GFM and math extensions for the rest) and compared
// with the typed paragraph left out.
//
//   same     the HTML is identical
//   trivial  it differs only where a reader cannot see it: list tightness,
//            emphasis nested in the same emphasis, whitespace
//   lost     anything else: content lost or changed
//
// Any loss outside ACCEPTED fails, and so does an accepted example that no
// longer loses anything (the list is kept short and true).

import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { HtmlRenderer, Parser } from "commonmark";
import commonmarkSpec from "commonmark-spec";
import { JSDOM } from "jsdom";
import { micromark } from "micromark";
import { gfm, gfmHtml } from "micromark-extension-gfm";
import { math, mathHtml } from "micromark-extension-math";

import { startEditorPage } from "./editor-page.mjs";

// Typed as the final paragraph: plain letters, so no input rule applies.
const TYPED = "Typedtail";

/// Examples whose loss is accepted, by example number (or case name), each
/// with the reason the editor cannot keep it. None at present: every
/// CommonMark example and extension case renders the same or differs
/// trivially. A new entry needs a reason a reader of this file accepts.
const ACCEPTED = new Map(/** @type {Array<[number | string, string]>} */ ([]));

/// Examples whose text, outside the typed paragraph, is not saved byte for
/// byte, each with the reason. Every one is a block that runs to the end of
/// the text because nothing closes it: a paragraph written after it would be
/// taken into it, so its end is written first.
const UNCLOSED_FENCE = "a fenced code block left open runs to the end: its closing fence is added before the new paragraph";
const UNCLOSED_HTML = "raw HTML that runs to an end marker has none: the marker is added before the new paragraph";
const BYTES_CHANGED = new Map(
  /** @type {Array<[number | string, string]>} */ ([
    [126, UNCLOSED_FENCE],
    [127, UNCLOSED_FENCE],
    [137, UNCLOSED_FENCE],
    [139, UNCLOSED_FENCE],
    [173, UNCLOSED_HTML],
    [237, UNCLOSED_FENCE],
  ]),
);

/// GFM extensions and math the editor reads.
const EXTENSIONS = [
  ["table", "| a | b |\n| --- | --- |\n| 1 | 2 |\n"],
  ["table with alignment", "| left | centre | right |\n| :--- | :---: | ---: |\n| a | b | c |\n"],
  ["table with inline marks", "| *a* | `b` |\n| --- | --- |\n| **c** | [d](https://example.com/) |\n"],
  ["table with an escaped pipe", "| a | b |\n| --- | --- |\n| x \\| y | z |\n"],
  ["table after a paragraph", "Text before.\n\n| a |\n| - |\n| b |\n"],
  ["table with an empty cell", "| a | b |\n| --- | --- |\n|  | 2 |\n"],
  ["task list", "- [ ] open\n- [x] done\n"],
  ["task list, nested", "- [ ] one\n  - [x] two\n- three\n"],
  ["ordered task list", "1. [ ] first\n2. [x] second\n"],
  ["strikethrough", "Some ~~struck~~ text and ~single~ tilde.\n"],
  ["strikethrough with emphasis", "~~*both*~~ and *~~both~~*\n"],
  ["autolink literal www", "Visit www.example.com today.\n"],
  ["autolink literal https", "See https://example.com/path?q=1.\n"],
  ["autolink literal email", "Mail foo@example.com now.\n"],
  ["footnote", "Text with a note.[^1]\n\n[^1]: The note.\n"],
  ["footnote, named, two paragraphs", "A[^note] and B.\n\n[^note]: First.\n\n    Second.\n"],
  ["inline math", "Euler: $e^{i\\pi}+1=0$ holds.\n"],
  ["block math", "$$\n\\int_0^1 x\\,dx = \\frac12\n$$\n"],
  ["math among text", "Before\n\n$$\na^2+b^2=c^2\n$$\n\nAfter $x$.\n"],
  ["Chinese prose with marks", "前**“引号”**后，*强调*与`代码`。\n\n> 引文\n\n- 一\n- 二\n"],
];

const cmReader = new Parser();
const cmWriter = new HtmlRenderer();
const commonmarkHtml = (text) => cmWriter.render(cmReader.parse(text));
const extendedHtml = (text) =>
  micromark(text, { allowDangerousHtml: true, extensions: [gfm(), math()], htmlExtensions: [gfmHtml(), mathHtml()] });

// What a reader sees, as one string: block elements with their attributes,
// text as runs carrying the set of inline marks around them.
const INLINE_MARKS = new Set(["EM", "STRONG", "DEL", "CODE", "A"]);
const dom = new JSDOM("");
function canonical(html) {
  const template = dom.window.document.createElement("template");
  template.innerHTML = html;
  const tokens = [];
  const run = (marks, text, pre) => tokens.push({ marks: [...new Set(marks)].sort().join(","), text, pre });
  const walk = (node, marks, pre) => {
    for (const child of node.childNodes) {
      if (child.nodeType === 3) run(marks, child.data, pre);
      if (child.nodeType !== 1) continue;
      const tag = child.tagName;
      if (INLINE_MARKS.has(tag)) {
        walk(child, [...marks, tag === "A" ? `a(${child.getAttribute("href")})` : tag], pre);
      } else if (tag === "P" && child.parentNode.tagName === "LI") {
        // A loose item's paragraphs read like a tight item's lines.
        run(marks, " ", pre);
        walk(child, marks, pre);
        run(marks, " ", pre);
      } else {
        const attrs = [...child.attributes].map((a) => `${a.name}=${a.value}`).sort().join(" ");
        tokens.push(`<${tag} ${attrs}>`);
        walk(child, marks, pre || tag === "PRE");
        tokens.push(`</${tag}>`);
      }
    }
  };
  walk(template.content, [], false);
  const merge = (list) =>
    list.reduce((acc, token) => {
      const last = acc[acc.length - 1];
      if (typeof token === "object" && typeof last === "object" && last.marks === token.marks && last.pre === token.pre)
        acc[acc.length - 1] = { ...last, text: last.text + token.text };
      else acc.push(token);
      return acc;
    }, []);
  const merged = merge(tokens);
  const trimmed = merged.map((token, i) => {
    if (typeof token === "string" || token.pre) return token;
    let text = token.text.replace(/\s+/g, " ");
    if (i === 0 || typeof merged[i - 1] === "string") text = text.trimStart();
    if (i === merged.length - 1 || typeof merged[i + 1] === "string") text = text.trimEnd();
    return { ...token, text };
  });
  return merge(trimmed.filter((token) => typeof token === "string" || token.text))
    .map((token) => (typeof token === "string" ? token : `[${token.marks}]${token.text}`))
    .join("");
}

/// Takes the typed paragraph out of the saved text's HTML; null when it is
/// not there as a paragraph of its own (footnotes come after it).
function withoutTyped(html) {
  // (A renderer keeps a CRLF document's line endings.)
  for (const typed of [`<p>${TYPED}</p>\r\n`, `<p>${TYPED}</p>\n`]) {
    const at = html.lastIndexOf(typed);
    if (at >= 0) return html.slice(0, at) + html.slice(at + typed.length);
  }
  return null;
}

/// The saved text with the typed paragraph (and the blank line before it)
/// taken out: the author's text, byte for byte, when every block they did
/// not touch was kept.
function withoutTypedText(saved) {
  for (const eol of ["\r\n", "\n"]) {
    const at = saved.lastIndexOf(`${eol}${eol}${TYPED}`);
    if (at >= 0) return saved.slice(0, at) + saved.slice(at + 2 * eol.length + TYPED.length);
  }
  return saved.startsWith(TYPED) ? saved.slice(TYPED.length).replace(/^\r?\n/, "") : saved;
}

function classify(render, original, saved) {
  const want = render(original);
  const got = withoutTyped(render(saved));
  if (got === want) return "same";
  if (got !== null && canonical(got) === canonical(want)) return "trivial";
  return "lost";
}

let ed;
const totals = {};
before(async () => {
  ed = await startEditorPage();
});
after(async () => {
  for (const [set, counts] of Object.entries(totals)) console.log(`# ${set}: ${JSON.stringify(counts)}`);
  await ed?.close();
});

/// Opens `text`, checks that opening did not change it, types a final
/// paragraph with real keys and resolves with the text the editor would save.
async function roundTrip(id, text) {
  // On a loaded machine the keys of one attempt in a few hundred have been
  // seen not to reach the editor at all, or to land at the document's start
  // (never reproduced alone): such an attempt is made once more, from a
  // freshly opened document.
  for (const timeout of [30_000, 90_000]) {
    await ed.open({ text });
    assert.equal(await ed.markdown(), text, `opening ${id} changed it`);
    const where = await ed.page.evaluate(async () => {
      const surface = document.querySelector(".ProseMirror");
      surface.focus();
      const last = surface.lastElementChild;
      const empty = last.tagName === "P" && [...last.childNodes].every((node) => node.nodeName === "BR");
      getSelection().collapse(last, empty ? 0 : last.childNodes.length);
      document.dispatchEvent(new Event("selectionchange"));
      // Let the editor handle the selection change (a queued task) before keys.
      await new Promise((resolve) => setTimeout(resolve));
      return empty ? "empty" : "after";
    });
    if (where === "after") await ed.page.keyboard.press("Enter");
    await ed.page.keyboard.type(TYPED);
    const arrived = await ed.page
      .waitForFunction(
        // A line of its own: keys that went elsewhere (a caret the editor had
        // not taken up yet) make the attempt count as not arrived.
        (typed) => new RegExp(`(^|\\n)${typed}\\r?(\\n|$)`).test(window.editorTest.recorded.handle.getMarkdown()),
        { timeout },
        TYPED,
      )
      .then(() => true, () => false);
    if (arrived) return ed.markdown();
  }
  assert.fail(`${id}: the typed paragraph never reached the document`);
}

async function runSet(name, cases, render) {
  const counts = (totals[name] ??= { same: 0, trivial: 0, lost: 0, bytesKept: 0, bytesChanged: 0 });
  const unexpected = [];
  for (const { id, text } of cases) {
    const saved = await roundTrip(id, text);
    const kept = withoutTypedText(saved) === text;
    counts[kept ? "bytesKept" : "bytesChanged"] += 1;
    if (!kept && !BYTES_CHANGED.has(id)) unexpected.push({ id, text, saved, note: "the author's text changed" });
    if (kept && BYTES_CHANGED.has(id)) unexpected.push({ id, text, saved, note: "kept now: take it off BYTES_CHANGED" });
    const result = classify(render, text, saved);
    counts[result] += 1;
    if (result === "trivial" && process.env.ROUNDTRIP_REPORT) console.log(JSON.stringify({ trivial: id, text, saved }));
    const accepted = ACCEPTED.has(id);
    if (result === "lost" && !accepted) unexpected.push({ id, text, saved });
    if (result !== "lost" && accepted) unexpected.push({ id, text, saved, note: "kept now: take it off the accepted list" });
  }
  if (process.env.ROUNDTRIP_REPORT) for (const u of unexpected) console.log(JSON.stringify(u));
  assert.deepEqual(unexpected, []);
}

const sections = new Map();
for (const example of commonmarkSpec.tests) {
  if (!sections.has(example.section)) sections.set(example.section, []);
  sections.get(example.section).push({ id: example.number, text: example.markdown });
}

describe("CommonMark 0.31.2 examples survive an edit", () => {
  for (const [section, cases] of sections) {
    test(section, () => runSet("commonmark", cases, commonmarkHtml));
  }
});

describe("GFM extensions and math survive an edit", () => {
  test("tables, task lists, strikethrough, autolink literals, footnotes, math", () =>
    runSet(
      "extensions",
      EXTENSIONS.map(([id, text]) => ({ id, text })),
      extendedHtml,
    ));
});

/// Chinese documents in the styles Chinese authors write them in: each is
/// kept byte for byte outside the block the author edits.
const CHINESE_DIR = new URL("../fixtures/chinese-docs/", import.meta.url);
const CHINESE = readdirSync(CHINESE_DIR)
  .filter((name) => name.endsWith(".md"))
  .sort()
  .map((name) => ({ id: name, text: readFileSync(new URL(name, CHINESE_DIR), "utf8") }));
// Each document marks a place inside one plain paragraph; a character is
// typed there.
const EDIT_AT = "【编辑处】";

describe("Chinese documents keep the author's bytes", () => {
  test("a paragraph typed at the end", () => runSet("chinese", CHINESE, extendedHtml));

  test("a character typed inside a paragraph", async () => {
    assert.ok(CHINESE.length >= 20);
    const changed = [];
    for (const { id, text } of CHINESE) {
      assert.ok(text.includes(EDIT_AT), id);
      const want = text.replace(EDIT_AT, `${EDIT_AT}增`);
      let saved = null;
      for (const timeout of [30_000, 90_000]) {
        await ed.open({ text });
        assert.ok(await ed.caretAfter(EDIT_AT), id);
        await ed.page.evaluate(async () => {
          document.dispatchEvent(new Event("selectionchange"));
          await new Promise((resolve) => setTimeout(resolve));
        });
        await ed.page.keyboard.type("增");
        const arrived = await ed.page
          .waitForFunction((mark) => window.editorTest.recorded.handle.getMarkdown().includes(mark), { timeout }, `${EDIT_AT}增`)
          .then(() => true, () => false);
        if (arrived) {
          saved = await ed.markdown();
          break;
        }
      }
      if (saved !== want) changed.push({ id, want, saved });
    }
    assert.deepEqual(changed, []);
  });
});

test("no errors on the page", () => {
  assert.deepEqual(ed.errors, []);
});

describe("input rules act on typed text only", () => {
  test("typed Markdown still makes blocks, Enter included", async () => {
    // As in `roundTrip`: keys that did not reach the editor (seen once on
    // a loaded machine after the long run above) are typed once more into
    // a freshly opened document, and what the editor held is printed.
    for (const timeout of [30_000, 90_000]) {
      await ed.open({ text: "" });
      await ed.caretAfter();
      await ed.page.evaluate(() => document.dispatchEvent(new Event("selectionchange")));
      await ed.page.keyboard.type("- 项");
      await ed.page.keyboard.press("Enter");
      await ed.page.keyboard.press("Enter");
      await ed.page.keyboard.type("```");
      await ed.page.keyboard.press("Enter");
      const made = await ed.page
        .waitForFunction(() => !!document.querySelector(".ProseMirror .cm-editor, .ProseMirror pre"), { timeout })
        .then(() => true, () => false);
      if (made) break;
      console.log(`# typed Markdown made no code block; the editor held ${JSON.stringify(await ed.markdown())}`);
    }
    assert.match(await ed.markdown(), /^\* 项\n\n```\n/);
  });

  test("Enter after an opened paragraph of only '-' or '1.' keeps it a paragraph", async () => {
    for (const [text, saved] of [
      ["*-*\n", "*-*\n\nTypedtail\n"],
      ["1\\.\n", "1\\.\n\nTypedtail\n"],
    ]) {
      assert.equal(await roundTrip(text, text), saved);
    }
  });
});
