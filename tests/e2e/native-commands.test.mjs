// The command table through the real bridge.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";

/// A folder holding a `lark-cli` that never answers in time.
function slowLarkCli() {
  const dir = mkdtempSync(join(tmpdir(), "qb-bin-"));
  const script = join(dir, "lark-cli");
  writeFileSync(script, "#!/bin/sh\nsleep 30\n");
  chmodSync(script, 0o755);
  return dir;
}

test("command arguments are checked before a command runs", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const cases = [
    ["unknown name", "open_sesame", {}, /未知的命令：open_sesame/],
    ["badge without available", "set_update_badge", {}, /缺少参数 available/],
    ["badge with a string", "set_update_badge", { available: "true" }, /参数 available 的类型不对/],
    ["badge with a number", "set_update_badge", { available: 1 }, /参数 available 的类型不对/],
    ["lark doc without url", "read_lark_doc", {}, /缺少参数 url/],
    ["lark folder with a number url", "read_lark_folder", { url: 42 }, /参数 url 的类型不对/],
  ];
  for (const [name, command, args, message] of cases) {
    await t.test(name, async () => {
      const r = await app.tryRequest("command", command, args);
      assert.equal(r.ok, false);
      assert.match(r.error, message);
    });
  }
  await t.test("a refused badge change left the label alone", async () => {
    assert.equal((await app.menuItem("menu-settings")).label, "设置…");
  });
});

test("set_update_badge changes only the settings label", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const before = await app.menuBar();
  assert.equal(await app.invoke("set_update_badge", { available: true }), null);
  assert.equal((await app.menuItem("menu-settings")).label, "设置…（发现新版本）");
  const during = await app.menuBar();
  const withoutSettings = (bar) => JSON.stringify(bar).replace(/设置…（发现新版本）|设置…/g, "");
  assert.equal(withoutSettings(during), withoutSettings(before));
  await app.invoke("set_update_badge", { available: false });
  assert.deepEqual(await app.menuBar(), before);
  // the shortcut still reaches the same item
  await app.listen("menu-settings");
  await app.invoke("set_update_badge", { available: true });
  await app.key("ctrl+comma");
  await waitFor(async () => (await app.events("menu-settings")).length === 1, { what: "menu-settings" });
});

test("close_main_window closes the window and the process exits 0", async () => {
  const app = await launchApp();
  try {
    // The answer may or may not make it back before the window is gone.
    app.invoke("close_main_window").catch(() => {});
    assert.deepEqual(await app.waitForExit(), { code: 0, signal: null });
  } finally {
    await app.close();
  }
});

test("force_quit exits 0 while slow commands are still running", async () => {
  const bin = slowLarkCli();
  const app = await launchApp({ env: { PATH: `${bin}:${process.env.PATH}` } });
  try {
    // Two slow commands at once; the event loop still answers while both run.
    await app.evaluate(() => {
      const slow = (window.__slow = { done: 0 });
      const q = window.__qbTest;
      q.request("command", "read_lark_doc", { url: "https://x.feishu.cn/docx/abc" }).finally(() => slow.done++).catch(() => {});
      q.request("command", "read_lark_folder", { url: "https://x.feishu.cn/drive/folder/abc" }).finally(() => slow.done++).catch(() => {});
    });
    assert.equal(await app.invoke("set_update_badge", { available: false }), null);
    assert.equal(await app.evaluate(() => window.__slow.done), 0, "answered while both slow commands were running");
    app.invoke("force_quit").catch(() => {});
    assert.deepEqual(await app.waitForExit(10000), { code: 0, signal: null });
  } finally {
    await app.close();
  }
});
