// The open document and other programs in the real app: a file changed on
// disk is never overwritten by autosave, the author's version can be kept as
// a conflict copy, an unchanged document follows the file, a removed file is
// not re-created; keys typed while a switch is under way are never dropped.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";
import { hasDirtyDot, makeWorkspace, openStoredWorkspace, read, titleName, typeInEditor, waitForDialogs } from "./shell-helpers.mjs";

const Discard = "当前文档有未保存的更改，确定要放弃吗？";
const ConflictCopy = /^甲（冲突 \d{4}-\d{2}-\d{2} \d{2}\.\d{2}）\.md$/;

const noticeText = (app) => app.evaluate(() => document.querySelector(".disk-notice-text")?.textContent ?? null);
const editorText = (app) => app.evaluate(() => document.querySelector(".editor-root")?.textContent ?? "");

async function openRow(app, name) {
  await app.evaluate((n) => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === n).click(), name);
  await waitFor(async () => (await titleName(app)) === name, { what: `${name} to open` });
}

/// The window gains the focus, as after switching to another program and
/// back. The X focus round trip (xdotool) proved unreliable on some displays
/// without a window manager, so the page's own focus event is sent; what the
/// page does on it is what this test is about.
async function refocusWindow(app) {
  await app.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
}

test("another program changes the open document's file", async (t) => {
  const ws = makeWorkspace({ "甲.md": "甲的原文\n", "乙.md": "乙的原文\n" });
  const a = join(ws, "甲.md");
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);

  await t.test("the autosave does not overwrite it; the author is told, naming the file, and the text stays dirty", async () => {
    await openRow(app, "甲.md");
    // The author's keys come first: a clean document follows its file live,
    // so a change written before any key would simply be shown. Autosave
    // waits two seconds, so the other program writes first.
    await typeInEditor(app, "我的版本。");
    writeFileSync(a, "同步工具写入的版本\n");
    await waitFor(() => noticeText(app), { timeout: 8000, what: "the notice" });
    assert.equal(await noticeText(app), "「甲.md」已被其他程序修改。你的更改没有写入，磁盘上的版本保持原样。");
    assert.equal(read(a), "同步工具写入的版本\n");
    assert.equal(await hasDirtyDot(app), true);
    assert.deepEqual(await app.jsDialogs(), [], "told once, without a box over the writing");
    await app.screenshot("shell-disk-changed.png");
  });

  await t.test("另存为冲突副本 writes the author's version beside it and leaves the disk version alone", async () => {
    await app.click(".disk-keep-copy");
    const copy = await waitFor(() => readdirSync(ws).find((n) => ConflictCopy.test(n)), { what: "the conflict copy" });
    assert.match(read(join(ws, copy)), /我的版本。/);
    assert.equal(read(a), "同步工具写入的版本\n");
    await waitFor(async () => (await titleName(app)) === copy, { what: "the copy to be the open document" });
    assert.equal(await hasDirtyDot(app), false);
    assert.equal(await noticeText(app), null);
  });

  await t.test("an unchanged document follows its file when the window gains the focus", async () => {
    await openRow(app, "乙.md");
    writeFileSync(join(ws, "乙.md"), "乙：别处改过的新版\n");
    await refocusWindow(app);
    await waitFor(async () => (await editorText(app)).includes("乙：别处改过的新版"), { what: "the reload" });
    assert.equal(await hasDirtyDot(app), false);
    assert.equal(read(join(ws, "乙.md")), "乙：别处改过的新版\n");
  });
});

