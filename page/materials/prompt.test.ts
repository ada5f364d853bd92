/// <reference types="node" />
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { CUT_MARK, MATERIALS_HEADER, buildMaterialsPrompt, resolveMaterialContent } from "./prompt";
import { isLarkDocUrl, isLarkFolderUrl, isLocalPath, unsupportedLarkKind } from "./sources";
import type { MaterialRecord } from "./store";
import { larkInvoke } from "./testing/lark-commands";
import { nodeFs } from "./testing/node-fs";

const here = dirname(fileURLToPath(import.meta.url));

function material(fields: Partial<MaterialRecord>): MaterialRecord {
  return { title: "素材", source: "", trust: "媒体报道", body: "", fileName: "素材.md", path: "/m/素材.md", ...fields };
}

describe("source classification", () => {
  it.each([
    // source, local, doc, folder, unsupported kind
    ["/Users/a/年报.pdf", true, false, false, null],
    ["https://abc.feishu.cn/docx/Tok123", false, true, false, null],
    ["HTTPS://ABC.FEISHU.CN/WIKI/Tok", false, true, false, null],
    ["http://x.larksuite.com/drive/folder/fld?from=a", false, true, true, null],
    ["https://x.larkoffice.com/docx/a", false, true, false, null],
    ["https://myfeishu.cn/docx/a", false, true, false, null], // no dot needed before the domain
    ["https://x.feishu.cn/sheets/abc", false, false, false, "sheets"],
    ["https://x.feishu.cn/base/abc?x=1", false, false, false, "base"],
    ["https://x.feishu.cn", false, false, false, "未知"],
    ["https://x.feishu.cn/", false, false, false, "未知"],
    ["https://x.feishu.cn/docx", false, false, false, "docx"],
    ["https://x.feishu.cn.evil.com/docx/a", false, false, false, null],
    ["https://feishu.cn.example.com", false, false, false, null],
    ["ftp://x.feishu.cn/docx/a", false, false, false, null],
    ["https://example.com/docx/a", false, false, false, null],
    ["", false, false, false, null],
    ["年报摘录", false, false, false, null],
  ])("%j", (source, local, doc, folder, kind) => {
    expect([isLocalPath(source), isLarkDocUrl(source), isLarkFolderUrl(source), unsupportedLarkKind(source)]).toEqual([local, doc, folder, kind]);
  });
});

