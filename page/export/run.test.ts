// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { runExport, targetName, TargetExists, type ExportDeps, type ExportFormat } from "./run";

const FACE = "data:font/woff2;base64,d09GMgABAAA=";

function deps(existing: Set<string>, face: string | null = FACE) {
  const writes: { format: string; path: string; replace: boolean; html: string }[] = [];
  const faceAsked: string[] = [];
  const d: ExportDeps = {
    readTexts: async (paths) => Object.fromEntries(paths.map((p) => [p, `# ${p}\n\n正文\n`])),
    readImage: async () => null,
    serifFont: async (text) => (faceAsked.push(text), face),
    writeText: async (path, html, createNew) => {
      if (createNew && existing.has(path)) throw "文件已存在：" + path;
      writes.push({ format: "html", path, replace: !createNew, html });
    },
    writeNative: async (format, args) => {
      if (!args.replace && existing.has(args.path)) throw "exists";
      writes.push({ format, path: args.path, replace: args.replace, html: args.html });
    },
  };
  return { d, writes, faceAsked };
}

describe("an export", () => {
  it.each(["html", "pdf", "docx", "epub"] as ExportFormat[])("%s: written once, never over a file unless agreed", async (format) => {
    const { d, writes } = deps(new Set(["/out/书.x"]));
    const progress: number[] = [];
    const job = { format, paths: ["/w/一.md", "/w/二.md"], title: "书", target: "/out/书.x", onProgress: (n: number) => progress.push(n) };
    await expect(runExport(job, d)).rejects.toBeInstanceOf(TargetExists);
    expect(writes).toEqual([]);
    await expect(runExport({ ...job, replace: true }, d)).resolves.toBe("/out/书.x");
    expect(writes.map((w) => [w.format, w.replace])).toEqual([[format, true]]);
    expect(writes[0].html).toContain('id="ch-2"');
    expect(progress).toEqual([1, 2, 1, 2]);
  });

  it.each([
    ["html", FACE, true],
    ["html", "data:text/css,x", false],
    ["html", null, false],
    ["epub", FACE, false],
    ["pdf", FACE, false],
  ] as const)("%s with the face %s: carried in the page %s", async (format, face, carried) => {
    const { d, writes, faceAsked } = deps(new Set(), face);
    await runExport({ format, paths: ["/w/一.md"], title: "书名", author: "某", target: "/o.x" }, d);
    expect(faceAsked.length).toBe(format === "html" ? 1 : 0);
    if (format === "html") expect(faceAsked[0]).toMatch(/书名[\s\S]*某[\s\S]*正文/);
    expect(writes[0].html.includes(`font-family: "Noto Serif SC"; font-style: normal; font-weight: 400; src: url(${FACE})`)).toBe(carried);
    expect(writes[0].html).not.toContain("data:text/css");
  });

  it("takes the open document's text as edited, and reads only the others", async () => {
    const { d, writes } = deps(new Set());
    const read: string[][] = [];
    const readTexts = d.readTexts;
    d.readTexts = async (paths) => (read.push(paths), readTexts(paths));
    await runExport({ format: "html", paths: ["/w/一.md", "/w/二.md"], title: "书", target: "/o.html", texts: { "/w/一.md": "未存的字\n" } }, d);
    expect(read).toEqual([["/w/二.md"]]);
    expect(writes[0].html).toContain("未存的字");
  });

  it.each([
    ["第一卷", "docx", "第一卷.docx"],
    ["a/b:c", "pdf", "a_b_c.pdf"],
    ["", "html", "导出.html"],
  ] as const)("names %s as %s", (title, format, name) => expect(targetName(title, format)).toBe(name));
});
