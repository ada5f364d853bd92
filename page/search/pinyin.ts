/// File names found by their pinyin: "dsbj" (initials), "dushubiji" (full)
/// or a mix ("dsbiji") find 读书笔记. The readings come from the pinyin-pro
/// library, which picks a polyphone's reading from its context and also
/// accepts either reading of one it cannot decide.

type Match = (text: string, pinyin: string, options?: Record<string, unknown>) => number[] | null;

let loaded: Promise<Match> | null = null;

/// Loads the pinyin tables (a separate chunk, kept out of start-up).
export function loadPinyin(): Promise<Match> {
  loaded ??= import("pinyin-pro").then((m) => {
    const match = m.match as Match;
    // The first match builds the library's tables (some 100 ms): done now,
    // while the author is still typing, not in the first search.
    match("读书", "ds");
    return match;
  });
  return loaded;
}

const PinyinQuery = /^[a-z0-9'\s]*[a-z][a-z0-9'\s]*$/i;
const Han = /\p{Script=Han}/u;

/// Whether a query could be pinyin at all: Latin letters (with digits,
/// spaces or the syllable mark ').
export function isPinyinQuery(query: string): boolean {
  return PinyinQuery.test(query);
}

/// Whether a name with Chinese characters holds the query as consecutive
/// characters' pinyin.
export function matchesPinyin(match: Match, name: string, query: string): boolean {
  if (!isPinyinQuery(query) || !Han.test(name)) return false;
  const letters = query.replace(/['\s]/g, "");
  return match(name, letters, { continuous: true, insensitive: true, v: true }) !== null;
}
