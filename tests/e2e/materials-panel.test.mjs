// Materials in the real app: the panel's form and list, files on disk, the
// sources read at request time (local file, local folder, Lark document and
// folder through the test lark-cli) and the paste of a copied file.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { fill, isDone, openDoc, pickFromToolbar, readCards, selectText, sideTab, startReviewApp, waitNewestCard } from "./ai-support.mjs";

const CHAPTER = "# 第一章\n\n第一段：AI 正在改变商业。\n\n第二段：所有公司都会被重塑。\n";
const envelope = (content) => JSON.stringify({ ok: true, data: { document: { content } } });
const LONG = "营".repeat(5000);

/// Fills and saves the new-material form.
async function addMaterial(app, { title, source = "", trust = "媒体报道", body }) {
  const before = await app.evaluate(() => document.querySelectorAll(".material-item").length);
  await app.click(".material-new-btn");
  await fill(app, ".material-form-title", title);
  await fill(app, ".material-form-source", source);
  await fill(app, ".material-form-trust", trust);
  await fill(app, ".material-form-body", body);
  await app.click(".material-form-submit");
  await waitFor(() => app.evaluate((n) => document.querySelectorAll(".material-item").length === n + 1 && !document.querySelector(".material-form"), before), {
    what: `material ${title} in the list`,
  });
}

const listed = (app) =>
  app.evaluate(() => [...document.querySelectorAll(".material-item-head")].map((h) => [...h.children].map((c) => c.textContent)));

test("materials from a local file, a local folder and Lark reach the request in order and within limits", async (t) => {
  const env = await startReviewApp({
    files: {
      "第一章.md": CHAPTER,
      "sources/年报.md": `\n${LONG}\n`,
      "sources/访谈夹/b.txt": "访谈二",
      "sources/访谈夹/a.md": "  访谈一  ",
      "sources/访谈夹/图.png": "binary",
    },
    lark: {
      "doc-https___x_feishu_cn_docx_Tok1.out": envelope("\n飞书正文\n"),
      "list.out": JSON.stringify({ ok: true, data: { files: [{ type: "docx", name: "子文档", token: "docA" }, { type: "sheet", name: "预算", token: "s1" }] } }),
      "doc-docA.out": envelope("子文档正文"),
    },
  });
  t.after(() => env.close());
  const { app, server, ws, larkDir } = env;

  await t.test("an untitled document asks to be saved first", async () => {
    await sideTab(app, "素材");
    assert.equal(await app.evaluate(() => document.querySelector(".side-panel-body").textContent), "先保存文档才能挂素材。");
    assert.equal(await app.evaluate(() => !!document.querySelector(".material-new-btn")), false);
  });

  await openDoc(app, "第一章.md", "第二段");

  await t.test("the form creates material files named after their titles", async () => {
    await sideTab(app, "素材");
    assert.match(await app.evaluate(() => document.querySelector(".material-empty").textContent), /^把年报、访谈、报道粘到这里/);
    await addMaterial(app, { title: "甲·年报", source: join(ws, "sources/年报.md"), trust: "一手资料", body: " 只看营收 " });
    await addMaterial(app, { title: "乙·访谈", source: join(ws, "sources/访谈夹"), trust: "二手转述", body: "三篇访谈" });
    await addMaterial(app, { title: "丙·飞书", source: "https://x.feishu.cn/docx/Tok1", trust: "官方发布", body: "飞书备注" });
    await addMaterial(app, { title: "丁·飞书夹", source: "https://x.feishu.cn/drive/folder/Fld1?from=x", trust: "传闻", body: "夹备注" });
    await addMaterial(app, { title: "戊·表格", source: "https://x.feishu.cn/sheets/abc", body: "表格备注" });
    const folder = join(ws, "第一章.materials");
    assert.equal(readFileSync(join(folder, "甲·年报.md"), "utf8"), `---\ntitle: 甲·年报\nsource: ${join(ws, "sources/年报.md")}\ntrust: 一手资料\n---\n只看营收\n`);
    assert.deepEqual(readdirSync(folder).sort(), ["丁·飞书夹.md", "丙·飞书.md", "乙·访谈.md", "戊·表格.md", "甲·年报.md"].sort());
    assert.deepEqual(await listed(app), [
      ["丙·飞书", "飞书", "官方发布"],
      ["丁·飞书夹", "飞书", "传闻"],
      ["甲·年报", "本地", "一手资料"],
      ["戊·表格", "媒体报道"],
      ["乙·访谈", "本地", "二手转述"],
    ]);
    assert.equal(await app.evaluate(() => document.querySelector(".side-panel-count").textContent), "5");
    await app.screenshot("materials-tab.png");
  });

  await t.test("a review carries every material's block, in list order", async () => {
    server.next({ content: "有据可查。" });
    await selectText(app, "第二段：所有公司都会被重塑。");
    await pickFromToolbar(app, "证据检查");
    const card = await waitNewestCard(app, isDone, "the review with materials");
    assert.ok(card.statuses.includes("素材×5"));
    const user = server.requests.at(-1).body.messages[1].content;
    const [template, materials] = user.split("\n---\n\n## 作者的参考素材");
    assert.ok(template.endsWith("指出哪些主张目前是断言而非论证。"));
    const blocks = materials.split("\n### 素材：").slice(1);
    assert.deepEqual(
      blocks.map((b) => b.slice(0, b.indexOf("》") + 1)),
      ["《丙·飞书》", "《丁·飞书夹》", "《甲·年报》", "《戊·表格》", "《乙·访谈》"],
    );
    assert.equal(blocks[0], "《丙·飞书》（分级：官方发布｜来源：https://x.feishu.cn/docx/Tok1）\n备注：飞书备注\n\n飞书正文\n");
    assert.ok(blocks[1].startsWith("《丁·飞书夹》（分级：传闻｜来源：https://x.feishu.cn/drive/folder/Fld1?from=x）\n备注：夹备注\n\n#### 文档：子文档\n子文档正文"));
    assert.ok(blocks[1].includes("未读取的条目：预算（sheet）"));
    assert.equal(blocks[2], `《甲·年报》（分级：一手资料｜来源：${join(ws, "sources/年报.md")}）\n备注：只看营收\n\n${LONG}`.slice(0, `《甲·年报》（分级：一手资料｜来源：${join(ws, "sources/年报.md")}）\n`.length + 4000) + "……（素材过长，已截断）\n");
    assert.equal(blocks[3], "《戊·表格》（分级：媒体报道｜来源：https://x.feishu.cn/sheets/abc）\n（暂不支持的飞书链接类型：sheets，目前支持 docx/wiki 文档与 drive 文件夹）\n");
    assert.equal(
      blocks[4],
      `《乙·访谈》（分级：二手转述｜来源：${join(ws, "sources/访谈夹")}）\n备注：三篇访谈\n\n文件清单（2 个）：a.md、b.txt\n\n#### 文件：a.md\n访谈一\n\n#### 文件：b.txt\n访谈二\n`,
    );
    assert.ok(user.length < template.length + 20_000 + 300);
    const calls = readFileSync(join(larkDir, "calls"), "latin1").split("\x1e").filter(Boolean).map((c) => Buffer.from(c, "latin1").toString("utf8").split("\0").filter(Boolean));
    assert.deepEqual(calls[0], ["docs", "+fetch", "--api-version", "v2", "--doc", "https://x.feishu.cn/docx/Tok1", "--doc-format", "markdown", "--format", "json"]);
    assert.deepEqual(calls[1].slice(0, 4), ["drive", "files", "list", "--params"]);
  });

  await t.test("deleting removes the file at once and keeps the folder", async () => {
    await sideTab(app, "素材");
    await app.evaluate(() => [...document.querySelectorAll(".material-item")].find((i) => i.textContent.includes("乙·访谈")).querySelector(".material-delete").click());
    await waitFor(() => app.evaluate(() => document.querySelectorAll(".material-item").length === 4), { what: "the shorter list" });
    assert.equal(existsSync(join(ws, "第一章.materials", "乙·访谈.md")), false);
    assert.equal(existsSync(join(ws, "第一章.materials")), true);
  });

  await t.test("a review card growing in number brings the reviews tab back", async () => {
    server.next({ content: "又一条。" });
    await selectText(app, "第一段：AI 正在改变商业。");
    await pickFromToolbar(app, "反方辩手");
    await waitNewestCard(app, isDone, "the second review");
    assert.equal(await app.evaluate(() => document.querySelector(".sp-tab.active").textContent), "评审");
    assert.equal((await readCards(app)).length, 2);
  });
});

