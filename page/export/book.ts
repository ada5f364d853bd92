/// Documents as a book for export: each document one chapter, rendered to
/// HTML (GitHub-flavoured Markdown with footnotes, math as MathML or typeset
/// by KaTeX for the page), its wiki
/// links made into links within the book or plain text, its images read in
/// as data addresses, and the whole sanitised so that nothing in it runs or
/// loads from outside. The single HTML file this gives is also what the
/// shell prints to PDF and hands to pandoc for DOCX and EPUB.

import { micromark } from "micromark";
import { gfm, gfmHtml } from "micromark-extension-gfm";
import { math, mathHtml } from "micromark-extension-math";
import createDOMPurify, { type DOMPurify } from "dompurify";
import { splitFrontMatter } from "../editor/front-matter";
import { splitWikiLinks } from "../editor/wiki-link/syntax";
import { documentBaseName as linkNameOf, folderOf } from "../editor/images";
import { BOOK_CSS } from "./style";
import { mathCss, typesetMath, type MathForm } from "./math";

/// One document going into the export.
export interface ChapterSource {
  /// The document's absolute path; images are looked up beside it.
  path: string;
  text: string;
}

export interface BookOptions {
  title: string;
  author?: string;
  /// The bytes of a local image as a data address, or null when it cannot be read.
  readImage: (absolutePath: string) => Promise<string | null>;
  /// Called after each chapter with the number done so far.
  onProgress?: (done: number, total: number) => void;
  /// How formulas are kept; MathML unless said.
  math?: MathForm;
}

export interface Chapter {
  /// The chapter's anchor, "ch-1", "ch-2", …: on its title, which a
  /// converter keeps when it makes each chapter a part of its own, or on
  /// its section when it has no title.
  id: string;
  /// The link name the chapter is reached by.
  name: string;
  title: string;
  html: string;
}

export interface Book {
  title: string;
  author: string;
  chapters: Chapter[];
  /// Style the book's content needs beyond its own (KaTeX's, when it has math).
  extraCss?: string;
}

// Addresses that load from elsewhere and are never let into an export.
const REMOTE = /^[a-z][a-z0-9+.-]*:/i;
const DATA_IMAGE = /^data:image\/(png|jpeg|gif|webp|svg\+xml|avif|bmp);/i;
const LINK_SCHEMES = /^(https?|mailto):/i;

/// The parts of a wiki link's text: the document's name, an optional
/// heading after "#", an optional label after "|".
export function parseWikiLink(value: string): { name: string; heading: string; label: string } {
  const bar = value.indexOf("|");
  const target = bar >= 0 ? value.slice(0, bar) : value;
  const label = bar >= 0 ? value.slice(bar + 1).trim() : "";
  const hash = target.indexOf("#");
  const name = (hash >= 0 ? target.slice(0, hash) : target).trim();
  const heading = hash >= 0 ? target.slice(hash + 1).trim() : "";
  return { name, heading, label };
}

function wikiLinkText(parts: { name: string; heading: string; label: string }): string {
  if (parts.label) return parts.label;
  return parts.heading ? `${parts.name} › ${parts.heading}` : parts.name;
}

let purifier: DOMPurify | null = null;

function purify(): DOMPurify {
  if (purifier) return purifier;
  const instance = createDOMPurify(window);
  instance.addHook("afterSanitizeAttributes", (node) => {
    const href = node.getAttribute("href");
    // Links go to a place in the book or to the web and mail, nothing else.
    if (href !== null && !href.startsWith("#") && !LINK_SCHEMES.test(href)) node.removeAttribute("href");
    if (node.nodeName === "IMG") {
      const src = node.getAttribute("src") ?? "";
      if (!DATA_IMAGE.test(src)) node.removeAttribute("src");
    }
  });
  purifier = instance;
  return instance;
}

function sanitize(html: string): string {
  return purify().sanitize(html, {
    FORBID_TAGS: ["style", "form", "input", "button", "iframe", "object", "embed", "video", "audio", "source", "link", "meta", "base"],
    FORBID_ATTR: ["style", "srcset", "background", "poster", "ping", "action", "formaction"],
    ADD_TAGS: ["semantics", "annotation"],
    ADD_ATTR: ["encoding"],
    ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto):|data:image\/|#)/i,
  }) as string;
}

function renderMarkdown(markdown: string, prefix: string): string {
  return micromark(markdown, {
    allowDangerousHtml: true,
    // every address is judged in the sanitiser below
    allowDangerousProtocol: true,
    extensions: [gfm(), math()],
    htmlExtensions: [gfmHtml({ clobberPrefix: prefix, label: "脚注", backLabel: "返回正文" }), mathHtml({ output: "mathml", throwOnError: false })],
  });
}

function isInside(node: Node, names: string[]): boolean {
  for (let at = node.parentNode; at; at = at.parentNode) {
    if (names.includes(at.nodeName)) return true;
  }
  return false;
}

