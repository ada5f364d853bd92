// Signed self-update against a local HTTPS server with a test certificate
// authority and real minisign signatures: an update found, downloaded with
// progress, verified, installed into a temporary install tree and run after
// the restart; every kind of bad update refused with the page's message and
// nothing installed; plain HTTP never used.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";
import { APP_BINARY, launchApp, startDisplay, waitFor } from "./harness.mjs";
import { typeInEditor, waitForDialogs } from "./shell-helpers.mjs";
import { makeAuthority, makeKeyPair, sign, startUpdateServer } from "../fixtures/update-server.mjs";

const Target = `linux-${process.arch === "arm64" ? "aarch64" : "x86_64"}`;
const DownloadPage = "https://quillbox.app/download";
const Exe = "quillbox-test";
const Messages = {
  network: "检查更新失败：无法连接更新服务器（可能是本机离线或网络不可达）。",
  signature: "更新校验失败：更新包签名验证未通过，已中止安装。",
  noUpdate: "更新失败：没有可用的更新。也可到下载页手动安装：" + DownloadPage,
};

/// A program installed the way `make install` lays it out: one marked tree.
function installTree(dir) {
  const tree = join(dir, "lib", "quillbox");
  mkdirSync(tree, { recursive: true });
  linkSync(APP_BINARY, join(tree, Exe));
  writeFileSync(join(tree, ".quillbox-tree"), "0.20.0\n");
  return { tree, binary: join(tree, Exe) };
}

/// The package of a new version: the same program, told by the file beside
/// it (read only by the test variant) that it is `version`.
function makePackage(dir, version) {
  const stage = join(dir, `stage-${version}`);
  const tree = join(stage, "quillbox");
  mkdirSync(tree, { recursive: true });
  linkSync(APP_BINARY, join(tree, Exe));
  writeFileSync(join(tree, ".quillbox-tree"), version + "\n");
  writeFileSync(join(tree, `${Exe}.version`), version + "\n");
  writeFileSync(join(tree, "NEW-VERSION"), version + "\n");
  const file = join(dir, `quillbox-${version}.tar.gz`);
  execFileSync("tar", ["-czf", file, "-C", stage, "quillbox"]);
  return file;
}

/// The trusted comment the release tooling signs: program, version, target, file name.
const release = (version, target = Target, file = "pkg.tar.gz") => `quillbox ${version} ${target} ${file}`;

const manifest = (version, url, signature) =>
  JSON.stringify({
    version,
    notes: "修正若干问题",
    pub_date: "2026-12-16T10:00:00Z",
    platforms: { [Target]: { url, signature: Buffer.from(signature).toString("base64") } },
  });

const treeState = (tree) => ({
  beside: readdirSync(join(tree, "..")).sort(),
  files: readdirSync(tree).sort(),
  marker: readFileSync(join(tree, ".quillbox-tree"), "utf8"),
});

async function openSettings(app) {
  await app.chooseMenuItem("menu-settings");
  await app.page.waitForSelector(".settings .settings-about");
}

const text = (app, selector) => app.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
const settingsLabel = async (app) => (await app.menuItem("menu-settings")).label;

