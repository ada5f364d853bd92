// Editor benchmark (not a test: prints figures, asserts nothing).
//
// A long Chinese document of 100,000 characters beside one of 10,000, each
// opened in the editor: the time until the editor is ready, and the time
// from a keystroke to its character on screen, median (and 90th percentile)
// over 100 keystrokes at the end and in the middle of the document.
//
// Usage: node bench/editor-bench.mjs [--page]
//   default  the real app (build/quillbox-test, or QUILLBOX_TEST_BINARY)
//   --page   the editor alone on its test page, in Debian's Chromium

import "./session.mjs";
import { readdirSync, readFileSync } from "node:fs";

const FIXTURES = new URL("../page/editor/fixtures/", import.meta.url);
const KEYSTROKES = 100;
const SIZES = [100_000, 10_000];

/// A long document made of the corpus's sections, renumbered, cut to about
/// `chars` characters at a section boundary.
export function longDocument(chars) {
  const sections = readdirSync(FIXTURES)
    .filter((name) => name.endsWith(".md"))
    .flatMap((name) => readFileSync(new URL(name, FIXTURES), "utf8").replace(/^---\n[\s\S]*?\n---\n/, "").split(/\n(?=## )/));
  let text = "# 长篇测试稿\n\n";
  for (let i = 0; text.length < chars; i++) {
    const section = sections[i % sections.length].replace(/^#+ .*$/m, (heading) => `${heading}（${i + 1}）`);
    text += section.replace(/^# /m, "## ") + "\n\n";
  }
  return text.slice(0, text.lastIndexOf("\n\n", chars) + 1) || text;
}

// Runs in the page: times keystrokes from the key-down to the first frame
// painted after the editor changed its text.
export const INSTRUMENT = () => {
  if (window.__keyBench) return;
  const bench = (window.__keyBench = { samples: [], pending: null });
  window.addEventListener(
    "keydown",
    (event) => {
      bench.pending = event.timeStamp || performance.now();
    },
    true,
  );
  const observer = new MutationObserver(() => {
    const started = bench.pending;
    if (started === null) return;
    bench.pending = null;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => bench.samples.push(performance.now() - started);
      channel.port2.postMessage(null);
    });
  });
  bench.watch = () => {
    observer.disconnect();
    observer.observe(document.querySelector(".editor-root .ProseMirror"), { childList: true, subtree: true, characterData: true });
    bench.samples = [];
  };
};

export const CARET = (where) => {
  const surface = document.querySelector(".editor-root .ProseMirror");
  surface.focus();
  const blocks = [...surface.querySelectorAll(":scope > p")].filter((p) => p.textContent.length > 0);
  const block = where === "end" ? blocks.at(-1) : blocks[Math.floor(blocks.length / 2)];
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  let last = null;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) last = node;
  getSelection().collapse(last, last.data.length);
  block.scrollIntoView({ block: "center" });
};

export function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p90: at(0.9) };
}

export async function keystrokes(page, where) {
  await page.evaluate(CARET, where);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page.evaluate(() => window.__keyBench.watch());
  for (let i = 0; i < KEYSTROKES; i++) {
    await page.keyboard.press("a");
    await page.waitForFunction((n) => window.__keyBench.samples.length >= n, { polling: "raf" }, i + 1);
  }
  return stats(await page.evaluate(() => window.__keyBench.samples));
}

const ms = (n) => `${n.toFixed(1)} ms`;

async function inPage() {
  const { startEditorPage } = await import("../tests/e2e/editor-page.mjs");
  const ed = await startEditorPage();
  const results = [];
  try {
    await ed.open({ text: longDocument(2000) });
    for (const size of SIZES) {
      const text = longDocument(size);
      const ready = await ed.open({ text });
      await ed.page.evaluate(INSTRUMENT);
      results.push({ size: text.length, ready, end: await keystrokes(ed.page, "end"), middle: await keystrokes(ed.page, "middle") });
    }
  } finally {
    await ed.close();
  }
  return results;
}

async function inApp() {
  const { launchApp } = await import("../tests/e2e/harness.mjs");
  const { makeWorkspace, openStoredWorkspace } = await import("../tests/e2e/shell-helpers.mjs");
  const docs = Object.fromEntries(SIZES.map((size) => [`长稿-${size}.md`, longDocument(size)]));
  const ws = makeWorkspace({ "短稿.md": "短稿。\n", ...docs });
  const app = await launchApp();
  const results = [];
  try {
    await openStoredWorkspace(app, ws);
    for (const [name, text] of Object.entries(docs)) {
      // Another document first, so that each opening builds a new editor.
      let ready = 0;
      for (const [file, min] of [["短稿.md", 3], [name, Math.floor(text.length * 0.8)]]) {
        ready = await app.evaluate(
          (fileName, minLength) =>
            new Promise((resolve) => {
              const started = performance.now();
              [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === fileName).click();
              const check = () => {
                const surface = document.querySelector(".editor-root .ProseMirror");
                if (surface && surface.textContent.length >= minLength && document.querySelector(".tb-file-name")?.textContent === fileName)
                  requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
                else requestAnimationFrame(check);
              };
              check();
            }),
          file,
          min,
        );
      }
      await app.evaluate(INSTRUMENT);
      await app.focusWindow();
      results.push({ size: text.length, ready, end: await keystrokes(app.page, "end"), middle: await keystrokes(app.page, "middle") });
    }
  } finally {
    await app.close();
  }
  return results;
}

async function main() {
  const page = process.argv.includes("--page");
  const results = await (page ? inPage() : inApp());
  console.log(page ? "editor alone, Debian Chromium" : "the real app");
  console.log("characters  ready       keystroke at end (median / p90)   in the middle (median / p90)");
  for (const r of results) {
    console.log(
      `${String(r.size).padEnd(10)}  ${ms(r.ready).padEnd(10)}  ${ms(r.end.median)} / ${ms(r.end.p90)}`.padEnd(61) +
        `${ms(r.middle.median)} / ${ms(r.middle.p90)}`,
    );
  }
}

// Run when started, not when imported for its document generator.
if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) await main();
