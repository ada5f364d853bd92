// Nothing let in, nothing lost, in the real app: addresses that may leave
// for the system browser, local files that must not run script, events held
// across a page reload, file work off the window's thread, children ended
// at quit, the save dialog's extension and a quiet start.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, ROOT, waitFor } from "./harness.mjs";

/// A folder with a system browser and mail client that only write down what
/// they were asked to open.
function recordingBrowser() {
  const bin = mkdtempSync(join(tmpdir(), "qb-browser-"));
  const log = join(bin, "opened.txt");
  for (const tool of ["xdg-open", "xdg-email"]) {
    writeFileSync(join(bin, tool), `#!/bin/sh\necho "$@" >> ${log}\n`);
    chmodSync(join(bin, tool), 0o755);
  }
  const opened = () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);
  return { bin, opened };
}

test("only http, https and mailto addresses leave, through window.open and target=_blank alike", async (t) => {
  const browser = recordingBrowser();
  const app = await launchApp({ env: { PATH: `${browser.bin}:${process.env.PATH}` } });
  t.after(() => app.close());
  const html = join(mkdtempSync(join(tmpdir(), "qb-local-")), "evil.html");
  writeFileSync(html, "<script>opener && (opener.__pwned = 'file')</script>");
  // Should fail: each of these would run script with a handle on the page,
  // or show something that is not the app's own page.
  const refused = [
    "javascript:opener.__pwned='javascript'",
    "data:text/html,<script>opener.__pwned='data'</script>",
    `file://${html}`,
    "quillbox://localhost/index.html",
    `quillbox-file://localhost${html}`,
    "about:blank",
  ];
  const allowed = ["https://example.com/资料?q=1", "http://127.0.0.1:9/x", "mailto:author@example.com"];
  // Each address twice, by a real click: a button whose handler calls
  // window.open, and a link meant for a new window.
  const handles = await app.evaluate((all) => {
    window.__handles = [];
    all.forEach((u, i) => {
      const button = document.createElement("button");
      button.id = `open-${i}`;
      button.textContent = "open";
      button.onclick = () => window.__handles.push(window.open(u, "_blank") === null);
      const link = document.createElement("a");
      link.id = `link-${i}`;
      link.href = u;
      link.target = "_blank";
      link.textContent = "link";
      for (const el of [button, link]) Object.assign(el.style, { position: "fixed", zIndex: 99999, left: `${10 + i * 60}px`, top: el === button ? "10px" : "40px" });
      document.body.append(button, link);
    });
  }, [...refused, ...allowed]);
  assert.equal(handles, undefined);
  for (let i = 0; i < refused.length + allowed.length; i++) {
    await app.click(`#open-${i}`);
    await app.click(`#link-${i}`);
  }
  assert.deepEqual(await app.evaluate(() => window.__handles.slice(0, 6)), refused.map(() => true), "window.open hands back no window");
  await waitFor(() => browser.opened().length >= 6, { what: "the allowed addresses to reach the system browser" });
  const encoded = ["https://example.com/%E8%B5%84%E6%96%99?q=1", "http://127.0.0.1:9/x", "mailto:author@example.com"];
  assert.deepEqual(browser.opened().sort(), [...encoded, ...encoded].sort());
  assert.equal(await app.evaluate(() => window.__pwned ?? null), null);
  assert.equal(await app.evaluate(() => location.href), "quillbox://localhost/index.html");
  await waitFor(async () => (await app.browser.pages()).length === 1, { what: "no window besides the app's own" });
});

test("HTML and SVG files from disk never run script; images still show", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const dir = mkdtempSync(join(tmpdir(), "qb-local-"));
  const report = (what) => `top.postMessage('ran-${what}', '*'); fetch('quillbox-file://localhost/etc/hostname').then(() => top.postMessage('read-${what}', '*'))`;
  writeFileSync(join(dir, "page.html"), `<html><body><script>${report("html")}</script></body></html>`);
  writeFileSync(join(dir, "page.xhtml"), `<html xmlns="http://www.w3.org/1999/xhtml"><body><script>${report("xhtml")}</script></body></html>`);
  writeFileSync(join(dir, "图.svg"), `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="red"/><script>${report("svg")}</script></svg>`);
  execFileSync("convert", ["-size", "20x10", "xc:blue", join(dir, "图.png")]);
  const url = (name) => "quillbox-file://localhost" + encodeURI(join(dir, name));

  const outcome = await app.evaluate(async (urls) => {
    const messages = [];
    window.addEventListener("message", (e) => messages.push(String(e.data)));
    const frame = (tag, attr, u) => {
      const el = document.createElement(tag);
      el[attr] = u;
      document.body.append(el);
    };
    for (const u of [urls.html, urls.xhtml, urls.svg]) {
      frame("iframe", "src", u);
      frame("object", "data", u);
      frame("embed", "src", u);
    }
    // A frame that may run script reports too: the check below is not
    // looking too early.
    const control = document.createElement("iframe");
    control.srcdoc = "<script>top.postMessage('control', '*')</script>";
    document.body.append(control);
    const image = (u) =>
      new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
        img.onerror = () => resolve(null);
        img.src = u;
      });
    const sizes = [await image(urls.svg), await image(urls.png)];
    const start = performance.now();
    while (!messages.includes("control") && performance.now() - start < 10000) await new Promise((r) => setTimeout(r, 50));
    return { sizes, messages };
  }, { html: url("page.html"), xhtml: url("page.xhtml"), svg: url("图.svg"), png: url("图.png") });
  assert.deepEqual(outcome.sizes, [[40, 30], [20, 10]], "images from disk still show");
  assert.deepEqual(outcome.messages, ["control"]);
});

