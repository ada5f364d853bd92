/// A front-matter block at the very start of a document ("---" on the first
/// line, up to a closing "---" or "..." line). The editor kit has no syntax
/// for it and would read it as a rule and a heading, so it is kept aside,
/// shown as it is and written back unchanged.
///
/// Only a block that reads as YAML-style `key: value` lines counts: a
/// document that merely begins with a thematic break ("---", prose, "---")
/// is the author's text and stays editable.

const FRONT_MATTER = /^\uFEFF?---[ \t]*\r?\n(?:([\s\S]*?)\r?\n)?(?:---|\.\.\.)[ \t]*(?:\r?\n|$)(?:[ \t]*\r?\n)*/;

/// `key:` or `key: value` at the start of a line; the key is one plain word
/// (no blanks, not starting with a YAML indicator) or a quoted text.
const KEY_LINE = /^(?:[^\s#:\-?&*!|>'"%@`{}[\],][^\s:]*|"[^"\n]*"|'[^'\n]*'):(?:[ \t].*)?$/;
const BLANK = /^[ \t]*$/;
const COMMENT = /^[ \t]*#/;
/// Indented lines and top-level list items belong to the key above them.
const UNDER_KEY = /^(?:[ \t]+\S|-(?:[ \t]|$))/;

/// Whether the lines between the fences are a YAML mapping: at least one
/// key line, every other line blank, a comment, or under a key. A block with
/// nothing in it at all counts as well (an empty front matter).
function isYamlMapping(inner: string): boolean {
  let keys = 0;
  let prose = false;
  for (const line of inner.split(/\r?\n/)) {
    if (BLANK.test(line)) continue;
    if (KEY_LINE.test(line)) keys++;
    else if (COMMENT.test(line) || (keys > 0 && UNDER_KEY.test(line))) continue;
    else prose = true;
  }
  return !prose && (keys > 0 || BLANK.test(inner.replace(/\r?\n/g, "")));
}

/// Splits a text into its front-matter block (with the blank lines after it)
/// and the rest; `frontMatter` is "" when there is none.
export function splitFrontMatter(text: string): { frontMatter: string; body: string } {
  const match = FRONT_MATTER.exec(text);
  if (!match || !isYamlMapping(match[1] ?? "")) return { frontMatter: "", body: text };
  return { frontMatter: match[0], body: text.slice(match[0].length) };
}
