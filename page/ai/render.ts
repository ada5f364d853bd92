/// Model answers as HTML: Markdown through marked (GitHub-flavoured, single
/// line breaks kept) and then sanitised, so that nothing in an answer runs.

import { Marked } from "marked";
import createDOMPurify, { type DOMPurify } from "dompurify";

const markdown = new Marked({ gfm: true, breaks: true, async: false });

let purifier: DOMPurify | null = null;

function purify(): DOMPurify | null {
  if (purifier) return purifier;
  if (typeof window === "undefined") return null;
  const instance = createDOMPurify(window);
  if (!instance.isSupported) return null;
  // Links in answers open outside the page.
  instance.addHook("afterSanitizeAttributes", (node) => {
    if (node.tagName === "A" && node.hasAttribute("href")) {
      node.setAttribute("target", "_blank");
      node.setAttribute("rel", "noopener noreferrer");
    }
  });
  purifier = instance;
  return instance;
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/// Sanitised HTML for a piece of Markdown. Without a DOM to sanitise with,
/// the text is shown escaped rather than unsanitised.
export function renderMarkdown(text: string): string {
  const html = markdown.parse(text) as string;
  const sanitizer = purify();
  if (!sanitizer) return `<pre>${escapeHtml(text)}</pre>`;
  // Beyond scripts, handlers and script URLs: styles could cover or restyle the
  // whole page, and a form's submit would reload it.
  return sanitizer.sanitize(html, { FORBID_TAGS: ["style", "form"], FORBID_ATTR: ["style"] }) as string;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/// Cuts an answer into blocks that render independently: at a blank line
/// followed by a line that starts in the first column, outside code fences.
/// While an answer streams in, only its last block changes, so only that
/// one is rendered again.
export function splitBlocks(text: string): string[] {
  const blocks: string[] = [];
  const lines = text.split("\n");
  let fence: string | null = null;
  let start = 0;
  let blank = false;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (fence === null && blank && line !== "" && !/^\s/.test(line)) {
      blocks.push(lines.slice(start, i).join("\n"));
      start = i;
    }
    const mark = FENCE.exec(line);
    if (mark) {
      if (fence === null) fence = mark[1][0];
      else if (mark[1][0] === fence && line.trim().replace(/^[`~]+/, "") === "") fence = null;
    }
    blank = fence === null && line.trim() === "";
  }
  blocks.push(lines.slice(start).join("\n"));
  return blocks;
}

const cache = new Map<string, string>();
const CACHE_LIMIT = 2000;

/// `renderMarkdown` of one block, remembered: finished blocks of a streaming
/// answer are rendered once.
export function renderBlock(text: string): string {
  let html = cache.get(text);
  if (html === undefined) {
    html = renderMarkdown(text);
    if (cache.size >= CACHE_LIMIT) cache.delete(cache.keys().next().value!);
    cache.set(text, html);
  }
  return html;
}
