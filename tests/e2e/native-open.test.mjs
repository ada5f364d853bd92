// Files the system asks us to open become "open-files" events.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";

test("open addresses: file addresses in order, web addresses skipped", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  await app.listen("open-files");
  const cases = [
    [["file:///tmp/a.md", "https://example.com/b.md", "file://localhost/tmp/%E8%8D%89%E7%A8%BF%20one.md"],
      ["/tmp/a.md", "/tmp/草稿 one.md"]],
    [["file://otherhost/tmp/c.md", "file:///tmp/d%2Fe.md"], ["/tmp/d/e.md"]],
    [["file:///tmp/%FF.md"], ["/tmp/\uFFFD.md"]],
    [["https://example.com/only-web.md", "mailto:a@b.c"], null],
  ];
  for (const [urls, expected] of cases) {
    const before = (await app.events("open-files")).length;
    await app.request("test", "openAddresses", { urls });
    await new Promise((r) => setTimeout(r, 150));
    const events = await app.events("open-files");
    if (expected === null) assert.equal(events.length, before, `no event for ${urls}`);
    else assert.deepEqual(events.at(-1).payload, expected);
  }
});

test("files named at launch reach the page once it listens; a second launch hands its files over", async (t) => {
  const dir = mkdtempSync(join(tmpdir(), "qb-open-"));
  const first = join(dir, "第一章.md");
  const second = join(dir, "second.md");
  writeFileSync(first, "# 一\n");
  writeFileSync(second, "# 二\n");
  // The page opens the first path of each "open-files": its name shows in the title bar.
  const titleShows = (name) => async () =>
    (await app.evaluate(() => document.querySelector(".title-bar")?.textContent ?? "")).includes(name);
  const app = await launchApp({ args: [first] });
  t.after(() => app.close());
  await waitFor(titleShows("第一章.md"), { what: "the launch file to open", timeout: 15000 });

  const again = await launchApp({ args: [second], dataDir: app.dataDir, display: app.display, attach: false, keepData: true });
  assert.deepEqual(await again.waitForExit(15000), { code: 0, signal: null });
  await waitFor(titleShows("second.md"), { what: "the handed-over file to open", timeout: 15000 });
});
