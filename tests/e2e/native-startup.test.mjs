// Start-up, the window and the native menu.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp } from "./harness.mjs";

test("start-up failures exit 101 with the message on standard error", async (t) => {
  const blocker = join(mkdtempSync(join(tmpdir(), "qb-")), "not-a-folder");
  writeFileSync(blocker, "x");
  const cases = [
    { name: "configuration", env: { QUILLBOX_TEST_FAIL: "config" }, message: /the generated application configuration failed during creation/ },
    { name: "application", env: {}, dataDir: blocker, message: /error while building the application: cannot use the data folder/ },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const app = await launchApp({ env: c.env, dataDir: c.dataDir, attach: false, keepData: true });
      try {
        const { code } = await app.waitForExit(20000);
        assert.equal(code, 101);
        assert.match(app.stderr, c.message);
      } finally {
        await app.close();
      }
    });
  }
  rmSync(blocker, { force: true });
});

test("the main window and its menu", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());

  // First, while the shell has only just said it is ready.
  // The title is the only text of its weight on the first screen: every face
  // of that weight that was asked for is one its first layout needed.
  await t.test("the shell, once ready, is shown with the faces its first layout asked for in", async () => {
    const state = await app.evaluate(() => {
      const asked = [...document.fonts].filter(
        (f) => f.family.replace(/["']/g, "") === "Noto Serif SC" && f.weight === "600" && f.status !== "unloaded",
      );
      return {
        visibility: getComputedStyle(document.getElementById("root")).visibility,
        titleFacesAsked: asked.length > 0,
        titleFaces: [...new Set(asked.map((f) => f.status))],
      };
    });
    assert.deepEqual(state, { visibility: "visible", titleFacesAsked: true, titleFaces: ["loaded"] });
  });

  await t.test("window: label, title, size limits", async () => {
    assert.equal(await app.request("window", "title"), "墨笺Quillbox");
    const size = await app.request("window", "innerSize");
    assert.deepEqual(size, { width: 1280, height: 840 });
    assert.equal(await app.evaluate(() => document.title), "Quillbox");
  });

  await t.test("menu bar, item for item", async () => {
    const bar = await app.menuBar();
    assert.deepEqual(bar.map((m) => m.title), ["墨笺Quillbox", "文件", "Edit", "段落", "格式", "Window"]);
    const own = (menu) => menu.items.filter((i) => i.id).map((i) => [i.id, i.label, i.shortcut]);
    assert.deepEqual(own(bar[0]), [
      ["menu-settings", "设置…", "Ctrl+,"],
      ["menu-quit", "退出 墨笺Quillbox", "Ctrl+Q"],
    ]);
    assert.deepEqual(own(bar[1]), [["menu-export", "导出…", "Ctrl+Shift+E"]]);
    assert.deepEqual(own(bar[2]), [["menu-find", "查找…", "Ctrl+F"], ["menu-replace", "替换…", "Ctrl+H"]]);
    assert.deepEqual(own(bar[3]), [
      ["fmt:h1", "一级标题", "Ctrl+1"], ["fmt:h2", "二级标题", "Ctrl+2"], ["fmt:h3", "三级标题", "Ctrl+3"],
      ["fmt:h4", "四级标题", "Ctrl+4"], ["fmt:h5", "五级标题", "Ctrl+5"], ["fmt:h6", "六级标题", "Ctrl+6"],
      ["fmt:paragraph", "段落", "Ctrl+0"], ["fmt:promote-heading", "提升标题级别", "Ctrl+="],
      ["fmt:demote-heading", "降低标题级别", "Ctrl+-"], ["fmt:blockquote", "引用", "Ctrl+Alt+Q"],
      ["fmt:ordered-list", "有序列表", "Ctrl+Alt+O"], ["fmt:bullet-list", "无序列表", "Ctrl+Alt+U"],
      ["fmt:task-list", "任务列表", "Ctrl+Alt+X"], ["fmt:code-block", "代码块", "Ctrl+Alt+C"],
      ["fmt:table", "插入表格", "Ctrl+Alt+T"], ["fmt:hr", "水平分割线", "Ctrl+Alt+-"],
    ]);
    assert.equal(bar[3].items.filter((i) => i.separator).length, 3);
    assert.deepEqual(own(bar[4]), [
      ["fmt:bold", "加粗", "Ctrl+B"], ["fmt:italic", "斜体", "Ctrl+I"],
      ["fmt:inline-code", "内联代码", "Ctrl+Shift+`"], ["fmt:strike", "删除线", "Ctrl+Shift+X"],
    ]);
    assert.deepEqual(own(bar[5]), [["menu-close-window", "关闭窗口", "Ctrl+W"]]);
  });

  await t.test("every item of the program's own sends its event", async () => {
    await app.listen("menu-format", "menu-settings", "menu-quit", "menu-close-window", "menu-find", "menu-replace", "menu-export");
    const formats = ["h1", "h2", "h3", "h4", "h5", "h6", "paragraph", "promote-heading", "demote-heading", "blockquote",
      "ordered-list", "bullet-list", "task-list", "code-block", "table", "hr", "bold", "italic", "inline-code", "strike"];
    for (const f of formats) await app.chooseMenuItem("fmt:" + f);
    await app.chooseMenuItem("menu-settings");
    await app.chooseMenuItem("menu-find");
    await app.chooseMenuItem("menu-replace");
    await app.chooseMenuItem("menu-export");
    const events = await app.events();
    assert.deepEqual(events.filter((e) => e.name === "menu-format").map((e) => e.payload), formats);
    assert.deepEqual(events.filter((e) => e.name !== "menu-format").map((e) => [e.name, e.payload]), [
      ["menu-settings", null], ["menu-find", null], ["menu-replace", null], ["menu-export", null],
    ]);
  });

  await t.test("accelerators reach the menu as real keys", async () => {
    const before = (await app.events()).length;
    for (const combo of ["ctrl+1", "ctrl+alt+minus", "ctrl+shift+grave", "ctrl+comma", "ctrl+h"]) await app.key(combo);
    const events = await waitForEvents(app, before + 5);
    assert.deepEqual(events.slice(before).map((e) => e.payload ?? e.name), ["h1", "hr", "inline-code", "menu-settings", "menu-replace"]);
  });
});

test("the quit and close-window items end the app through the page", async (t) => {
  for (const [id, combo] of [["menu-quit", "ctrl+q"], ["menu-close-window", "ctrl+w"]]) {
    await t.test(id, async () => {
      const app = await launchApp();
      try {
        await app.listen(id);
        await app.key(combo);
        assert.deepEqual(await app.waitForExit(), { code: 0, signal: null });
      } finally {
        await app.close();
      }
    });
  }
});

async function waitForEvents(app, count) {
  for (let i = 0; i < 100; i++) {
    const events = await app.events();
    if (events.length >= count) return events;
    await new Promise((r) => setTimeout(r, 50));
  }
  return app.events();
}
