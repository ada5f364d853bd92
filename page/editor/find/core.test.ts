import { describe, expect, it } from "vitest";
import { compileQuery, findAll, foldWidth, replacementFor, type FindOptions } from "./core";

const opts = (o: Partial<FindOptions> = {}): FindOptions => ({ caseSensitive: false, wholeWord: false, regex: false, ...o });

/// The matched texts of `query` in `text`.
function found(text: string, query: string, o: Partial<FindOptions> = {}): string[] {
  const c = compileQuery(query, opts(o));
  if (!c?.query) throw new Error(c?.error ?? "empty query");
  return findAll(text, c.query).map((m) => text.slice(m.from, m.to));
}

/// `text` with every match of `query` replaced, as a find and replace does.
function replaced(text: string, query: string, replacement: string, o: Partial<FindOptions> = {}): string {
  const c = compileQuery(query, opts(o))!.query!;
  let out = "";
  let at = 0;
  for (const m of findAll(text, c)) {
    out += text.slice(at, m.from) + replacementFor(m, text.slice(m.from, m.to), replacement, c);
    at = m.to;
  }
  return out + text.slice(at);
}

describe("matching", () => {
  it.each<[string, string, string, Partial<FindOptions>, string[]]>([
    ["Chinese", "张三走了，张三又来了。", "张三", {}, ["张三", "张三"]],
    ["Chinese in mixed Latin", "Quillbox写作Quillbox", "写作", {}, ["写作"]],
    ["case folded by default", "Quill quill QUILL", "quill", {}, ["Quill", "quill", "QUILL"]],
    ["case kept when asked", "Quill quill QUILL", "quill", { caseSensitive: true }, ["quill"]],
    ["a full-width form is not a half-width one", "ＱＵＩＬＬ quill？?", "quill?", {}, []],
    ["full-width is found as written", "ＱＵＩＬＬ quill？?", "？", {}, ["？"]],
    ["width folded only when asked", "ＱＵＩＬＬ quill？?", "quill?", { foldWidth: true }, ["quill？"]],
    ["the ideographic space is not a space", "甲\u3000乙 丙", " ", {}, [" "]],
    ["whole Latin words", "cat catalog cat. concat 猫cat猫 cat_1", "cat", { wholeWord: true }, ["cat", "cat", "cat"]],
    ["a word next to Chinese is whole", "用cat写", "cat", { wholeWord: true }, ["cat"]],
    ["whole word leaves a Chinese query alone", "张三张三丰", "张三", { wholeWord: true }, ["张三", "张三"]],
    ["whole-word digits", "1 12 21 1", "1", { wholeWord: true }, ["1", "1"]],
    ["regex", "第1章 第23章 第章", "第\\d+章", { regex: true }, ["第1章", "第23章"]],
    ["regex with Han class", "甲a乙b", "\\p{Script=Han}", { regex: true }, ["甲", "乙"]],
    ["regex special characters are literal otherwise", "a.b a+b (c)", "a+b", {}, ["a+b"]],
    ["empty matches are skipped", "aa b a", "a*", { regex: true }, ["aa", "a"]],
    ["an astral character", "𠀋𠀋a", "𠀋", {}, ["𠀋", "𠀋"]],
    ["empty matches step over astral characters", "𠀋a", "x*", { regex: true }, []],
    ["matches do not overlap", "aaaa", "aa", {}, ["aa", "aa"]],
    ["anchors hold at the ends of the text", "ab\nab", "^ab", { regex: true }, ["ab"]],
  ])("%s", (_name, text, query, o, expected) => {
    expect(found(text, query, o)).toEqual(expected);
  });

  // A query with nothing that has case is run without case folding (it is
  // cheaper to compile); what it finds must be what the folded one finds,
  // here in a text holding the characters folding joins to Latin letters
  // (ſ is s, the Kelvin sign is k).
  it.each([
    ["第.{1,3}章", true],
    ["第\\d+章", true],
    ["[一-龥]+", true],
    ["的", false],
    ["[!-~]+", true],
    ["(.)\\1", true],
    ["\\w+", true],
    ["\\p{Lu}", true],
    ["s", false],
    ["[^的]", true],
  ])("without case a query finds what folding finds: %s", (query, regex) => {
    const text = "第1章 第二十章 ſ s S K k Kk 的的 aA 一丁";
    const folded = new RegExp(regex ? query : query.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), "giu");
    expect(found(text, query, { regex })).toEqual([...text.matchAll(folded)].map((m) => m[0]));
  });

  it("an invalid expression is a message, not an exception", () => {
    const c = compileQuery("第(", opts({ regex: true }));
    expect(c?.query).toBeUndefined();
    expect(c?.error).toMatch(/^正则表达式有误：/);
    // The same text is a plain query without the option.
    expect(compileQuery("第(", opts())?.query).toBeDefined();
  });

  it("an empty query compiles to nothing", () => {
    expect(compileQuery("", opts({ regex: true }))).toBeNull();
  });

  it("finds 10,000 matches in order, and stops at a limit", () => {
    const text = "的地得。".repeat(10_000);
    const q = compileQuery("地", opts())!.query!;
    const all = findAll(text, q);
    expect(all).toHaveLength(10_000);
    expect(all[9_999].from).toBe(4 * 9_999 + 1);
    expect(findAll(text, q, 25)).toHaveLength(25);
  });

  it("keeps offsets when folding width", () => {
    expect(foldWidth("ＡＢ\u3000？x")).toBe("AB ?x");
  });
});

describe("replacing", () => {
  it.each<[string, string, string, string, Partial<FindOptions>, string]>([
    ["plain", "张三走了，张三又来了。", "张三", "李四", {}, "李四走了，李四又来了。"],
    ["plain $ is literal", "价格", "价格", "$1", {}, "$1"],
    ["groups swapped", "张三 李四", "(\\S+) (\\S+)", "$2 $1", { regex: true }, "李四 张三"],
    ["named groups", "2026-12-17", "(?<y>\\d+)-(?<m>\\d+)-(?<d>\\d+)", "$<y>年$<m>月$<d>日", { regex: true }, "2026年12月17日"],
    ["whole match and $$", "价格100", "\\d+", "$$$&", { regex: true }, "价格$100"],
    ["an unmatched group is empty", "ab", "a(x)?b", "[$1]", { regex: true }, "[]"],
    ["$12 with one group is $1 then 2", "ab", "(a)b", "$12", { regex: true }, "a2"],
    ["a missing group stays as written", "ab", "(a)b", "$3", { regex: true }, "$3"],
    ["的地得", "慢慢的走，高兴的说", "(\\p{Script=Han})的(走|说)", "$1地$2", { regex: true }, "慢慢地走，高兴地说"],
    ["groups as written when width is folded", "ＡＢ", "(a)(b)", "$2$1", { regex: true, foldWidth: true }, "ＢＡ"],
  ])("%s", (_name, text, query, replacement, o, expected) => {
    expect(replaced(text, query, replacement, o)).toBe(expected);
  });
});
