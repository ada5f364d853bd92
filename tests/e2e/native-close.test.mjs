// The window manager's close button (a real WM_DELETE_WINDOW message) takes
// the road of "关闭窗口": unsaved work is settled before the window closes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { launchApp, ROOT, waitFor } from "./harness.mjs";
import { hasDirtyDot, makeWorkspace, openStoredWorkspace, read, titleName, typeInEditor, waitForDialogs } from "./shell-helpers.mjs";

const run = promisify(execFile);
const Discard = "当前文档有未保存的更改，确定要放弃吗？";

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
