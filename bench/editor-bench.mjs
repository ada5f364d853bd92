// Editor benchmark (not a test: prints figures, asserts nothing).
//
// Long Chinese documents (bench/long-document.mjs) opened in the editor and,
// side by side in the same engine, in a bare view (the kit's underlying
// document model and view with a basic schema, no kit, no plug-ins:
// page/editor/testing/bare.ts) — the floor. For each size:
//   ready      from asking for the document until the editor is ready and
//              a frame has been painted (median over --runs openings)
//   end/middle from a key-down to the first frame painted after the text
//              changed, median and 90th percentile over --keys keystrokes
//              at the end and in the middle of the document
//   frame      the longest frame while typing with pauses (a key, then
//              300 ms), so that work done after typing stops is seen too
//
// Usage: node bench/editor-bench.mjs [flags]
//   (default)        the real app (build/quillbox-test, or QUILLBOX_TEST_BINARY)
//   --page           the editor alone on its test page, in Debian's Chromium
//   --sizes A,B,...  document sizes in characters (default 10000,100000,500000)
//   --runs N         openings per size for the ready figure (default 3)
//   --keys N         keystrokes per place (default 100)
//   --no-floor       skip the bare view
//   --shape novel    the novel's shape (short paragraphs of dialogue)
//                    instead of the mixed corpus
//   --profile DIR    write CPU profiles of opening and typing to DIR and
//                    print the costliest functions (in the app: the first
//                    opening of each size, as an account of idle time and
//                    the longest busy stretches)
//   --scroll         (in the app) also PageDown from the top --pages times
//                    (default 150): the longest frame, and jumps (the view
//                    moving back, or by more than a screen)
//   --trace DIR      (in the app) a browser trace of the first opening of each
//                    size instead, summarised by kind of work
//   --watch-run N    (in the app) profile or trace opening N of each size
//                    instead (0 = the first, which also compiles the code
//                    and fetches faces; 1 and on are warm openings)
//
// Output: a table for people, then one line `JSON: {...}`:
//   { mode, load, sizes: [{ size, editor: FIG, floor: FIG | null,
//     ratio: { ready, keyMedian, keyP90, frame } }] }
//   with FIG = { ready, keyMedian, keyP90, middleMedian, middleP90, frame }
//   in milliseconds (keyMedian/keyP90 are at the end of the document).

import "./session.mjs";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";

import { longDocument, novelDocument } from "./long-document.mjs";

export { longDocument };

