/// Model answers as HTML: Markdown through marked (GitHub-flavoured, single
/// line breaks kept) and then sanitised, so that nothing in an answer runs
/// or loads from the network. Every piece of model text the page shows as
/// HTML (reviews, copilot, journal) goes through here.

import { Marked } from "marked";
import markedCjkFriendly from "marked-cjk-friendly";
import createDOMPurify, { type DOMPurify } from "dompurify";

// Bold and strikethrough beside Chinese punctuation read as in the editor
// (`前**“引号”**后。` is bold).
const markdown = new Marked({ gfm: true, breaks: true, async: false }, markedCjkFriendly());

let purifier: DOMPurify | null = null;

// Addresses are judged after resolving them the way the page would.
const PAGE_BASE = "quillbox://localhost/";
/// Schemes a link in an answer may have: they leave for the system browser or mail client.
const LINK_SCHEMES = new Set(["http:", "https:", "mailto:"]);
/// The app's own schemes, for images that are on this machine.
const LOCAL_SCHEMES = new Set(["quillbox:", "quillbox-file:"]);
/// Elements and attributes that load or send to an address of their own.
const LOADING_TAGS = ["video", "audio", "source", "track", "picture", "iframe", "frame", "object", "embed", "svg", "math", "image", "link", "meta", "base"];
/// Addresses the sanitiser lets through at all (each is judged again above):
/// the web, mail, the app's local files, and addresses without a scheme.
const ALLOWED_URI = /^(?:(?:https?|mailto|quillbox-file):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;
const LOADING_ATTRS = ["srcset", "background", "poster", "ping", "action", "formaction", "xlink:href", "lowsrc", "dynsrc", "longdesc", "cite"];

function resolve(address: string): URL | null {
  try {
    return new URL(address, PAGE_BASE);
  } catch {
    return null;
  }
}

/// A link target that may leave the page: http(s) and mailto only.
export function isAllowedLink(address: string): boolean {
  const url = resolve(address);
  return !!url && LINK_SCHEMES.has(url.protocol) && /^\s*(https?|mailto):/i.test(address);
}

/// An image address that loads nothing from the network: a data image, or a
/// file of this machine served by the app itself.
export function isLocalImage(address: string): boolean {
  const url = resolve(address);
  if (!url) return false;
  if (url.protocol === "data:") return /^data:image\//i.test(url.href);
  return LOCAL_SCHEMES.has(url.protocol) && url.hostname === "localhost";
}

function purify(): DOMPurify | null {
  if (purifier) return purifier;
  if (typeof window === "undefined") return null;
  const instance = createDOMPurify(window);
  if (!instance.isSupported) return null;
  // Nothing in an answer may load a remote address (an image could carry the
  // document's text out under prompt injection), and links go only to the
  // system browser or mail client.
  instance.addHook("afterSanitizeAttributes", (node) => {
    for (const name of LOADING_ATTRS) node.removeAttribute(name);
    const href = node.getAttribute("href");
    if (href !== null) {
      if (node.tagName !== "A" || !isAllowedLink(href)) node.removeAttribute("href");
      else {
        node.setAttribute("target", "_blank");
        node.setAttribute("rel", "noopener noreferrer");
      }
    }
    const src = node.getAttribute("src");
    if (src !== null && !(node.tagName === "IMG" && isLocalImage(src))) node.removeAttribute("src");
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
  return sanitizer.sanitize(html, { FORBID_TAGS: ["style", "form", ...LOADING_TAGS], FORBID_ATTR: ["style", ...LOADING_ATTRS], ALLOWED_URI_REGEXP: ALLOWED_URI }) as string;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const LIST_ITEM = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;

/// Cuts an answer into blocks that render independently: at a blank line
/// followed by a line that starts in the first column, outside code fences,
/// except where that line is an item of a list the block holds (the items of
/// a list with blank lines between them are one loose list).
/// While an answer streams in, only its last block changes, so only that
/// one is rendered again.
export function splitBlocks(text: string): string[] {
  // Walks the lines by offset and cuts each block out of the text once: a
  // fast answer's new text is split at every card update.
  const blocks: string[] = [];
  let fence: string | null = null;
  let start = 0;
  let blank = false;
  let listed = false;
  for (let at = 0; ; ) {
    const newline = text.indexOf("\n", at);
    const line = newline < 0 ? text.slice(at) : text.slice(at, newline);
    const item = fence === null && LIST_ITEM.test(line);
    if (fence === null && blank && line !== "" && !/^\s/.test(line) && !(listed && item)) {
      blocks.push(text.slice(start, at - 1));
      start = at;
      listed = false;
    }
    if (item) listed = true;
    const mark = FENCE.exec(line);
    if (mark) {
      if (fence === null) fence = mark[1][0];
      else if (mark[1][0] === fence && line.trim().replace(/^[`~]+/, "") === "") fence = null;
    }
    blank = fence === null && line.trim() === "";
    if (newline < 0) break;
    at = newline + 1;
  }
  blocks.push(text.slice(start));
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

/// Markdown with the kinds of block and inline text answers are made of.
const WARM_UP_SAMPLE = [
  "## 标题\n\n一段论述，带 **要点**、*强调*、`代码`、[链接](https://example.com) 和 <https://example.com>。\n第二行。",
  "小标题\n---\n\n> 引文一行\n> 第二行\n\n- 要点一\n- 要点二\n  1. 次要\n\n1. 第一\n2. 第二",
  "```js\nconst a = 1;\n```\n\n| 列 | 列 |\n|---|---|\n| 甲 | 乙 |\n\n***\n\n<span>行内</span> ~~删除~~ 结尾。",
].join("\n\n");

/// Runs the Markdown reader and the sanitiser over a sample twice, so that
/// their code and patterns are compiled before the first answer arrives:
/// the first run of each costs tens of milliseconds, which would otherwise
/// land in the middle of the author's typing when the first review streams.
export function warmUpRenderer(): void {
  for (let i = 0; i < 2; i++) renderMarkdown(WARM_UP_SAMPLE);
}
