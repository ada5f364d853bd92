// Benchmark of the find bar (not a test: prints figures, asserts nothing),
// in the real app, on a document of 500,000 characters.
//
//   node bench/find-bench.mjs [--runs N] [--profile DIR | --trace DIR]
//
//   --profile DIR   a CPU profile of each query's last run, and its account
//   --trace DIR     a browser trace of each query's last run, and its account
//
// For each query, typed into the find bar as one keystroke after the bar
// was cleared: the time from that keystroke's input event to the frame
// after the current match is drawn in the editor (the first match), and to
// the frame after the bar shows the count of all matches. Then the same
// for Enter (the next match drawn and scrolled to) and for replace-all of
// a query with many matches, to its frame.

import "./session.mjs";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { longDocument } from "./long-document.mjs";
import { editorHolding, stats } from "./editor-bench.mjs";

const Size = 500_000;
const Queries = [
  ["时候", {}],
  ["的", {}],
  ["第.{1,3}章", { regex: true }],
  ["text", { wholeWord: true }],
  ["没有这样的词", {}],
];
const runsArg = process.argv.indexOf("--runs");
const Runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 5;
const flag = (name) => (process.argv.includes(name) ? process.argv[process.argv.indexOf(name) + 1] : null);
const PROFILE = flag("--profile");
const TRACE = flag("--trace");

/// A CPU profile or browser trace of one run, when asked for.
async function watchRun(app) {
  if (!PROFILE && !TRACE) return null;
  mkdirSync(PROFILE ?? TRACE, { recursive: true });
  if (PROFILE) return (await import("./cpu-profile.mjs")).startProfile(app);
  return (await import("./trace.mjs")).startTrace(app);
}

const ms = (n) => (n === null || !Number.isFinite(n) ? "—" : `${n.toFixed(1)} ms`);

// Times from the next input event in the find field to the frame after the
// current match is drawn and to the frame after the count is shown.
const WATCH = () => {
  const t = (window.__findBench = { start: null, first: null, counted: null });
  performance.clearMeasures();
  const input = document.querySelector(".find-input");
  const bar = document.querySelector(".find-bar");
  const editor = document.querySelector(".editor-root .ProseMirror");
  const frameAfter = (key) => requestAnimationFrame(() => setTimeout(() => (t[key] ??= performance.now() - t.start), 0));
  input.addEventListener("input", () => (t.start = performance.now()), { capture: true, once: true });
  const firstSeen = new MutationObserver(() => {
    if (t.start !== null && editor.querySelector(".find-current")) {
      firstSeen.disconnect();
      frameAfter("first");
    }
  });
  firstSeen.observe(editor, { childList: true, subtree: true, attributes: true, attributeFilter: ["class"] });
  // In a long document the count may come after the first match is drawn:
  // the bar says so while it counts.
  const countSeen = new MutationObserver(() => {
    if (t.start !== null && bar.dataset.counting === undefined) {
      countSeen.disconnect();
      frameAfter("counted");
    }
  });
  countSeen.observe(bar, { attributes: true, attributeFilter: ["data-searched", "data-counting"] });
};

async function setOptions(app, options) {
  await app.evaluate((o) => {
    for (const box of document.querySelectorAll(".find-option input")) {
      if (box.checked !== !!o[box.dataset.option]) box.click();
    }
  }, options);
}

async function clearField(app) {
  await app.evaluate(() => {
    const input = document.querySelector(".find-input");
    input.focus();
    input.select();
  });
  await app.page.keyboard.press("Backspace");
  await app.page.waitForFunction(() => document.querySelector(".find-bar").dataset.searched === "");
}

