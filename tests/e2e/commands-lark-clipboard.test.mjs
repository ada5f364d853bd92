// The Lark and clipboard commands through the real bridge of the real app,
// with the test lark-cli first on the search path and a real X clipboard.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { launchApp, ROOT, waitFor } from "./harness.mjs";

const FIXTURES = join(ROOT, "tests", "fixtures");
const HINT = "飞书授权未就绪，请在终端运行 lark-cli auth login 完成授权（一次即可，长期有效）。详情：";

/// What the test lark-cli answers for `key` (fetch, list, or doc-<reference
/// with every character but letters and digits as "_">).
function answer(dir, key, { out = "", err = "", code = 0, sleep } = {}) {
  writeFileSync(join(dir, `${key}.out`), out);
  writeFileSync(join(dir, `${key}.err`), err);
  writeFileSync(join(dir, `${key}.code`), String(code));
  if (sleep !== undefined) writeFileSync(join(dir, `${key}.sleep`), String(sleep));
}

const docEnvelope = (content) =>
  JSON.stringify({ ok: true, identity: "user", data: { document: { content, document_id: "doxcn1", revision_id: 3 } } }, null, 2) + "\n";

/// A command request answered inside the page: { ok, value } or { ok: false, error }.
function tryInvoke(app, command, args = {}) {
  return app.evaluate(
    (c, a) => window.__qbTest.request("command", c, a).then((value) => ({ ok: true, value }), (e) => ({ ok: false, error: e.message })),
    command,
    args,
  );
}

function calls(dir) {
  if (!existsSync(join(dir, "calls"))) return [];
  return readFileSync(join(dir, "calls"), "utf8").split("\x1e").filter(Boolean).map((r) => r.split("\0").slice(0, -1));
}

/// Puts `text` on the app display's clipboard as `target`, as a file manager
/// does; xclip keeps serving it in the background until the display ends.
async function putOnClipboard(app, target, text) {
  const file = join(mkdtempSync(join(tmpdir(), "qb-clip-")), "clip");
  writeFileSync(file, text);
  await new Promise((resolve, reject) => {
    const child = spawn("xclip", ["-selection", "clipboard", "-t", target, "-i", file], { env: app.xenv, stdio: "ignore" });
    child.on("error", reject);
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`xclip exited ${code}`))));
  });
  // xclip goes to the background before it owns the selection; until then
  // the previous owner still answers.
  await waitFor(() => {
    const r = spawnSync("xclip", ["-o", "-selection", "clipboard", "-t", target], { env: app.xenv });
    return r.status === 0 && r.stdout.toString("utf8") === text;
  }, { what: "the clipboard to hold the new content" });
}

