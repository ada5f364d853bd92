// Links benchmark (not a timed test).
//
//   node bench/links-bench.mjs [--runs N] [--no-app]
//
// Generates the refresh benchmark's workspace (5,000 documents in 200
// folders) with wiki links in every document, about 20 MB of text, and
// reports the median time of:
//   - `cat` of every document (the floor: reading all the text once);
//   - the backlinks and graph rules over Node's file system (the page's
//     logic with the cheapest possible reads);
//   - in the real app, when build/quillbox-test is there: backlinks after a
//     rescan (a focus event after one more document links to the open one,
//     timed until the new backlink is drawn), and the graph's data (the
//     "图谱" button, timed until the head shows the counts);
//   - one layout tick with 500 nodes and 2,000 edges (Node), and the frame
//     rate in the app while the 500-node graph settles.

import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { appendFile, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(fileURLToPath(new URL("..", import.meta.url)));
const argv = process.argv.slice(2);
const runs = Number(argv[argv.indexOf("--runs") + 1]) || 7;
const withApp = !argv.includes("--no-app");

const TopFolders = 20;
const SubFolders = 9;
const DocsPerFolder = 25;
const LinksPerDoc = 6;
const Target = "第1篇 笔记-0";

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// A small fixed pseudo-random sequence, so every run builds the same workspace.
let seed = 20240315;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);

const Sentence = "雨后的街道上行人稀少，远处传来几声犬吠，他把稿纸摊在桌上，又想起那年冬天的事。";

async function generate(root) {
  const names = [];
  const paths = [];
  const folders = [];
  for (let t = 0; t < TopFolders; t++) {
    folders.push(join(root, `卷${t + 1}`));
    for (let s = 0; s < SubFolders; s++) folders.push(join(root, `卷${t + 1}`, `章${s + 1}`));
  }
  for (const dir of folders) {
    await mkdir(dir, { recursive: true });
    for (let d = 0; d < DocsPerFolder; d++) {
      const name = `第${d + 1}篇 笔记-${names.length}`;
      names.push(name);
      paths.push(join(dir, name + ".md"));
    }
  }
  let bytes = 0;
  for (let i = 0; i < paths.length; i++) {
    const parts = [`# 笔记 ${i}\n`];
    for (let p = 0; p < 8; p++) {
      let para = Sentence.repeat(4);
      if (p < LinksPerDoc) para += ` 见 [[${names[Math.floor(random() * names.length)]}]]。`;
      parts.push(para);
    }
    // every hundredth document links to the one the backlinks are timed on
    if (i % 100 === 1) parts.push(`回到 [[${Target}]]。`);
    const text = parts.join("\n\n") + "\n";
    bytes += Buffer.byteLength(text);
    await writeFile(paths[i], text);
  }
  return { folders: folders.length, docs: paths.length, bytes, paths };
}

function timeCat(root) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    spawnSync("sh", ["-c", `find "${root}" -name '*.md' -print0 | xargs -0 cat > /dev/null`]);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return median(times);
}

async function pageModules() {
  const { createServer } = await import("vite");
  const server = await createServer({
    configFile: join(repo, "page/vite.config.ts"),
    server: { middlewareMode: true },
    logLevel: "error",
  });
  const load = (p) => server.ssrLoadModule(p);
  return {
    server,
    scan: await load("/workspace/scan.ts"),
    backlinks: await load("/links/backlinks.ts"),
    graph: await load("/links/graph-data.ts"),
    layout: await load("/links/layout.ts"),
  };
}

async function timeLogic(root, m) {
  const readDir = async (path) =>
    (await readdir(path, { withFileTypes: true })).map((d) => ({ name: d.name, isFile: d.isFile(), isDirectory: d.isDirectory() }));
  const read = (p) => readFile(p, "utf8");
  const entries = await m.scan.scanWorkspace(root, readDir);
  const docPath = entries.find((e) => e.name === Target + ".md").path;
  const state = { workspace: root, docPath, entries, journalEntries: [] };
  const back = [];
  const graph = [];
  let found = 0;
  let nodes = 0;
  for (let i = 0; i < runs; i++) {
    let t0 = performance.now();
    found = (await m.backlinks.backlinksOf(state, read)).length;
    back.push(performance.now() - t0);
    t0 = performance.now();
    nodes = (await m.graph.loadGraphData(entries, [], read)).nodes.length;
    graph.push(performance.now() - t0);
  }
  return { backlinks: median(back), found, graph: median(graph), nodes };
}

function timeTick(m) {
  const edges = [];
  for (let i = 0; i < 2000; i++) {
    const source = Math.floor(random() * 500);
    let target = Math.floor(random() * 500);
    if (target === source) target = (target + 1) % 500;
    edges.push({ source, target });
  }
  const times = [];
  for (let r = 0; r < runs; r++) {
    const layout = new m.layout.GraphLayout(500, edges);
    layout.fit(1000, 620);
    const t0 = performance.now();
    let ticks = 0;
    while (layout.running) {
      layout.tick();
      ticks++;
    }
    times.push((performance.now() - t0) / ticks);
  }
  return median(times);
}

