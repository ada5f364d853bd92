/// A long document shows its opening before the whole of it is read: the
/// editor is built with the text's first part, read by the same reader, and
/// takes the whole document once that is read. Nothing can be changed in
/// between (the surface is inert and the page shell has no handle yet), so
/// the first part is only ever looked at.

/// From this length on (in UTF-16 units of the body), a document opens with
/// its first part. Below it the whole is read in about as long as one frame
/// of the first part takes to show.
export const FIRST_PART_FROM_LENGTH = 200_000;

/// Tests set this (through the page) to open shorter documents in two steps.
declare global {
  interface Window {
    __quillboxFirstPartFrom?: number;
  }
}

export function firstPartFrom(): number {
  const forced = typeof window === "undefined" ? undefined : window.__quillboxFirstPartFrom;
  return typeof forced === "number" && forced >= 0 ? forced : FIRST_PART_FROM_LENGTH;
}

/// About how much text the first part holds: a few screens.
export const FIRST_PART_LENGTH = 6_000;

/// The first part is cut no further than this many times its length; a text
/// with no place to cut before that is read whole.
const SEARCH_FACTOR = 4;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const MATH = /^ {0,3}\$\$/;
const COMMENT_OPEN = /^ {0,3}<!--/;
/// Lines that continue the block above them even after a blank line:
/// indented text (list items' paragraphs, indented code).
const CONTINUES = /^(?: {4}|\t)/;
const BLANK = /^[ \t]*$/;
/// Link reference definitions may stand anywhere in a text and serve links
/// before them; the first part carries them all so its links read the same.
const DEFINITION = /^ {0,3}\[(?!\^)(?:[^\]\\\n]|\\.)+\]:[ \t]*\S.*$/gm;

/// The first part of a Markdown body to show while the whole is read:
/// whole top-level blocks up to a blank line after about `length` units
/// that is outside any fenced code, formula or comment and not followed by
/// an indented line; then the text's link definitions from further on.
/// Null when the body is short, or when no such place comes soon enough.
export function firstPartOf(body: string, length = FIRST_PART_LENGTH): string | null {
  if (body.length <= length * 2) return null;
  const limit = Math.min(body.length, length * SEARCH_FACTOR);
  let fence: string | null = null; // the opening run of an open code fence
  let inMath = false;
  let inComment = false;
  let cut = -1;
  for (let start = 0; start < limit; ) {
    const newline = body.indexOf("\n", start);
    const end = newline < 0 ? body.length : newline + 1;
    const line = body.slice(start, newline < 0 ? body.length : newline).replace(/\r$/, "");
    if (fence !== null) {
      const close = FENCE.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length && BLANK.test(line.slice(close[0].length))) fence = null;
    } else if (inMath) {
      if (MATH.test(line)) inMath = false;
    } else if (inComment) {
      if (line.includes("-->")) inComment = false;
    } else if (FENCE.test(line)) {
      fence = FENCE.exec(line)![1];
    } else if (MATH.test(line)) {
      // "$$" alone opens a formula; "$$ … $$" on one line is a whole one.
      const rest = line.trim().slice(2);
      inMath = !(rest.length >= 2 && rest.endsWith("$$"));
    } else if (COMMENT_OPEN.test(line)) {
      inComment = !line.includes("-->", line.indexOf("<!--") + 4);
    } else if (start >= length && BLANK.test(line)) {
      const next = body.slice(end, body.indexOf("\n", end) < 0 ? body.length : body.indexOf("\n", end));
      if (!BLANK.test(next) && !CONTINUES.test(next)) {
        cut = end;
        break;
      }
    }
    if (newline < 0) break;
    start = end;
  }
  if (cut < 0 || cut >= body.length) return null;
  const definitions = body.slice(cut).match(DEFINITION);
  return definitions ? `${body.slice(0, cut)}${definitions.join("\n")}\n` : body.slice(0, cut);
}
