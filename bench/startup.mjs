// Start-up benchmark: cold start to the page's first paint and to the
// bridge being ready (median of N runs), and peak memory of the whole
// process tree, beside a bare web-view window showing an empty page (floor).
// The table splits the time (page requested: the native start before the web
// view asks for the page; document in; first paint; the page shell drawn and
// listening) and the peak (by the web engine's process kind), to show where
// the app spends more than the bare view.
// Usage: node bench/startup.mjs [runs]   (QUILLBOX_BINARY picks the app's binary;
// STARTUP_PROFILE=1 also prints every run)
import "./session.mjs";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";
import { ROOT, startDisplay, waitFor, sleep } from "../tests/e2e/harness.mjs";

const RUNS = Number(process.argv[2] ?? 10);
let port = 9400;

/// The resident memory of a process and all its descendants, in bytes, and
/// the same split by the web engine's process kind (browser, renderer, gpu…).
function treeRss(pid) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {}
  }
  let total = 0;
  const byKind = {};
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const status = readFileSync(`/proc/${p}/status`, "utf8");
      const rss = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) * 1024;
      const kind = p === pid ? "main" : /--type=([\w-]+)/.exec(readFileSync(`/proc/${p}/cmdline`, "utf8"))?.[1] ?? "other";
      total += rss;
      byKind[kind] = (byKind[kind] ?? 0) + rss;
    } catch {}
    stack.push(...(children.get(p) ?? []));
  }
  return { total, byKind };
}

async function once(binary, display, withBridge) {
  const data = mkdtempSync(join(tmpdir(), "qb-bench-"));
  const p = port++;
  const started = Date.now();
  const child = spawn(binary, [], {
    env: { ...process.env, DISPLAY: display, QUILLBOX_DATA_DIR: data, QTWEBENGINE_CHROMIUM_FLAGS: "--no-sandbox",
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${p}` },
    stdio: "ignore",
  });
  let peak = 0;
  let peakKinds = {};
  const sampler = setInterval(() => {
    const { total, byKind } = treeRss(child.pid);
    if (total > peak) [peak, peakKinds] = [total, byKind];
  }, 25);
  try {
    await waitFor(async () => (await fetch(`http://127.0.0.1:${p}/json/version`)).ok, { timeout: 30000, interval: 10 });
    const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${p}`, defaultViewport: null });
    const page = await waitFor(async () => (await browser.pages()).find((pg) => pg.url().startsWith("quillbox://")), { interval: 10 });
    const t = await page.evaluate(async (withBridge) => {
      const paint = () => performance.getEntriesByType("paint").find((e) => e.name === "first-paint");
      while (!paint()) await new Promise((r) => setTimeout(r, 5));
      if (withBridge) {
        await window.__quillboxBridge;
        while (window.__quillboxBridgeReadyAt === undefined) await new Promise((r) => setTimeout(r, 5));
      }
      // Where the time to the first paint went: the page's request (the
      // time origin) and its document. (The app's scheme is not in the
      // resource timing, so the files themselves are not split here.)
      const nav = performance.getEntriesByType("navigation")[0];
      return { origin: performance.timeOrigin, paint: paint().startTime, bridge: window.__quillboxBridgeReadyAt ?? null,
        documentEnd: nav?.responseEnd ?? null };
    }, withBridge);
    const shellReady = withBridge
      ? await page.waitForFunction(() => document.documentElement.dataset.shellReady !== undefined && performance.now(),
          { timeout: 60000, polling: 10 }).then((h) => h.jsonValue())
      : null;
    await sleep(1500); // let memory settle to its start-up peak
    await browser.disconnect();
    return {
      paint: t.origin + t.paint - started,
      bridge: t.bridge === null ? null : t.origin + t.bridge - started,
      navigation: t.origin - started,
      documentEnd: t.documentEnd,
      shellReady: shellReady === null ? null : t.origin + shellReady - started,
      peak,
      peakKinds,
    };
  } finally {
    clearInterval(sampler);
    child.kill("SIGTERM");
    await new Promise((r) => child.on("exit", r));
    rmSync(data, { recursive: true, force: true });
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const display = await startDisplay();
try {
  const rows = [];
  const medians = [];
  const targets = [
    ["quillbox", process.env.QUILLBOX_BINARY ?? join(ROOT, "build", "quillbox"), true],
    ["floor (bare web view, empty page)", join(ROOT, "build", "bench_floor"), false],
  ];
  // The app and the floor take turns, so that a machine whose load changes
  // during the benchmark weighs on both alike.
  const runsOf = targets.map(() => []);
  for (let i = 0; i < RUNS; i++)
    for (const [k, [, binary, withBridge]] of targets.entries()) runsOf[k].push(await once(binary, display.display, withBridge));
  for (const [k, [name, , withBridge]] of targets.entries()) {
    const runs = runsOf[k];
    if (process.env.STARTUP_PROFILE) console.error(name, JSON.stringify(runs, null, 1));
    medians.push({ paint: median(runs.map((r) => r.paint)), bridge: withBridge ? median(runs.map((r) => r.bridge)) : null,
      peak: Math.max(...runs.map((r) => r.peak)) / 1048576 });
    rows.push({
      name,
      "first paint ms (median)": Math.round(median(runs.map((r) => r.paint))),
      "page requested ms": Math.round(median(runs.map((r) => r.navigation))),
      "document in ms": Math.round(median(runs.map((r) => r.navigation + r.documentEnd))),
      "bridge ready ms (median)": withBridge ? Math.round(median(runs.map((r) => r.bridge))) : "-",
      "shell drawn ms": withBridge ? Math.round(median(runs.map((r) => r.shellReady))) : "-",
      "peak RSS MiB (max)": (Math.max(...runs.map((r) => r.peak)) / 1048576).toFixed(0),
      "at the peak, MiB by process": Object.entries(runs.reduce((a, r) => (r.peak > a.peak ? r : a)).peakKinds)
        .map(([kind, bytes]) => `${kind} ${(bytes / 1048576).toFixed(0)}`).join(", "),
    });
  }
  console.table(rows);
  // Each turn's app run over the floor run beside it: steadier than the
  // ratio of the medians when the machine's load changes between turns.
  const paired = (key) => median(runsOf[0].map((r, i) => r[key] / runsOf[1][i][key])).toFixed(2);
  console.log(`app over floor, median of the turns: first paint ${paired("paint")}×, peak ${paired("peak")}×`);
  const [app, floor] = medians;
  const figures = [
    { name: "start-up to first paint", value: app.paint, unit: "ms", floor: floor.paint, floorName: "bare web view", goal: "≤ 1.2×" },
    { name: "start-up to bridge ready", value: app.bridge, unit: "ms", floor: floor.paint, floorName: "bare view's paint" },
    { name: "peak memory", value: app.peak, unit: "MiB", floor: floor.peak, floorName: "bare web view", goal: "≤ 1.2×" },
  ];
  console.log("JSON: " + JSON.stringify({ figures }));
} finally {
  display.stop();
}