async function timeApp(root, paths) {
  const harness = join(repo, "tests/e2e/harness.mjs");
  const binary = process.env.QUILLBOX_TEST_BINARY ?? join(repo, "build/quillbox-test");
  if (!existsSync(harness) || !existsSync(binary)) return null;
  const { launchApp } = await import(harness);
  const app = await launchApp({ binary });
  const clickText = (selector, text) =>
    app.evaluate(
      (s, t) => [...document.querySelectorAll(s)].find((e) => e.textContent === t).click(),
      selector,
      text,
    );
  try {
    await app.setStore({ "quillbox.workspace": root });
    await app.page.waitForFunction(() => document.querySelectorAll(".ft-file").length > 0, { timeout: 60000 });

    // Graph data: the button, until the counts are in the head; then the
    // frame rate while the layout settles.
    const graph = [];
    let head = "";
    let settle = null;
    for (let i = 0; i < runs; i++) {
      const loaded = await app.evaluate(async () => {
        const t0 = performance.now();
        [...document.querySelectorAll(".ft-btn")].find((e) => e.textContent === "图谱").click();
        while (!document.querySelector(".gp-count")) await new Promise((r) => setTimeout(r, 0));
        const loaded = performance.now() - t0;
        // Count frames until the layout rests, without holding the debugging connection.
        const count = { frames: 0, start: performance.now(), settled: 0 };
        window.__graphFrames = count;
        const frame = () => {
          count.frames++;
          if (document.querySelector(".gp-svg")?.dataset.state === "resting") count.settled = performance.now() - count.start;
          else requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        return loaded;
      });
      await app.page.waitForFunction(() => window.__graphFrames.settled > 0, { timeout: 0, polling: 1000 });
      const r = await app.evaluate(() => {
        const head = document.querySelector(".gp-count").textContent;
        [...document.querySelectorAll(".gp-head .ft-btn")].find((e) => e.textContent === "关闭").click();
        return { ...window.__graphFrames, head };
      });
      graph.push(loaded);
      head = r.head;
      settle = r;
    }

    // Backlinks after a rescan, on the document every hundredth one links to.
    await clickText(".ft-file", Target + ".md");
    await app.page.waitForFunction((n) => document.querySelector(".tb-file-name")?.textContent === n, {}, Target + ".md");
    await clickText(".lc-tab", "大纲");
    const count = () => app.evaluate(() => document.querySelectorAll(".wl-backlinks .outline-item").length);
    await app.page.waitForFunction(() => document.querySelectorAll(".wl-backlinks .outline-item").length > 0, { timeout: 60000 });
    const back = [];
    for (let i = 0; i < runs; i++) {
      const before = await count();
      await appendFile(paths[2 + i * 100], `\n再提一次 [[${Target}]]。\n`);
      back.push(
        await app.evaluate(async (n) => {
          const t0 = performance.now();
          window.dispatchEvent(new Event("focus"));
          while (document.querySelectorAll(".wl-backlinks .outline-item").length < n) await new Promise((r) => setTimeout(r, 0));
          return performance.now() - t0;
        }, before + 1),
      );
    }
    return { graph: median(graph), head, settle, backlinks: median(back), found: await count() };
  } finally {
    await app.close();
  }
}

const root = await mkdtemp(join(tmpdir(), "quillbox-links-bench-"));
const m = await pageModules();
try {
  const { folders, docs, bytes, paths } = await generate(root);
  console.log(`workspace: ${docs} documents in ${folders} folders, ${(bytes / 1e6).toFixed(1)} MB (${root})`);
  console.log(`runs: ${runs}, medians in ms`);
  const cat = timeCat(root);
  const figures = [];
  console.log(`cat of every document (floor)          ${cat.toFixed(1)}`);
  const logic = await timeLogic(root, m);
  console.log(`backlinks over Node fs                 ${logic.backlinks.toFixed(1)}  (${logic.found} found)`);
  console.log(`graph data over Node fs                ${logic.graph.toFixed(1)}  (${logic.nodes} nodes)`);
  console.log(`layout tick, 500 nodes, 2,000 edges     ${timeTick(m).toFixed(2)}`);
  if (withApp) {
    const app = await timeApp(root, paths);
    if (!app) console.log("in the app: skipped (build/quillbox-test missing)");
    else {
      console.log(`graph in the app (button→counts)       ${app.graph.toFixed(1)}  (${app.head})`);
      const fps = (app.settle.frames * 1000) / app.settle.settled;
      console.log(`graph settling in the app              ${app.settle.settled.toFixed(0)} ms, ${app.settle.frames} frames, ${fps.toFixed(1)} frames/s`);
      console.log(`backlinks after a rescan in the app    ${app.backlinks.toFixed(1)}  (${app.found} found)`);
      figures.push({ name: "backlinks after a rescan, 5,000 documents", value: app.backlinks, unit: "ms", floor: cat, floorName: "cat" });
      figures.push({ name: "graph data, 5,000 documents", value: app.graph, unit: "ms", floor: cat, floorName: "cat" });
    }
  }
  console.log("JSON: " + JSON.stringify({ figures }));
} finally {
  await m.server.close();
  await rm(root, { recursive: true, force: true });
}
