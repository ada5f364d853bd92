/// <reference types="node" />
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mkdtemp, mkdir, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  DEFAULT_TRUST,
  deleteMaterial,
  formatMaterialFile,
  listMaterials,
  materialsFolderFor,
  parseMaterialFile,
  saveMaterial,
  type NewMaterial,
} from "./store";
import { nodeFs } from "./testing/node-fs";

describe("materialsFolderFor", () => {
  it.each([
    ["/w/书稿/第一章.md", "/w/书稿/第一章.materials"],
    ["/w/第一章.txt", "/w/第一章.materials"],
    ["/w/notes", "/w/notes.materials"],
    ["/w/a.b.md", "/w/a.b.materials"],
    ["/w/.hidden", "/w/.materials"],
    ["/w/结尾点.", "/w/结尾点..materials"],
  ])("%s → %s", (doc, folder) => {
    expect(materialsFolderFor(doc)).toBe(folder);
  });
});

describe("parseMaterialFile", () => {
  const parse = (text: string, fileName = "年报摘录.md") => {
    const { title, source, trust, body } = parseMaterialFile(fileName, "/m/" + fileName, text);
    return { title, source, trust, body };
  };

  it.each([
    { name: "no block", text: "只有正文\n第二行", want: { title: "年报摘录", source: "", trust: DEFAULT_TRUST, body: "只有正文\n第二行" } },
    {
      name: "a full block",
      text: "---\ntitle: 2023 年报\nsource: https://example.com/a\ntrust: 一手资料\n---\n营收增长 12%。\n",
      want: { title: "2023 年报", source: "https://example.com/a", trust: "一手资料", body: "营收增长 12%。\n" },
    },
    {
      name: "CRLF line ends, capital keys, blanks around the colon",
      text: "---\r\nTitle :  访谈  \r\nSOURCE:/Users/a/访谈.md\r\ntrust:官方发布\r\n---\r\n正文\r\n",
      want: { title: "访谈", source: "/Users/a/访谈.md", trust: "官方发布", body: "正文\r\n" },
    },
    { name: "unknown trust level", text: "---\ntitle: t\ntrust: 官方\n---\nb", want: { title: "t", source: "", trust: DEFAULT_TRUST, body: "b" } },
    { name: "empty title falls back to the file name", text: "---\ntitle:\ntrust: 传闻\n---\nb", want: { title: "年报摘录", source: "", trust: "传闻", body: "b" } },
    { name: "later key replaces earlier, other lines ignored", text: "---\ntitle: 甲\n# 注释\nfoo-bar: x\ntitle: 乙\n---\nb", want: { title: "乙", source: "", trust: DEFAULT_TRUST, body: "b" } },
    { name: "closing line with more after the dashes", text: "---\ntitle: 甲\n-----\n正文", want: { title: "甲", source: "", trust: DEFAULT_TRUST, body: "--\n正文" } },
    { name: "block at the very end", text: "---\ntitle: 甲\n---", want: { title: "甲", source: "", trust: DEFAULT_TRUST, body: "" } },
    { name: "two dash lines in a row are not a block", text: "---\n---\n正文", want: { title: "年报摘录", source: "", trust: DEFAULT_TRUST, body: "---\n---\n正文" } },
    { name: "an empty block needs an empty line", text: "---\n\n---\n正文", want: { title: "年报摘录", source: "", trust: DEFAULT_TRUST, body: "正文" } },
    { name: "not at the very start", text: "\n---\ntitle: 甲\n---\n正文", want: { title: "年报摘录", source: "", trust: DEFAULT_TRUST, body: "\n---\ntitle: 甲\n---\n正文" } },
    { name: "unclosed block", text: "---\ntitle: 甲\n正文", want: { title: "年报摘录", source: "", trust: DEFAULT_TRUST, body: "---\ntitle: 甲\n正文" } },
    { name: "value keeps its colons", text: "---\nsource: https://x.feishu.cn/docx/abc?a=1:2\n---\n", want: { title: "年报摘录", source: "https://x.feishu.cn/docx/abc?a=1:2", trust: DEFAULT_TRUST, body: "" } },
  ])("$name", ({ text, want }) => {
    expect(parse(text)).toEqual(want);
  });

  it("removes .md in any letter case from the default title", () => {
    expect(parse("x", "Notes.MD").title).toBe("Notes");
    expect(parse("x", "notes.md.txt.md").title).toBe("notes.md.txt");
  });

  it.each<NewMaterial>([
    { title: "2023 年报", source: "https://x.feishu.cn/docx/abc", trust: "一手资料", body: "营收 12%\n\n第二段" },
    { title: "无来源", source: "", trust: "传闻", body: "" },
    { title: "a/b\\c: 冒号", source: "/本地/路径.md", trust: "二手转述", body: "---\n正文里的分隔线\n---" },
  ])("formatMaterialFile round trip: $title", (m) => {
    const text = formatMaterialFile(m);
    expect(text.endsWith(m.body + "\n")).toBe(true);
    expect(text.includes("source:")).toBe(m.source !== "");
    expect(parseMaterialFile("f.md", "/f.md", text)).toEqual({ ...m, body: m.body + "\n", fileName: "f.md", path: "/f.md" });
  });
});