test("an open-files that arrives while the page reloads waits for the new page", async (t) => {
  const dir = mkdtempSync(join(tmpdir(), "qb-reload-"));
  const file = join(dir, "重载后.md");
  writeFileSync(file, "# 重载后\n");
  const app = await launchApp();
  t.after(() => app.close());
  // The page listens to "open-files". It goes away (a document of the app's
  // own origin that runs no page), and a second launch hands a file over.
  const stylesheet = await app.evaluate(() => document.querySelector("link[rel=stylesheet]")?.href);
  assert.ok(stylesheet);
  await app.page.goto(stylesheet);
  const again = await launchApp({ args: [file], dataDir: app.dataDir, display: app.display, attach: false, keepData: true });
  assert.deepEqual(await again.waitForExit(15000), { code: 0, signal: null });

  await app.page.goto("quillbox://localhost/index.html");
  await waitFor(
    async () => (await app.evaluate(() => document.querySelector(".title-bar")?.textContent ?? "")).includes("重载后.md"),
    { what: "the held file to open in the new page", timeout: 15000 },
  );
});

test("file work runs off the window's thread, in order for each file", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const dir = mkdtempSync(join(tmpdir(), "qb-order-"));
  const fifo = join(dir, "管道.md");
  execFileSync("mkfifo", [fifo]);
  const path = join(dir, "章节.md");
  const outcome = await app.evaluate(async (fifo, path) => {
    const q = window.__qbTest;
    // Should fail at once: a FIFO named like a document is not read.
    const stuck = q.request("fs", "readTextFile", { path: fifo }).then(() => "read", (e) => e.message);
    const writes = [];
    for (let i = 1; i <= 40; i++) writes.push(q.request("fs", "writeTextFile", { path, contents: "第" + i + "稿" }));
    const readBack = q.request("fs", "readTextFile", { path });
    await Promise.all(writes);
    return { stuck: await stuck, readBack: await readBack };
  }, fifo, path);
  assert.match(outcome.stuck, /不是普通文件/);
  assert.equal(outcome.readBack, "第40稿", "the read waited for every earlier write of the same file");
  assert.equal(readFileSync(path, "utf8"), "第40稿");
});

test("quitting ends lark-cli children still running", async (t) => {
  const cases = mkdtempSync(join(tmpdir(), "qb-lark-"));
  writeFileSync(join(cases, "fetch.sleep"), "120");
  const fixtures = join(ROOT, "tests", "fixtures");
  const app = await launchApp({ env: { PATH: `${fixtures}:${process.env.PATH}`, LARK_TEST_DIR: cases } });
  t.after(() => app.close());
  await app.evaluate(() => {
    window.__qbTest.request("command", "read_lark_doc", { url: "https://a.feishu.cn/docx/Ab1" }).catch(() => {});
  });
  const pidOf = (name) => Number(readFileSync(join(cases, name), "utf8"));
  await waitFor(() => existsSync(join(cases, "fetch.sleeper")), { what: "lark-cli to start" });
  const children = [pidOf("fetch.pid"), pidOf("fetch.sleeper")];
  app.invoke("force_quit").catch(() => {});
  assert.deepEqual(await app.waitForExit(30000), { code: 0, signal: null });
  const alive = (pid) => {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  await waitFor(() => children.every((pid) => !alive(pid)), { what: "lark-cli and its sleep to end" });
});

test("the save dialog adds .md to a name without a document extension", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const filters = [{ name: "Markdown", extensions: ["md"] }];
  const cases = [
    ["/书/章节", "/书/章节.md"],
    ["/书/第1.5章", "/书/第1.5章.md"],
    ["/书/章节.markdown", "/书/章节.markdown"],
    [null, null],
  ];
  for (const [typed, saved] of cases) {
    await app.queueDialog(typed);
    assert.equal(await app.request("dialog", "save", { title: "另存为", defaultPath: "/书", filters }), saved, String(typed));
  }
});

test("start-up is quiet unless QUILLBOX_CONSOLE=1; errors still print", async (t) => {
  const quiet = await launchApp();
  t.after(() => quiet.close());
  await quiet.evaluate(() => console.error("页面出错了"));
  await waitFor(() => quiet.stderr.includes("页面出错了"), { what: "the page's error on standard error" });
  const chatter = /Init Parameters|GL Type|Sandboxing disabled|qt\.webengine/;
  assert.doesNotMatch(quiet.stderr + quiet.stdout, chatter);

  const loud = await launchApp({ env: { QUILLBOX_CONSOLE: "1" } });
  t.after(() => loud.close());
  await loud.evaluate(() => console.log("页面的普通消息"));
  await waitFor(() => loud.stderr.includes("页面的普通消息"), { what: "the page's log on standard error" });
  assert.match(loud.stderr, /GL Type|Init Parameters/);
});