/// Wiki links outside code: a link to the chapter they name, else their text.
function replaceWikiLinks(root: Element, chapterIds: Map<string, string>): void {
  const doc = root.ownerDocument;
  const walker = doc.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */);
  const texts: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if ((node.nodeValue ?? "").includes("[[") && !isInside(node, ["CODE", "PRE", "A", "MATH"])) texts.push(node as Text);
  }
  for (const text of texts) {
    const pieces = splitWikiLinks(text.nodeValue ?? "");
    const fragment = doc.createDocumentFragment();
    for (const piece of pieces) {
      if (piece.type === "text") {
        fragment.append(piece.value);
        continue;
      }
      const parts = parseWikiLink(piece.value);
      const id = chapterIds.get(parts.name);
      if (id) {
        const a = doc.createElement("a");
        a.setAttribute("href", `#${id}`);
        a.textContent = wikiLinkText(parts);
        fragment.append(a);
      } else {
        fragment.append(wikiLinkText(parts));
      }
    }
    text.replaceWith(fragment);
  }
}

/// Local images read in as data addresses; anything else is left out, with its
/// description in its place.
async function inlineImages(root: Element, docPath: string, readImage: BookOptions["readImage"]): Promise<void> {
  for (const img of Array.from(root.querySelectorAll("img"))) {
    const src = img.getAttribute("src") ?? "";
    let data: string | null = null;
    if (DATA_IMAGE.test(src)) data = src;
    else if (src && !REMOTE.test(src) && !src.startsWith("//")) {
      let decoded = src;
      try {
        decoded = decodeURIComponent(src);
      } catch {
        decoded = src;
      }
      const path = decoded.startsWith("/") ? decoded : `${folderOf(docPath)}/${decoded}`;
      data = await readImage(path).catch(() => null);
    }
    if (data && DATA_IMAGE.test(data)) img.setAttribute("src", data);
    else img.replaceWith(img.getAttribute("alt") ?? "");
  }
}

function chapterTitle(root: Element, fallback: string): { title: string; hasHeading: boolean } {
  const first = root.firstElementChild;
  if (first && first.nodeName === "H1") return { title: (first.textContent ?? "").trim() || fallback, hasHeading: true };
  return { title: fallback, hasHeading: false };
}

/// Renders the documents, in the order given, as the chapters of a book.
export async function renderBook(sources: readonly ChapterSource[], options: BookOptions): Promise<Book> {
  const ids = new Map<string, string>();
  sources.forEach((source, i) => {
    const name = linkNameOf(source.path);
    if (!ids.has(name)) ids.set(name, `ch-${i + 1}`);
  });
  const chapters: Chapter[] = [];
  const single = sources.length === 1;
  const mathForm = options.math ?? "mathml";
  let formulas = 0;
  for (let i = 0; i < sources.length; i++) {
    const source = sources[i];
    const id = `ch-${i + 1}`;
    const name = linkNameOf(source.path);
    const { body } = splitFrontMatter(source.text);
    // An inert document: nothing in it loads or runs while it is worked on.
    const inert = new DOMParser().parseFromString(renderMarkdown(body, `${id}-`), "text/html");
    replaceWikiLinks(inert.body, ids);
    await inlineImages(inert.body, source.path, options.readImage);
    const clean = new DOMParser().parseFromString(sanitize(inert.body.innerHTML), "text/html").body;
    // typeset after sanitising: KaTeX's HTML is made from the TeX alone and places its glyphs by inline style
    formulas += typesetMath(clean, mathForm);
    const { title, hasHeading } = chapterTitle(clean, name);
    // In a book every chapter opens with its title, so that the contents list it.
    if (!hasHeading && !single) {
      const h1 = clean.ownerDocument.createElement("h1");
      h1.textContent = title;
      clean.prepend(h1);
    }
    const heading = clean.firstElementChild?.nodeName === "H1" ? clean.firstElementChild : null;
    heading?.setAttribute("id", id);
    const html = clean.innerHTML;
    chapters.push({ id, name, title, html });
    options.onProgress?.(i + 1, sources.length);
  }
  const extraCss = formulas > 0 && mathForm !== "mathml" ? await mathCss() : undefined;
  return { title: options.title, author: options.author ?? "", chapters, extraCss };
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]!);
}

/// The book as one self-contained HTML file: its style inside, its images as
/// data, no script, and a policy that keeps the reader from loading anything.
export function bookHtml(book: Book): string {
  const sections = book.chapters
    .map((c) => {
      const anchor = c.html.startsWith(`<h1 id="${c.id}"`) ? "" : ` id="${c.id}"`;
      return `<section class="chapter" data-chapter="${c.id}"${anchor}>\n${c.html}\n</section>`;
    })
    .join("\n");
  const author = book.author ? `\n<meta name="author" content="${escapeHtml(book.author)}">` : "";
  return `<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:">
<meta name="viewport" content="width=device-width, initial-scale=1">${author}
<title>${escapeHtml(book.title)}</title>
<style>
${BOOK_CSS}${book.extraCss ? `\n${book.extraCss}` : ""}
</style>
</head>
<body>
${sections}
</body>
</html>
`;
}

/// The documents of a folder in the order the tree shows them, given the
/// workspace listing (which is in that order): its subfolders' documents
/// first, folder by folder, then its own.
export function bookDocuments<T extends { relPath: string; isDir: boolean }>(entries: readonly T[], folderRelPath: string): T[] {
  const prefix = folderRelPath ? folderRelPath.replace(/\/$/, "") + "/" : "";
  return entries.filter((e) => !e.isDir && e.relPath.startsWith(prefix));
}
