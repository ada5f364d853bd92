// Wiki links, the outline, backlinks and the link graph in the real app.

import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";
import { makeWorkspace, openStoredWorkspace, read, titleName, typeInEditor, waitForDialogs } from "./shell-helpers.mjs";

const filler = (n) => Array.from({ length: n }, (_, i) => `第 ${i + 1} 段，写一些占位的文字，让正文长到需要滚动。`).join("\n\n");

/// Clicks the row of the left column whose text is `text`.
async function clickRow(app, selector, text) {
  await app.evaluate(
    (sel, t) => {
      const row = [...document.querySelectorAll(sel)].find((e) => e.textContent === t);
      if (!row) throw new Error("no row " + t);
      row.click();
    },
    selector,
    text,
  );
}

async function openFromTree(app, fileName) {
  await clickRow(app, ".ft-file", fileName);
  await waitFor(async () => (await titleName(app)) === fileName, { what: `${fileName} to open` });
  await app.page.waitForSelector(".editor-root [contenteditable=true]");
}

async function showTab(app, label) {
  await clickRow(app, ".lc-tab", label);
}

test("wiki links open documents or offer to create them; the outline jumps; backlinks open", async (t) => {
  const ws = makeWorkspace({
    "首页.md": `# 首页\n\n见 [[读书]] 与 [[新篇]]，还有 [[Alpha]]。\n\n## 第二节\n\n${filler(40)}\n\n### 第三节\n\n${filler(40)}\n`,
    "读书.md": "# 读书\n\n回到 [[首页]]。\n",
    "卷一/札记.md": "提到 [[读书]]，在代码里也算：`[[首页]]`\n",
    "alpha.md": "小写的名字\n",
  });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openFromTree(app, "首页.md");

  await t.test("links are drawn present or missing, letter case counting", async () => {
    const marks = await app.evaluate(() =>
      [...document.querySelectorAll(".wl-link")].map((e) => [e.dataset.target, e.classList.contains("wl-missing")]),
    );
    assert.deepEqual(marks, [
      ["读书", false],
      ["新篇", true],
      ["Alpha", true],
    ]);
  });

  await t.test("the outline lists the headings by level and jumps to one", async () => {
    await showTab(app, "大纲");
    const rows = await app.evaluate(() =>
      [...document.querySelectorAll(".outline-list > .outline-item")].map((e) => [
        e.textContent,
        e.className,
        getComputedStyle(e).paddingLeft,
        getComputedStyle(e).fontWeight,
      ]),
    );
    assert.deepEqual(rows, [
      ["首页", "ft-file outline-item outline-l1", "12px", "600"],
      ["第二节", "ft-file outline-item outline-l2", "28px", "400"],
      ["第三节", "ft-file outline-item outline-l3", "44px", "400"],
    ]);
    await clickRow(app, ".outline-item", "第三节");
    await waitFor(
      () =>
        app.evaluate(() => {
          const pane = document.querySelector(".editor-pane").getBoundingClientRect();
          const h3 = document.querySelector(".editor-root h3").getBoundingClientRect();
          return pane.top > 0 && Math.abs(h3.top - pane.top) < 2;
        }),
      { what: "the third heading at the top of the pane" },
    );
  });

  await t.test("backlinks list the documents linking here, code included", async () => {
    await showTab(app, "文件");
    await openFromTree(app, "读书.md");
    await showTab(app, "大纲");
    await waitFor(
      async () =>
        (await app.evaluate(() => [...document.querySelectorAll(".wl-backlinks .outline-item")].map((e) => e.textContent))).join() ===
        "札记,首页",
      { what: "the backlinks of 读书" },
    );
    assert.equal(await app.evaluate(() => document.querySelector(".wl-backlinks").firstChild.textContent), "反向链接");
  });

  await t.test("a backlink opens its document", async () => {
    await clickRow(app, ".wl-backlinks .outline-item", "首页");
    await waitFor(async () => (await titleName(app)) === "首页.md", { what: "首页 to open" });
    await waitFor(
      async () => (await app.evaluate(() => [...document.querySelectorAll(".wl-backlinks .outline-item")].map((e) => e.textContent))).join() === "札记,读书",
      { what: "the backlinks of 首页" },
    );
    await app.screenshot("links-outline-backlinks.png");
  });

  await t.test("a click on a link opens its document", async () => {
    await app.page.waitForSelector(".wl-link[data-target='读书']");
    await app.click(".wl-link[data-target='读书']");
    await waitFor(async () => (await titleName(app)) === "读书.md", { what: "读书 to open" });
    await app.click(".wl-link[data-target='首页']");
    await waitFor(async () => (await titleName(app)) === "首页.md", { what: "首页 to open again" });
  });

  await t.test("a missing link asks; Cancel changes nothing", async () => {
    await app.page.waitForSelector(".wl-link[data-target='新篇']");
    const before = (await app.jsDialogs()).length;
    await app.queueConfirm(false);
    await app.click(".wl-link[data-target='新篇']");
    const dialogs = await waitForDialogs(app, before + 1);
    assert.deepEqual(dialogs.slice(before), [{ type: "confirm", message: "未找到《新篇》，在工作区新建该文档？", accepted: false }]);
    assert.equal(read(join(ws, "新篇.md")), null);
    assert.equal(await titleName(app), "首页.md");
  });

  await t.test("OK saves the open document first, creates the file at the top level and opens it", async () => {
    await typeInEditor(app, "临走前补一句。");
    const before = (await app.jsDialogs()).length;
    await app.click(".wl-link[data-target='新篇']");
    await waitFor(async () => (await titleName(app)) === "新篇.md", { what: "新篇 to open" });
    const dialogs = await app.jsDialogs();
    assert.deepEqual(dialogs.slice(before), [{ type: "confirm", message: "未找到《新篇》，在工作区新建该文档？", accepted: true }]);
    assert.equal(read(join(ws, "新篇.md")), "");
    assert.match(read(join(ws, "首页.md")), /临走前补一句。/);
  });

  await t.test("a link differing only in letter case offers a new document", async () => {
    await showTab(app, "文件");
    await openFromTree(app, "首页.md");
    const before = (await app.jsDialogs()).length;
    await app.queueConfirm(false);
    await app.click(".wl-link[data-target='Alpha']");
    const dialogs = await waitForDialogs(app, before + 1);
    assert.equal(dialogs.at(-1).message, "未找到《Alpha》，在工作区新建该文档？");
  });
});