function flag(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const KEYSTROKES = Number(flag("--keys", 100));
const RUNS = Number(flag("--runs", 3));
const SIZES = flag("--sizes", "10000,100000,500000").split(",").map(Number);
const PROFILE = flag("--profile", null);
const TRACE = flag("--trace", null);
const WATCH_RUN = Number(flag("--watch-run", 0));
const FLOOR = !process.argv.includes("--no-floor");
const SHAPE = flag("--shape", "mixed");
const makeDocument = SHAPE === "novel" ? novelDocument : longDocument;
const PAUSED_KEYS = 15;
const PAUSE_MS = 300;

// Runs in the page: times keystrokes from the key-down to the first frame
// painted after the editor changed its text, and the longest frame while
// `frames` runs.
export const INSTRUMENT = () => {
  if (window.__keyBench) return;
  const bench = (window.__keyBench = { samples: [], pending: null, longest: 0, framing: false });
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
  bench.frames = (on) => {
    bench.framing = on;
    if (!on) return bench.longest;
    bench.longest = 0;
    let last = performance.now();
    const tick = (now) => {
      if (!bench.framing) return;
      bench.longest = Math.max(bench.longest, now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return 0;
  };
};

export const CARET = (where) => {
  const surface = document.querySelector(".editor-root .ProseMirror");
  surface.focus();
  // The place is taken among all top-level blocks: in a book, the far ones
  // are empty stand-ins, not paragraphs, until the editor draws them. A
  // block not drawn is drawn first, as the outline has it drawn (a bare
  // view takes no notice), and the place moves up to a paragraph with text.
  const kids = () => [...surface.children].filter((e) => !e.classList.contains("ProseMirror-widget"));
  let i = where === "end" ? kids().length - 1 : Math.floor(kids().length / 2);
  for (; i > 0; i--) {
    kids()[i].dispatchEvent(new Event("quillbox-bring-live", { bubbles: true }));
    const element = kids()[i];
    if (element.tagName === "P" && element.textContent.length > 0) break;
  }
  const block = kids()[i];
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  let last = null;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) last = node;
  getSelection().collapse(last, last.data.length);
  block.scrollIntoView({ block: "center" });
};

/// Waits until the editor has a document of at least `length` characters
/// open, read whole (a book's far blocks may not be made on the page, so
/// the page's text is not counted): its surface shows text and no reading
/// note is left.
export function editorHolding(page, length, timeout = 300000) {
  return page.waitForFunction(
    (n) => {
      const surface = document.querySelector(".editor-root .ProseMirror");
      if (!surface || document.querySelector(".editor-reading") || !surface.textContent.length) return false;
      return surface.classList.contains("lazy-blocks") || surface.textContent.length > n;
    },
    { timeout, polling: "raf" },
    length,
  );
}

export function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p90: at(0.9) };
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function keystrokes(page, where, count = KEYSTROKES) {
  await page.evaluate(CARET, where);
  await pause(300);
  await page.evaluate(() => window.__keyBench.watch());
  for (let i = 0; i < count; i++) {
    await page.keyboard.press("a");
    await page.waitForFunction((n) => window.__keyBench.samples.length >= n, { polling: "raf" }, i + 1);
  }
  return stats(await page.evaluate(() => window.__keyBench.samples));
}

/// The longest frame while typing a key at a time with pauses between.
async function longestFrame(page) {
  await page.evaluate(CARET, "end");
  await pause(300);
  await page.evaluate(() => window.__keyBench.frames(true));
  for (let i = 0; i < PAUSED_KEYS; i++) {
    await page.keyboard.press("a");
    await pause(PAUSE_MS);
  }
  return page.evaluate(() => window.__keyBench.frames(false));
}

/// All the figures of one document in whatever is on the page now.
async function typingFigures(page) {
  await page.evaluate(INSTRUMENT);
  const end = await keystrokes(page, "end");
  const middle = await keystrokes(page, "middle");
  const frame = await longestFrame(page);
  return { keyMedian: end.median, keyP90: end.p90, middleMedian: middle.median, middleP90: middle.p90, frame };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Waits for the next painted frame, for ready figures that include the paint.
const AFTER_PAINT = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

// The bare view, bundled for injection into any page (the test page or the app).
async function bareScript() {
  const { build } = await import("vite");
  const output = await build({
    configFile: false,
    logLevel: "error",
    build: {
      write: false,
      minify: false,
      lib: { entry: fileURLToPath(new URL("../page/editor/testing/bare.ts", import.meta.url)), formats: ["iife"], name: "QuillboxBare" },
    },
  });
  const chunks = (Array.isArray(output) ? output : [output]).flatMap((o) => o.output);
  return chunks.find((c) => c.type === "chunk").code;
}

/// Figures for the bare view in `page`: an overlay pane holds it, so the
/// page's own editor stays as it is.
async function floorFigures(page, script, text) {
  await page.evaluate(script + "\n;window.QuillboxBare = QuillboxBare;");
  const ready = [];
  for (let run = 0; run < RUNS; run++) {
    ready.push(
      await page.evaluate(async (t) => {
        let pane = document.getElementById("bare-floor");
        if (!pane) {
          pane = document.createElement("div");
          pane.id = "bare-floor";
          pane.className = "editor-pane";
          pane.style.cssText = "position:fixed;inset:0;z-index:100000;overflow:auto;background:var(--paper, #fff)";
          document.body.appendChild(pane);
        }
        const started = performance.now();
        window.QuillboxBare.openBare(pane, t);
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        return performance.now() - started;
      }, text),
    );
  }
  // The editor's own elements are hidden meanwhile, so that the
  // instruments find the bare view's.
  await page.evaluate(() => document.querySelectorAll(".editor-root").forEach((e) => e.closest("#bare-floor") || e.classList.replace("editor-root", "editor-root-hidden")));
  try {
    return { ready: median(ready), ...(await typingFigures(page)) };
  } finally {
    await page.evaluate(() => {
      document.getElementById("bare-floor")?.remove();
      document.querySelectorAll(".editor-root-hidden").forEach((e) => e.classList.replace("editor-root-hidden", "editor-root"));
    });
  }
}

/// Summarises a CPU profile: the functions with the most self time.
function costliest(profile, count = 25) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const interval = (profile.endTime - profile.startTime) / Math.max(1, profile.samples.length) / 1000;
  for (const id of profile.samples) {
    const { functionName, url, lineNumber } = byId.get(id).callFrame;
    const key = `${functionName || "(anonymous)"} ${url.replace(/^.*\/node_modules\//, "").replace(/\?.*$/, "")}:${lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + interval);
  }
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, count);
}

async function profiled(cdp, name, fn) {
  if (!PROFILE) return fn();
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  try {
    return await fn();
  } finally {
    const { profile } = await cdp.send("Profiler.stop");
    mkdirSync(PROFILE, { recursive: true });
    writeFileSync(`${PROFILE}/${name}.cpuprofile`, JSON.stringify(profile));
    console.log(`\n${name}: costliest functions (self ms)`);
    for (const [key, ms] of costliest(profile)) console.log(`  ${ms.toFixed(0).padStart(6)}  ${key}`);
  }
}

async function inPage() {
  const { startEditorPage } = await import("../tests/e2e/editor-page.mjs");
  const ed = await startEditorPage();
  const script = FLOOR ? await bareScript() : null;
  const results = [];
  try {
    await ed.open({ text: longDocument(2000) });
    for (const size of SIZES) {
      const text = makeDocument(size);
      const ready = [];
      for (let run = 0; run < RUNS; run++) {
        if (run > 0) await ed.open({ text: "短稿。\n" });
        ready.push(
          await profiled(ed.cdp, `open-${size}-${run}`, () =>
            ed.page.evaluate(async (o) => {
              const started = performance.now();
              await window.editorTest.open(o);
              await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
              return performance.now() - started;
            }, { text }),
          ),
        );
      }
      const editor = { ready: median(ready), ...(await profiled(ed.cdp, `typing-${size}`, () => typingFigures(ed.page))) };
      const floor = script ? await floorFigures(ed.page, script, text) : null;
      results.push({ size: text.length, editor, floor });
    }
  } finally {
    await ed.close();
  }
  return results;
}

/// A CPU profile or browser trace of an opening in the app, when asked for.
async function watchOpening(app) {
  if (!PROFILE && !TRACE) return null;
  mkdirSync(PROFILE ?? TRACE, { recursive: true });
  if (PROFILE) return (await import("./cpu-profile.mjs")).startProfile(app);
  return (await import("./trace.mjs")).startTrace(app);
}

/// The peak memory of the program and its page so far, in MiB: the high-water
/// marks of its process and every process under it.
function peakMemory(pid) {
  let kb = 0;
  const walk = (p) => {
    try {
      kb += Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, "utf8"))?.[1] ?? 0);
      for (const child of readFileSync(`/proc/${p}/task/${p}/children`, "utf8").trim().split(/\s+/).filter(Boolean)) walk(child);
    } catch {}
  };
  walk(pid);
  return kb / 1024;
}

const PAGES = Number(flag("--pages", 150));

/// PageDown from the top, `PAGES` times: the longest frame meanwhile, and
/// whether the view ever moved back or further than a screen (a jump).
async function scrollFigures(page) {
  await page.evaluate(() => {
    const surface = document.querySelector(".editor-root .ProseMirror");
    surface.focus();
    const first = surface.querySelector("p, h1, h2");
    getSelection().collapse(first, 0);
    document.querySelector(".editor-pane").scrollTop = 0;
  });
  await pause(300);
  await page.evaluate(() => window.__keyBench.frames(true));
  const tops = [];
  for (let i = 0; i < PAGES; i++) {
    await page.keyboard.press("PageDown");
    tops.push(await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(document.querySelector(".editor-pane").scrollTop))))));
  }
  const frame = await page.evaluate(() => window.__keyBench.frames(false));
  const screen = await page.evaluate(() => document.querySelector(".editor-pane").clientHeight);
  let jumps = 0;
  for (let i = 1; i < tops.length; i++) if (tops[i] < tops[i - 1] || tops[i] - tops[i - 1] > screen * 1.1) jumps++;
  return { scrollFrame: frame, scrollJumps: jumps, scrolled: tops.at(-1) };
}

async function inApp() {
  const { launchApp } = await import("../tests/e2e/harness.mjs");
  const { makeWorkspace, openStoredWorkspace } = await import("../tests/e2e/shell-helpers.mjs");
  const docs = Object.fromEntries(SIZES.map((size) => [`长稿-${size}.md`, makeDocument(size)]));
  const ws = makeWorkspace({ "短稿.md": "短稿。\n", ...docs });
  const script = FLOOR ? await bareScript() : null;
  const app = await launchApp();
  const results = [];
  // From the click to the first frame that shows the document's text
  // (`firstText`), and to the one after the editor holds the whole
  // (`ready`); the longest frame in between (`openFrame`).
  const openFile = (fileName, minLength) =>
    app.evaluate(
      (f, m) =>
        new Promise((resolve) => {
          const started = performance.now();
          const before = document.querySelector(".editor-root .ProseMirror");
          let firstText = null;
          let last = started;
          let openFrame = 0;
          [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === f).click();
          const check = () => {
            // The time the callback runs, not the frame's: a long task
            // inside a frame leaves the frame's own time before it.
            const now = performance.now();
            openFrame = Math.max(openFrame, now - last);
            last = now;
            const surface = document.querySelector(".editor-root .ProseMirror");
            const named = document.querySelector(".tb-file-name")?.textContent === f;
            if (firstText === null && surface && surface !== before && named && surface.textContent.length > 0) firstText = now - started;
            // Whole once the editor is there with its document read (a
            // book's far blocks may not have been made on the page yet).
            if (surface && surface !== before && named && !document.querySelector(".editor-reading") && surface.textContent.length > 0)
              requestAnimationFrame(() => setTimeout(() => resolve({ ready: performance.now() - started, firstText: firstText ?? performance.now() - started, openFrame }), 0));
            else requestAnimationFrame(check);
          };
          check();
        }),
      fileName,
      minLength,
    );
  try {
    await openStoredWorkspace(app, ws);
    for (const [name, text] of Object.entries(docs)) {
      const openings = [];
      for (let run = 0; run < RUNS; run++) {
        // Another document first, so that each opening builds a new editor.
        await openFile("短稿.md", 3);
        const watch = run === WATCH_RUN ? await watchOpening(app) : null;
        openings.push(await openFile(name, Math.floor(text.length * 0.8)));
        if (watch) console.log(`\nopening ${name}:`, JSON.stringify(await watch.stop(`${PROFILE ?? TRACE}/open-${text.length}.${PROFILE ? "cpuprofile" : "json"}`), null, 1));
      }
      await app.focusWindow();
      const memory = peakMemory(app.process.pid);
      const opened = (key) => median(openings.map((o) => o[key]));
      const editor = { ready: opened("ready"), firstText: opened("firstText"), openFrame: opened("openFrame"), memory, ...(await typingFigures(app.page)) };
      if (process.argv.includes("--scroll")) {
        await app.page.keyboard.down("Control");
        await app.page.keyboard.press("z");
        await app.page.keyboard.up("Control");
        Object.assign(editor, await scrollFigures(app.page));
      }
      const floor = script ? await floorFigures(app.page, script, text) : null;
      // What was typed is not kept: the next opening starts from the file.
      await app.page.keyboard.down("Control");
      await app.page.keyboard.press("z");
      await app.page.keyboard.up("Control");
      results.push({ size: text.length, editor, floor });
    }
  } finally {
    await app.close();
  }
  return results;
}

const RATIOS = { ready: "ready", keyMedian: "keyMedian", keyP90: "keyP90", frame: "frame" };

// The rows `make bench` prints: each figure beside the bare view's.
const GOALS = {
  10000: { ready: "", keyMedian: "≤ 8 ms", keyP90: "", frame: "" },
  100000: { ready: "≤ 800 ms", keyMedian: "≤ 16 ms", keyP90: "≤ 25 ms", frame: "" },
  500000: { ready: "≤ 2500 ms", firstText: "≤ 500 ms", openFrame: "≤ 100 ms", keyMedian: "≤ 33 ms", keyP90: "", frame: "≤ 50 ms" },
};
const LABELS = {
  ready: "open until ready",
  firstText: "open until the first text shows",
  openFrame: "longest frame while opening",
  keyMedian: "keystroke to screen, median",
  keyP90: "keystroke to screen, p90",
  frame: "longest frame while typing",
};

function figureRows(sizes, page) {
  const where = page ? "editor alone" : "editor";
  return sizes.flatMap((r) =>
    Object.entries(LABELS).filter(([key]) => r.editor[key] !== undefined).map(([key, label]) => ({
      name: `${where}, ${r.size.toLocaleString("en")} characters: ${label}`,
      value: r.editor[key],
      unit: "ms",
      floor: r.floor?.[key] ?? null,
      floorName: "bare editor",
      goal: GOALS[Math.round(r.size / 10000) * 10000]?.[key] ?? "",
    })),
  );
}

async function main() {
  const page = process.argv.includes("--page");
  const loadBefore = loadavg()[0];
  const results = await (page ? inPage() : inApp());
  const load = [loadBefore, loadavg()[0]].map((n) => Number(n.toFixed(2)));
  const ms = (n) => (n === undefined || n === null ? "-" : `${n.toFixed(1)}`);
  console.log(`\n${page ? "editor alone, Debian Chromium" : "the real app"}; load average ${load.join(" → ")}; milliseconds, floor in brackets`);
  console.log("chars    " + ["first text", "ready", "open frame", "key end med", "key end p90", "middle med", "middle p90", "longest frame"].map((h) => h.padEnd(19)).join(""));
  const cell = (r, k) => `${ms(r.editor[k])} (${r.floor ? ms(r.floor[k]) : "-"})`.padEnd(19);
  for (const r of results) {
    console.log(String(r.size).padEnd(9) + ["firstText", "ready", "openFrame", "keyMedian", "keyP90", "middleMedian", "middleP90", "frame"].map((k) => cell(r, k)).join(""));
  }
  for (const r of results)
    if (r.editor.memory !== undefined)
      console.log(`${r.size}: peak memory ${r.editor.memory.toFixed(0)} MiB` + (r.editor.scrollFrame !== undefined ? `; PageDown ×${PAGES}: longest frame ${ms(r.editor.scrollFrame)}, jumps ${r.editor.scrollJumps}, scrolled ${r.editor.scrolled}px` : ""));
  const sizes = results.map((r) => ({
    ...r,
    ratio: r.floor ? Object.fromEntries(Object.keys(RATIOS).map((k) => [k, Number((r.editor[k] / r.floor[k]).toFixed(2))])) : null,
  }));
  console.log(`JSON: ${JSON.stringify({ mode: page ? "page" : "app", load, sizes, figures: figureRows(sizes, page) })}`);
}

// Run when started, not when imported for its helpers.
if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) await main();
