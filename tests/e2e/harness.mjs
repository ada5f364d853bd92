// End-to-end harness: starts the real program (the test variant with its
// scripted dialog answers) on its own virtual display, with its own data
// folder, and drives its page over the remote-debugging port.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import puppeteer from "puppeteer-core";

const run = promisify(execFile);
export const ROOT = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const APP_BINARY = process.env.QUILLBOX_TEST_BINARY ?? join(ROOT, "build", "quillbox-test");
export const SHOTS = join(ROOT, "build", "screenshots");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Bounds on waits are generous: a loaded machine only makes a run slower, and
// a passing run never waits for them. QUILLBOX_TEST_TIME_SCALE stretches them further.
const TimeScale = Number(process.env.QUILLBOX_TEST_TIME_SCALE ?? 3);
const PuppeteerTimeout = 30000 * TimeScale;

export async function waitFor(check, { timeout = 10000, interval = 50, what = "condition" } = {}) {
  const end = Date.now() + timeout * TimeScale;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/// A private X display for one app.
export async function startDisplay() {
  for (let attempt = 0; attempt < 20; attempt++) {
    const n = 100 + Math.floor(Math.random() * 800);
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const proc = spawn("Xvfb", [`:${n}`, "-screen", "0", "1400x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
    try {
      await waitFor(() => existsSync(`/tmp/.X11-unix/X${n}`) || proc.exitCode !== null, { timeout: 5000, what: "Xvfb" });
    } catch {
      proc.kill();
      continue;
    }
    if (proc.exitCode !== null) continue;
    return { display: `:${n}`, stop: () => proc.kill() };
  }
  throw new Error("no free X display");
}

// Runs inside the page: raw requests to the bridge with ids far from the
// page's own, and a record of events.
/// The page's code loads after the window's first frame; the page shell marks
/// the document once it is drawn and hears the shell's events.
const SHELL_READY = () => document.documentElement.dataset.shellReady !== undefined;

const PAGE_HELPERS = `
(() => {
  if (window.__qbTest) return;
  const t = (window.__qbTest = { next: 1e9, pending: new Map(), events: [], streams: [], keepBodies: true });
  t.ready = window.__quillboxBridge.then((b) => {
    t.bridge = b;
    b.reply.connect((m) => {
      const r = JSON.parse(m);
      const p = t.pending.get(r.id);
      if (!p) return;
      t.pending.delete(r.id);
      r.ok ? p.resolve(r.value ?? null) : p.reject(new Error(String(r.error)));
    });
    b.event.connect((name, payload) => t.events.push({ name, payload: JSON.parse(payload) }));
    // A benchmark turns \`keepBodies\` off so that its 5 MB answer is not
    // held a second time by this hook.
    const keep = (id, kind, data) => {
      if (!t.keepBodies && (kind === "chunk" || kind === "events")) return;
      t.streams.push({ id, kind, data, at: performance.now() });
    };
    // A batch (id 0) carries several streams' messages, each [id, kind, data]; \`batches\` counts them.
    b.stream.connect((id, kind, data) => {
      if (id !== 0 || kind !== "batch") return keep(id, kind, data);
      t.batches = (t.batches ?? 0) + 1;
      data.forEach((m) => keep(...m));
    });
    return b;
  });
  t.request = async (service, op, args) => {
    const b = await t.ready;
    const id = t.next++;
    return new Promise((resolve, reject) => {
      t.pending.set(id, { resolve, reject });
      b.post(JSON.stringify({ id, service, op, args: args ?? {} }));
    });
  };
  t.post = async (text) => { const b = await t.ready; b.post(text); };
})();
`;

export class App {
  constructor(fields) {
    Object.assign(this, fields);
  }

  /// Evaluates in the page.
  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  /// A raw bridge request; resolves with the value or throws the message.
  async request(service, op, args = {}) {
    await this.page.evaluate(PAGE_HELPERS);
    return this.page.evaluate((s, o, a) => window.__qbTest.request(s, o, a), service, op, args);
  }

  /// The same, answering { ok, value } or { ok: false, error } instead of throwing.
  async tryRequest(service, op, args = {}) {
    await this.page.evaluate(PAGE_HELPERS);
    return this.page.evaluate(
      (s, o, a) =>
        window.__qbTest.request(s, o, a).then(
          (value) => ({ ok: true, value }),
          (e) => ({ ok: false, error: String(e.message) }),
        ),
      service, op, args,
    );
  }

  invoke(command, args = {}) {
    return this.request("command", command, args);
  }

  /// Starts recording these events (listening through the shell).
  async listen(...names) {
    for (const name of names) await this.request("events", "listen", { event: name });
  }

  async events(name) {
    await this.page.evaluate(PAGE_HELPERS);
    const all = await this.page.evaluate(() => window.__qbTest.events);
    return name ? all.filter((e) => e.name === name) : all;
  }

  /// Stream messages received for one streaming request id.
  async streamMessages(id) {
    return this.page.evaluate((i) => window.__qbTest.streams.filter((m) => m.id === i), id);
  }

  async click(selector) {
    await this.page.click(selector);
  }

  async type(text) {
    await this.page.keyboard.type(text);
  }

  /// Gives the window the X input focus (no window manager runs here).
  async focusWindow() {
    const { stdout } = await run("xdotool", ["search", "--pid", String(this.process.pid)], { env: this.xenv }).catch(() => ({ stdout: "" }));
    const ids = stdout.split("\n").filter(Boolean);
    for (const id of ids) await run("xdotool", ["windowfocus", "--sync", id], { env: this.xenv }).catch(() => {});
    if (!ids.length) await run("xdotool", ["mousemove", "640", "420", "click", "1"], { env: this.xenv });
  }

  /// A real key press on the display, e.g. "ctrl+s", "Return", "ctrl+alt+q".
  async key(combo) {
    if (!this.focused) {
      await this.focusWindow();
      this.focused = true;
    }
    await run("xdotool", ["key", "--clearmodifiers", combo], { env: this.xenv });
  }

  async screenshot(name) {
    mkdirSync(SHOTS, { recursive: true });
    const path = name.includes("/") ? name : join(SHOTS, name);
    await this.page.screenshot({ path });
    return path;
  }

  /// The whole display, native menu bar included.
  async windowShot(name) {
    mkdirSync(SHOTS, { recursive: true });
    const path = name.includes("/") ? name : join(SHOTS, name);
    await run("import", ["-window", "root", path], { env: this.xenv });
    return path;
  }

  // Test hooks of the test variant.
  chooseMenuItem(id) {
    return this.request("test", "chooseMenuItem", { id });
  }
  menuItem(id) {
    return this.request("test", "menuItem", { id });
  }
  menuBar() {
    return this.request("test", "menuBar");
  }
  queueDialog(answer) {
    return this.request("test", "queueDialog", { answer });
  }
  dialogLog() {
    return this.request("test", "dialogLog");
  }
  queueConfirm(accept) {
    return this.request("test", "queueConfirm", { accept });
  }
  jsDialogs() {
    return this.request("test", "jsDialogs");
  }

  /// Sets page-local store entries and reloads the page.
  async setStore(entries, { reload = true } = {}) {
    await this.page.evaluate((e) => {
      for (const [k, v] of Object.entries(e)) localStorage.setItem(k, v);
    }, entries);
    if (reload) await this.reload();
  }

  async reload() {
    await this.page.reload({ waitUntil: "load" });
    await this.page.waitForFunction(() => !!window.__quillboxBridge);
    await this.page.evaluate(PAGE_HELPERS);
    await this.page.evaluate(() => window.__qbTest.ready);
    await this.page.waitForFunction(SHELL_READY);
  }

  /// Waits for the process to end; resolves with { code, signal }.
  waitForExit(timeout = 15000) {
    return Promise.race([
      this.exited,
      sleep(timeout).then(() => {
        throw new Error("the app did not exit in time");
      }),
    ]);
  }

  async close() {
    try {
      await this.browser?.disconnect();
    } catch {}
    if (this.process.exitCode === null && this.process.signalCode === null) {
      this.process.kill("SIGTERM");
      await Promise.race([this.exited, sleep(5000)]);
      if (this.process.exitCode === null && this.process.signalCode === null) this.process.kill("SIGKILL");
      await Promise.race([this.exited, sleep(3000)]);
    }
    this.displayHandle?.stop();
    if (!this.keepData) rmSync(this.dataDir, { recursive: true, force: true });
  }
}

/// With QUILLBOX_TEST_LAZY=1, every document the editor opens is drawn the
/// way a long one is (only the blocks near the viewport live), so that the
/// editor's tests can run once more in that mode.
/// QUILLBOX_TEST_LAZY_FROM=N (for measurements) sets the block count from
/// which documents are drawn so.
export const LAZY_FROM = process.env.QUILLBOX_TEST_LAZY === "1" ? 0 : process.env.QUILLBOX_TEST_LAZY_FROM ? Number(process.env.QUILLBOX_TEST_LAZY_FROM) : null;

export async function forceLazyIfAsked(page) {
  if (LAZY_FROM === null) return;
  const force = (from) => {
    window.__quillboxLazyFromBlocks = from;
  };
  await page.evaluateOnNewDocument(force, LAZY_FROM);
  await page.evaluate(force, LAZY_FROM);
}

/// Starts the program and attaches to its page.
export async function launchApp({ env = {}, args = [], dataDir, display, keepData = false, attach = true, binary = APP_BINARY } = {}) {
  const displayHandle = display ? null : await startDisplay();
  const DISPLAY = display ?? displayHandle.display;
  const data = dataDir ?? mkdtempSync(join(tmpdir(), "quillbox-data-"));
  const port = await freePort();
  const xenv = { ...process.env, DISPLAY };
  const child = spawn(binary, args, {
    env: {
      ...process.env,
      DISPLAY,
      QUILLBOX_DATA_DIR: data,
      QTWEBENGINE_CHROMIUM_FLAGS: "--no-sandbox",
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QT_QPA_PLATFORM: "xcb",
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const app = new App({ process: child, exited, dataDir: data, displayHandle, display: DISPLAY, xenv, port, keepData });
  Object.defineProperty(app, "stdout", { get: () => stdout });
  Object.defineProperty(app, "stderr", { get: () => stderr });
  if (!attach) return app;

  try {
    const browserURL = `http://127.0.0.1:${port}`;
    await waitFor(
      async () => {
        if (child.exitCode !== null) throw new Error(`app exited ${child.exitCode}: ${stderr}`);
        const res = await fetch(`${browserURL}/json/version`);
        return res.ok;
      },
      { timeout: 30000, what: "the debugging port" },
    );
    app.browser = await puppeteer.connect({ browserURL, defaultViewport: null });
    app.page = await waitFor(
      async () => (await app.browser.pages()).find((p) => p.url().startsWith("quillbox://localhost")),
      { timeout: 20000, what: "the app page" },
    );
    await forceLazyIfAsked(app.page);
    // Puppeteer's own waits get the same generous bound as waitFor.
    app.page.setDefaultTimeout(PuppeteerTimeout);
    app.page.setDefaultNavigationTimeout(PuppeteerTimeout);
    await app.page.waitForFunction(() => document.readyState === "complete" && !!window.__quillboxBridge);
    await app.page.evaluate(PAGE_HELPERS);
    await app.page.evaluate(() => window.__qbTest.ready);
    await app.page.waitForFunction(SHELL_READY);
  } catch (e) {
    await app.close();
    throw e;
  }
  return app;
}
