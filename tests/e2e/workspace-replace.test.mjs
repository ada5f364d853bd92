// Replacing across the workspace in the real app: the preview of every
// change with boxes to leave some out, the journal only when ticked, a file
// changed on disk after the preview left alone, the open document changed
// in its editor, old texts kept in the draft history, and one 撤销.

import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";
import { makeWorkspace, openStoredWorkspace, read, titleName, today } from "./shell-helpers.mjs";

const files = {
  "一.md": "# 一\n\n张三来了。\n",
  "卷二/二.md": "**张三**与张三同行。\n\n[张三](https://example.com/张三)\n",
  "三.md": "张三走了。\n",
  "四.md": "编辑器里的张三。\n",
  "无关.md": "没有那个名字。\n",
  [`journal/${today()}.md`]: "今天见了张三。\n",
};

const preview = (app) =>
  app.evaluate(() => ({
    files: [...document.querySelectorAll(".replace-file")].map((f) => [
      f.querySelector(".search-file-name").textContent,
      [...f.querySelectorAll(".replace-change .search-context")].map((c) => c.textContent),
    ]),
    summary: document.querySelector(".replace-summary")?.textContent ?? null,
  }));

const report = (app) => app.evaluate(() => document.querySelector(".replace-report")?.innerText ?? null);
const editorText = (app) => app.evaluate(() => document.querySelector(".editor-root .ProseMirror").innerText.trim());

async function previewSays(app, summary) {
  return waitFor(async () => {
    const p = await preview(app);
    return p.summary === summary ? p : null;
  }, { what: `the preview to say ${summary}` });
}

test("replace across the workspace, then undo", async (t) => {
  const ws = makeWorkspace(files);
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "四.md").click());
  await waitFor(async () => (await titleName(app)) === "四.md", { what: "四.md to open" });
  await app.page.waitForSelector(".editor-root .ProseMirror");

  await t.test("the preview shows each change in context, the journal only when ticked", async () => {
    await app.key("ctrl+shift+f");
    await app.page.waitForSelector(".search-input");
    await app.type("张三");
    await app.click(".search-replace-toggle");
    await app.page.waitForSelector(".search-replace-input");
    await app.click(".search-replace-input");
    await app.type("李四");
    // In the file tree's order (numbers by value: 一, 三, 四); the stored Markdown around each change is shown as it is.
    const p = await previewSays(app, "将在 4 篇文档中替换 6 处");
    assert.deepEqual(p.files, [
      ["二.md", ["**张三李四**与张三同行。", "**张三**与张三李四同行。", "[张三李四](https://example.com/张三)"]],
      ["一.md", ["张三李四来了。"]],
      ["三.md", ["张三李四走了。"]],
      ["四.md", ["编辑器里的张三李四。"]],
    ]);
    await app.click('[data-option="journal"]');
    assert.equal((await previewSays(app, "将在 5 篇文档中替换 7 处")).files.at(-1)[0], `${today()}.md`);
    await app.click('[data-option="journal"]');
    await previewSays(app, "将在 4 篇文档中替换 6 处");
    // Leave out the second change in 二.md.
    await app.evaluate(() => document.querySelectorAll('.replace-file[data-path$="二.md"] .replace-change input')[1].click());
    await previewSays(app, "将在 4 篇文档中替换 5 处");
    await app.screenshot("replace-preview.png");
  });

  await t.test("全部替换 writes what was ticked, and leaves a file changed on disk since it was read", async () => {
    writeFileSync(join(ws, "三.md"), "张三走了。另一个程序加了一句。\n");
    await app.click(".search-replace-all");
    const said = await waitFor(() => report(app), { what: "the report" });
    assert.match(said, /已在 3 篇文档中替换 4 处/);
    assert.match(said, /未替换（读取后已被其他程序改动）：三\.md/);
    assert.equal(read(join(ws, "一.md")), "# 一\n\n李四来了。\n");
    assert.equal(read(join(ws, "卷二/二.md")), "**李四**与张三同行。\n\n[李四](https://example.com/张三)\n");
    assert.equal(read(join(ws, "三.md")), "张三走了。另一个程序加了一句。\n");
    assert.equal(read(join(ws, `journal/${today()}.md`)), "今天见了张三。\n");
    // The open document changed in its editor, not on disk behind its back.
    assert.equal(await editorText(app), "编辑器里的李四。");
    // The old text of each written file was kept in the draft history first.
    const snapshots = await app.request("history", "list", { path: join(ws, "一.md") });
    const texts = await Promise.all(snapshots.map((s) => app.request("history", "read", { hash: s.hash })));
    assert.ok(texts.includes("# 一\n\n张三来了。\n"), JSON.stringify(texts));
  });

  await t.test("撤销 brings every document back", async () => {
    await app.click(".replace-undo");
    await waitFor(async () => (await report(app))?.includes("已撤销，3 篇文档已恢复"), { what: "the undo" });
    assert.equal(read(join(ws, "一.md")), files["一.md"]);
    assert.equal(read(join(ws, "卷二/二.md")), files["卷二/二.md"]);
    assert.equal(await editorText(app), "编辑器里的张三。");
    await app.page.keyboard.press("Escape");
  });
});