/// Records every text the update banner shows, for the progress checks.
const watchBanner = (app) =>
  app.evaluate(() => {
    window.__bannerTexts = [];
    const record = () => {
      const t = document.querySelector(".update-banner")?.textContent;
      if (t && t !== window.__bannerTexts.at(-1)) window.__bannerTexts.push(t);
    };
    new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
const bannerTexts = (app) => app.evaluate(() => window.__bannerTexts);
const percents = (texts) => texts.map((t) => /正在下载 (\d+)%/.exec(t)).filter(Boolean).map((m) => Number(m[1]));

/// A fixture: authority, maker's key, HTTPS update server.
async function setUp(t) {
  const dir = mkdtempSync(join(tmpdir(), "quillbox-update-"));
  const authority = makeAuthority(dir);
  const maker = makeKeyPair(dir, "maker");
  const server = await startUpdateServer({ tls: authority });
  const display = await startDisplay();
  t.after(async () => {
    await server.close();
    display.stop();
    rmSync(dir, { recursive: true, force: true });
  });
  const env = {
    QUILLBOX_TEST_UPDATE_ENDPOINT: server.url("/updates/latest.json"),
    QUILLBOX_TEST_UPDATE_PUBKEY: maker.pubBase64,
    QUILLBOX_TEST_CA: authority.caFile,
  };
  return { dir, maker, server, display, env };
}

/// Attaches to a program this test did not start (the restarted one).
async function attach(port) {
  const browserURL = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${browserURL}/json/version`, { signal: AbortSignal.timeout(2000) })).ok, { timeout: 30000, what: "the restarted program" });
  const browser = await puppeteer.connect({ browserURL, defaultViewport: null });
  const page = await waitFor(async () => (await browser.pages()).find((p) => p.url().startsWith("quillbox://localhost")), {
    timeout: 20000,
    what: "its page",
  });
  await page.waitForFunction(() => document.readyState === "complete" && !!window.__quillboxBridge, { timeout: 20000 });
  const request = (service, op, args = {}) =>
    page.evaluate(
      (s, o, a) =>
        window.__quillboxBridge.then(
          (b) =>
            new Promise((resolve, reject) => {
              const id = 7e9 + Math.floor(Math.random() * 1e6);
              b.reply.connect((m) => {
                const r = JSON.parse(m);
                if (r.id === id) (r.ok ? resolve(r.value ?? null) : reject(new Error(r.error)));
              });
              b.post(JSON.stringify({ id, service: s, op: o, args: a }));
            }),
        ),
      service, op, args,
    );
  return { browser, page, request };
}

/// The process running `binary`, found through /proc.
function pidRunning(binary) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === binary) return Number(entry);
    } catch {}
  }
  return null;
}

test("an update is found, downloaded with progress, verified, installed and runs after the restart", async (t) => {
  const { dir, maker, server, display, env } = await setUp(t);
  const { tree, binary } = installTree(dir);
  const pkg = makePackage(dir, "0.21.0");
  const pkgBytes = readFileSync(pkg);
  server.serve("/updates/latest.json", { body: manifest("0.21.0", server.url("/pkg.tar.gz"), sign(maker, pkg, release("0.21.0"))) });
  let open;
  const download = server.serve("/pkg.tar.gz", { body: pkgBytes, gate: new Promise((r) => (open = r)) });

  const app = await launchApp({ binary, display: display.display, env });
  let restarted = null;
  t.after(async () => {
    await app.close();
    const pid = pidRunning(binary);
    if (pid) process.kill(pid, "SIGKILL");
    await restarted?.browser.disconnect().catch(() => {});
  });

  // The silent check at start marks the settings menu item.
  await waitFor(async () => (await settingsLabel(app)) === "设置…（发现新版本）", { what: "the update mark" });
  await typeInEditor(app, "一段还没保存的草稿");
  await openSettings(app);
  assert.equal(await text(app, ".update-banner"), "发现新版本 0.21.0立即更新");
  await app.screenshot("update-banner-found.png");

  await watchBanner(app);
  await app.page.click(".update-banner button");
  await download.halfWritten;
  await waitFor(async () => (percents([await text(app, ".update-banner")])[0] ?? 0) >= 40, { what: "progress halfway" });
  await app.screenshot("update-banner-downloading.png");
  const started = (await app.evaluate(() => window.__qbTest.streams)).find((m) => m.kind === "Started");
  assert.deepEqual(started.data, { contentLength: pkgBytes.length });
  open();
  await waitFor(async () => (await text(app, ".update-banner"))?.endsWith("重启应用"), { timeout: 60000, what: "ready" });
  await app.screenshot("update-banner-ready.png");
  assert.equal(await text(app, ".update-error"), null);

  // Progress only grew, and never showed 100 while bytes were still arriving.
  const shown = percents(await bannerTexts(app));
  assert.ok(shown.length >= 2, JSON.stringify(shown));
  assert.deepEqual([...shown].sort((a, b) => a - b), shown);
  assert.ok(shown.slice(0, -1).every((p) => p <= 99), JSON.stringify(shown));

  // Installed: the new tree in place of the old, nothing left beside it.
  const installed = treeState(tree);
  assert.deepEqual(installed.beside, ["quillbox"]);
  assert.equal(installed.marker, "0.21.0\n");
  assert.ok(installed.files.includes("NEW-VERSION"));

  // "重启应用" with an untitled document holding changes asks first; Cancel stays.
  await app.queueConfirm(false);
  await app.page.click(".update-banner button");
  const [asked] = await waitForDialogs(app, 1);
  assert.deepEqual(asked, { type: "confirm", message: "当前文档有未保存的更改，确定要放弃吗？", accepted: false });
  assert.equal(await app.request("app", "version"), "0.20.0");
  assert.equal(app.process.exitCode, null);

  await app.queueConfirm(true);
  // The program may be gone before the click is answered.
  await app.page.click(".update-banner button").catch(() => {});
  assert.equal((await app.waitForExit(20000)).code, 0);

  // The restarted program is the new version, from the new tree, and finds nothing newer.
  restarted = await attach(app.port);
  assert.equal(await restarted.request("app", "version"), "0.21.0");
  assert.ok(pidRunning(binary), "the restarted process runs the installed program");
  assert.equal(await restarted.request("updater", "check"), null);
  assert.equal((await restarted.request("test", "menuItem", { id: "menu-settings" })).label, "设置…");
  await restarted.request("command", "force_quit").catch(() => {});
  await waitFor(() => pidRunning(binary) === null, { timeout: 20000, what: "the restarted program to quit" });
});

test("bad updates are refused with the page's message and nothing is installed", async (t) => {
  const { dir, maker, server, display, env } = await setUp(t);
  const stranger = makeKeyPair(dir, "stranger");
  const plain = await startUpdateServer();
  t.after(() => plain.close());
  const { tree, binary } = installTree(dir);
  const pkg = makePackage(dir, "0.21.0");
  const good = readFileSync(pkg);
  const goodSig = sign(maker, pkg, release("0.21.0"));
  const changed = Buffer.from(good);
  changed[Math.floor(changed.length / 2)] ^= 0x01;
  const edited = goodSig.replace("trusted comment: quillbox 0.21.0", "trusted comment: quillbox 9.9.9");
  // Properly signed packages passed off as something they are not.
  const old = makePackage(dir, "0.19.0");
  const oldBytes = readFileSync(old);
  const oldSig = sign(maker, old, release("0.19.0"));
  const otherTarget = Target === "linux-x86_64" ? "linux-aarch64" : "linux-x86_64";
  const foreignSig = sign(maker, pkg, release("0.21.0", otherTarget));
  const otherFileSig = sign(maker, pkg, release("0.21.0", Target, "quillbox-0.21.0-nightly.tar.gz"));
  const latest = "/updates/latest.json";
  server.serve(latest, { body: manifest("0.21.0", server.url("/pkg.tar.gz"), goodSig) });
  server.serve("/pkg.tar.gz", { body: changed });

  const app = await launchApp({ binary, display: display.display, env });
  t.after(() => app.close());
  await waitFor(async () => (await settingsLabel(app)) === "设置…（发现新版本）", { what: "the update mark" });
  await openSettings(app);
  const before = treeState(tree);

  const cases = [
    { what: "one byte changed in the package", package: { body: changed }, shown: Messages.signature, shot: "update-banner-error.png" },
    { what: "a signature by another key", sig: sign(stranger, pkg), package: { body: good }, shown: Messages.signature },
    { what: "an edited trusted comment", sig: edited, package: { body: good }, shown: Messages.signature },
    { what: "an old signed package offered as 9.9.9", version: "9.9.9", sig: oldSig, package: { body: oldBytes }, shown: Messages.signature },
    { what: "another platform's signed package", sig: foreignSig, package: { body: good }, shown: Messages.signature },
    { what: "a package signed under another file name", sig: otherFileSig, package: { body: good }, shown: Messages.signature },
    { what: "an older version", version: "0.19.0", package: { body: good }, shown: Messages.noUpdate },
    { what: "the running version", version: "0.20.0", package: { body: good }, shown: Messages.noUpdate },
    { what: "a package over plain HTTP", url: plain.url("/pkg.tar.gz"), package: { body: good }, shot: "update-banner-error-long.png",
      shown: (m) => m.startsWith("更新失败：拒绝不安全的传输：更新包地址必须是 HTTPS 地址") && m.endsWith("。也可到下载页手动安装：" + DownloadPage) },
    { what: "a redirect to plain HTTP", package: { status: 302, headers: { Location: plain.url("/pkg.tar.gz") } }, shown: Messages.network },
    { what: "a connection dropped mid-download", package: { body: good, drop: true }, shown: Messages.network },
    { what: "no content length", package: { body: changed, length: false, gated: true }, shown: Messages.signature, zeroProgress: true },
  ];
  for (const c of cases) {
    let open = () => {};
    const answer = { ...c.package };
    if (c.package.gated) answer.gate = new Promise((r) => (open = r));
    const served = server.serve("/pkg.tar.gz", answer);
    server.serve(latest, { body: manifest(c.version ?? "0.21.0", c.url ?? server.url("/pkg.tar.gz"), c.sig ?? goodSig) });
    const streamsBefore = (await app.evaluate(() => window.__qbTest.streams)).length;
    await watchBanner(app);
    await app.page.click(".update-banner button");
    if (c.zeroProgress) {
      await served.halfWritten;
      await waitFor(async () => (await app.evaluate(() => window.__qbTest.streams)).slice(streamsBefore).some((m) => m.kind === "Progress"),
        { what: "the first chunk" });
      assert.equal(await text(app, ".update-banner"), "发现新版本 0.21.0正在下载 0%", c.what);
      open();
    }
    const error = await waitFor(async () => text(app, ".update-error"), { timeout: 60000, what: c.what });
    if (typeof c.shown === "function") assert.ok(c.shown(error), `${c.what}: ${error}`);
    else assert.equal(error, c.shown, c.what);
    assert.equal(await text(app, ".update-banner"), "发现新版本 0.21.0立即更新", `${c.what}: back to idle`);
    if (c.zeroProgress) {
      const events = (await app.evaluate(() => window.__qbTest.streams)).slice(streamsBefore);
      assert.deepEqual(events.find((m) => m.kind === "Started").data, { contentLength: null });
      assert.ok(events.some((m) => m.kind === "Finished"));
      assert.deepEqual([...new Set(percents(await bannerTexts(app)))].filter((p) => p !== 100), [0], c.what);
    }
    if (c.shot) await app.screenshot(c.shot);
    assert.deepEqual(treeState(tree), before, `${c.what}: nothing installed`);
  }
  assert.equal(plain.requests.length, 0, "nothing was asked over plain HTTP");

  // The manual check agrees that there is nothing newer; while it asks, its
  // button says so and cannot be pressed again.
  let answer;
  const held = server.serve(latest, { body: manifest("0.20.0", server.url("/pkg.tar.gz"), goodSig), gate: new Promise((r) => (answer = r)) });
  await app.page.click(".settings-about button");
  await held.halfWritten;
  assert.deepEqual(
    await app.evaluate(() => {
      const b = document.querySelector(".settings-about button");
      return [b.textContent, b.disabled];
    }),
    ["检查中…", true],
  );
  await app.screenshot("update-check-checking.png");
  answer();
  await waitFor(async () => (await text(app, ".check-result")) === "已是最新版本", { what: "latest" });
  await app.screenshot("update-check-latest.png");
});

test("a program the package manager installed is not replaced: the author is told to update through it", async (t) => {
  const { dir, maker, server, display, env } = await setUp(t);
  const { tree, binary } = installTree(dir);
  const pkg = makePackage(dir, "0.21.0");
  server.serve("/updates/latest.json", { body: manifest("0.21.0", server.url("/pkg.tar.gz"), sign(maker, pkg, release("0.21.0"))) });
  server.serve("/pkg.tar.gz", { body: readFileSync(pkg) });
  // dpkg's database, as it stands after installing a package holding the program.
  const admin = join(dir, "dpkg");
  mkdirSync(join(admin, "info"), { recursive: true });
  mkdirSync(join(admin, "updates"));
  writeFileSync(join(admin, "status"), "Package: quillbox\nStatus: install ok installed\nPriority: optional\nSection: editors\n" +
    "Maintainer: Q <q@example.org>\nArchitecture: amd64\nVersion: 0.20.0\nDescription: test\n\n");
  writeFileSync(join(admin, "info", "quillbox.list"), `/.\n/usr\n${tree}\n${binary}\n`);

  const app = await launchApp({ binary, display: display.display, env: { ...env, QUILLBOX_TEST_DPKG_ADMINDIR: admin } });
  t.after(() => app.close());
  // The new version is still announced.
  await waitFor(async () => (await settingsLabel(app)) === "设置…（发现新版本）", { what: "the update mark" });
  await openSettings(app);
  assert.equal(await text(app, ".update-banner"), "发现新版本 0.21.0立即更新");
  const before = treeState(tree);
  await app.page.click(".update-banner button");
  const error = await waitFor(async () => text(app, ".update-error"), { timeout: 60000, what: "the message" });
  assert.equal(error, "新版本 0.21.0 已发布。本程序由系统的软件包管理器安装（软件包 quillbox），不会自行覆盖它的文件；" +
    "请通过软件包管理器更新，例如：sudo apt update && sudo apt upgrade");
  await app.screenshot("update-package-managed.png");
  assert.equal(server.requests.filter((r) => r.url.startsWith("/pkg.tar.gz")).length, 0, "nothing was downloaded");
  assert.deepEqual(treeState(tree), before);
});

test("an update endpoint over plain HTTP is never asked", async (t) => {
  const { dir, maker, display, env } = await setUp(t);
  const plain = await startUpdateServer();
  t.after(() => plain.close());
  const pkg = makePackage(dir, "0.21.0");
  plain.serve("/updates/latest.json", { body: manifest("0.21.0", plain.url("/pkg.tar.gz"), sign(maker, pkg)) });

  const app = await launchApp({ display: display.display, env: { ...env, QUILLBOX_TEST_UPDATE_ENDPOINT: plain.url("/updates/latest.json") } });
  t.after(() => app.close());
  await openSettings(app);
  await app.page.click(".settings-about button");
  await waitFor(async () => (await text(app, ".check-result")) === "检查失败，请稍后再试", { what: "the failed check" });
  await app.screenshot("update-check-error.png");
  assert.equal(await text(app, ".update-banner"), null);
  assert.equal(await settingsLabel(app), "设置…");
  assert.equal(plain.requests.length, 0);
});
