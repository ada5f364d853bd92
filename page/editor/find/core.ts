/// The one matching rule of every find and replace: the find bar over the
/// open document and the workspace's replace. A query is compiled once with
/// its options and then run over one text at a time (a paragraph, a
/// heading, a file's line), never across two of them.
///
/// Chinese needs nothing special: a character is a character. Letter case
/// is folded only without 区分大小写, and full-width forms (Ａ, ？, the
/// ideographic space) are kept apart from half-width ones unless the caller
/// asks for them to be one.

import * as T from "./texts";

export interface FindOptions {
  /// 区分大小写: Quill does not find quill.
  caseSensitive: boolean;
  /// 全字匹配: a Latin word or number is found only where no letter or
  /// digit goes on right before or after it. Chinese has no word spaces, so
  /// an edge that is not a Latin letter or digit is never held back.
  wholeWord: boolean;
  /// 正则表达式: the query is a JavaScript regular expression, and the
  /// replacement may name its groups ($1, $<name>, $& for the whole match).
  regex: boolean;
  /// Full-width and half-width forms count as one (Ａ = A, ？ = ?).
  foldWidth?: boolean;
}

export const PlainOptions: FindOptions = { caseSensitive: false, wholeWord: false, regex: false };

export interface CompiledQuery {
  readonly source: string;
  readonly options: FindOptions;
  readonly pattern: RegExp;
}

export type Compiled = { query: CompiledQuery; error?: undefined } | { query?: undefined; error: string };

/// One match within one text: UTF-16 offsets, and the groups the
/// replacement may use.
export interface Match {
  from: number;
  to: number;
  groups: readonly (string | undefined)[];
  named?: Readonly<Record<string, string | undefined>>;
}

// A Latin letter or a digit: what 全字匹配 keeps a match apart from.
const WordChar = "[\\p{Script=Latin}\\p{Nd}_]";
const WordCharTest = new RegExp(`^${WordChar}$`, "u");

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/// Full-width ASCII forms and the ideographic space made half-width, one
/// UTF-16 unit for one, so offsets in the folded text stay true.
export function foldWidth(text: string): string {
  return text.replace(/[\uFF01-\uFF5E\u3000]/g, (c) =>
    c === "\u3000" ? " " : String.fromCharCode(c.charCodeAt(0) - 0xfee0),
  );
}

/// Compiles a query; an empty one compiles to nothing, an expression the
/// engine cannot read to a message the author can act on.
export function compileQuery(source: string, options: FindOptions): Compiled | null {
  if (!source) return null;
  const text = options.foldWidth ? foldWidth(source) : source;
  let body = options.regex ? text : escapeRegExp(text);
  if (options.wholeWord) {
    // A literal query is held back only at an edge that is a word
    // character; an expression at both.
    const chars = [...text];
    const before = options.regex || WordCharTest.test(chars[0]) ? `(?<!${WordChar})` : "";
    const after = options.regex || WordCharTest.test(chars[chars.length - 1]) ? `(?!${WordChar})` : "";
    body = `${before}(?:${body})${after}`;
  }
  try {
    const pattern = new RegExp(body, options.caseSensitive || !caseMatters(text, options.regex) ? "gu" : "giu");
    return { query: { source, options, pattern } };
  } catch (e) {
    const reason = e instanceof Error ? e.message.replace(/^Invalid regular expression: /, "") : String(e);
    return { error: T.invalidExpression(reason) };
  }
}

/// Whether letter case can change what a query matches: only through a
/// character that has case, or in an expression through an escape whose
/// meaning folding may change (\w, \b, \p{…}, a back reference) or a
/// range in a class (`[!-~]` holds the Latin letters). A query
/// with neither (most Chinese ones) is compiled without folding: it finds
/// the same, and the engine is spared building the folded forms of all an
/// expression's `.` stands for, which took it tens of milliseconds for
/// `第.{1,3}章`.
function caseMatters(text: string, regex: boolean): boolean {
  let rest = text;
  if (regex) {
    let escapeMatters = false;
    // \d, \s, their opposites and escaped punctuation mean the same folded.
    rest = text.replace(/\\(.)/gsu, (_, c: string) => {
      if (!/^[dDsS]$/.test(c) && /^[\p{L}\p{N}]$/u.test(c)) escapeMatters = true;
      return "";
    });
    if (escapeMatters) return true;
    // A range in a class may span letters between characters without case.
    if (/\[[^\]]*-[^\]]/u.test(rest)) return true;
  }
  for (const ch of rest) if (ch.toLowerCase() !== ch || ch.toUpperCase() !== ch) return true;
  return false;
}

/// Every match in `text`, in order, never overlapping and never empty
/// (an expression that can match nothing, such as `a*`, finds only its
/// non-empty matches). At most `limit` are returned.
export function findAll(text: string, query: CompiledQuery, limit = Infinity): Match[] {
  const out: Match[] = [];
  if (!text) return out;
  const haystack = query.options.foldWidth ? foldWidth(text) : text;
  const re = query.pattern;
  re.lastIndex = 0;
  while (out.length < limit) {
    const m = re.exec(haystack);
    if (!m) break;
    if (m[0].length === 0) {
      // Step over the empty match by a whole character.
      const code = haystack.charCodeAt(re.lastIndex);
      re.lastIndex += code >= 0xd800 && code <= 0xdbff ? 2 : 1;
      if (re.lastIndex > haystack.length) break;
      continue;
    }
    const from = m.index;
    const to = from + m[0].length;
    // Groups as the text spells them, not as folded.
    const groups = query.options.foldWidth ? regroup(m, text, haystack) : m.slice(1);
    out.push({ from, to, groups, named: m.groups && { ...m.groups } });
  }
  re.lastIndex = 0;
  return out;
}

// With width folding the groups are read from the folded text; the same
// offsets in the original spell them as written. A group's offset is not
// known without the `d` flag, so each is found again inside the match.
function regroup(m: RegExpExecArray, text: string, folded: string): (string | undefined)[] {
  const whole = folded.slice(m.index, m.index + m[0].length);
  return m.slice(1).map((g) => {
    if (g === undefined) return undefined;
    const at = whole.indexOf(g);
    return at < 0 ? g : text.slice(m.index + at, m.index + at + g.length);
  });
}

/// The text a match is replaced with. A plain query's replacement is taken
/// as it stands; an expression's may use $1…$99, $<name>, $& and $$.
export function replacementFor(match: Match, matched: string, replacement: string, query: CompiledQuery): string {
  if (!query.options.regex) return replacement;
  return replacement.replace(/\$(\$|&|<([^>]*)>|(\d{1,2}))/g, (token, what: string, name?: string, digits?: string) => {
    if (what === "$") return "$";
    if (what === "&") return matched;
    if (name !== undefined) {
      if (!match.named || !(name in match.named)) return token;
      return match.named[name] ?? "";
    }
    // $12 is group 12 when there is one, else group 1 followed by "2".
    let n = Number(digits);
    let rest = "";
    if (n > match.groups.length && digits!.length === 2) {
      n = Number(digits![0]);
      rest = digits![1];
    }
    if (n === 0 || n > match.groups.length) return token;
    return (match.groups[n - 1] ?? "") + rest;
  });
}