describe("resolveMaterialContent and buildMaterialsPrompt on real files and a test lark-cli", () => {
  let root: string;
  let lark: ReturnType<typeof larkInvoke>;
  const deps = () => ({ fs: nodeFs, invoke: lark.invoke });
  const resolve = (fields: Partial<MaterialRecord>) => resolveMaterialContent(material(fields), deps());

  beforeAll(async () => {
    root = await mkdtemp(join(tmpdir(), "quillbox-sources-"));
    const env = (content: unknown, extra: object = {}) => ({ stdout: JSON.stringify({ ok: true, data: { document: { content } }, ...extra }) });
    await writeFile(
      join(root, "lark.json"),
      JSON.stringify({
        "https://a.feishu.cn/docx/Good": env("\n  # 飞书文档\n正文  \n"),
        "https://a.feishu.cn/wiki/Denied": { stdout: JSON.stringify({ ok: false, error: "no such doc" }) },
        Fld1: { stdout: JSON.stringify({ ok: true, data: { files: [{ type: "docx", name: "子文档", token: "doc-1" }, { type: "sheet", name: "表", token: "s" }] } }) },
        "doc-1": env("子文档正文"),
      }),
    );
    lark = larkInvoke({ ...process.env, PATH: `${join(here, "testing")}:${process.env.PATH}`, LARK_FIXTURE: join(root, "lark.json") });

    const dir = join(root, "资料夹");
    await mkdir(join(dir, "嵌套.md"), { recursive: true });
    for (const [name, text] of [
      ["乙.md", "  乙的内容\n"],
      ["甲.txt", "甲的内容"],
      ["丙.markdown", "丙"],
      ["图.png", "binary"],
      [".隐藏.md", "hidden"],
    ]) {
      await writeFile(join(dir, name), text);
    }
    await mkdir(join(root, "空夹"));
    await mkdir(join(root, "多文件"));
    for (let i = 1; i <= 25; i++) await writeFile(join(root, "多文件", `篇${String(i).padStart(2, "0")}.md`), `第${i}篇`);
    await writeFile(join(root, "单篇.MD"), "\n单篇正文\n");
    await writeFile(join(root, "a.pdf"), "%PDF");
  });
  afterAll(() => rm(root, { recursive: true, force: true }));

  it.each([
    {
      name: "1. Lark folder: the digest with the note, as a folder",
      fields: { source: "https://a.feishu.cn/drive/folder/Fld1?from=x", body: "  看第一篇 " },
      want: { content: "备注：看第一篇\n\n#### 文档：子文档\n子文档正文", isDir: true },
    },
    {
      name: "1. Lark folder whose listing fails",
      fields: { source: "https://a.feishu.cn/drive/folder/Missing" },
      want: { content: '（飞书文件夹读取失败：读取飞书文档失败："not found: Missing"）', isDir: false },
    },
    {
      name: "2. Lark document, trimmed, without a note",
      fields: { source: "https://a.feishu.cn/docx/Good", body: " \u3000\n" },
      want: { content: "# 飞书文档\n正文", isDir: false },
    },
    {
      name: "2. Lark document the command rejects",
      fields: { source: "https://a.feishu.cn/wiki/Denied", body: "备注不会出现" },
      want: { content: '（飞书文档读取失败：读取飞书文档失败："no such doc"）', isDir: false },
    },
    {
      name: "3. unsupported Lark address ignores the body",
      fields: { source: "https://a.feishu.cn/sheets/abc", body: "正文" },
      want: { content: "（暂不支持的飞书链接类型：sheets，目前支持 docx/wiki 文档与 drive 文件夹）", isDir: false },
    },
    { name: "4. no source: the trimmed body", fields: { source: "", body: "\n 摘录 \n" }, want: { content: "摘录", isDir: false } },
    { name: "4. a web address: the trimmed body", fields: { source: "https://example.com/a.md", body: "网页摘录" }, want: { content: "网页摘录", isDir: false } },
    {
      name: "6. a local text file with the note",
      fields: { source: "@/单篇.MD", body: "关键" },
      want: { content: "备注：关键\n\n单篇正文", isDir: false },
    },
    { name: "7. a local file that is not text", fields: { source: "@/a.pdf" }, want: { content: "（路径不可读：@/a.pdf）", isDir: false } },
    { name: "7. a missing local text file", fields: { source: "@/没有.md" }, want: { content: "（路径不可读：@/没有.md）", isDir: false } },
  ])("$name", async ({ fields, want }) => {
    const source = fields.source.replace("@", root);
    expect(await resolve({ ...fields, source })).toEqual({ ...want, content: want.content.replace("@", root) });
  });

  it("passes the trimmed source to the Lark commands unchanged", async () => {
    lark.calls.length = 0;
    await resolve({ source: "https://a.feishu.cn/docx/Good" });
    await resolve({ source: "https://a.feishu.cn/drive/folder/Fld1?from=x" });
    expect(lark.calls).toEqual([
      ["read_lark_doc", { url: "https://a.feishu.cn/docx/Good" }],
      ["read_lark_folder", { url: "https://a.feishu.cn/drive/folder/Fld1?from=x" }],
    ]);
  });

  it("5. a local folder: note, file list and each text file in order", async () => {
    expect(await resolve({ source: join(root, "资料夹"), body: "三份" })).toEqual({
      content: ["备注：三份", "文件清单（3 个）：丙.markdown、甲.txt、乙.md", "#### 文件：丙.markdown\n丙", "#### 文件：甲.txt\n甲的内容", "#### 文件：乙.md\n乙的内容"].join(
        "\n\n",
      ),
      isDir: true,
    });
    expect(await resolve({ source: join(root, "空夹") + "/" })).toEqual({ content: "文件清单（0 个）：", isDir: true });
  });

  it("5. a local folder with 25 files reads the first 20", async () => {
    const { content } = await resolve({ source: join(root, "多文件") });
    const names = Array.from({ length: 20 }, (_, i) => `篇${String(i + 1).padStart(2, "0")}.md`);
    expect(content.split("\n\n")[0]).toBe(`文件清单（20 个）：${names.join("、")}`);
    expect(content).toContain("#### 文件：篇20.md\n第20篇");
    expect(content).not.toContain("篇21");
  });

  it("5. a folder file that cannot be read says so", async () => {
    const failing = { ...nodeFs, readTextFile: (p: string) => (p.endsWith("甲.txt") ? Promise.reject("EACCES") : nodeFs.readTextFile(p)) };
    const { content } = await resolveMaterialContent(material({ source: join(root, "资料夹") }), { fs: failing, invoke: lark.invoke });
    expect(content).toContain("#### 文件：甲.txt\n（该文件读取失败）");
  });

  it("builds the whole prompt text in list order", async () => {
    const text = await buildMaterialsPrompt(
      [
        material({ title: "飞书年报", source: "https://a.feishu.cn/docx/Good", trust: "一手资料" }),
        material({ title: "传言", body: "听说要裁员", trust: "传闻" }),
      ],
      deps(),
    );
    expect(text).toBe(
      [
        "",
        "---",
        "",
        MATERIALS_HEADER,
        "",
        "### 素材：《飞书年报》（分级：一手资料｜来源：https://a.feishu.cn/docx/Good）\n# 飞书文档\n正文\n",
        "### 素材：《传言》（分级：传闻）\n听说要裁员\n",
      ].join("\n"),
    );
  });
});

