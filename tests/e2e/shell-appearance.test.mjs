// Appearance and layout that persist between starts: the theme chosen in
// the settings panel, and the side panel's stored width.

import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";

const rootTheme = (app) => app.evaluate(() => document.documentElement.getAttribute("data-theme"));
const colour = (app, sel) => app.evaluate((s) => getComputedStyle(document.querySelector(s)).backgroundColor, sel);

test("a theme chosen in the settings panel is on the root element at once and after a restart", async (t) => {
  const dataDir = mkdtempSync(join(tmpdir(), "quillbox-data-"));
  t.after(() => rmSync(dataDir, { recursive: true, force: true }));

  const first = await launchApp({ dataDir, keepData: true });
  try {
    assert.equal(await rootTheme(first), "paper");
    await first.chooseMenuItem("menu-settings");
    await first.page.waitForSelector(".settings .theme-card");
    assert.deepEqual(
      await first.evaluate(() => [...document.querySelectorAll(".settings-tab")].map((e) => e.textContent)),
      ["通用", "评审库", "快捷键", "AI 接口"],
    );
    await first.click(".theme-card[title='切换到「暗夜」主题']");
    assert.equal(await rootTheme(first), "dark");
    // (colours change with a 0.2 s transition)
    await waitFor(async () => (await colour(first, "body")) === "rgb(22, 24, 29)", { what: "the dark background" });
    assert.equal(await first.evaluate(() => document.querySelector(".theme-card.active")?.textContent), "暗夜");
    // "关闭" keeps the theme.
    await first.click(".settings-close");
    assert.equal(await first.evaluate(() => !!document.querySelector(".settings")), false);
    assert.equal(await rootTheme(first), "dark");
    // The app may end before the request is answered.
    await first.chooseMenuItem("menu-quit").catch(() => {});
    assert.equal((await first.waitForExit()).code, 0);
  } finally {
    await first.close();
  }

  const second = await launchApp({ dataDir, keepData: true });
  try {
    await waitFor(async () => (await rootTheme(second)) === "dark", { what: "the stored theme" });
    await waitFor(async () => (await colour(second, ".file-tree")) === "rgb(30, 33, 40)", { what: "the dark panel colour" });
  } finally {
    await second.close();
  }
});

test("the side panel starts at the stored width only when it lies in 300..640", async () => {
  const app = await launchApp();
  try {
    const widths = {};
    for (const stored of ["250", "700", "512", "300", "640"]) {
      await app.setStore({ "quillbox.panelW": stored });
      widths[stored] = await app.evaluate(() => document.querySelector(".side-panel").getBoundingClientRect().width);
    }
    assert.deepEqual(widths, { 250: 380, 700: 380, 512: 512, 300: 300, 640: 640 });
  } finally {
    await app.close();
  }
});
