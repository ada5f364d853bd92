// Where a keystroke's time goes in the app (not a test: prints figures).
// Opens one long document, types keys at the end and in the middle, and
// records a browser trace and a CPU profile of the typing.
//
// Usage: node bench/typing-trace.mjs [--size N] [--shape novel] [--keys N] [--out DIR] [--trace]
// (CATS=a,b,... picks the trace categories; devtools.timeline by default)
import "./session.mjs";
import { mkdirSync, writeFileSync } from "node:fs";

import { CARET, editorHolding, INSTRUMENT, stats } from "./editor-bench.mjs";
import { summarise } from "./cpu-profile.mjs";
import { longDocument, novelDocument } from "./long-document.mjs";

/// Thread time (CPU time of the page's main thread, which a loaded machine
/// does not inflate as it does wall time) by kind of work, per key: the
/// self time of each event on the renderer's main thread.
function threadTime(events, keys) {
  const mains = new Set(events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`));
  const list = events.filter((e) => e.ph === "X" && mains.has(`${e.pid}:${e.tid}`) && e.tdur !== undefined).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const self = new Map();
  const stack = [];
  let total = 0;
  const close = (f) => self.set(f.name, (self.get(f.name) ?? 0) + Math.max(0, f.tdur - f.children));
  for (const e of list) {
    while (stack.length && stack.at(-1).end <= e.ts) close(stack.pop());
    if (stack.length) stack.at(-1).children += e.tdur;
    else total += e.tdur;
    stack.push({ name: e.name, end: e.ts + e.dur, tdur: e.tdur, children: 0 });
  }
  stack.forEach(close);
  const per = (us) => Number((us / 1000 / keys).toFixed(2));
  return { total: per(total), ...Object.fromEntries([...self].sort((a, b) => b[1] - a[1]).slice(0, 12).map(([n, us]) => [n, per(us)])) };
}

function flag(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const SIZE = Number(flag("--size", 500000));
const KEYS = Number(flag("--keys", 40));
const OUT = flag("--out", "build/typing-trace");
const TRACE = process.argv.includes("--trace");
// Script run in the page after the caret is placed, to try a change out.
const EXPERIMENT = flag("--experiment", null);
const text = flag("--shape", "novel") === "novel" ? novelDocument(SIZE) : longDocument(SIZE);

const { launchApp } = await import("../tests/e2e/harness.mjs");
const { makeWorkspace, openStoredWorkspace } = await import("../tests/e2e/shell-helpers.mjs");
const ws = makeWorkspace({ "长稿.md": text });
const app = await launchApp();
mkdirSync(OUT, { recursive: true });
try {
  console.log("launched"); await openStoredWorkspace(app, ws); console.log("workspace");
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "长稿.md").click());
  await editorHolding(app.page, Math.floor(text.length * 0.8), 60000);
  console.log("opened");
  await new Promise((r) => setTimeout(r, 2000));
  await app.focusWindow();
  await app.page.evaluate(INSTRUMENT);
  for (const where of ["end", "middle"]) {
    await app.page.evaluate(CARET, where);
    if (EXPERIMENT) await app.page.evaluate(EXPERIMENT);
    await new Promise((r) => setTimeout(r, 500));
    await app.page.evaluate(() => window.__keyBench.watch());
    const cdp = await app.page.createCDPSession();
    if (!TRACE) await cdp.send("Profiler.enable");
    if (!TRACE) await cdp.send("Profiler.setSamplingInterval", { interval: 250 });
    if (TRACE) await app.page.tracing.start({ categories: (process.env.CATS ?? "devtools.timeline").split(",") });
    if (!TRACE) await cdp.send("Profiler.start");
    console.log("recording", where);
    for (let i = 0; i < KEYS; i++) {
      await app.page.keyboard.press("a");
      await app.page.waitForFunction((n) => window.__keyBench.samples.length >= n, { polling: "raf" }, i + 1);
    }
    const { profile } = TRACE ? { profile: null } : await cdp.send("Profiler.stop");
    const buffer = TRACE ? await app.page.tracing.stop() : null;
    if (profile) writeFileSync(`${OUT}/${where}.cpuprofile`, JSON.stringify(profile));
    if (buffer) writeFileSync(`${OUT}/${where}.trace.json`, buffer);
    const samples = await app.page.evaluate(() => window.__keyBench.samples);
    console.log(`\n== ${where}: keystroke ${JSON.stringify(stats(samples))}`);
    if (buffer) console.log("trace, thread ms per key:", JSON.stringify(threadTime(JSON.parse(Buffer.from(buffer).toString("utf8")).traceEvents, KEYS)));
    if (profile) console.log("profile:", JSON.stringify(summarise(profile, 25).heaviest, null, 1));
    await cdp.detach().catch(() => {});
  }
} finally {
  await app.close();
}