describe("buildMaterialsPrompt limits", () => {
  const offline = { fs: nodeFs, invoke: () => Promise.reject("offline") };
  const blockOf = (title: string, content: string) => `### 素材：《${title}》（分级：媒体报道）\n${content}\n`;

  it("an empty list gives the empty string", async () => {
    expect(await buildMaterialsPrompt([], offline)).toBe("");
  });

  it.each([
    { length: 4000, cut: false },
    { length: 4001, cut: true },
  ])("a material of $length code units is cut: $cut", async ({ length, cut }) => {
    const body = "字".repeat(length - 1) + "😀".slice(0, 1);
    const text = await buildMaterialsPrompt([material({ title: "长", body })], offline);
    const kept = body.slice(0, 4000);
    expect(text.endsWith(blockOf("长", kept + (cut ? CUT_MARK : "")))).toBe(true);
  });

  it("a folder's content is cut at 8,000", async () => {
    const root = await mkdtemp(join(tmpdir(), "quillbox-big-"));
    try {
      await writeFile(join(root, "大.md"), "夹".repeat(9000));
      const text = await buildMaterialsPrompt([material({ title: "夹", source: root })], offline);
      const block = text.split(MATERIALS_HEADER + "\n\n")[1];
      expect(block.endsWith(CUT_MARK + "\n")).toBe(true);
      expect(block.length).toBe(`### 素材：《夹》（分级：媒体报道｜来源：${root}）\n`.length + 8000 + CUT_MARK.length + 1);
    } finally {
      await rm(root, { recursive: true, force: true });
    }
  });

  it("skips a block that would overrun 20,000 and still takes a later one that fits", async () => {
    // long titles give blocks of exactly 15,000, 9,000 and 3,000 code units
    const content = "正".repeat(1000);
    const sized = (mark: string, length: number) => {
      const title = mark.padEnd(length - blockOf("", content).length, "题");
      expect(blockOf(title, content).length).toBe(length);
      return material({ title, body: content });
    };
    const list = [sized("一", 15_000), sized("二", 9_000), sized("三", 3_000)];
    const text = await buildMaterialsPrompt(list, offline);
    const lines = text.split("\n");
    expect(text.startsWith(["", "---", "", MATERIALS_HEADER, "", ""].join("\n"))).toBe(true);
    expect(text).toContain(blockOf(list[0].title, content));
    expect(text).not.toContain("《二");
    expect(text).toContain(blockOf(list[2].title, content));
    expect(lines.at(-1)).toBe("（篇幅所限，其余 1 条素材未纳入本次上下文。）");
  });

  it("keeps the header when every material is skipped", async () => {
    const huge = material({ title: "题".repeat(20_000), body: "x" });
    expect(await buildMaterialsPrompt([huge, huge], offline)).toBe(
      ["", "---", "", MATERIALS_HEADER, "", "（篇幅所限，其余 2 条素材未纳入本次上下文。）"].join("\n"),
    );
  });
});
