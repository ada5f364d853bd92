// Screenshots of the main window at 1280 × 840 with a workspace open and a
// document showing, in the "paper" and "dark" themes.
//
//   node tools/screenshots/take.mjs [--browser] [outDir]
//
// By default the real app is started through the end-to-end harness. With
// --browser (or when the app is not built) the page is served by Vite and
// shown in Debian's headless Chromium with a stand-in bridge over the real disk.

import { existsSync } from "node:fs";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { makeSampleWorkspace } from "./workspace.mjs";

const repo = resolve(fileURLToPath(new URL("../..", import.meta.url)));
const args = process.argv.slice(2);
const appBinary = process.env.QUILLBOX_TEST_BINARY ?? join(repo, "build/quillbox-test");
const browserMode = args.includes("--browser") || !existsSync(appBinary);
const outDir = resolve(args.find((a) => !a.startsWith("--")) ?? join(repo, "build/screenshots"));
const Themes = ["paper", "dark"];
const Width = 1280;
const Height = 840;

async function showWorkspace(page, workspace, theme) {
  await page.evaluate(
    (ws, th) => {
      localStorage.setItem("quillbox.workspace", ws);
      localStorage.setItem("quillbox.theme", th);
    },
    workspace,
    theme,
  );
  await page.reload({ waitUntil: "load" });
  await page.waitForSelector(".ft-file");
  await page.evaluate(() => {
    const row = [...document.querySelectorAll(".ft-file")].find((el) => el.textContent === "雨夜读书记.md");
    row?.click();
  });
  await page.waitForFunction(() => document.querySelector(".tb-file-name")?.textContent === "雨夜读书记.md");
  await page.evaluate(() => document.fonts.ready);
  await new Promise((r) => setTimeout(r, 400));
}

async function inBrowser(workspace) {
  const { createServer } = await import("vite");
  const puppeteer = (await import("puppeteer-core")).default;
  const { installFakeBridge } = await import("./fake-bridge.mjs");
  const server = await createServer({
    configFile: join(repo, "page/vite.config.ts"),
    server: { port: 0, strictPort: false },
    logLevel: "error",
  });
  await server.listen();
  const url = server.resolvedUrls.local[0];
  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: Width, height: Height });
    await installFakeBridge(page);
    await page.goto(url, { waitUntil: "load" });
    for (const theme of Themes) {
      await showWorkspace(page, workspace, theme);
      const file = join(outDir, `main-${theme}.png`);
      await page.screenshot({ path: file });
      console.log(file);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

async function inApp(workspace) {
  const { launchApp } = await import(join(repo, "tests/e2e/harness.mjs"));
  const { execFile } = await import("node:child_process");
  const { promisify } = await import("node:util");
  const run = promisify(execFile);
  const app = await launchApp();
  try {
    for (const theme of Themes) {
      await showWorkspace(app.page, workspace, theme);
      // The whole main window, native menu bar included: it stands at the
      // display's top left corner (no window manager runs there).
      const geometry = await app.evaluate(() => [window.outerWidth, window.outerHeight, window.screenX, window.screenY]);
      const [w, h, x, y] = geometry;
      const file = join(outDir, `main-${theme}.png`);
      await run("import", ["-window", "root", "-crop", `${w}x${h}+${x}+${y}`, "+repage", file], { env: app.xenv });
      console.log(`${file} (${w}×${h})`);
    }
  } finally {
    await app.close();
  }
}

const workspace = await makeSampleWorkspace(await mkdtemp(join(tmpdir(), "quillbox-shots-")));
const { mkdir } = await import("node:fs/promises");
await mkdir(outDir, { recursive: true });
await (browserMode ? inBrowser(workspace) : inApp(workspace));
