// Start-up benchmark: cold start to the page's first paint and to the
// bridge being ready (median of N runs), and peak memory of the whole
// process tree, beside a bare web-view window showing an empty page (floor).
// Usage: node bench/startup.mjs [runs]   (QUILLBOX_BINARY picks the app's binary)
import "./session.mjs";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";
import { ROOT, startDisplay, waitFor, sleep } from "../tests/e2e/harness.mjs";

const RUNS = Number(process.argv[2] ?? 10);
let port = 9400;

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
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const status = readFileSync(`/proc/${p}/status`, "utf8");
      total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {}
    stack.push(...(children.get(p) ?? []));
  }
  return total * 1024;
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
  const sampler = setInterval(() => (peak = Math.max(peak, treeRss(child.pid))), 25);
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
      return { origin: performance.timeOrigin, paint: paint().startTime, bridge: window.__quillboxBridgeReadyAt ?? null };
    }, withBridge);
    await sleep(1500); // let memory settle to its start-up peak
    await browser.disconnect();
    return {
      paint: t.origin + t.paint - started,
      bridge: t.bridge === null ? null : t.origin + t.bridge - started,
      peak,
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
  for (const [name, binary, withBridge] of [
    ["quillbox", process.env.QUILLBOX_BINARY ?? join(ROOT, "build", "quillbox"), true],
    ["floor (bare web view, empty page)", join(ROOT, "build", "bench_floor"), false],
  ]) {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await once(binary, display.display, withBridge));
    medians.push({ paint: median(runs.map((r) => r.paint)), bridge: withBridge ? median(runs.map((r) => r.bridge)) : null,
      peak: Math.max(...runs.map((r) => r.peak)) / 1048576 });
    rows.push({
      name,
      "first paint ms (median)": Math.round(median(runs.map((r) => r.paint))),
      "bridge ready ms (median)": withBridge ? Math.round(median(runs.map((r) => r.bridge))) : "-",
      "peak RSS MiB (max)": (Math.max(...runs.map((r) => r.peak)) / 1048576).toFixed(0),
    });
  }
  console.table(rows);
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
