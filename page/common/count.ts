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

/// Counts a Markdown document line by line, in slices that can be spread
/// over several turns of the event loop, so that a long document never
/// holds up a key for long. Code is counted (the author wrote it) without
/// its fence lines; an HTML comment may run over several lines.
export class MarkdownCount {
  private readonly lines: string[];
  private next = 0;
  private fence: string | null = null;
  private inComment = false;
  total = 0;

  constructor(markdown: string) {
    this.lines = markdown.replace(FrontMatter, "").split("\n");
  }

  get done(): boolean {
    return this.next >= this.lines.length;
  }

  /// Counts up to `most` more lines; true when the document is done.
  step(most = Infinity): boolean {
    const end = Math.min(this.lines.length, this.next + most);
    for (; this.next < end; this.next++) this.total += this.countLine(this.lines[this.next]);
    return this.done;
  }

  private countLine(line: string): number {
    if (this.fence !== null) {
      const close = ClosingFence.exec(line);
      if (close && close[1][0] === this.fence[0] && close[1].length >= this.fence.length) {
        this.fence = null;
        return 0;
      }
      return countText(line);
    }
    if (this.inComment) {
      const end = line.indexOf("-->");
      if (end < 0) return 0;
      this.inComment = false;
      return countLine(line.slice(end + 3));
    }
    const open = Fence.exec(line);
    if (open) {
      this.fence = open[1];
      return 0;
    }
    const comment = line.lastIndexOf("<!--");
    if (comment >= 0 && line.indexOf("-->", comment + 4) < 0) {
      this.inComment = true;
      return countLine(line.slice(0, comment));
    }
    return countLine(line);
  }
}

/// Lines counted in one slice of `countInSlices` (a few milliseconds).
export const LinesPerSlice = 400;

/// Counts a document a slice at a time, yielding to the event loop between
/// slices; `done` gets the 字数 unless the returned function cancelled it.
export function countInSlices(markdown: string, done: (count: number) => void): () => void {
  const pass = new MarkdownCount(markdown);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const run = () => {
    if (pass.step(LinesPerSlice)) done(pass.total);
    else timer = setTimeout(run, 0);
  };
  run();
  return () => clearTimeout(timer);
}

/// The 字数 of a Markdown document.
export function countMarkdown(markdown: string): number {
  const pass = new MarkdownCount(markdown);
  pass.step();
  return pass.total;
}

/// Reading speed assumed for the reading time.
export const CharsPerMinute = 400;

/// Whole minutes to read `count` 字, at least one for any text.
export function readingMinutes(count: number): number {
  return count === 0 ? 0 : Math.max(1, Math.round(count / CharsPerMinute));
}

/// A count with its thousands grouped by commas ("12,345"), as
/// `toLocaleString("en-US")` writes it. Whole numbers are grouped here:
/// the engine's number formatting brings in some 4.5 MB of locale data the
/// first time it is used, and the title bar shows a count from the start.
export function grouped(n: number): string {
  if (!Number.isSafeInteger(n)) return n.toLocaleString("en-US");
  const digits = String(Math.abs(n)).replace(/\B(?=(\d{3})+$)/g, ",");
  return n < 0 ? `-${digits}` : digits;
}
