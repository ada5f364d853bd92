// Takes the screenshots the AppStream metainfo lists (packaging/linux/
// screenshots/), from the built program under a virtual display.
//   node tools/appstream-screenshots.mjs
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchApp, waitFor } from "../tests/e2e/harness.mjs";
import { makeWorkspace, openStoredWorkspace } from "../tests/e2e/shell-helpers.mjs";

const out = fileURLToPath(new URL("../packaging/linux/screenshots/", import.meta.url));

const workspace = makeWorkspace({
  "第一章 雨.md":
    "# 第一章 雨\n\n春天的雨落在青石板上，巷子尽头的灯一盏一盏亮起来。她把信折好，放进抽屉最里面，像把一句没说出口的话收回去。\n\n" +
    "## 信\n\n信是[[外婆]]写的，字迹歪斜，墨色深浅不一。她读到第三行就停下了：那里写着她小时候的名字。\n\n" +
    "## 巷子\n\n雨停以后，巷子里只剩下水声。她想起[[第二章 灯]]里要写的那盏灯，决定明天一早去老街看看。\n",
  "第二章 灯.md": "# 第二章 灯\n\n老街的灯是煤油灯改的，灯罩上有一道裂纹。\n",
  "人物/外婆.md": "# 外婆\n\n生于一九三八年，会写一手好字。\n",
  "素材/老街.md": "# 老街\n\n采访笔记。\n",
});

const app = await launchApp();
try {
  await app.page.setViewport({ width: 1400, height: 900 });
  await openStoredWorkspace(app, workspace);
  const row = await waitFor(async () => {
    for (const r of await app.page.$$(".ft-file")) if ((await r.evaluate((e) => e.textContent)).includes("第一章")) return r;
    return null;
  }, { what: "the file row" });
  await row.click();
  await waitFor(() => app.evaluate(() => document.querySelector(".title-bar")?.textContent?.includes("第一章")), {
    what: "the document",
  });
  await waitFor(() => app.evaluate(() => document.fonts.status === "loaded"), { what: "the fonts" });
  await app.screenshot(join(out, "editor.png"));
  await app.chooseMenuItem("menu-settings");
  await app.page.waitForSelector(".settings .settings-about");
  await app.screenshot(join(out, "settings.png"));
} finally {
  await app.close();
}
