// Export in the real app: a small book, rendered as the page renders it,
// printed to PDF by the shell's web engine and made DOCX and EPUB by pandoc;
// each output opened again by a second program.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, statSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, SHOTS, waitFor } from "./harness.mjs";
import { makeWorkspace, openStoredWorkspace } from "./shell-helpers.mjs";

const image = execFileSync("convert", ["-size", "120x60", "xc:skyblue", "-fill", "navy", "-draw", "circle 60,30 60,10", "png:-"]).toString("base64");

// The shape the page's book renderer gives: a section per chapter, each
// chapter's footnotes at its end, math as MathML, images as data.
const BOOK = `<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:">
<title>长夜</title>
<style>
body { font-family: "Noto Serif CJK SC", serif; font-size: 12pt; line-height: 1.5; }
h1 { text-align: center; } p { text-indent: 2em; margin: 0; }
section.chapter + section.chapter { break-before: page; }
@page { size: A4; margin: 25mm 22mm; }
</style></head><body>
<section class="chapter" data-chapter="ch-1">
<h1 id="ch-1">序</h1>
<p>开篇见<a href="#ch-2">正文</a>，另见设定集。夜色很深，城里的灯一盏一盏地灭了。<sup><a href="#ch-1-fn-1" id="ch-1-fnref-1" data-footnote-ref="">1</a></sup></p>
<section data-footnotes="" class="footnotes"><h2 id="ch-1-footnote-label">脚注</h2>
<ol><li id="ch-1-fn-1"><p>一条脚注。 <a href="#ch-1-fnref-1" data-footnote-backref="">↩</a></p></li></ol></section>
</section>
<section class="chapter" data-chapter="ch-2">
<h1 id="ch-2">第一章 夜色</h1>
<p>回到<a href="#ch-1">序</a>。公式 <math><semantics><mrow><mi>E</mi><mo>=</mo><mi>m</mi><msup><mi>c</mi><mn>2</mn></msup></mrow><annotation encoding="application/x-tex">E=mc^2</annotation></semantics></math>。</p>
<p><img src="data:image/png;base64,${image}" alt="插图"></p>
<script>document.title = "ran"</script>
</section>
</body></html>`;

function pandocRead(path) {
  return execFileSync("pandoc", [path, "-t", "markdown"]).toString();
}

