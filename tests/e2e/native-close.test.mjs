// The window manager's close button (a real WM_DELETE_WINDOW message) takes
// the road of "关闭窗口": unsaved work is settled before the window closes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { launchApp, ROOT, waitFor } from "./harness.mjs";
import { hasDirtyDot, makeWorkspace, openStoredWorkspace, read, titleName, typeInEditor, waitForDialogs } from "./shell-helpers.mjs";

const run = promisify(execFile);
const Discard = "当前文档有未保存的更改，确定要放弃吗？";
const SaveFailedOnLeave = "「只读.md」没有保存成功（文件可能已变为只读）。要把当前的文字另存到别处吗？选「取消」可以放弃这些更改。";

/// What a window manager sends for its close button or Alt+F4.
async function closeButton(app) {
  const { stdout } = await run(join(ROOT, "tests", "fixtures", "wm-delete-window"), [String(app.process.pid)], { env: app.xenv });
  assert.equal(stdout.trim(), "1", "one visible window was asked to close");
}

async function windowVisible(app) {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(app.process.pid)], { env: app.xenv }).catch(() => ({ stdout: "" }));
  return stdout.trim().length > 0;
}

test("the close button asks about an untitled document; Cancel keeps the window open", async (t) => {
  const ws = makeWorkspace({});
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await typeInEditor(app, "还没保存的念头");
  await waitFor(() => hasDirtyDot(app), { what: "the dirty dot" });

  await app.queueConfirm(false);
  await closeButton(app);
  const dialogs = await waitForDialogs(app, 1);
  assert.deepEqual(dialogs, [{ type: "confirm", message: Discard, accepted: false }]);
  // The page answered the question and did not ask for the close: one more
  // round trip through the bridge, and the window is still there.
  assert.equal(await app.evaluate(() => document.querySelector(".editor-root")?.textContent.includes("还没保存的念头")), true);
  assert.equal(app.process.exitCode, null);
  assert.ok(await windowVisible(app), "the window stays open");

  await app.queueConfirm(true);
  await closeButton(app);
  assert.deepEqual(await app.waitForExit(30000), { code: 0, signal: null });
});

test("the close button saves a titled document silently, then the app exits 0", async (t) => {
  const ws = makeWorkspace({ "长文.md": "第一段。\n" });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await app.click(".ft-file");
  await waitFor(async () => (await titleName(app)) === "长文.md", { what: "the document to open" });
  await typeInEditor(app, "最后几秒写下的。");
  await waitFor(() => hasDirtyDot(app), { what: "the dirty dot" });
  await closeButton(app);
  assert.deepEqual(await app.waitForExit(30000), { code: 0, signal: null });
  assert.match(read(join(ws, "长文.md")), /第一段。[\s\S]*最后几秒写下的。/);
});

test("a page that does not listen cannot settle anything: the window closes at once", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  // The page listens once; taking that away leaves nobody to ask.
  await app.request("events", "unlisten", { event: "menu-close-window" });
  await closeButton(app);
  assert.deepEqual(await app.waitForExit(30000), { code: 0, signal: null });
});

test("a document whose file turned read-only: switching and the close button ask once each, then let the author go", async (t) => {
  const ws = makeWorkspace({ "只读.md": "原来的文字。\n", "别的.md": "别的。\n" });
  const locked = join(ws, "只读.md");
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "只读.md").click());
  await waitFor(async () => (await titleName(app)) === "只读.md", { what: "the document to open" });
  chmodSync(locked, 0o444);
  await typeInEditor(app, "改不进去的一句。");
  const failed = await waitForDialogs(app, 1);
  assert.equal(failed[0].type, "alert");
  assert.match(failed[0].message, /^保存失败：/);

  // another document: not elsewhere, and not discarded: the author stays
  await app.queueConfirm(false);
  await app.queueConfirm(false);
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "别的.md").click());
  const asked = await waitForDialogs(app, 4);
  assert.deepEqual(asked.slice(2).map((d) => d.message), [SaveFailedOnLeave, Discard]);
  assert.equal(await titleName(app), "只读.md");

  // the close button: the same two questions, and discarding closes the window
  await app.queueConfirm(false);
  await app.queueConfirm(true);
  await closeButton(app);
  assert.deepEqual(await app.waitForExit(30000), { code: 0, signal: null });
  const all = await app.jsDialogs().catch(() => null);
  if (all) assert.ok(all.filter((d) => d.message.startsWith("保存失败")).length <= 3, "no loop of failed saves");
  assert.equal(read(locked), "原来的文字。\n");
});

