// Draft history in the real app: the version on disk before the first write
// of a session and every autosave keep a snapshot in the app's data folder
// (never in the workspace); "历史版本" lists them with their 字数 and the
// difference against the current text, and restores an earlier one as an
// edit that the autosave writes.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";
import { hasDirtyDot, makeWorkspace, openStoredWorkspace, read, titleName, typeInEditor } from "./shell-helpers.mjs";

const AutosaveMs = 2000;

/// Adds a sentence at the end of the text as one input (as an input method
/// commits it), so that each sentence is one change and one autosave.
async function appendAtOnce(app, text) {
  await typeInEditor(app, "");
  await app.page.keyboard.sendCharacter(text);
}

const items = (app) =>
  app.evaluate(() =>
    [...document.querySelectorAll(".history-item")].map((li) => ({
      count: li.querySelector(".history-count").textContent,
      changes: li.querySelector(".history-changes").textContent,
    })),
  );

function filesUnder(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => join(e.parentPath ?? e.path, e.name));
}

test("draft history", async (t) => {
  const ws = makeWorkspace({ "稿.md": "开头。\n" });
  const doc = join(ws, "稿.md");
  const app = await launchApp();
  t.after(() => app.close());
  // Every save kept: the interval is a setting.
  await openStoredWorkspace(app, ws, { "quillbox.historyIntervalMinutes": "0" });
  await app.evaluate(() => document.querySelector(".ft-file").click());
  await waitFor(async () => (await titleName(app)) === "稿.md", { what: "the document to open" });

  await t.test("the disk version and three autosaves keep four snapshots in the data folder, none in the workspace", async () => {
    for (const sentence of ["第一句。", "第二句。", "第三句。"]) {
      await appendAtOnce(app, sentence);
      await waitFor(() => read(doc)?.includes(sentence), { timeout: 8000, what: `the autosave of ${sentence}` });
    }
    await waitFor(() => filesUnder(join(app.dataDir, "history")).filter((f) => f.endsWith(".br")).length === 4, {
      what: "four stored snapshots",
    });
    assert.deepEqual(filesUnder(ws), [doc]);
  });

  await t.test("历史版本 lists them newest first with 字数 and the difference", async () => {
    await app.click(".tb-history");
    await waitFor(async () => {
      const list = await items(app);
      return list.length === 4 && list.every((i) => i.changes !== "");
    }, { what: "the listed snapshots" });
    assert.deepEqual(await items(app), [
      { count: "11 字", changes: "与当前文本相同" },
      { count: "8 字", changes: "增 1 行 · 删 1 行" },
      { count: "5 字", changes: "增 1 行 · 删 1 行" },
      { count: "2 字", changes: "增 1 行 · 删 1 行" },
    ]);
    await app.page.click(".history-item:nth-child(3)");
    await waitFor(() => app.evaluate(() => document.querySelector(".history-removed")?.textContent === "开头。第一句。\n"), {
      what: "the difference of the oldest snapshot",
    });
    await app.screenshot("history-view.png");
  });

  await t.test("restoring one is an edit: the autosave writes it, and the text it replaced stays listed", async () => {
    await app.click(".history-restore");
    await waitFor(() => app.evaluate(() => document.querySelector(".editor-root .ProseMirror")?.textContent === "开头。第一句。"), {
      what: "the restored text in the editor",
    });
    await waitFor(() => read(doc) === "开头。第一句。\n", { timeout: 8000, what: "the autosave of the restored text" });
    await waitFor(async () => !(await hasDirtyDot(app)), { what: "the dot to go" });
    await app.click(".tb-history");
    await waitFor(async () => (await items(app)).length === 5, { what: "the restored version listed" });
    const counts = (await items(app)).map((i) => i.count);
    assert.deepEqual(counts, ["5 字", "11 字", "8 字", "5 字", "2 字"]);
  });
});
