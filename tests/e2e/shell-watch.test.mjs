// The app follows the disk while the author looks at the window: no focus
// change is sent in these tests. Another program replaces, deletes and
// re-creates the open document, a checkout writes hundreds of files at once,
// and a workspace too big to watch falls back to the focus refresh.

import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";
import { fileRows, hasDirtyDot, makeWorkspace, openStoredWorkspace, read, titleName, typeInEditor } from "./shell-helpers.mjs";

const editorText = (app) => app.evaluate(() => document.querySelector(".editor-root")?.textContent ?? "");
const noticeText = (app) => app.evaluate(() => document.querySelector(".disk-notice-text")?.textContent ?? null);
const scans = (app) => app.evaluate(() => Number(document.querySelector(".app")?.dataset.scan));
const limitNotice = (app) => app.evaluate(() => [...document.querySelectorAll(".watch-limited")].map((e) => e.textContent));

async function openRow(app, name) {
  await app.evaluate((n) => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === n).click(), name);
  await waitFor(async () => (await titleName(app)) === name, { what: `${name} to open` });
}

/// Whether the page has heard a focus event since the test began: none is sent.
async function watchFocus(app) {
  await app.evaluate(() => {
    window.__focusSeen = 0;
    window.addEventListener("focus", () => window.__focusSeen++);
  });
  return () => app.evaluate(() => window.__focusSeen);
}

test("the open document and the tree follow other programs live", async (t) => {
  const ws = makeWorkspace({ "甲.md": "甲的原文\n", "乙.md": "乙的原文\n", "src/旧.md": "旧\n" });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  const focusSeen = await watchFocus(app);

  await t.test("a sync tool's atomic rename over the open, clean document shows its text", async () => {
    await openRow(app, "甲.md");
    writeFileSync(join(ws, ".甲.md.sync-tmp"), "同步工具换上的新版\n");
    renameSync(join(ws, ".甲.md.sync-tmp"), join(ws, "甲.md"));
    await waitFor(async () => (await editorText(app)).includes("同步工具换上的新版"), { what: "the new text" });
    assert.equal(await hasDirtyDot(app), false);
    assert.equal(read(join(ws, "甲.md")), "同步工具换上的新版\n");
    await app.screenshot("shell-watch-atomic-rename.png");
  });

  await t.test("keys typed while a clean document follows its file all land on the new text, in the same editor", async () => {
    await waitFor(async () => !(await hasDirtyDot(app)), { what: "a clean document" });
    await typeInEditor(app, "");
    // the editor's surface is marked, to tell whether it is built anew
    await app.evaluate(() => (document.querySelector(".editor-root .ProseMirror").dataset.original = "yes"));
    const before = read(join(ws, "甲.md"));
    const added = "另一个程序在开头加的一段。\n\n";
    writeFileSync(join(ws, ".甲.md.sync-tmp"), added + before);
    renameSync(join(ws, ".甲.md.sync-tmp"), join(ws, "甲.md"));
    // typing starts the moment the page takes up the new version and goes
    // on for longer than building an editor takes
    await waitFor(
      () =>
        app.evaluate(() => {
          const surface = document.querySelector(".editor-root .ProseMirror");
          return !surface?.dataset.original || surface.textContent.includes("另一个程序");
        }),
      { what: "the page to take up the new version", interval: 2 },
    );
    const keys = "abcdefghijklmnopqrstuvwxyz0123456789";
    await app.page.keyboard.type(keys, { delay: 15 });
    await waitFor(async () => (await editorText(app)).includes(keys), { what: "every key" });
    const state = await app.evaluate(() => {
      const surface = document.querySelector(".editor-root .ProseMirror");
      return { same: surface?.dataset.original === "yes", focused: !!surface?.contains(document.activeElement) || document.activeElement === surface };
    });
    assert.deepEqual(state, { same: true, focused: true });
    // the autosave writes the keys on top of the other program's version
    await waitFor(() => read(join(ws, "甲.md")) === added + before.replace(/\n$/, keys + "\n"), { what: "the keys saved over the new version", timeout: 10000 });
    assert.equal(await noticeText(app), null);
    await app.screenshot("shell-watch-typing-through-reload.png");
  });

  await t.test("deleted, the document waits to be saved elsewhere; re-created, it shows the new file", async () => {
    rmSync(join(ws, "甲.md"));
    await waitFor(() => noticeText(app), { what: "the notice of the deletion" });
    assert.equal(await noticeText(app), "「甲.md」已被删除或移走。你的文字还在编辑器里，尚未保存，请另存到别处。");
    await waitFor(async () => !(await fileRows(app)).includes("甲.md"), { what: "the row to go" });
    writeFileSync(join(ws, "甲.md"), "重新建的甲\n");
    await waitFor(async () => (await editorText(app)).includes("重新建的甲"), { what: "the re-created text" });
    assert.equal(await noticeText(app), null);
    assert.equal(read(join(ws, "甲.md")), "重新建的甲\n");
  });

  await t.test("a checkout of 500 files while a clean document is open gives one refresh", async () => {
    const before = await scans(app);
    for (let d = 0; d < 20; d++) {
      mkdirSync(join(ws, "src", `模块${d}`), { recursive: true });
      for (let f = 0; f < 25; f++) writeFileSync(join(ws, "src", `模块${d}`, `文件${f}.md`), `第 ${d}-${f} 个\n`);
    }
    writeFileSync(join(ws, "甲.md"), "检出后的甲\n");
    rmSync(join(ws, "src", "旧.md"));
    await waitFor(async () => (await editorText(app)).includes("检出后的甲"), { what: "the checked-out text" });
    // one more change after the checkout: once it shows, every refresh the checkout caused has landed
    writeFileSync(join(ws, "zz-标记.md"), "标记\n");
    await waitFor(async () => (await fileRows(app)).includes("zz-标记.md"), { what: "the marker" });
    const refreshes = (await scans(app)) - before - 1;
    console.log(`500-file checkout: ${refreshes} workspace refresh(es)`);
    assert.ok(refreshes >= 1 && refreshes <= 3, `${refreshes} refreshes for one checkout`);
    const rows = await fileRows(app);
    assert.ok(rows.includes("模块19"), "the new folders are in the tree");
    assert.ok(!rows.includes("旧.md"), "the removed file is gone");
    assert.equal(await hasDirtyDot(app), false);
    await app.screenshot("shell-watch-checkout.png");
  });

  await t.test("a change under a document with unsaved text shows the conflict bar at once", async () => {
    await openRow(app, "乙.md");
    await typeInEditor(app, "我还没保存的话。");
    await waitFor(() => hasDirtyDot(app), { what: "the unsaved mark" });
    writeFileSync(join(ws, "乙.md"), "别处写入的乙\n");
    await waitFor(() => noticeText(app), { what: "the conflict notice" });
    assert.equal(await noticeText(app), "「乙.md」已被其他程序修改。你的更改没有写入，磁盘上的版本保持原样。");
    assert.equal(read(join(ws, "乙.md")), "别处写入的乙\n");
  });

  assert.equal(await focusSeen(), 0, "no focus event took part");
});