test("Lark and clipboard commands in the real app", async (t) => {
  const larkDir = mkdtempSync(join(tmpdir(), "qb-lark-"));
  const app = await launchApp({
    env: { PATH: `${FIXTURES}:${process.env.PATH}`, LARK_TEST_DIR: larkDir, QUILLBOX_LARK_TIMEOUT_MS: "10000" },
  });
  t.after(async () => {
    await app.close();
    rmSync(larkDir, { recursive: true, force: true });
  });
  const reset = () => {
    rmSync(larkDir, { recursive: true, force: true });
    mkdirSync(larkDir);
  };

  await t.test("read_lark_doc resolves with the Markdown and rejects with the message", async () => {
    reset();
    answer(larkDir, "fetch", { out: docEnvelope("# 标题\n\n正文 😀\n") });
    const url = "https://a.feishu.cn/docx/Doc1?from=x";
    assert.equal(await app.invoke("read_lark_doc", { url }), "# 标题\n\n正文 😀\n");
    assert.deepEqual(calls(larkDir), [["docs", "+fetch", "--api-version", "v2", "--doc", url, "--doc-format", "markdown", "--format", "json"]]);

    // The real client's sign-in failure: empty standard output, the envelope on standard error.
    const failure = JSON.stringify({ ok: false, identity: "user", error: { type: "auth", message: "no access token available for user", hint: "run: lark-cli auth login to re-authorize" } });
    answer(larkDir, "fetch", { err: failure, code: 3 });
    assert.deepEqual(await tryInvoke(app, "read_lark_doc", { url }), {
      ok: false,
      error: HINT + ("lark-cli 输出无法解析：" + failure).slice(0, 200),
    });

    answer(larkDir, "fetch", { out: JSON.stringify({ ok: false, error: "no such doc" }), code: 1 });
    assert.deepEqual(await tryInvoke(app, "read_lark_doc", { url }), { ok: false, error: '读取飞书文档失败："no such doc"' });
  });

  await t.test("read_lark_folder resolves with the digest and rejects with the message", async () => {
    reset();
    const files = [
      { type: "docx", name: "第一篇", token: "d1" },
      { type: "sheet", name: "预算", token: "s1" },
    ];
    answer(larkDir, "list", { out: JSON.stringify({ ok: true, identity: "user", data: { files, has_more: false } }, null, 2) });
    answer(larkDir, "doc-d1", { out: docEnvelope("正文一") });
    const digest = await app.invoke("read_lark_folder", { url: "https://a.feishu.cn/drive/folder/fldA?from=home" });
    assert.equal(digest, "#### 文档：第一篇\n正文一\n\n未读取的条目：预算（sheet）");
    assert.deepEqual(calls(larkDir)[0], ["drive", "files", "list", "--params", '{"folder_token":"fldA"}']);

    reset();
    const bad = "https://a.feishu.cn/Drive/Folder/fldA";
    assert.deepEqual(await tryInvoke(app, "read_lark_folder", { url: bad }), {
      ok: false,
      error: "无法从链接提取文件夹 token：" + bad,
    });
    assert.deepEqual(calls(larkDir), []);
  });

  await t.test("bad arguments are refused before lark-cli runs", async () => {
    reset();
    for (const args of [{}, { url: 42 }]) {
      for (const command of ["read_lark_doc", "read_lark_folder"]) {
        const r = await tryInvoke(app, command, args);
        assert.equal(r.ok, false, `${command} ${JSON.stringify(args)}`);
      }
    }
    assert.deepEqual(calls(larkDir), []);
  });

  await t.test("slow lark-cli runs: the window answers at once and two commands overlap", async () => {
    reset();
    answer(larkDir, "doc-https___a_feishu_cn_docx_slow1", { out: docEnvelope("一"), sleep: 5 });
    answer(larkDir, "doc-https___a_feishu_cn_docx_slow2", { out: docEnvelope("二"), sleep: 5 });
    await app.evaluate(() => {
      const q = window.__qbTest;
      const slow = (window.__slow = { done: 0 });
      slow.all = Promise.all(
        ["slow1", "slow2"].map((n) =>
          q.request("command", "read_lark_doc", { url: `https://a.feishu.cn/docx/${n}` }).finally(() => slow.done++),
        ),
      );
    });
    // Both lark-cli processes start (each writes its pid, then sleeps)...
    await waitFor(
      () => ["slow1", "slow2"].every((n) => existsSync(join(larkDir, `doc-https___a_feishu_cn_docx_${n}.pid`))),
      { what: "both lark-cli runs to start" },
    );
    // ...and the badge is answered while neither has finished: they overlap.
    const atBadge = await app.evaluate(async () => {
      const q = window.__qbTest;
      await q.request("command", "set_update_badge", { available: true });
      const label = await q.request("test", "menuItem", { id: "menu-settings" });
      return { done: window.__slow.done, label };
    });
    assert.equal(atBadge.done, 0, "set_update_badge was answered while both runs were still going");
    assert.match(JSON.stringify(atBadge.label), /设置…（发现新版本）/);
    assert.deepEqual(await app.evaluate(() => window.__slow.all), ["一", "二"]);
    await app.evaluate(() => window.__qbTest.request("command", "set_update_badge", { available: false }));
  });

  await t.test("a hung lark-cli is stopped at the time limit", async () => {
    reset();
    answer(larkDir, "fetch", { out: docEnvelope("late"), sleep: 60 });
    const r = await tryInvoke(app, "read_lark_doc", { url: "https://a.feishu.cn/docx/hung" });
    assert.deepEqual(r, { ok: false, error: "lark-cli 超过 10 秒仍未结束，已终止运行" });
  });

  await t.test("read_clipboard_file_path reads what a file manager copied", async () => {
    const folder = mkdtempSync(join(tmpdir(), "qb-copied-"));
    const file = join(folder, "我的 草稿.md");
    writeFileSync(file, "x");
    await putOnClipboard(app, "text/uri-list", pathToFileURL(file).href + "\r\n");
    assert.equal(await app.invoke("read_clipboard_file_path"), file);

    await putOnClipboard(app, "x-special/gnome-copied-files", "copy\n" + pathToFileURL(folder).href + "/");
    assert.equal(await app.invoke("read_clipboard_file_path"), folder);

    await putOnClipboard(app, "UTF8_STRING", "只是一段文字");
    assert.equal(await app.invoke("read_clipboard_file_path"), "");
    rmSync(folder, { recursive: true, force: true });
  });
});

test("read_clipboard_file_path rejects when no clipboard tool can start", async (t) => {
  const empty = mkdtempSync(join(tmpdir(), "qb-nopath-"));
  const app = await launchApp({ env: { PATH: empty } });
  t.after(async () => {
    await app.close();
    rmSync(empty, { recursive: true, force: true });
  });
  const r = await tryInvoke(app, "read_clipboard_file_path");
  assert.equal(r.ok, false);
  assert.match(r.error, /^读取剪贴板失败：xclip: /);
  const lark = await tryInvoke(app, "read_lark_doc", { url: "https://a.feishu.cn/docx/x" });
  assert.deepEqual(lark, { ok: false, error: "未检测到 lark-cli，请先安装并完成 lark-cli auth login" });
});
