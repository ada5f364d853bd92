// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { bookDocuments, bookHtml, parseWikiLink, renderBook, type ChapterSource } from "./book";
import type { MathForm } from "./math";

const PNG = "data:image/png;base64,iVBORw0KGgo=";

async function render(sources: ChapterSource[], images: Record<string, string> = {}, math?: MathForm) {
  const asked: string[] = [];
  const progress: number[] = [];
  const book = await renderBook(sources, {
    title: "长夜",
    author: "作者",
    readImage: async (path) => {
      asked.push(path);
      return images[path] ?? null;
    },
    onProgress: (done) => progress.push(done),
    math,
  });
  return { book, asked, progress, html: bookHtml(book) };
}

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

describe("wiki link parts", () => {
  it.each([
    ["第一章", { name: "第一章", heading: "", label: "" }],
    [" 第一章 #开端| 序幕 ", { name: "第一章", heading: "开端", label: "序幕" }],
    ["人物|主角", { name: "人物", heading: "", label: "主角" }],
  ])("%s", (value, parts) => expect(parseWikiLink(value)).toEqual(parts));
});

describe("a folder as a book", () => {
  it("takes the folder's documents in the listing's order, and none from beside it", () => {
    const entries = [
      { relPath: "书", isDir: true },
      { relPath: "书/卷一", isDir: true },
      { relPath: "书/卷一/第一章.md", isDir: false },
      { relPath: "书/序.md", isDir: false },
      { relPath: "书稿.md", isDir: false },
      { relPath: "其他.md", isDir: false },
    ];
    expect(bookDocuments(entries, "书").map((e) => e.relPath)).toEqual(["书/卷一/第一章.md", "书/序.md"]);
  });

  it("makes each document a chapter: titled, in order, links within the book, others plain", async () => {
    const { book, html, progress } = await render([
      { path: "/w/书/序.md", text: "---\ntitle: 序\n---\n开篇见[[第一章|正文]]，另见[[设定集]]与[[第一章#夜]]。\n\n`[[第一章]]`\n" },
      { path: "/w/书/第一章.md", text: "# 夜色\n\n回到[[序]]。\n" },
    ]);
    expect(book.chapters.map((c) => [c.id, c.title])).toEqual([["ch-1", "序"], ["ch-2", "夜色"]]);
    expect(progress).toEqual([1, 2]);
    const doc = parse(html);
    const first = doc.querySelector('[data-chapter="ch-1"]')!;
    // each chapter's anchor on its title, once
    expect(first.querySelector("h1")!.textContent).toBe("序");
    expect(Array.from(doc.querySelectorAll("[id^=ch-]:not([id*=fn])")).map((e) => [e.nodeName, e.id])).toEqual([["H1", "ch-1"], ["H1", "ch-2"]]);
    expect(first.textContent).not.toContain("title:");
    const links = Array.from(first.querySelectorAll("a")).map((a) => [a.textContent, a.getAttribute("href")]);
    expect(links).toEqual([["正文", "#ch-2"], ["第一章 › 夜", "#ch-2"]]);
    expect(first.textContent).toContain("另见设定集与");
    expect(first.querySelector("code")!.textContent).toBe("[[第一章]]");
    expect(doc.querySelector('[data-chapter="ch-2"] a')!.getAttribute("href")).toBe("#ch-1");
    // one title per chapter: a document that opens with its own keeps it alone
    expect(doc.querySelectorAll('[data-chapter="ch-2"] h1')).toHaveLength(1);
  });

  it("keeps each chapter's footnotes apart and writes math as MathML", async () => {
    const note = "正文[^1]。\n\n[^1]: 注释。\n";
    const { html } = await render([
      { path: "/w/a.md", text: note + "\n$$\nE=mc^2\n$$\n\n行内 $a^2$ 。\n" },
      { path: "/w/b.md", text: note },
    ]);
    const doc = parse(html);
    for (const id of ["ch-1", "ch-2"]) {
      const ref = doc.querySelector(`[data-chapter="${id}"] sup a`)!;
      const target = ref.getAttribute("href")!.slice(1);
      expect(doc.getElementById(target)?.closest("section.chapter")?.getAttribute("data-chapter")).toBe(id);
    }
    expect(doc.querySelectorAll('[data-chapter="ch-1"] math')).toHaveLength(2);
    // a formula standing alone stays a block for pandoc
    expect(Array.from(doc.querySelectorAll('[data-chapter="ch-1"] math')).map((m) => m.getAttribute("display"))).toEqual(["block", null]);
    expect(doc.querySelector('[data-chapter="ch-1"] math')!.textContent).toContain("E");
    expect(doc.querySelector('[data-chapter="ch-1"] annotation')?.textContent).toBe("E=mc^2");
  });
});