const readOnlyBar = (app) => app.evaluate(() => document.querySelector(".unwritable-notice .disk-notice-text")?.textContent ?? null);
const editable = (app) => app.evaluate(() => document.querySelector(".editor-root .ProseMirror")?.getAttribute("contenteditable"));
const editorText = (app) => app.evaluate(() => document.querySelector(".editor-root .ProseMirror")?.textContent ?? "");

test("a file the author may not write opens read-only; 另存为… makes an editable copy, and nothing asks on leaving", async (t) => {
  // Should fail: the file opened editable, the first keys ended in 保存失败,
  // and every switch or close then asked about text that could not be kept.
  const ws = makeWorkspace({ "只读.md": "原来的文字，\n一字不改。\n", "别的.md": "别的。\n" });
  const locked = join(ws, "只读.md");
  // A writable file in a folder its owner locked: the save's temporary file
  // and rename cannot happen there, so it is read-only too.
  const folder = join(ws, "锁住的文件夹");
  mkdirSync(folder);
  writeFileSync(join(folder, "文档.md"), "文件夹锁住了。\n");
  const bytes = readFileSync(locked);
  chmodSync(locked, 0o444);
  chmodSync(folder, 0o555);
  t.after(() => chmodSync(folder, 0o755));
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "只读.md").click());
  await waitFor(async () => (await readOnlyBar(app)) !== null, { what: "the read-only bar" });
  assert.equal(await readOnlyBar(app), "「只读.md」是只读文件，以只读方式打开。要修改，请另存为一个新文件。");
  assert.equal(await editable(app), "false");
  const shown = await editorText(app);
  assert.match(shown, /^原来的文字，\s?一字不改。$/);

  // Keys and a menu format change nothing; the page has handled both once
  // the menu's event is in and a frame has passed.
  await app.listen("menu-format");
  await app.click(".editor-root .ProseMirror");
  await app.type("改");
  await app.page.keyboard.press("Enter");
  await app.chooseMenuItem("fmt:h1");
  await waitFor(async () => (await app.events("menu-format")).length === 1, { what: "the menu's event" });
  await app.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
  assert.equal(await editorText(app), shown);
  assert.equal(await hasDirtyDot(app), false);

  // 另存为… on the bar: the copy holds the text, opens editable, and saves.
  const copy = join(ws, "只读（副本）.md");
  await app.queueDialog(copy);
  await app.click(".read-only-save-as");
  await waitFor(async () => (await titleName(app)) === "只读（副本）.md", { what: "the copy to open" });
  assert.equal(read(copy), "原来的文字，\n一字不改。\n");
  assert.equal(await readOnlyBar(app), null);
  assert.equal(await editable(app), "true");
  await typeInEditor(app, "副本里新写的。");
  await waitFor(() => read(copy)?.includes("副本里新写的。") && !read(locked).includes("副本"), { what: "the copy's autosave" });

  // The folder's lock counts as the file's, through the same open.
  await app.request("test", "openAddresses", { urls: ["file://" + encodeURI(join(folder, "文档.md"))] });
  await waitFor(async () => (await readOnlyBar(app))?.startsWith("「文档.md」是只读文件"), { what: "the bar for the locked folder" });
  assert.equal(await editable(app), "false");

  // Back to the read-only file, away to another, then the close button:
  // nothing was changed, so nothing is asked and the window closes.
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "只读.md").click());
  await waitFor(async () => (await titleName(app)) === "只读.md", { what: "the read-only file again" });
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "别的.md").click());
  await waitFor(async () => (await titleName(app)) === "别的.md", { what: "the other document" });
  assert.deepEqual(await app.jsDialogs(), []);
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "只读.md").click());
  await waitFor(async () => (await readOnlyBar(app)) !== null, { what: "the read-only bar again" });
  await closeButton(app);
  assert.deepEqual(await app.waitForExit(30000), { code: 0, signal: null });
  assert.deepEqual(readFileSync(locked), bytes);
  assert.equal(readFileSync(join(folder, "文档.md"), "utf8"), "文件夹锁住了。\n");
});