test("a book exported to PDF, DOCX and EPUB, each read back", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  mkdirSync(SHOTS, { recursive: true });
  const dir = mkdtempSync(join(tmpdir(), "qb-export-"));
  const write = (format, path, extra = {}) =>
    app.tryRequest("export", format, { html: BOOK, path, title: "长夜", author: "某作者", ...extra });

  await t.test("PDF: the web engine's print, each chapter on a page of its own, each page numbered", async () => {
    const out = join(dir, "长夜.pdf");
    const r = await write("pdf", out);
    assert.deepEqual(r, { ok: true, value: out });
    assert.equal(readFileSync(out).subarray(0, 5).toString(), "%PDF-");
    const info = execFileSync("pdfinfo", [out]).toString();
    assert.match(info, /Pages:\s+2\b/);
    const text = execFileSync("pdftotext", ["-layout", out, "-"]).toString();
    const [first, second] = text.split("\f");
    assert.match(first, /开篇见正文/);
    assert.match(second, /第一章 夜色/);
    // the number is the last line of its page, under the text
    assert.match(first, /\n\s+1\s*$/);
    assert.match(second, /\n\s+2\s*$/);
    // laid over the print: its links within the book still lead to their chapters
    const objects = execFileSync("qpdf", ["--qdf", "--object-streams=disable", out, "-"]).toString("latin1");
    assert.ok((objects.match(/\/Subtype \/Link/g) ?? []).length >= 2, "the print's links kept");
    execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "2", "-l", "2", out, join(SHOTS, "export-pdf-page")]);
  });

  await t.test("DOCX: manuscript styles, footnotes as notes, math and image kept", async () => {
    const out = join(dir, "长夜.docx");
    assert.equal((await write("docx", out)).ok, true);
    const md = pandocRead(out);
    assert.match(md, /^# 序/m);
    assert.match(md, /\[\^1\]/);
    assert.match(md, /\[\^1\]: 一条脚注。\s*$/m);
    assert.match(md, /\$E = mc\^\{2\}\$/);
    assert.match(md, /!\[插图\]\(media\//);
    assert.doesNotMatch(md, /ran|↩/);
    const styles = execFileSync("unzip", ["-p", out, "word/styles.xml"]).toString();
    assert.match(styles, /w:eastAsia="宋体"/);
    assert.match(styles, /w:eastAsia="黑体"/);
    assert.match(styles, /w:line="360"/);
    assert.match(styles, /w:firstLineChars="200"/);
  });

  await t.test("EPUB: title, author, zh-CN, contents", async () => {
    const out = join(dir, "长夜.epub");
    assert.equal((await write("epub", out)).ok, true);
    const opf = execFileSync("unzip", ["-p", out, "EPUB/content.opf"]).toString();
    assert.match(opf, /<dc:title[^>]*>长夜<\/dc:title>/);
    assert.match(opf, /<dc:creator[^>]*>某作者<\/dc:creator>/);
    assert.match(opf, /<dc:language>zh-CN<\/dc:language>/);
    const nav = execFileSync("unzip", ["-p", out, "EPUB/nav.xhtml"]).toString();
    assert.match(nav, /序[\s\S]*第一章 夜色/);
    // each chapter a part of its own; the note as pandoc writes notes (with its way back)
    const files = execFileSync("unzip", ["-l", out]).toString();
    assert.match(files, /EPUB\/text\/ch001\.xhtml[\s\S]*EPUB\/text\/ch002\.xhtml/);
    assert.match(pandocRead(out), /一条脚注。 \[↩︎\]/);
  });

  await t.test("never writes over a file unless asked to", async () => {
    const out = join(dir, "已有.pdf");
    writeFileSync(out, "作者的文件");
    for (const format of ["pdf", "docx"]) {
      const r = await write(format, out);
      assert.deepEqual(r, { ok: false, error: "exists" });
      assert.equal(readFileSync(out, "utf8"), "作者的文件");
    }
    assert.equal((await write("docx", out, { replace: true })).ok, true);
    assert.ok(statSync(out).size > 1000);
  });

  await t.test("a path that is not absolute is refused", async () => {
    const r = await write("pdf", "相对/长夜.pdf");
    assert.equal(r.ok, false);
    assert.ok(!existsSync("相对"));
  });
});

test("导出… in the real app: a folder as a book in each format, and no file replaced unasked", async (t) => {
  const ws = makeWorkspace({
    "长夜/1-夜色.md":
      "# 第一章 夜色\n\n夜色很深[^1]。见[[2-天明|下一章]]与[[设定]]，`[[2-天明]]` 不动。\n\n$$\nE=mc^2\n$$\n\n行内 $\\sqrt{a}$ 一式。\n\n![灯](1-夜色.assets/灯.png)\n\n[^1]: 一条脚注。\n",
    "长夜/2-天明.md": "# 第二章 天明\n\n回到[[1-夜色]]。\n",
    "其他.md": "另一篇\n",
  });
  mkdirSync(join(ws, "长夜", "1-夜色.assets"));
  writeFileSync(join(ws, "长夜", "1-夜色.assets", "灯.png"), Buffer.from(image, "base64"));
  const out = mkdtempSync(join(tmpdir(), "qb-export-ui-"));
  const app = await launchApp();
  t.after(() => app.close());
  await openStoredWorkspace(app, ws);

  async function exportAs(format, target, { shot, menuShot } = {}) {
    // from the folder's context menu in the tree, the dialog open on that folder
    await app.page.click(".ft-dir[data-path$='/长夜']", { button: "right" });
    await waitFor(() => app.evaluate(() => !!document.querySelector(".ft-menu-export")), { what: "the folder's menu" });
    if (menuShot) await app.screenshot(menuShot);
    await app.click(".ft-menu-export");
    await waitFor(() => app.evaluate(() => !!document.querySelector(".export-dialog")), { what: "the export dialog" });
    assert.equal(await app.evaluate(() => document.querySelector("select.export-what")?.value), "folder:长夜");
    assert.equal(await app.evaluate(() => !!document.querySelector(".ft-menu")), false);
    await app.click(`input[name=export-format][value=${format}]`);
    if (shot) await app.screenshot(shot);
    await app.queueDialog(target);
    await app.click(".export-buttons .primary");
    const line = await waitFor(() => app.evaluate(() => document.querySelector(".export-result")?.textContent), {
      timeout: 60000,
      what: `the ${format} export`,
    });
    await app.click(".export-buttons button:not(.primary)");
    return line;
  }

  const files = {};
  for (const format of ["html", "pdf", "docx", "epub"]) {
    files[format] = join(out, `长夜.${format}`);
    const line = await exportAs(format, files[format], {
      shot: format === "docx" ? "export-dialog.png" : undefined,
      menuShot: format === "html" ? "export-folder-menu.png" : undefined,
    });
    assert.equal(line, `已导出到 ${files[format]}`);
  }

  const html = readFileSync(files.html, "utf8");
  assert.match(html, /<section class="chapter" data-chapter="ch-1">\n<h1 id="ch-1">[\s\S]*<section class="chapter" data-chapter="ch-2">\n<h1 id="ch-2">/);
  assert.match(html, /<a href="#ch-2">下一章<\/a>与设定/);
  assert.match(html, /<code>\[\[2-天明\]\]<\/code>/);
  assert.match(html, /<img src="data:image\/png;base64,/);
  // math typeset by KaTeX, MathML beside it for reading aloud, its fonts inside the file
  assert.equal((html.match(/class="katex-html"/g) ?? []).length, 2);
  assert.match(html, /<math/);
  assert.match(html, /@font-face\{[^}]*font-family:KaTeX_Main[^}]*src:url\(data:font\/woff2;base64,/);
  assert.doesNotMatch(html, /url\(fonts\//);
  // the serif face, cut down to the book's characters, inside the page
  const face = /font-family: "Noto Serif SC"; font-style: normal; font-weight: 400; src: url\(data:font\/woff2;base64,([A-Za-z0-9+/=]+)\)/.exec(html);
  assert.ok(face, "the serif face in the page");
  assert.ok(Buffer.from(face[1], "base64").length < 200_000, "a subset, not the whole face");
  assert.doesNotMatch(html, /<script|<link/);
  assert.match(execFileSync("pdfinfo", [files.pdf]).toString(), /Pages:\s+2\b/);
  const pdfText = execFileSync("pdftotext", ["-layout", files.pdf, "-"]).toString().split("\f");
  assert.doesNotMatch(pdfText[0], /mc\^2|\\sqrt|E=mc/);
  assert.match(pdfText[0], /E\s*=\s*mc/);
  assert.match(pdfText[0], /\n\s+1\s*$/);
  assert.match(pdfText[1], /第二章 天明[\s\S]*\n\s+2\s*$/);
  execFileSync("pdftoppm", ["-png", "-r", "80", "-f", "1", "-l", "1", files.pdf, join(SHOTS, "export-book-pdf")]);
  const docx = pandocRead(files.docx);
  assert.match(docx, /# 第一章 夜色[\s\S]*# 第二章 天明/);
  assert.match(docx, /\[\^1\]: 一条脚注。/);
  assert.match(docx, /!\[灯\]\(media\//);
  assert.match(docx, /\$\$E = mc\^\{2\}\$\$/);
  assert.match(docx, /行内 \$\\sqrt\{a\}\$ 一式/);
  const opf = execFileSync("unzip", ["-p", files.epub, "EPUB/content.opf"]).toString();
  assert.match(opf, /<dc:title[^>]*>长夜<\/dc:title>/);
  // the EPUB read back by pandoc, and found valid by epubcheck
  const epub = pandocRead(files.epub);
  assert.match(epub, /第一章 夜色[\s\S]*第二章 天明/);
  assert.match(epub, /\$\$E = mc\^\{2\}\$\$/);
  assert.match(epub, /一条脚注。/);
  assert.match(epub, /!\[灯\]\(/);
  // the serif face inside it, cut down, and its style sheet setting the text in it
  const listing = execFileSync("unzip", ["-l", files.epub]).toString();
  const fontSize = Number(/(\d+)\s+\S+\s+\S+\s+EPUB\/fonts\/NotoSerifSC-Regular\.woff2/.exec(listing)?.[1]);
  assert.ok(fontSize > 1000 && fontSize < 200_000, `a subset of the face (${fontSize} bytes)`);
  const css = execFileSync("unzip", ["-p", files.epub, "EPUB/styles/*.css"]).toString();
  assert.match(css, /src: url\("\.\.\/fonts\/NotoSerifSC-Regular\.woff2"\)/);
  execFileSync("unzip", ["-o", "-j", files.epub, "EPUB/fonts/NotoSerifSC-Regular.woff2", "-d", out]);
  const subsetChars = execFileSync("/usr/bin/python3", ["-c",
    "import sys;from fontTools.ttLib import TTFont;print(''.join(chr(c) for c in TTFont(sys.argv[1]).getBestCmap()))",
    join(out, "NotoSerifSC-Regular.woff2")]).toString();
  for (const c of "夜色天明脚注") assert.ok(subsetChars.includes(c), `the face draws ${c}`);
  assert.ok(!subsetChars.includes("龘"), "and not what the book does not use");
  // (the jar run by java itself: a container seldom has the kernel's handler for running jars)
  // java reads the file's Chinese name in the locale's encoding
  execFileSync("java", ["-jar", "/usr/share/java/epubcheck.jar", "-q", files.epub], {
    stdio: "pipe",
    env: { ...process.env, LC_ALL: "C.UTF-8" },
  });

  // the author declines to replace: the file stays as it was
  const before = readFileSync(files.html, "utf8");
  await app.queueConfirm(false);
  await app.click(".tb-export");
  await waitFor(() => app.evaluate(() => !!document.querySelector(".export-dialog")));
  await app.queueDialog(files.html);
  await app.click(`input[name=export-format][value=html]`);
  await app.click(".export-buttons .primary");
  await waitFor(async () => (await app.jsDialogs()).length > 0, { what: "the question before replacing" });
  assert.match(JSON.stringify(await app.jsDialogs()), /「长夜\.html」已存在，要替换它吗？/);
  assert.equal(readFileSync(files.html, "utf8"), before);
});
