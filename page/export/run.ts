/// One export from start to written file: the documents read, rendered as a
/// book, and written in the chosen format — HTML by the page through the
/// file service, PDF, DOCX and EPUB by the shell. Nothing is written over an
/// existing file unless `replace` says the author agreed to it.

import { bookHtml, renderBook, type Book, type ChapterSource } from "./book";
import { serifFace } from "./style";
import type { MathForm } from "./math";

export type ExportFormat = "docx" | "epub" | "pdf" | "html";

export const Formats: readonly { id: ExportFormat; label: string; extension: string }[] = [
  { id: "docx", label: "Word 文档（DOCX）", extension: "docx" },
  { id: "epub", label: "电子书（EPUB）", extension: "epub" },
  { id: "pdf", label: "PDF", extension: "pdf" },
  { id: "html", label: "网页（单个 HTML 文件）", extension: "html" },
];

/// Formulas typeset for the exports read as pages; pandoc takes MathML and
/// makes Word's equations and EPUB's MathML of it.
const MathForms: Record<ExportFormat, MathForm> = { html: "htmlAndMathml", pdf: "html", docx: "mathml", epub: "mathml" };

/// The text the shell and the file service fail with when the target exists.
const EXISTS = /exists|已存在|File exists/i;

/// The target was there already and `replace` was not given.
export class TargetExists extends Error {
  constructor(readonly path: string) {
    super("exists");
  }
}

export interface ExportJob {
  format: ExportFormat;
  /// The documents in book order; one for a single document.
  paths: readonly string[];
  title: string;
  author?: string;
  target: string;
  replace?: boolean;
  /// Texts to take instead of the files' (the open document as edited).
  texts?: Record<string, string>;
  onProgress?: (done: number, total: number) => void;
}

export interface ExportDeps {
  readTexts: (paths: string[]) => Promise<Record<string, string>>;
  readImage: (absolutePath: string) => Promise<string | null>;
  /// The serif face cut down to a text's characters, as a data address, or null.
  serifFont: (text: string) => Promise<string | null>;
  writeText: (path: string, text: string, createNew: boolean) => Promise<unknown>;
  writeNative: (format: "pdf" | "docx" | "epub", args: { html: string; path: string; title: string; author: string; replace: boolean }) => Promise<unknown>;
}

/// The target's name for a title: "第一卷" gives "第一卷.docx".
export function targetName(title: string, format: ExportFormat): string {
  const extension = Formats.find((f) => f.id === format)!.extension;
  return `${title.replace(/[\\/:*?"<>|]/g, "_") || "导出"}.${extension}`;
}

/// The book's text as read, for the face it carries to cover.
function bookText(book: Book): string {
  const parts = [book.title, book.author];
  for (const chapter of book.chapters) parts.push(new DOMParser().parseFromString(chapter.html, "text/html").body.textContent ?? "");
  return parts.join("\n");
}

export async function runExport(job: ExportJob, deps: ExportDeps): Promise<string> {
  const unread = job.paths.filter((p) => job.texts?.[p] === undefined);
  const texts = { ...(unread.length ? await deps.readTexts(unread) : {}), ...job.texts };
  const sources: ChapterSource[] = job.paths.map((path) => ({ path, text: texts[path] ?? "" }));
  const book = await renderBook(sources, {
    title: job.title,
    author: job.author,
    readImage: deps.readImage,
    onProgress: job.onProgress,
    math: MathForms[job.format],
  });
  // A web page carries its serif face; the shell gives an EPUB its own.
  if (job.format === "html") {
    const face = await deps.serifFont(bookText(book)).catch(() => null);
    if (face && /^data:font\/woff2;base64,[A-Za-z0-9+/=]+$/.test(face)) book.extraCss = [serifFace(face), book.extraCss].filter(Boolean).join("\n");
  }
  const html = bookHtml(book);
  const replace = !!job.replace;
  try {
    if (job.format === "html") await deps.writeText(job.target, html, !replace);
    else await deps.writeNative(job.format, { html, path: job.target, title: job.title, author: job.author ?? "", replace });
  } catch (error) {
    if (!replace && EXISTS.test(String(error instanceof Error ? error.message : error))) throw new TargetExists(job.target);
    throw error;
  }
  return job.target;
}