/// The screen position of a graph node, by its name.
function nodeCentre(app, name) {
  return app.evaluate((n) => {
    const g = [...document.querySelectorAll(".gp-node")].find((e) => e.querySelector(".gp-label").textContent === n);
    const b = g.querySelector("circle").getBoundingClientRect();
    return [b.x + b.width / 2, b.y + b.height / 2];
  }, name);
}

const graphCount = (app) => app.evaluate(() => document.querySelector(".gp-count")?.textContent ?? null);
const graphResting = (app) =>
  waitFor(() => app.evaluate(() => document.querySelector(".gp-svg")?.dataset.state === "resting"), {
    timeout: 90000,
    what: "the layout to rest",
  });

async function openGraph(app) {
  await clickRow(app, ".ft-btn", "图谱");
  await app.page.waitForSelector(".gp-overlay");
}

async function drag(app, [x, y], [dx, dy]) {
  const mouse = app.page.mouse;
  await mouse.move(x, y);
  await mouse.down();
  const steps = 5;
  for (let i = 1; i <= steps; i++) await mouse.move(x + (dx * i) / steps, y + (dy * i) / steps);
  await mouse.up();
}

test("the link graph: counts, drawing, drag, click to open, reload on a rescan", async (t) => {
  const ws = makeWorkspace({
    "甲.md": "[[乙]] [[丙]] [[甲]]",
    "乙.md": "[[甲]]",
    "丙.md": "无链接",
    "丁.md": "孤立的一篇",
  });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await openFromTree(app, "甲.md");

  await t.test("the head counts documents and links; the open document is marked", async () => {
    await openGraph(app);
    await waitFor(async () => (await graphCount(app)) === "4 个文档 · 2 条链接", { what: "the graph's counts" });
    const nodes = await app.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll(".gp-node")].map((g) => [g.querySelector(".gp-label").textContent, g.getAttribute("class")]),
      ),
    );
    assert.deepEqual(nodes, {
      甲: "gp-node gp-current",
      乙: "gp-node",
      丙: "gp-node",
      丁: "gp-node gp-isolated",
    });
    assert.equal(await app.evaluate(() => document.querySelectorAll(".gp-edge").length), 2);
    await graphResting(app);
    await app.screenshot("links-graph-light.png");
  });

  await t.test("a drag over 4 px moves the node and opens nothing", async () => {
    const from = await nodeCentre(app, "丙");
    await drag(app, from, [60, 40]);
    await graphResting(app);
    const to = await nodeCentre(app, "丙");
    assert.ok(Math.abs(to[0] - from[0]) + Math.abs(to[1] - from[1]) > 20, `moved from ${from} to ${to}`);
    assert.equal(await titleName(app), "甲.md");
    assert.ok(await app.evaluate(() => !!document.querySelector(".gp-overlay")));
  });

  await t.test("the graph loads again when the workspace is rescanned", async () => {
    writeFileSync(join(ws, "戊.md"), "[[丁]]");
    await app.evaluate(() => window.dispatchEvent(new Event("focus")));
    await waitFor(async () => (await graphCount(app)) === "5 个文档 · 3 条链接", { what: "the reloaded graph" });
    await graphResting(app);
  });

  await t.test("the wheel zooms about the pointer and a drag on the background pans", async () => {
    const transform = () => app.evaluate(() => document.querySelector(".gp-svg > g").getAttribute("transform"));
    const svg = await app.evaluate(() => {
      const b = document.querySelector(".gp-svg").getBoundingClientRect();
      return [b.x, b.y];
    });
    const at = await nodeCentre(app, "甲");
    await app.page.mouse.move(at[0], at[1]);
    await app.page.mouse.wheel({ deltaY: -1000 * Math.log(2) });
    const scale = async () => Number((await transform()).match(/scale\(([\d.e-]+)\)/)[1]);
    await waitFor(async () => Math.abs((await scale()) - 2) < 0.01, { what: "the zoom to double" });
    const after = await nodeCentre(app, "甲");
    assert.ok(Math.abs(after[0] - at[0]) + Math.abs(after[1] - at[1]) < 2, `the node under the pointer stays: ${at} → ${after}`);
    const corner = [svg[0] + 10, svg[1] + 10];
    const before = await transform();
    await drag(app, corner, [30, 20]);
    const [, x0, y0] = before.match(/translate\(([-\d.e]+),([-\d.e]+)\)/).map(Number);
    const [, x1, y1] = (await transform()).match(/translate\(([-\d.e]+),([-\d.e]+)\)/).map(Number);
    assert.ok(Math.abs(x1 - x0 - 30) < 1 && Math.abs(y1 - y0 - 20) < 1, `panned from ${before} to ${await transform()}`);
    assert.equal(await titleName(app), "甲.md");
  });

  await t.test("a gesture on a node that the system cancels opens nothing", async () => {
    await app.evaluate(() => {
      const g = [...document.querySelectorAll(".gp-node")].find((e) => e.querySelector(".gp-label").textContent === "乙");
      const b = g.querySelector("circle").getBoundingClientRect();
      const at = { bubbles: true, cancelable: true, pointerId: 7, button: 0, clientX: b.x + b.width / 2, clientY: b.y + b.height / 2, isPrimary: true };
      g.querySelector("circle").dispatchEvent(new PointerEvent("pointerdown", at));
      g.querySelector("circle").dispatchEvent(new PointerEvent("pointercancel", at));
    });
    // a pan afterwards: once it has moved the drawing, the cancel was handled long before
    const svg = await app.evaluate(() => {
      const b = document.querySelector(".gp-svg").getBoundingClientRect();
      return [b.x + 10, b.y + 10];
    });
    const before = await app.evaluate(() => document.querySelector(".gp-svg > g").getAttribute("transform"));
    await drag(app, svg, [10, 10]);
    await waitFor(async () => (await app.evaluate(() => document.querySelector(".gp-svg > g").getAttribute("transform"))) !== before, {
      what: "the pan",
    });
    assert.equal(await titleName(app), "甲.md");
    assert.ok(await app.evaluate(() => !!document.querySelector(".gp-overlay")));
  });

  await t.test("a click on a node (a move of at most 4 px) closes the graph and opens it", async () => {
    const at = await nodeCentre(app, "乙");
    await drag(app, at, [2, 2]);
    await waitFor(async () => (await titleName(app)) === "乙.md", { what: "乙 to open" });
    assert.equal(await app.evaluate(() => !!document.querySelector(".gp-overlay")), false);
  });

  await t.test("Escape and a mouse-down beside the dialog close it", async () => {
    await openGraph(app);
    await app.page.keyboard.press("Escape");
    await waitFor(() => app.evaluate(() => !document.querySelector(".gp-overlay")), { what: "Escape to close" });
    await openGraph(app);
    await app.page.mouse.click(5, 300);
    await waitFor(() => app.evaluate(() => !document.querySelector(".gp-overlay")), { what: "the overlay click to close" });
  });

  await t.test("in a dark theme", async () => {
    await app.setStore({ "quillbox.theme": "dark" });
    await app.page.waitForSelector(".ft-file");
    await openFromTree(app, "甲.md");
    await openGraph(app);
    await graphResting(app);
    await app.screenshot("links-graph-dark.png");
    await app.page.keyboard.press("Escape");
  });

  await t.test("501 documents show 500 nodes and the notice", async () => {
    // d0 … d250 form a chain of 250 links; the other 250 have none, so one of those goes.
    const files = {};
    for (let i = 0; i <= 500; i++) files[`篇${String(i).padStart(3, "0")}.md`] = i < 250 ? `[[篇${String(i + 1).padStart(3, "0")}]]` : "";
    const big = makeWorkspace(files);
    await openStoredWorkspace(app, big);
    await openGraph(app);
    await waitFor(async () => (await graphCount(app)) === "500 个文档 · 250 条链接", { what: "the cut graph's counts" });
    assert.equal(await app.evaluate(() => document.querySelector(".gp-notice")?.textContent), "文档太多，图谱暂只显示前 500 个节点");
    assert.equal(await app.evaluate(() => document.querySelectorAll(".gp-node").length), 500);
    await graphResting(app);
    await app.screenshot("links-graph-500-dark.png");
  });
});