test("a file deleted while open is not re-created; the text waits to be saved elsewhere", async () => {
  const ws = makeWorkspace({ "甲.md": "甲的原文\n" });
  const a = join(ws, "甲.md");
  const app = await launchApp();
  try {
    await openStoredWorkspace(app, ws);
    await openRow(app, "甲.md");
    rmSync(a);
    await typeInEditor(app, "删不掉的一句。");
    await waitFor(() => noticeText(app), { timeout: 8000, what: "the notice" });
    assert.equal(await noticeText(app), "「甲.md」已被删除或移走。你的文字还在编辑器里，尚未保存，请另存到别处。");
    assert.equal(read(a), null, "autosave did not re-create it");
    assert.equal(await hasDirtyDot(app), true);

    const elsewhere = join(ws, "保住的.md");
    await app.queueDialog(elsewhere);
    await app.key("ctrl+s");
    await waitFor(() => read(elsewhere)?.includes("删不掉的一句。"), { what: "the save elsewhere" });
    const [dialog] = await app.dialogLog();
    assert.deepEqual([dialog.title, dialog.defaultPath], ["另存为", a]);
    await waitFor(async () => (await titleName(app)) === "保住的.md", { what: "the new title" });
    assert.equal(await hasDirtyDot(app), false);
    assert.equal(read(a), null);
  } finally {
    await app.close();
  }
});

// Clicks a file row and, in the same turn of the page, types into the editor:
// the keys land while the switch awaits its save and its read.
const clickRowThenType = (app, name, text) =>
  app.evaluate(
    (n, s) => {
      [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === n).click();
      document.querySelector(".editor-root [contenteditable=true]").focus();
      document.execCommand("insertText", false, s);
    },
    name,
    text,
  );

test("keys typed while a switch is under way are saved or asked about, never dropped", async (t) => {
  const ws = makeWorkspace({ "甲.md": "甲的原文\n", "乙.md": "乙的原文\n" });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);

  await t.test("a titled document saves them before the next one opens", async () => {
    await openRow(app, "甲.md");
    await typeInEditor(app, "先写的。");
    await clickRowThenType(app, "乙.md", "切换时补的。");
    await waitFor(async () => (await titleName(app)) === "乙.md", { what: "乙 to open" });
    await waitFor(() => read(join(ws, "甲.md"))?.includes("切换时补的。"), { what: "the late keys on disk" });
    assert.match(read(join(ws, "甲.md")), /先写的。/);
  });

  await t.test("an untitled document asks again; Cancel keeps every key", async () => {
    // the page starts on a blank untitled document
    await app.reload();
    await waitFor(async () => (await titleName(app)) === "未命名", { what: "the untitled document" });
    await typeInEditor(app, "无题的开头");
    await waitFor(() => hasDirtyDot(app), { what: "the dirty dot" });
    const before = (await app.jsDialogs()).length;
    await app.queueConfirm(true);
    await app.queueConfirm(false);
    await clickRowThenType(app, "甲.md", "答完又写");
    const dialogs = await waitForDialogs(app, before + 2);
    assert.deepEqual(dialogs.slice(before).map((d) => [d.message, d.accepted]), [
      [Discard, true],
      [Discard, false],
    ]);
    assert.equal(await titleName(app), "未命名");
    assert.match(await editorText(app), /无题的开头[\s\S]*答完又写|答完又写[\s\S]*无题的开头/);
  });

  await t.test("a double click on a row asks once", async () => {
    await app.reload();
    await waitFor(async () => (await titleName(app)) === "未命名", { what: "the untitled document" });
    await typeInEditor(app, "又一个无题");
    await waitFor(() => hasDirtyDot(app), { what: "the dirty dot" });
    const before = (await app.jsDialogs()).length;
    await app.queueConfirm(true);
    // the second click arrives while the first one's question is answered
    // and its read is under way
    await app.evaluate(() => {
      const row = document.querySelector(".ft-file[title='乙.md']");
      row.click();
      row.click();
    });
    await waitFor(async () => (await titleName(app)) === "乙.md", { what: "乙 to open" });
    const after = await app.jsDialogs();
    assert.deepEqual(after.slice(before).map((d) => d.message), [Discard]);
  });
});

test("the menu's 关闭窗口 settles unsaved work before the window closes", async () => {
  const ws = makeWorkspace({ "长文.md": "第一段。\n" });
  const app = await launchApp();
  try {
    await openStoredWorkspace(app, ws);
    await openRow(app, "长文.md");
    await typeInEditor(app, "第二段。");
    // The app may end before the request is answered.
    await app.chooseMenuItem("menu-close-window").catch(() => {});
    const { code } = await app.waitForExit();
    assert.equal(code, 0);
    assert.match(read(join(ws, "长文.md")), /第一段。[\s\S]*第二段。/);
  } finally {
    await app.close();
  }
});
