// The page shell's document lifecycle in the real app: workspace, new
// documents, autosave, the discard question, quitting, moving and the journal.

import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { launchApp, sleep, waitFor } from "./harness.mjs";
import {
  dragRow,
  fileRows,
  hasDirtyDot,
  makeWorkspace,
  openStoredWorkspace,
  read,
  titleName,
  today,
  typeInEditor,
  waitForDialogs,
} from "./shell-helpers.mjs";

const Discard = "当前文档有未保存的更改，确定要放弃吗？";

test("a workspace: open, create, autosave, refuse a taken name", async (t) => {
  const ws = makeWorkspace({ "旧稿.md": "旧稿的原文\n", "卷一/序.md": "# 序\n" });
  const app = await launchApp();
  t.after(() => app.close());

  await t.test("the folder chosen with 打开 becomes the workspace and is listed", async () => {
    await app.queueDialog(ws);
    await app.click(".ft-empty-btn");
    await waitFor(async () => (await fileRows(app)).length === 3, { what: "the scan" });
    assert.deepEqual(await fileRows(app), ["卷一", "序.md", "旧稿.md"]);
    const [dialog] = await app.dialogLog();
    assert.equal(dialog.title, "选择工作区文件夹");
    assert.equal(await app.evaluate(() => localStorage.getItem("quillbox.workspace")), ws);
  });

  await t.test("⌘N shows the name input; Enter creates the document and opens it", async () => {
    await app.key("ctrl+n");
    await app.page.waitForSelector(".ft-new-input");
    await waitFor(() => app.evaluate(() => document.activeElement?.classList.contains("ft-new-input")), {
      what: "the name input to take the focus",
    });
    await app.type("晨读");
    await app.page.keyboard.press("Enter");
    await waitFor(async () => (await titleName(app)) === "晨读.md", { what: "the new document to open" });
    assert.equal(read(join(ws, "晨读.md")), "");
    assert.equal(await app.evaluate(() => !!document.querySelector(".ft-new-input")), false);
    assert.equal(await app.evaluate(() => document.querySelector(".ft-file.active")?.textContent), "晨读.md");
  });

  await t.test("typing marks it dirty; the autosave writes it 2 s later and clears the dot", async () => {
    await typeInEditor(app, "清晨六点，雨停了。");
    await waitFor(() => hasDirtyDot(app), { what: "the dirty dot" });
    await sleep(1000);
    assert.equal(read(join(ws, "晨读.md")), "", "nothing is written before 2 s");
    await waitFor(() => read(join(ws, "晨读.md"))?.includes("清晨六点，雨停了。"), { timeout: 5000, what: "the autosave" });
    await waitFor(async () => !(await hasDirtyDot(app)), { what: "the dot to go" });
  });

  await t.test("an existing name is refused with 「name」已存在 and nothing is replaced", async () => {
    await app.key("ctrl+n");
    await app.page.waitForSelector(".ft-new-input");
    await waitFor(() => app.evaluate(() => document.activeElement?.classList.contains("ft-new-input")), {
      what: "the name input to take the focus",
    });
    const before = (await app.jsDialogs()).length;
    await app.type("旧稿");
    await app.page.keyboard.press("Enter");
    const dialogs = await waitForDialogs(app, before + 1);
    assert.deepEqual(dialogs.slice(before), [{ type: "alert", message: "「旧稿.md」已存在" }]);
    assert.equal(read(join(ws, "旧稿.md")), "旧稿的原文\n");
    assert.equal(await titleName(app), "晨读.md");
  });
});

test("an untitled document with changes asks before ⌘O and ⌘W discard it", async () => {
  const ws = makeWorkspace({ "别处.md": "别处的文字\n" });
  const app = await launchApp();
  try {
    await openStoredWorkspace(app, ws);
    await typeInEditor(app, "还没保存的念头");
    assert.equal(await titleName(app), "未命名");
    await waitFor(() => hasDirtyDot(app), { what: "the dirty dot" });

    await app.queueDialog(join(ws, "别处.md"));
    await app.queueConfirm(false);
    await app.key("ctrl+o");
    let dialogs = await waitForDialogs(app, 1);
    assert.deepEqual(dialogs, [{ type: "confirm", message: Discard, accepted: false }]);
    const [open] = await app.dialogLog();
    assert.equal(open.title, "打开 Markdown 文件");
    assert.equal(await titleName(app), "未命名");

    await app.queueConfirm(false);
    await app.key("ctrl+w");
    dialogs = await waitForDialogs(app, 2);
    assert.deepEqual(dialogs[1], { type: "confirm", message: Discard, accepted: false });
    await sleep(500);
    assert.equal(app.process.exitCode, null, "the window stays open");
    assert.equal((await app.jsDialogs()).length, 2, "one question per key press");

    await app.queueConfirm(true);
    await app.key("ctrl+w");
    const { code } = await app.waitForExit();
    assert.equal(code, 0);
  } finally {
    await app.close();
  }
});

