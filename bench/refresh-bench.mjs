// Workspace refresh benchmark (not a timed test).
//
//   node bench/refresh-bench.mjs [--runs N] [--no-app]
//
// Generates a workspace of 5,000 documents in 200 folders and reports the
// median time of:
//   - `find` listing the same tree (the floor);
//   - the page's scan (scanWorkspace) over Node's file system, i.e. the scan
//     logic with the cheapest possible folder listing;
//   - a full refresh in the real app (scan over the bridge, journal listing,
//     redraw of the file tree), when build/quillbox-test and the end-to-end
//     harness are there: each refresh is started by a window focus event and
//     timed inside the page until the new scan has been drawn.

import "./session.mjs";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(fileURLToPath(new URL("..", import.meta.url)));
const argv = process.argv.slice(2);
const runs = Number(argv[argv.indexOf("--runs") + 1]) || 21;
const withApp = !argv.includes("--no-app");

const TopFolders = 20;
const SubFolders = 9; // 20 + 20 × 9 = 200 folders
const DocsPerFolder = 25; // 200 × 25 = 5,000 documents

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

async function generate(root) {
  let folders = 0;
  let docs = 0;
  const fill = async (dir) => {
    await mkdir(dir, { recursive: true });
    folders++;
    for (let d = 0; d < DocsPerFolder; d++) {
      await writeFile(join(dir, `第${d + 1}篇 笔记-${docs}.md`), `# 笔记 ${docs}\n\n正文。\n`);
      docs++;
    }
  };
  for (let t = 0; t < TopFolders; t++) {
    const top = join(root, `卷${t + 1}`);
    await fill(top);
    for (let s = 0; s < SubFolders; s++) await fill(join(top, `章${s + 1}`));
  }
  return { folders, docs };
}

function timeFind(root) {
  const times = [];
  let lines = 0;
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    const r = spawnSync("find", [root], { encoding: "utf8", maxBuffer: 64 << 20 });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    lines = r.stdout.split("\n").length - 1;
  }
  return { median: median(times), lines };
}

async function timeScan(root) {
  const { createServer } = await import("vite");
  const server = await createServer({
    configFile: join(repo, "page/vite.config.ts"),
    server: { middlewareMode: true },
    logLevel: "error",
  });
  try {
    const { scanWorkspace } = await server.ssrLoadModule("/workspace/scan.ts");
    const readDir = async (path) =>
      (await readdir(path, { withFileTypes: true })).map((d) => ({
        name: d.name,
        isFile: d.isFile(),
        isDirectory: d.isDirectory(),
      }));
    const times = [];
    let count = 0;
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      count = (await scanWorkspace(root, readDir)).length;
      times.push(performance.now() - t0);
    }
    return { median: median(times), entries: count };
  } finally {
    await server.close();
  }
}

async function timeApp(root) {
  const harness = join(repo, "tests/e2e/harness.mjs");
  const binary = process.env.QUILLBOX_TEST_BINARY ?? join(repo, "build/quillbox-test");
  if (!existsSync(harness) || !existsSync(binary)) return null;
  const { launchApp } = await import(harness);
  const app = await launchApp({ binary });
  try {
    await app.setStore({ "quillbox.workspace": root });
    await app.page.waitForFunction(() => document.querySelectorAll(".ft-file").length > 0, { timeout: 60000 });
    const times = await app.page.evaluate(async (n) => {
      const app = document.querySelector(".app");
      const serial = () => Number(app.getAttribute("data-scan"));
      const out = [];
      for (let i = 0; i < n; i++) {
        const before = serial();
        const t0 = performance.now();
        window.dispatchEvent(new Event("focus"));
        while (serial() === before) await new Promise((r) => setTimeout(r, 0));
        // one frame so the redraw is included
        await new Promise((r) => requestAnimationFrame(() => r()));
        out.push(performance.now() - t0);
      }
      return out;
    }, runs);
    const rows = await app.page.evaluate(() => document.querySelectorAll(".ft-file, .ft-dir").length);
    return { median: median(times), rows };
  } finally {
    await app.close();
  }
}

const root = await mkdtemp(join(tmpdir(), "quillbox-bench-"));
try {
  const { folders, docs } = await generate(root);
  console.log(`workspace: ${docs} documents in ${folders} folders (${root})`);
  console.log(`runs: ${runs}, medians in ms`);
  const find = timeFind(root);
  console.log(`find (floor)                     ${find.median.toFixed(1)}  (${find.lines} lines)`);
  const scan = await timeScan(root);
  console.log(`scanWorkspace over Node fs        ${scan.median.toFixed(1)}  (${scan.entries} entries)`);
  const figures = [
    { name: "workspace scan logic over Node fs", value: scan.median, unit: "ms", floor: find.median, floorName: "find" },
  ];
  if (withApp) {
    const app = await timeApp(root);
    if (app) {
      console.log(`refresh in the app (focus→drawn)  ${app.median.toFixed(1)}  (${app.rows} rows)`);
      figures.unshift({ name: "refresh of 5,000 documents in 200 folders", value: app.median, unit: "ms", floor: find.median, floorName: "find", goal: "≤ 3×" });
    } else console.log("refresh in the app: skipped (build/quillbox-test or tests/e2e/harness.mjs missing)");
  }
  console.log("JSON: " + JSON.stringify({ figures }));
} finally {
  await rm(root, { recursive: true, force: true });
}
