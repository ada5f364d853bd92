// Benchmark of the 字数 and the workspace search (not a test: prints
// figures, asserts nothing), in the real app.
//
//   node bench/writing-aids-bench.mjs [--count-only [--keys-only] | --search-only]
//
// 字数: a document of 500,000 characters; the keystroke time (key-down to
// the next painted frame) at its end, median and 90th percentile over 30
// keys, and the time from a count's start to its result after a pause in
// the typing (the count runs only then, in slices between which keys are
// handled).
//
// Search: the benchmark workspace of 5,000 documents in 200 folders (the
// refresh benchmark's layout, with a few paragraphs of text in each); for a
// handful of queries the time from the search's start to its first result
// drawn, and to its end.

import "./session.mjs";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { CARET, editorHolding, INSTRUMENT, longDocument, stats } from "./editor-bench.mjs";

const Keystrokes = 30;

async function keystrokes(page) {
  await page.evaluate(CARET, "end");
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page.evaluate(() => window.__keyBench.watch());
  for (let i = 0; i < Keystrokes; i++) {
    await page.keyboard.press("a");
    await page.waitForFunction((n) => window.__keyBench.samples.length >= n, { polling: "raf", timeout: 60000 }, i + 1);
  }
  return stats(await page.evaluate(() => window.__keyBench.samples));
}

const TopFolders = 20;
const SubFolders = 9;
const DocsPerFolder = 25;
const Queries = ["晨光", "quillbox", "笔记 4999", "第七章", "没有这样的词"];

async function generate(root) {
  const corpus = longDocument(40_000).split("\n\n").filter((p) => p.length > 40);
  let docs = 0;
  const fill = async (dir) => {
    await mkdir(dir, { recursive: true });
    for (let d = 0; d < DocsPerFolder; d++) {
      const body = [0, 1, 2, 3].map((k) => corpus[(docs * 4 + k) % corpus.length]).join("\n\n");
      const extra = docs % 97 === 0 ? "\n\n今天的晨光很好，Quillbox 里又记了一笔。\n" : "";
      await writeFile(join(dir, `第${d + 1}篇 笔记-${docs}.md`), `# 笔记 ${docs}\n\n${body}${extra}\n`);
      docs++;
    }
  };
  for (let t = 0; t < TopFolders; t++) {
    const top = join(root, `卷${t + 1}`);
    await fill(top);
    for (let s = 0; s < SubFolders; s++) await fill(join(top, `章${s + 1}`));
  }
  return docs;
}

const ms = (n) => `${n.toFixed(1)} ms`;

async function wordCount(app, makeWorkspace, openStoredWorkspace) {
  const text = longDocument(500_000);
  const ws = makeWorkspace({ "长稿.md": text });
  await openStoredWorkspace(app, ws);
  await app.evaluate(() => document.querySelector(".ft-file").click());
  await editorHolding(app.page, text.length * 0.8, 120000);
  await app.evaluate(INSTRUMENT);
  await app.focusWindow();
  const keys = await keystrokes(app.page);
  console.log(`  keystroke at end: ${ms(keys.median)} median / ${ms(keys.p90)} p90`);
  // Keystrokes alone, e.g. against a build without the 字数 (QUILLBOX_TEST_BINARY).
  if (process.argv.includes("--keys-only")) return { size: text.length, keys, count: { median: NaN, p90: NaN }, shown: "" };
  // After a pause the count runs once; time a few such counts.
  await app.evaluate(() => performance.clearMeasures("quillbox-word-count"));
  for (let i = 0; i < 10; i++) {
    await app.page.keyboard.press("b");
    await app.page.waitForFunction((n) => performance.getEntriesByName("quillbox-word-count").length >= n, { timeout: 120000 }, i + 1);
  }
  const counts = await app.evaluate(() => performance.getEntriesByName("quillbox-word-count").map((m) => m.duration));
  const shown = await app.evaluate(() => document.querySelector(".tb-word-count")?.textContent);
  return { size: text.length, keys, count: stats(counts), shown };
}

async function search(app, openStoredWorkspace) {
  const { mkdtempSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const root = mkdtempSync(join(tmpdir(), "quillbox-search-bench-"));
  const docs = await generate(root);
  await openStoredWorkspace(app, root);
  const rows = [];
  for (const query of Queries) {
    await app.key("ctrl+shift+f");
    await app.page.waitForSelector(".search-input");
    await app.evaluate(() => {
      const t = (window.__searchBench = { first: null });
      new MutationObserver((_, observer) => {
        if (document.querySelector(".search-row")) {
          observer.disconnect();
          requestAnimationFrame(() => setTimeout(() => (t.first = performance.now()), 0));
        }
      }).observe(document.querySelector(".search-results"), { childList: true, subtree: true });
    });
    await app.page.keyboard.sendCharacter(query);
    await app.page.waitForFunction((q) => document.querySelector(".search-panel")?.dataset.query === q && document.querySelector(".search-panel").dataset.done !== undefined, { timeout: 60000 }, query);
    const done = await app.evaluate(() => performance.now());
    const r = await app.evaluate((end) => {
      const start = performance.getEntriesByName("quillbox-search-start").at(-1).startTime;
      return {
        first: window.__searchBench.first === null ? null : window.__searchBench.first - start,
        done: end - start,
        summary: document.querySelector(".search-summary")?.textContent ?? document.querySelector(".search-empty")?.textContent,
      };
    }, done);
    rows.push({ query, ...r });
    await app.page.keyboard.press("Escape");
    await app.page.waitForFunction(() => !document.querySelector(".search-panel"));
  }
  return { docs, rows };
}

async function main() {
  const { launchApp } = await import("../tests/e2e/harness.mjs");
  const { makeWorkspace, openStoredWorkspace } = await import("../tests/e2e/shell-helpers.mjs");
  const load = (await import("node:os")).loadavg().map((n) => n.toFixed(2)).join(" ");
  const only = process.argv.find((a) => a.endsWith("-only"));
  // The rows `make bench` prints (bench/report.mjs reads the last `JSON:` line).
  const figures = [];
  if (only !== "--search-only") {
    const app = await launchApp();
    try {
      const wc = await wordCount(app, makeWorkspace, openStoredWorkspace);
      console.log(`字数, ${wc.size} characters (${wc.shown})`);
      console.log(`  one count after a pause, start to shown (sliced): ${ms(wc.count.median)} median / ${ms(wc.count.p90)} p90`);
      figures.push({ name: "500,000 characters with 字数: keystroke median", value: wc.keys.median, unit: "ms" });
      if (Number.isFinite(wc.count.median)) figures.push({ name: "500,000 characters: one 字数 count after a pause", value: wc.count.median, unit: "ms" });
    } finally {
      await app.close();
    }
  }
  if (only !== "--count-only") {
    const app = await launchApp();
    try {
      const s = await search(app, openStoredWorkspace);
      console.log(`search, ${s.docs} documents`);
      for (const r of s.rows) {
        console.log(`  ${r.query.padEnd(10)} first result ${r.first === null ? "—" : ms(r.first)}, all ${ms(r.done)}  (${r.summary})`);
        if (r.first !== null) figures.push({ name: `search of 5,000 documents, "${r.query}": first result`, value: r.first, unit: "ms", goal: "≤ 150 ms" });
      }
    } finally {
      await app.close();
    }
  }
  console.log(`load average at start: ${load}`);
  console.log(`JSON: ${JSON.stringify({ figures })}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