test("a titled document with changes is saved silently on menu-quit, and the app exits 0", async () => {
  const ws = makeWorkspace({ "长文.md": "第一段。\n" });
  const app = await launchApp();
  try {
    await openStoredWorkspace(app, ws);
    await app.click(".ft-file");
    await waitFor(async () => (await titleName(app)) === "长文.md", { what: "the document to open" });
    await typeInEditor(app, "第二段。");
    // The app may end before the request is answered.
    await app.chooseMenuItem("menu-quit").catch(() => {});
    const { code } = await app.waitForExit();
    assert.equal(code, 0);
    assert.match(read(join(ws, "长文.md")), /第一段。[\s\S]*第二段。/);
  } finally {
    await app.close();
  }
});

test("dragging the open document into a folder keeps it open under its new path", async () => {
  const ws = makeWorkspace({ "随笔.md": "随笔\n", "归档/旧.md": "旧\n", "归档2/随笔.md": "另一篇随笔\n" });
  const app = await launchApp();
  try {
    await openStoredWorkspace(app, ws);
    await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "随笔.md" && e.title === "随笔.md").click());
    await waitFor(async () => (await titleName(app)) === "随笔.md", { what: "the document to open" });

    await dragRow(app, [".ft-file[title='随笔.md']", "随笔.md"], [".ft-dir", "归档"]);
    await waitFor(() => read(join(ws, "归档/随笔.md")) !== null, { what: "the move" });
    assert.equal(read(join(ws, "随笔.md")), null);
    assert.equal(await titleName(app), "随笔.md");
    await waitFor(() => app.evaluate(() => document.querySelector(".ft-file.active")?.title === "归档/随笔.md"), {
      what: "the moved row to be the open one",
    });
    // Typing after the move saves to the new place.
    await typeInEditor(app, "搬家以后。");
    await waitFor(() => read(join(ws, "归档/随笔.md")).includes("搬家以后。"), { timeout: 6000, what: "the autosave" });
    assert.equal(read(join(ws, "随笔.md")), null);

    // A folder that already holds a file of that name refuses the move.
    await dragRow(app, [".ft-file[title='归档/随笔.md']", "随笔.md"], [".ft-dir", "归档2"]);
    const dialogs = await waitForDialogs(app, 1);
    assert.match(dialogs[0].message, /^移动失败：.*「随笔\.md」/);
    assert.equal(read(join(ws, "归档2/随笔.md")), "另一篇随笔\n");
    assert.match(read(join(ws, "归档/随笔.md")), /搬家以后。/);
  } finally {
    await app.close();
  }
});

test("⌘D creates today's entry in journal/ only after unsaved changes are settled", async () => {
  const ws = makeWorkspace({ "札记.md": "" });
  const entry = join(ws, "journal", today() + ".md");
  const app = await launchApp();
  try {
    await openStoredWorkspace(app, ws);
    await typeInEditor(app, "无题的草稿");
    await app.queueConfirm(false);
    await app.key("ctrl+d");
    const dialogs = await waitForDialogs(app, 1);
    assert.deepEqual(dialogs, [{ type: "confirm", message: Discard, accepted: false }]);
    await sleep(300);
    assert.equal(read(entry), null, "no entry while the question was refused");
    assert.equal(await titleName(app), "未命名");

    await app.queueConfirm(true);
    await app.key("ctrl+d");
    await waitFor(async () => (await titleName(app)) === today() + ".md", { what: "today's entry to open" });
    assert.equal(read(entry), "");
    assert.equal(await app.evaluate(() => document.querySelector(".lc-tab.active")?.textContent), "日记");
    assert.equal(await hasDirtyDot(app), false);
  } finally {
    await app.close();
  }
});
