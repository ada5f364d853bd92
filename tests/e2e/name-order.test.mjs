// Names with numbers in the real app: chapters listed in their order in the
// file tree, and the settings switch back to plain collation, kept between starts.

import { test } from "node:test";
import assert from "node:assert/strict";
import { launchApp, waitFor } from "./harness.mjs";
import { fileRows, makeWorkspace, openStoredWorkspace } from "./shell-helpers.mjs";

const Numerals = ["一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"];

test("chapters are listed by their number; the settings switch goes back to collation", async (t) => {
  const files = { "附录.md": "", "01-序.md": "" };
  for (const n of Numerals) files[`正文/第${n}章.md`] = `# 第${n}章\n`;
  for (const n of [1, 2, 10]) files[`草稿/第${n}章.md`] = "";
  const ws = makeWorkspace(files);
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);

  // Folders first, then files, each by name: 草稿 (cao) before 正文 (zheng).
  const numbered = [
    "草稿", "第1章.md", "第2章.md", "第10章.md",
    "正文", ...Numerals.map((n) => `第${n}章.md`),
    "01-序.md", "附录.md",
  ];
  await waitFor(async () => (await fileRows(app)).length === numbered.length, { what: "the scan" });
  assert.deepEqual(await fileRows(app), numbered);
  await app.screenshot("name-order-tree.png");

  await app.chooseMenuItem("menu-settings");
  await app.page.waitForSelector(".settings .name-order-check");
  assert.equal(await app.evaluate(() => document.querySelector(".name-order-check").checked), true);
  await app.click(".name-order-check");
  await waitFor(async () => (await fileRows(app))[5] === "第八章.md", { what: "the tree to sort again" });
  const plain = await fileRows(app);
  // Digits character by character; pinyin order: 八 ba, 二 er, 九 jiu, 六 liu, ...
  assert.deepEqual(plain.slice(1, 4), ["第10章.md", "第1章.md", "第2章.md"]);
  assert.deepEqual(plain.slice(5, 8), ["第八章.md", "第二章.md", "第九章.md"]);
  await app.click(".settings-close");

  // The choice is kept: the page starts again with plain collation.
  await openStoredWorkspace(app, ws);
  await waitFor(async () => (await fileRows(app))[5] === "第八章.md", { what: "plain collation after a restart" });
  assert.equal(await app.evaluate(() => localStorage.getItem("quillbox.nameOrder")), "plain");
});
