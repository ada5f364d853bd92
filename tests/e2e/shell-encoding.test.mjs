// Files in older Chinese encodings in the real app: a GB18030 or Big5 file
// opens read-only with a bar naming it and its encoding; nothing is written
// to it until the author converts it, and the conversion keeps the text as
// read in the draft history. A file no encoding reads keeps its refusal.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitFor } from "./harness.mjs";
import { hasDirtyDot, makeWorkspace, openStoredWorkspace, titleName, waitForDialogs } from "./shell-helpers.mjs";

// 《旧稿》第一章，写于二〇〇三年。 in GB18030, with a four-byte sequence (😀).
const GB18030 = {
  bytes: Buffer.from("a1b6bec9b8e5a1b7b5dad2bbd5c2a3acd0b4d3dab6fea996a996c8fdc4eaa1a3", "hex"),
  text: "《旧稿》第一章，写于二〇〇三年。",
};
// 中文，「引號」 in Big5.
const BIG5 = { bytes: Buffer.from("a4a4a4e5a141a175a4deb8b9a176", "hex"), text: "中文，「引號」" };

const notice = (name, encoding) =>
  `「${name}」是 ${encoding} 编码的文件，以只读方式打开。转换为 UTF-8 后即可编辑，原文件的内容会保存在历史版本中。`;
const noticeText = (app) => app.evaluate(() => document.querySelector(".encoding-notice .disk-notice-text")?.textContent ?? null);
const editorText = (app) => app.evaluate(() => document.querySelector(".editor-root .ProseMirror")?.textContent ?? "");
const editable = (app) => app.evaluate(() => document.querySelector(".editor-root .ProseMirror")?.getAttribute("contenteditable"));

function filesUnder(folder) {
  const out = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) out.push(...filesUnder(path));
    else out.push(path);
  }
  return out;
}
const historyObjects = (app) => {
  try {
    return filesUnder(join(app.dataDir, "history")).filter((f) => f.endsWith(".br")).length;
  } catch {
    return 0;
  }
};

async function openRow(app, name) {
  await app.evaluate((n) => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === n).click(), name);
  await waitFor(async () => (await titleName(app)) === name, { what: `${name} to open` });
}

test("files in GB18030 and Big5", async (t) => {
  // The four-byte sequence: 😀 is 0x9439FC36 in GB18030.
  const gbBytes = Buffer.concat([GB18030.bytes, Buffer.from("9439fc360a", "hex")]);
  const gbText = `${GB18030.text}😀\n`;
  const ws = makeWorkspace({ "旧稿.md": gbBytes, "繁體.md": Buffer.concat([BIG5.bytes, Buffer.from("0a", "hex")]), "坏.md": Buffer.from("caf\xe9\n\xff", "latin1") });
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);

  await t.test("a GB18030 file opens read-only with the bar; keys change nothing on disk", async () => {
    await openRow(app, "旧稿.md");
    await waitFor(() => noticeText(app), { what: "the encoding bar" });
    assert.equal(await noticeText(app), notice("旧稿.md", "GB18030"));
    assert.equal(await editorText(app), gbText.trim());
    assert.equal(await editable(app), "false");
    await app.evaluate(() => document.querySelector(".editor-root .ProseMirror").focus());
    await app.page.keyboard.type("不该写入");
    assert.equal(await editorText(app), gbText.trim());
    assert.equal(await hasDirtyDot(app), false);
    assert.deepEqual(readFileSync(join(ws, "旧稿.md")), gbBytes);
    await app.screenshot("shell-encoding-gb18030.png");
  });

  await t.test("转换为 UTF-8 writes the file as UTF-8, keeps the text as read in the history, and the document becomes editable", async () => {
    const before = historyObjects(app);
    await app.click(".encoding-convert");
    await waitFor(() => readFileSync(join(ws, "旧稿.md"), "utf8") === gbText, { what: "the file in UTF-8" });
    await waitFor(async () => (await noticeText(app)) === null, { what: "the bar to go" });
    await waitFor(async () => (await editable(app)) === "true", { what: "the editor to become editable" });
    await waitFor(() => historyObjects(app) > before, { what: "the text as read in the history" });
    assert.equal(await hasDirtyDot(app), false);
  });

  await t.test("a Big5 file opens read-only with its bar and converts", async () => {
    await openRow(app, "繁體.md");
    await waitFor(() => noticeText(app), { what: "the encoding bar" });
    assert.equal(await noticeText(app), notice("繁體.md", "Big5"));
    assert.equal(await editorText(app), BIG5.text);
    await app.screenshot("shell-encoding-big5.png");
    await app.click(".encoding-convert");
    await waitFor(() => readFileSync(join(ws, "繁體.md"), "utf8") === `${BIG5.text}\n`, { what: "the file in UTF-8" });
  });

  await t.test("a file no encoding reads is refused as before", async () => {
    const before = (await app.jsDialogs()).length;
    await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "坏.md").click());
    const dialogs = await waitForDialogs(app, before + 1);
    assert.deepEqual(dialogs.slice(before), [
      { type: "alert", message: `打开失败：无法读取 ${join(ws, "坏.md")}：文件不是 UTF-8 编码的文本` },
    ]);
    assert.equal(await titleName(app), "繁體.md");
  });
});
