// A rename in the file tree of the real app: the links to the old name in
// three other documents follow it once the author agrees, aliases, heading
// parts and code left as they were, each earlier text kept in the history.

import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { launchApp, SHOTS, waitFor } from "./harness.mjs";
import { fileRows, makeWorkspace, openStoredWorkspace, read, waitForDialogs } from "./shell-helpers.mjs";
import { writeFileSync, mkdirSync } from "node:fs";
import { createTwoFilesPatch } from "diff";

const Before = {
  "人物/林秋.md": "# 林秋\n\n她十七岁离家。\n",
  "第一章.md": "雨夜，[[林秋]]推门进来。\n\n```\n[[林秋]] 写在代码里，不动\n```\n",
  "第二章.md": "那封信是[[林秋#离家|她]]写的，`[[林秋]]`不动。\n",
  "笔记/线索.md": "- [[林秋]]\n- [[林秋#离家]]\n- [[林秋家]] 是另一篇\n",
  "无关.md": "没有链接。\n",
};
const After = {
  "第一章.md": "雨夜，[[林晚秋]]推门进来。\n\n```\n[[林秋]] 写在代码里，不动\n```\n",
  "第二章.md": "那封信是[[林晚秋#离家|她]]写的，`[[林秋]]`不动。\n",
  "笔记/线索.md": "- [[林晚秋]]\n- [[林晚秋#离家]]\n- [[林秋家]] 是另一篇\n",
};

test("renaming a document updates the links to it in three documents", async (t) => {
  const ws = makeWorkspace(Before);
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await waitFor(async () => (await fileRows(app)).includes("林秋.md"), { what: "the scan" });

  // Open first, so the double click below only renames.
  const selector = `.ft-file[data-path="${join(ws, "人物/林秋.md")}"]`;
  await app.click(selector);
  await waitFor(() => app.evaluate(() => document.querySelector(".ft-file.active")?.textContent === "林秋.md"), { what: "the document to open" });
  await (await app.page.$(selector)).click({ clickCount: 2 });
  await app.page.waitForSelector(".ft-rename-input");
  await waitFor(() => app.evaluate(() => document.activeElement?.classList.contains("ft-rename-input")), { what: "the name input's focus" });
  // The name is selected without its extension: typing replaces it.
  await app.type("林晚秋");
  await app.queueConfirm(true);
  await app.page.keyboard.press("Enter");

  assert.deepEqual(await waitForDialogs(app, 1), [{ type: "confirm", message: "更新 3 篇文档中的 4 处链接？", accepted: true }]);
  await waitFor(() => Object.entries(After).every(([name, text]) => read(join(ws, name)) === text), {
    what: "the links to be rewritten",
  });
  assert.equal(read(join(ws, "人物/林秋.md")), null);
  assert.equal(read(join(ws, "人物/林晚秋.md")), Before["人物/林秋.md"]);
  const diffs = [];
  for (const [name, text] of Object.entries(After)) {
    assert.equal(read(join(ws, name)), text, name);
    diffs.push(createTwoFilesPatch(name, name, Before[name], text, "", "", { context: 1 }));
  }
  assert.equal(read(join(ws, "无关.md")), Before["无关.md"]);
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, "links-rename.diff"), diffs.join("\n"));

  // Each changed document's earlier text is in its history, to go back to.
  for (const name of Object.keys(After)) {
    const snapshots = await app.request("history", "list", { path: join(ws, name) });
    const texts = await Promise.all(snapshots.map((s) => app.request("history", "read", { hash: s.hash })));
    assert.ok(texts.includes(Before[name]), name + " keeps its earlier text");
  }
  await waitFor(async () => (await fileRows(app)).includes("林晚秋.md"), { what: "the tree to show the new name" });
  await app.screenshot("links-rename-tree.png");
});
