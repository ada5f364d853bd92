// 今日字数 in the real app: typed characters count, a paste does not, the
// count and the goal survive a restart, and the 30-day view shows the days.

import { test } from "node:test";
import assert from "node:assert/strict";
import { launchApp, waitFor } from "./harness.mjs";
import { makeWorkspace, openStoredWorkspace, today, typeInEditor } from "./shell-helpers.mjs";

const daily = (app) => app.evaluate(() => document.querySelector(".tb-daily")?.textContent);

function daysAgo(n) {
  const d = new Date();
  d.setDate(d.getDate() - n);
  const pad = (x) => String(x).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

test("today's count: typing counts, pasting does not, and it is kept", async (t) => {
  const ws = makeWorkspace({ "第一章.md": "开头。\n" });
  const earlier = { [daysAgo(1)]: 2400, [daysAgo(2)]: 3100, [daysAgo(5)]: 800, [daysAgo(29)]: 1500, [daysAgo(30)]: 9999 };
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws, { "quillbox.dailyCounts": JSON.stringify(earlier) });
  assert.equal(await daily(app), "今日 0 字");

  await app.click(".ft-file[data-path$='第一章.md']");
  await app.page.waitForSelector(".editor-root [contenteditable=true]");
  await typeInEditor(app, "今天写了十个字。Hello world");
  await waitFor(async () => (await daily(app)) === "今日 9 字", { what: "the typed count" });

  // A paste of the same length adds nothing.
  await app.evaluate(() => {
    const data = new DataTransfer();
    data.setData("text/plain", "粘贴来的一段素材文字");
    document.querySelector(".editor-root [contenteditable=true]").dispatchEvent(
      new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
    );
  });
  await waitFor(() => app.evaluate(() => document.querySelector(".editor-root").textContent.includes("粘贴来的一段素材文字")), {
    what: "the paste",
  });
  assert.equal(await daily(app), "今日 9 字");

  // The goal from the settings shows with a ring.
  await app.chooseMenuItem("menu-settings");
  await app.page.waitForSelector(".daily-goal-input");
  await app.click(".daily-goal-input");
  await app.type("3000");
  await app.click(".settings-close");
  await waitFor(async () => (await daily(app)) === "今日 9 / 3000 字", { what: "the goal" });
  assert.equal(await app.evaluate(() => !!document.querySelector(".tb-daily .daily-ring")), true);

  // Kept in the app's storage over a restart of the page.
  await waitFor(
    () => app.evaluate((d) => JSON.parse(localStorage.getItem("quillbox.dailyCounts") ?? "{}")[d] === 9, today()),
    { what: "the count to be stored" },
  );
  await app.reload();
  await waitFor(async () => (await daily(app)) === "今日 9 / 3000 字", { what: "the count after a restart" });

  await app.click(".tb-daily");
  await app.page.waitForSelector(".daily-chart");
  const bars = await app.evaluate(() =>
    [...document.querySelectorAll(".daily-bar-slot")].map((e) => [e.dataset.day, Number(e.dataset.count)]),
  );
  assert.equal(bars.length, 30);
  assert.deepEqual(bars[0], [daysAgo(29), 1500]);
  assert.deepEqual(bars.at(-1), [today(), 9]);
  assert.equal(await app.evaluate(() => document.querySelector(".daily-summary").textContent), "合计 7809 字 · 写了 5 天");
  await app.screenshot("daily-count-30-days.png");
});