async function findOnce(app, query, options) {
  await setOptions(app, options);
  await clearField(app);
  // All but the last character first; the last one is the timed keystroke.
  const chars = [...query];
  if (chars.length > 1) {
    await app.page.keyboard.sendCharacter(chars.slice(0, -1).join(""));
    await new Promise((r) => setTimeout(r, 300));
  }
  await app.evaluate(WATCH);
  await app.page.keyboard.sendCharacter(chars.at(-1));
  await app.page.waitForFunction(() => window.__findBench.counted !== null, { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 200));
  return app.evaluate(() => ({
    ...window.__findBench,
    total: Number(document.querySelector(".find-bar").dataset.total),
    // The search alone, and its transaction with the editor's update.
    search: performance.getEntriesByName("quillbox-find-search").at(-1)?.duration ?? null,
    update: performance.getEntriesByName("quillbox-find-update").at(-1)?.duration ?? null,
    // The rest of the document counted after the first matches were drawn.
    count: performance.getEntriesByName("quillbox-find-count").at(-1)?.duration ?? null,
  }));
}

async function nextMatch(app) {
  return app.evaluate(
    () =>
      new Promise((resolve) => {
        const start = performance.now();
        const before = document.querySelector(".find-bar").dataset.current;
        document.querySelector(".find-input").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
        const look = () => {
          if (document.querySelector(".find-bar").dataset.current !== before) requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
          else requestAnimationFrame(look);
        };
        look();
      }),
  );
}

async function main() {
  const { launchApp } = await import("../tests/e2e/harness.mjs");
  const { makeWorkspace, openStoredWorkspace } = await import("../tests/e2e/shell-helpers.mjs");
  const load = (await import("node:os")).loadavg().map((n) => n.toFixed(2)).join(" ");
  const text = longDocument(Size);
  const figures = [];
  const app = await launchApp();
  try {
    const ws = makeWorkspace({ "长稿.md": text });
    await openStoredWorkspace(app, ws);
    await app.evaluate(() => document.querySelector(".ft-file").click());
    await editorHolding(app.page, text.length * 0.8);
    await app.key("ctrl+f");
    await app.page.waitForSelector(".find-input");
    console.log(`find in ${text.length} characters, ${Runs} runs per query`);
    for (const [query, options] of Queries) {
      const rows = [];
      for (let i = 0; i < Runs; i++) {
        const watch = i === Runs - 1 ? await watchRun(app) : null;
        rows.push(await findOnce(app, query, options));
        if (watch) {
          const file = join(PROFILE ?? TRACE, `find-${figures.length}.${PROFILE ? "cpuprofile" : "json"}`);
          console.log(`  ${query}: ${file}\n${JSON.stringify(await watch.stop(file), null, 1)}`);
        }
      }
      const first = stats(rows.map((r) => r.first).filter((x) => x !== null));
      const counted = stats(rows.map((r) => r.counted));
      const total = rows[0].total;
      const search = stats(rows.map((r) => r.search));
      const update = stats(rows.map((r) => r.update));
      const count = stats(rows.map((r) => r.count).filter((x) => x !== null));
      const label = `${query}${options.regex ? " (expression)" : ""}${options.wholeWord ? " (whole word)" : ""}`;
      console.log(`  ${label.padEnd(24)} ${String(total).padStart(6)} matches: first ${ms(first.median)} median / ${ms(first.p90)} p90, counted ${ms(counted.median)} / ${ms(counted.p90)}; the search alone ${ms(search.median)}, with the editor's update ${ms(update.median)}${count.median !== undefined ? `; the rest counted in ${ms(count.median)}` : ""}`);
      if (total > 0) figures.push({ name: `find in 500,000 characters, "${label}": first match`, value: first.median, unit: "ms", goal: "≤ 100 ms" });
      figures.push({ name: `find in 500,000 characters, "${label}" (${total}): all counted`, value: counted.median, unit: "ms", goal: "≤ 300 ms" });
    }
    await setOptions(app, {});
    await clearField(app);
    await app.page.keyboard.sendCharacter("时候");
    await app.page.waitForFunction(() => Number(document.querySelector(".find-bar").dataset.total) > 1);
    const moves = [];
    for (let i = 0; i < 10; i++) moves.push(await nextMatch(app));
    const move = stats(moves);
    console.log(`  Enter to the next match drawn: ${ms(move.median)} median / ${ms(move.p90)} p90`);
    figures.push({ name: "find in 500,000 characters: Enter to the next match", value: move.median, unit: "ms" });
  } finally {
    await app.close();
  }
  console.log(`load average at start: ${load}`);
  console.log(`JSON: ${JSON.stringify({ figures })}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