describe("math typeset for a page", () => {
  const text = "$$\nE=mc^2\n$$\n\n行内 $a^2$ 与 `$x$`。\n\n$$\n\\href{https://e.com}{x} + \\frac{1}{2}\n$$\n\n$$\n\\frac{1}{\n$$\n";

  it.each([
    ["html", 0],
    ["htmlAndMathml", 3],
  ] as const)("as %s: KaTeX's HTML in place of each formula, code left alone", async (form, mathml) => {
    const { html, book } = await render([{ path: "/w/a.md", text }], {}, form);
    const doc = parse(html);
    expect(doc.querySelectorAll(".katex-display .katex-html")).toHaveLength(2);
    expect(doc.querySelectorAll("p .katex .katex-html")).toHaveLength(1);
    expect(doc.querySelectorAll("math")).toHaveLength(mathml);
    expect(doc.querySelector("code")!.textContent).toBe("$x$");
    // the TeX is not shown as text, a formula in error is marked, and no link comes out of \href
    expect(doc.querySelector(".katex-display .katex-html")!.textContent).not.toContain("^");
    expect(doc.querySelectorAll("[href]")).toHaveLength(0);
    // its fonts inside the file, each face by its WOFF2 alone
    const faces = book.extraCss!.match(/@font-face\{[^}]*\}/g)!;
    expect(faces.length).toBeGreaterThan(15);
    for (const face of faces) expect(face).toMatch(/src:url\(data:font\/woff2;base64,[A-Za-z0-9+/=]+\) format\("woff2"\)[;}]/);
    expect(book.extraCss).not.toMatch(/url\((?!data:)/);
  });

  it("leaves a book without math its own style alone", async () => {
    const { book, html } = await render([{ path: "/w/a.md", text: "正文\n" }], {}, "html");
    expect(book.extraCss).toBeUndefined();
    expect(html).not.toContain("@font-face");
  });
});

describe("what gets in", () => {
  it("reads images beside the document in as data and leaves remote ones out", async () => {
    const { html, asked } = await render(
      [{ path: "/w/书/一.md", text: "![图](一.assets/p%201.png)\n\n![远](https://example.com/x.png)\n\n![缺](missing.png)\n\n![内](" + PNG + ")\n" }],
      { "/w/书/一.assets/p 1.png": PNG },
    );
    expect(asked).toEqual(["/w/书/一.assets/p 1.png", "/w/书/missing.png"]);
    const doc = parse(html);
    expect(Array.from(doc.querySelectorAll("img")).map((i) => i.getAttribute("src"))).toEqual([PNG, PNG]);
    expect(doc.body.textContent).toContain("远");
    expect(html).not.toContain("example.com");
  });

  it("drops scripts, handlers and remote loads from raw HTML, and keeps web links", async () => {
    const { html } = await render([
      {
        path: "/w/a.md",
        text:
          '<script>alert(1)</script>\n\n<img src=x onerror="alert(2)">\n\n<iframe src="https://e.com"></iframe>\n\n' +
          '<a href="javascript:alert(3)">坏</a> <a href="file:///etc/passwd">本地</a> [网](https://example.org) <b style="background:url(https://e.com)">粗</b>\n',
      },
    ]);
    const doc = parse(html);
    expect(doc.querySelectorAll("script, iframe")).toHaveLength(0);
    expect(doc.querySelectorAll("[onerror], [style], [src^=http]")).toHaveLength(0);
    expect(html).not.toMatch(/javascript:|file:/);
    expect(Array.from(doc.querySelectorAll("a[href]")).map((a) => a.getAttribute("href"))).toEqual(["https://example.org"]);
    expect(doc.querySelector("b")!.textContent).toBe("粗");
  });

  it("is one file with its style inside, a policy against loading, and the title escaped", async () => {
    const book = (await render([{ path: "/w/a.md", text: "正文\n" }])).book;
    const html = bookHtml({ ...book, title: "<夜>&" });
    expect(html).toContain("<title>&lt;夜&gt;&amp;</title>");
    expect(html).toContain("default-src 'none'");
    expect(html).toMatch(/<style>[\s\S]*break-before: page[\s\S]*<\/style>/);
    expect(html).not.toMatch(/<link|<script/);
  });
});
