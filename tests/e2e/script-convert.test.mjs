// 简繁 in the real app: the whole document converted from the title bar,
// code and link targets left alone, one ⌘Z takes it back, and the saved
// Markdown keeps its syntax.

import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";
import { makeWorkspace, openStoredWorkspace, read } from "./shell-helpers.mjs";

const Source = "# 软件说明\n\n鼠标和软件的信息见[[软件说明]]，**头发**与`软件代码`。\n\n```\n软件 = 1\n```\n";
const Converted = "# 軟體說明\n\n滑鼠和軟體的資訊見[[软件说明]]，**頭髮**與`软件代码`。\n\n```\n软件 = 1\n```\n";

test("简 → 繁 (Taiwan, with phrases) of the whole document, undone with one ⌘Z", async (t) => {
  const ws = makeWorkspace({ "说明.md": Source });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await app.click(".ft-file[data-path$='说明.md']");
  await app.page.waitForSelector(".editor-root [contenteditable=true]");
  const text = () => app.evaluate(() => document.querySelector(".editor-root .ProseMirror").textContent);
  const before = await text();

  await app.click(".tb-script");
  await app.page.waitForSelector(".script-menu");
  await app.screenshot("script-convert-menu.png");
  await app.click(".script-item[data-direction='s2twp']");
  await waitFor(async () => (await text()).includes("滑鼠和軟體的資訊"), { what: "the conversion" });
  await app.key("ctrl+s");
  await waitFor(() => read(join(ws, "说明.md")) === Converted, { what: "the converted document to be saved" });

  await app.evaluate(() => document.querySelector(".editor-root .ProseMirror").focus());
  await app.key("ctrl+z");
  await waitFor(async () => (await text()) === before, { what: "one undo to take it all back" });
});