/// Owns the X clipboard like a file manager after copying a file: the bare
/// name as text and the file's address as a URI list.
function copyFileLikeFileManager(display, name, uri) {
  const script = `wm withdraw .
clipboard clear
clipboard append -type UTF8_STRING -- {${name}}
clipboard append -type text/uri-list -- {${uri}}
`;
  const proc = spawn("wish", [], { env: { ...process.env, DISPLAY: display }, stdio: ["pipe", "ignore", "ignore"] });
  proc.stdin.write(script);
  return proc;
}

/// True once the X clipboard offers a file address list.
function clipboardHoldsUriList(display) {
  const r = spawnSync("xclip", ["-o", "-selection", "clipboard", "-t", "TARGETS"], { env: { ...process.env, DISPLAY: display }, timeout: 2000 });
  return r.status === 0 && String(r.stdout).split("\n").includes("text/uri-list");
}

test("pasting a copied file gives its path; a failed save keeps the form", async (t) => {
  const env = await startReviewApp({ files: { "第一章.md": CHAPTER, "资料/年报 2023.pdf": "%PDF" } });
  t.after(() => env.close());
  const { app, ws } = env;
  await openDoc(app, "第一章.md", "第二段");
  await sideTab(app, "素材");
  await app.click(".material-new-btn");

  await t.test("a file copied in the file manager pastes as its full path", async () => {
    const file = join(ws, "资料/年报 2023.pdf");
    const owner = copyFileLikeFileManager(app.display, "年报 2023.pdf", "file://" + file.split("/").map(encodeURIComponent).join("/"));
    t.after(() => owner.kill());
    await waitFor(() => clipboardHoldsUriList(app.display), { what: "wish to own the clipboard" });
    await fill(app, ".material-form-source", "");
    await app.evaluate(() => document.querySelector(".material-form-source").focus());
    await app.key("ctrl+v");
    await waitFor(() => app.evaluate(() => document.querySelector(".material-form-source").value !== ""), { what: "the pasted path" });
    assert.equal(await app.evaluate(() => document.querySelector(".material-form-source").value), file);
    owner.kill();
  });

  await t.test("a failed save alerts and keeps everything typed", async () => {
    writeFileSync(join(ws, "第一章.materials"), "a file where the folder should be");
    await fill(app, ".material-form-title", "年报");
    await fill(app, ".material-form-body", "摘录");
    await app.click(".material-form-submit");
    await waitFor(async () => (await app.jsDialogs()).some((d) => String(d.message ?? d.text ?? d).startsWith("保存素材失败：")), { what: "the alert" });
    assert.deepEqual(
      await app.evaluate(() => [".material-form-title", ".material-form-source", ".material-form-body"].map((s) => document.querySelector(s).value)),
      ["年报", join(ws, "资料/年报 2023.pdf"), "摘录"],
    );
    assert.equal(await app.evaluate(() => document.querySelector(".material-form-submit").disabled), false);
  });
});