test("a workspace with more folders than may be watched falls back to the focus refresh and says so once", async () => {
  const files = { "甲.md": "甲的原文\n" };
  for (let i = 0; i < 6; i++) files[`夹${i}/说明.md`] = "说明\n";
  const ws = makeWorkspace(files);
  const app = await launchApp({ env: { QUILLBOX_WATCH_MOST_FOLDERS: "4" } });
  try {
    await openStoredWorkspace(app, ws);
    await waitFor(async () => (await limitNotice(app)).length === 1, { what: "the notice" });
    assert.deepEqual(await limitNotice(app), [
      "这个工作区的文件夹太多，超出了系统允许监视的数量：其他程序对文件的改动，将在窗口重新获得焦点时显示。知道了",
    ]);
    await app.screenshot("shell-watch-limited.png");
    await openRow(app, "甲.md");
    assert.equal((await limitNotice(app)).length, 1, "said once, not again for each document");
    // the open document itself is still followed
    writeFileSync(join(ws, "甲.md"), "改过的甲\n");
    await waitFor(async () => (await editorText(app)).includes("改过的甲"), { what: "the open document to follow" });
    // a new file shows once the window gains the focus
    writeFileSync(join(ws, "新.md"), "新\n");
    await app.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
    await waitFor(async () => (await fileRows(app)).includes("新.md"), { what: "the focus refresh" });
    await app.click(".watch-limited-dismiss");
    assert.deepEqual(await limitNotice(app), []);
  } finally {
    await app.close();
  }
});
