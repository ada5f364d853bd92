// The editor alone, on a Vite test page in Debian's Chromium: a fast way to
// drive the real editor (keys, composition, paste) without the desktop app.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import puppeteer from "puppeteer-core";
import { createServer } from "vite";
import { forceLazyIfAsked } from "./harness.mjs";

const repo = fileURLToPath(new URL("../..", import.meta.url));

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/// Starts the test page; `open(options)` opens a document in it.
export async function startEditorPage({ shell = false, delay = 0, width = 1100, height = 800 } = {}) {
  const cacheDir = mkdtempSync(join(tmpdir(), "quillbox-editor-vite-"));
  const server = await createServer({
    configFile: join(repo, "page/vite.config.ts"),
    cacheDir,
    logLevel: "error",
    server: { port: 0, strictPort: false, host: "127.0.0.1", hmr: false },
  });
  await server.listen();
  const base = server.resolvedUrls.local[0];
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    args: [...CHROMIUM_ARGS, `--window-size=${width},${height}`],
    defaultViewport: { width, height },
  });
  const page = await browser.newPage();
  // A loaded machine makes the page slow, never wrong: generous bounds on waits.
  page.setDefaultTimeout(90_000);
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await forceLazyIfAsked(page);
  await page.goto(`${base}editor/testing/index.html${shell ? `?shell&delay=${delay}` : ""}`, { waitUntil: "load", timeout: 180_000 });
  await page.waitForFunction(() => !!window.editorTest, { timeout: 180_000 });
  const cdp = await page.createCDPSession();

  return {
    page,
    cdp,
    errors,
    /// Opens a document; resolves with the milliseconds until it was ready.
    open: (options) => page.evaluate((o) => window.editorTest.open(o), options),
    recorded: () => page.evaluate(() => {
      const { changes, opened, writes } = window.editorTest.recorded;
      return { changes: [...changes], opened: [...opened], writes: [...writes] };
    }),
    markdown: () => page.evaluate(() => window.editorTest.recorded.handle.getMarkdown()),
    handle: (method, ...args) => page.evaluate((m, a) => window.editorTest.recorded.handle[m](...a), method, args),
    /// Puts the caret right after the first occurrence of `text`, or after
    /// the document's last character.
    caretAfter: (text) =>
      page.evaluate((needle) => {
        const surface = document.querySelector(".ProseMirror");
        surface.focus();
        const walker = document.createTreeWalker(surface, NodeFilter.SHOW_TEXT, (node) =>
          node.parentElement.closest("[contenteditable=false]") ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT,
        );
        let node;
        let last = null;
        while ((node = walker.nextNode())) {
          const at = needle === undefined ? -1 : node.data.indexOf(needle);
          if (at >= 0) {
            getSelection().collapse(node, at + needle.length);
            return true;
          }
          if (node.data.length) last = node;
        }
        if (needle !== undefined) return false;
        if (last) getSelection().collapse(last, last.data.length);
        else getSelection().collapse(surface.querySelector("p") ?? surface, 0);
        return true;
      }, text),
    close: async () => {
      await browser.close();
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
