/// 字数: how long a text is, counted the way Chinese authors count. A Han
/// character, a kana or a Hangul syllable counts one; a run of Latin (or
/// other alphabetic) letters or digits counts one word; an emoji counts one;
/// punctuation, symbols and white space count nothing. In Markdown the
/// syntax does not count either: front matter, fence lines, list and task
/// markers, link and image addresses, wiki-link targets shown under another
/// name, HTML tags and comments, footnote marks.

/// Characters that count one each. ー (the long-vowel mark) belongs to
/// katakana words but sits in the common script.
const Single = "\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}\\p{Script=Hangul}\\u30FC";

/// One emoji as the reader sees it: a pictograph with its modifiers and
/// zero-width-joined companions, or a pair of regional indicators (a flag).
const Emoji =
  "\\p{Regional_Indicator}{2}" +
  "|(?:\\p{Emoji_Presentation}|\\p{Extended_Pictographic}\\uFE0F)[\\uFE0F\\p{Emoji_Modifier}]*" +
  "(?:\\u200D\\p{Extended_Pictographic}[\\uFE0F\\p{Emoji_Modifier}]*)*";

/// A letter, digit or combining mark that is not one of the singles.
const WordChar = `[^\\s\\p{P}\\p{S}\\p{C}\\p{Z}${Single}]`;

/// A word: word characters, joined inside by an apostrophe or hyphen
/// between letters ("don't", "e-mail") or a point or comma between digits
/// ("3.14", "12,345").
const Word = `${WordChar}+(?:(?:['’\\-]|(?<=\\p{N})[.,](?=\\p{N}))${WordChar}+)*`;

const Counted = new RegExp(`[${Single}]|${Emoji}|${Word}`, "gu");

/// The 字数 of plain text (what the reader sees, e.g. a selection).
export function countText(text: string): number {
  let n = 0;
  Counted.lastIndex = 0;
  while (Counted.exec(text) !== null) n++;
  return n;
}

const FrontMatter = /^\uFEFF?---[ \t]*\r?\n[\s\S]*?\r?\n(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/;
const Fence = /^ {0,3}(`{3,}|~{3,})/;
const ClosingFence = /^ {0,3}(`{3,}|~{3,})[ \t]*$/;
const ReferenceDefinition = /^ {0,3}\[[^\]]+\]:\s/;
const LineMarks = /^(?:[ \t]*>)*[ \t]*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)?/;
const InlineSyntax = new RegExp(
  [
    "<!--.*?-->", // HTML comment within a line
    "!\\[\\[[^\\]\\n]*\\]\\]", // embedded file: only an address
    "\\[\\[([^\\]|\\n]*)(?:\\|([^\\]\\n]*))?\\]\\]", // wiki link: the shown text
    "!?\\[([^\\]\\n]*)\\](?:\\([^)\\n]*\\)|\\[[^\\]\\n]*\\])", // link or image: its text
    "\\[\\^[^\\]\\n]*\\]", // footnote mark
    "<(?:https?|mailto|ftp):[^>\\s]*>", // autolink
    "</?[A-Za-z][A-Za-z0-9-]*(?:\\s[^<>]*)?/?>", // HTML tag
  ].join("|"),
  "g",
);

function shownText(_m: string, wikiTarget?: string, wikiShown?: string, linkText?: string): string {
  if (wikiShown !== undefined) return " " + wikiShown + " ";
  if (wikiTarget !== undefined) return " " + wikiTarget.replace(/#.*$/, "") + " ";
  if (linkText !== undefined) return " " + linkText + " ";
  return " ";
}

/// The 字数 of one line outside code, its syntax taken out.
function countLine(line: string): number {
  if (ReferenceDefinition.test(line)) return 0;
  return countText(line.replace(LineMarks, "").replace(InlineSyntax, shownText));
}

/// Counts Markdown documents line by line, remembering each line's count
/// from the last document it counted: after an edit only the lines that
/// changed are counted again, so a long document costs a split and a
/// lookup per line. Code is counted (the author wrote it) without its fence
/// lines; an HTML comment may run over several lines.
export class WordCounter {
  private known = new Map<string, number>();

  count(markdown: string): number {
    const body = markdown.replace(FrontMatter, "");
    const seen = new Map<string, number>();
    let total = 0;
    let fence: string | null = null;
    let inComment = false;
    for (const line of body.split("\n")) {
      if (fence !== null) {
        const close = ClosingFence.exec(line);
        if (close && close[1][0] === fence[0] && close[1].length >= fence.length) fence = null;
        else total += this.cached(seen, "c", line, countText);
        continue;
      }
      if (inComment) {
        const end = line.indexOf("-->");
        if (end < 0) continue;
        inComment = false;
        total += this.cached(seen, "n", line.slice(end + 3), countLine);
        continue;
      }
      const open = Fence.exec(line);
      if (open) {
        fence = open[1];
        continue;
      }
      const comment = line.lastIndexOf("<!--");
      if (comment >= 0 && line.indexOf("-->", comment + 4) < 0) {
        inComment = true;
        total += this.cached(seen, "n", line.slice(0, comment), countLine);
        continue;
      }
      total += this.cached(seen, "n", line, countLine);
    }
    this.known = seen;
    return total;
  }

  private cached(seen: Map<string, number>, kind: string, line: string, counter: (l: string) => number): number {
    const key = kind + line;
    let n = seen.get(key) ?? this.known.get(key);
    if (n === undefined) n = counter(line);
    seen.set(key, n);
    return n;
  }
}

/// The 字数 of a Markdown document.
export function countMarkdown(markdown: string): number {
  return new WordCounter().count(markdown);
}

/// Reading speed assumed for the reading time.
export const CharsPerMinute = 400;

/// Whole minutes to read `count` 字, at least one for any text.
export function readingMinutes(count: number): number {
  return count === 0 ? 0 : Math.max(1, Math.round(count / CharsPerMinute));
}
