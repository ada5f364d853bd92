import { afterEach, describe, expect, it } from "vitest";
import {
  applyStoredNameOrder,
  chineseNumberValue,
  chooseNumberedNameOrder,
  compareNames,
  numberedNameOrder,
  setNumberedNameOrder,
} from "./name-order";

const sorted = (names: string[]) => [...names].sort(compareNames);
const shuffled = (names: string[]) => [...names].reverse().sort((a, b) => (a.length * 7 + b.length) % 3 - 1);

describe("numbers in names sort by value", () => {
  afterEach(() => setNumberedNameOrder(true));

  it.each([
    ["十", 10n], ["十一", 11n], ["二十", 20n], ["二十一", 21n], ["一百", 100n], ["一百零五", 105n],
    ["一百二十", 120n], ["两千", 2000n], ["三千零一", 3001n], ["一万二千", 12000n], ["廿", 20n], ["廿一", 21n],
    ["卅", 30n], ["〇", 0n], ["二〇二六", 2026n], ["一", 1n], ["万", 10000n],
  ])("%s is %d", (run, value) => {
    expect(chineseNumberValue(run)).toBe(value);
  });

  const chapters = Array.from({ length: 120 }, (_, i) => `第${chineseNumeral(i + 1)}章.md`);

  it.each<[string, string[]]>([
    ["Chinese-numeral chapters one to one hundred and twenty", chapters],
    ["Arabic chapters", ["第1章.md", "第2章.md", "第3章.md", "第10章.md", "第11章.md", "第100章.md"]],
    ["full-width digits", ["第２章.md", "第10章.md", "第１１章.md"]],
    ["volumes", ["卷一", "卷二", "卷三", "卷十", "卷十一"]],
    ["front matter, chapters, appendix", ["01-序.md", "02-楔子.md", "第一章.md", "第二章.md", "附录.md"]],
    // The Chinese collation puts Han names before Latin ones, as it always has.
    ["mixed Latin", ["人物.md", "Chapter 2.md", "chapter 3.md", "Chapter 10.md", "notes.md"]],
    ["digits run past a safe integer", ["a99999999999999999998", "a99999999999999999999", "a100000000000000000000"]],
  ])("%s", (_name, expected) => {
    expect(sorted(shuffled(expected))).toEqual(expected);
  });

  it("keeps plain collation for names without numbers, and a setting returns to it", () => {
    expect(sorted(["张三.md", "李四.md", "阿五.md"])).toEqual(["阿五.md", "李四.md", "张三.md"]);
    setNumberedNameOrder(false);
    // Pinyin: er (二) before shi (十) before yi (一).
    expect(sorted(["第一章", "第十章", "第二章"])).toEqual(["第二章", "第十章", "第一章"]);
  });

  it("gives equal values in different forms a fixed order", () => {
    const a = sorted(["第1章", "第一章", "第01章"]);
    expect(sorted([...a].reverse())).toEqual(a);
  });
});

function chineseNumeral(n: number): string {
  const d = "〇一二三四五六七八九";
  const hundreds = Math.floor(n / 100);
  const tens = Math.floor((n % 100) / 10);
  const ones = n % 10;
  let s = "";
  if (hundreds) s += d[hundreds] + "百";
  if (tens) s += (tens === 1 && !hundreds ? "" : d[tens]) + "十";
  else if (hundreds && ones) s += "零";
  if (ones) s += d[ones];
  return s;
}

describe("the stored choice of order", () => {
  afterEach(() => setNumberedNameOrder(true));

  it.each<[string | null, string[]]>([
    [null, ["第一章", "第二章", "第2章", "第10章"]],
    ["numbered", ["第一章", "第二章", "第2章", "第10章"]],
    // Plain collation: pinyin 'er' before 'yi', character by character for digits.
    ["plain", ["第二章", "第一章", "第10章", "第2章"]],
  ])("stored %s sorts as %j", (stored, expected) => {
    applyStoredNameOrder({ getItem: () => stored });
    expect(sorted(["第10章", "第2章", "第一章", "第二章"]).filter((n) => /\d/.test(n))).toEqual(
      expected.filter((n) => /\d/.test(n)),
    );
    expect(sorted(["第二章", "第一章"])).toEqual(expected.filter((n) => !/\d/.test(n)));
  });

  it("a choice is kept and read back on the next start", () => {
    const kept = new Map<string, string>();
    const store = { getItem: (k: string) => kept.get(k) ?? null, setItem: (k: string, v: string) => void kept.set(k, v) };
    chooseNumberedNameOrder(false, store);
    setNumberedNameOrder(true);
    applyStoredNameOrder(store);
    expect(numberedNameOrder()).toBe(false);
    chooseNumberedNameOrder(true, store);
    applyStoredNameOrder(store);
    expect(numberedNameOrder()).toBe(true);
  });
});