describe("materials on disk", () => {
  let root: string;
  let doc: string;
  let folder: string;
  const names = async () => (await readdir(folder)).sort();

  beforeEach(async () => {
    root = await mkdtemp(join(tmpdir(), "quillbox-materials-"));
    doc = join(root, "书稿", "第一章.md");
    folder = join(root, "书稿", "第一章.materials");
  });
  afterEach(() => rm(root, { recursive: true, force: true }));

  it("a document without a materials folder lists nothing", async () => {
    expect(await listMaterials(doc, nodeFs)).toEqual([]);
  });

  it("lists .md files in zh-Hans-CN order, skipping hidden, other extensions and folders", async () => {
    await mkdir(join(folder, "子目录.md"), { recursive: true });
    for (const [name, text] of [
      ["Notes.MD", "x"],
      ["notes.markdown", "x"],
      [".hidden.md", "x"],
      ["中国.md", "---\ntitle: 中\n---\n"],
      ["安徽.md", "a"],
      ["北京.md", "b"],
      ["zebra.md", "z"],
      ["坏字节.md", Buffer.from([0x41, 0xff, 0x42])],
    ] as const) {
      await writeFile(join(folder, name), text);
    }
    const list = await listMaterials(doc, nodeFs);
    expect(list.map((m) => m.fileName)).toEqual(["安徽.md", "北京.md", "坏字节.md", "中国.md", "Notes.MD", "zebra.md"]);
    expect(list[3]).toEqual({ title: "中", source: "", trust: DEFAULT_TRUST, body: "", fileName: "中国.md", path: folder + "/中国.md" });
    expect(list[2].body).toBe("A\uFFFDB");
  });

  it("leaves out a file that cannot be read", async () => {
    await mkdir(folder, { recursive: true });
    await writeFile(join(folder, "甲.md"), "甲");
    await writeFile(join(folder, "乙.md"), "乙");
    const failing = { ...nodeFs, readTextFile: (p: string) => (p.endsWith("甲.md") ? Promise.reject("denied") : nodeFs.readTextFile(p)) };
    expect((await listMaterials(doc, failing)).map((m) => m.fileName)).toEqual(["乙.md"]);
  });

  it("names new files after the title, never replacing one (letter case ignored)", async () => {
    const save = (title: string) => saveMaterial(doc, { title, source: "", trust: DEFAULT_TRUST, body: "正文" }, nodeFs);
    expect((await save("年报")).fileName).toBe("年报.md");
    expect((await save("  年报  ")).fileName).toBe("年报-2.md");
    await writeFile(join(folder, "Report.md"), "existing");
    await writeFile(join(folder, "REPORT-2.md"), "existing");
    const report = await save("report");
    expect(report.fileName).toBe("report-3.md");
    expect(await readFile(join(folder, "Report.md"), "utf8")).toBe("existing");
    await writeFile(join(folder, "隐藏.md"), "taken");
    // a title starting with "." never gives a hidden file, which would never list
    expect((await save(".隐藏")).fileName).toBe("隐藏-2.md");
    expect((await save(" ..配置 ")).fileName).toBe("配置.md");
    expect((await save("./")).fileName).toBe("未命名素材.md");
    expect(await names()).toEqual(["REPORT-2.md", "Report.md", "report-3.md", "年报-2.md", "年报.md", "隐藏.md", "隐藏-2.md", "配置.md", "未命名素材.md"].sort());
    expect((await listMaterials(doc, nodeFs)).map((m) => m.title)).toContain(".隐藏");
  });

  it("removes slashes from the file name but keeps them in the title line", async () => {
    const saved = await saveMaterial(doc, { title: "a/b\\c", source: "https://e.com", trust: "官方发布", body: "正文" }, nodeFs);
    expect(saved).toEqual({ title: "abc", source: "https://e.com", trust: "官方发布", body: "正文", fileName: "abc.md", path: folder + "/abc.md" });
    expect(await readFile(saved.path, "utf8")).toBe("---\ntitle: a/b\\c\nsource: https://e.com\ntrust: 官方发布\n---\n正文\n");
    const slashesOnly = await saveMaterial(doc, { title: "//", source: "", trust: "传闻", body: "b" }, nodeFs);
    expect(slashesOnly.fileName).toBe("未命名素材.md");
    expect((await listMaterials(doc, nodeFs)).map((m) => m.fileName)).toContain("未命名素材.md");
  });

  it("passes on the file system's error text", async () => {
    await writeFile(join(root, "书稿"), "a file where the folder should be");
    await expect(saveMaterial(doc, { title: "t", source: "", trust: DEFAULT_TRUST, body: "b" }, nodeFs)).rejects.toMatch(/EEXIST|ENOTDIR/);
    await expect(deleteMaterial(join(root, "nothing.md"), nodeFs)).rejects.toMatch(/ENOENT/);
  });

  it("deletes a material file and keeps the folder", async () => {
    const saved = await saveMaterial(doc, { title: "t", source: "", trust: DEFAULT_TRUST, body: "b" }, nodeFs);
    await deleteMaterial(saved.path, nodeFs);
    expect(await names()).toEqual([]);
    expect(await listMaterials(doc, nodeFs)).toEqual([]);
  });
});
