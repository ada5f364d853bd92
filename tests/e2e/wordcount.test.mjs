// The 字数 in the title bar of the real app: the document's count with its
// reading time, the selection's count beside it, and a new count after an edit.

import { test } from "node:test";
import assert from "node:assert/strict";
import { launchApp, waitFor } from "./harness.mjs";
import { makeWorkspace, openStoredWorkspace, titleName, typeInEditor } from "./shell-helpers.mjs";

const countText = (app) => app.evaluate(() => document.querySelector(".tb-word-count")?.textContent);

test("字数 in the title bar", async (t) => {
  const ws = makeWorkspace({
    "第一章.md":
      "---\ntitle: Draft\n---\n# 第一章 Intro\n\n他说：“Hello, 世界！”见[[人物表|主角]]。\n\n![封面](images/cover.png)\n\n```js\nlet x = 1\n```\n\n完。\n",
  });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await app.evaluate(() => document.querySelector(".ft-file").click());
  await waitFor(async () => (await titleName(app)) === "第一章.md", { what: "the document to open" });

  await t.test("the open document's count and reading time", async () => {
    // 第一章 Intro (4) 他说 Hello 世界 见 主角 (8) 封面 (2) let x 1 (3) 完 (1)
    await waitFor(async () => (await countText(app)) === "全文 18 字 · 阅读约 1 分钟", { what: "the count" });
  });

  await t.test("a selection adds its own count", async () => {
    await app.evaluate(() => {
      const p = [...document.querySelectorAll(".editor-root p")].find((e) => e.textContent.startsWith("他说"));
      const range = document.createRange();
      range.selectNodeContents(p);
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
    });
    await waitFor(async () => (await countText(app)) === "全文 18 字 · 选中 8 字 · 阅读约 1 分钟", {
      what: "the selection's count",
    });
    await app.screenshot("title-bar-word-count.png");
  });

  await t.test("typing is counted after a pause", async () => {
    await typeInEditor(app, "又一句 more words");
    await waitFor(async () => (await countText(app))?.startsWith("全文 23 字"), { what: "the new count" });
  });
});
