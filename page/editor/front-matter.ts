/// A front-matter block at the very start of a document ("---" on the first
/// line, up to a closing "---" or "..." line). The editor kit has no syntax
/// for it and would read it as a rule and a heading, so it is kept aside,
/// shown as it is and written back unchanged.

const FRONT_MATTER = /^\uFEFF?---[ \t]*\r?\n(?:[\s\S]*?\r?\n)?(?:---|\.\.\.)[ \t]*(?:\r?\n|$)(?:[ \t]*\r?\n)*/;

/// Splits a text into its front-matter block (with the blank lines after it)
/// and the rest; `frontMatter` is "" when there is none.
export function splitFrontMatter(text: string): { frontMatter: string; body: string } {
  const match = FRONT_MATTER.exec(text);
  if (!match) return { frontMatter: "", body: text };
  return { frontMatter: match[0], body: text.slice(match[0].length) };
}
