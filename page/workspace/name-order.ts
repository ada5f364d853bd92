/// The order of names shown to the author: the tree, the materials, the
/// journal's lists.
///
/// Numbers inside a name sort by their value, so 第二章 comes before 第十章 and
/// 第2章 before 第10章, whether they are written in Arabic digits (half- or
/// full-width) or in Chinese numerals (一百零五, 二十, 廿一, 二〇二六). Everything
/// between the numbers keeps the Chinese collation (pinyin order). The author
/// can go back to plain collation in the settings.

// Made when first needed: a Chinese collator brings in some 2 MB of the
// engine's locale data.
let fullCollator: Intl.Collator | null = null;
let textCollator: Intl.Collator | null = null;

function collators(): { full: Intl.Collator; text: Intl.Collator } {
  fullCollator ??= new Intl.Collator("zh-Hans-CN");
  // Case and width differences decide only when all else is equal.
  textCollator ??= new Intl.Collator("zh-Hans-CN", { sensitivity: "accent" });
  return { full: fullCollator, text: textCollator };
}

const ChineseDigits: Record<string, number> = {
  〇: 0, 零: 0, 一: 1, 二: 2, 两: 2, 三: 3, 四: 4, 五: 5, 六: 6, 七: 7, 八: 8, 九: 9,
};
const ChineseTens: Record<string, number> = { 廿: 20, 卅: 30 };
const ChineseUnits: Record<string, number> = { 十: 10, 百: 100, 千: 1000 };
const ChineseGroups: Record<string, bigint> = { 万: 10_000n, 亿: 100_000_000n };

function isChineseNumeral(ch: string): boolean {
  return ch in ChineseDigits || ch in ChineseTens || ch in ChineseUnits || ch in ChineseGroups;
}

function isDigit(ch: string): boolean {
  return (ch >= "0" && ch <= "9") || (ch >= "０" && ch <= "９");
}

function digitValue(ch: string): number {
  return ch >= "０" ? ch.charCodeAt(0) - 0xff10 : ch.charCodeAt(0) - 0x30;
}

/// The value of a run of Chinese numerals: 十一 = 11, 一百零五 = 105,
/// 两千 = 2000, 廿一 = 21; a run without any unit is read digit by digit
/// (二〇二六 = 2026).
export function chineseNumberValue(run: string): bigint {
  const chars = [...run];
  if (chars.every((ch) => ch in ChineseDigits)) {
    return chars.reduce((n, ch) => n * 10n + BigInt(ChineseDigits[ch]), 0n);
  }
  let total = 0n;
  let section = 0;
  let digit = 0;
  for (const ch of chars) {
    if (ch in ChineseDigits) {
      digit = ChineseDigits[ch];
    } else if (ch in ChineseTens) {
      section += ChineseTens[ch];
      digit = 0;
    } else if (ch in ChineseUnits) {
      // 十 on its own, or at the start of 十一, means one ten.
      section += (digit || 1) * ChineseUnits[ch];
      digit = 0;
    } else {
      total += BigInt(section + digit || 1) * ChineseGroups[ch];
      section = 0;
      digit = 0;
    }
  }
  return total + BigInt(section + digit);
}

function arabicValue(run: string): bigint {
  let n = 0n;
  for (const ch of run) n = n * 10n + BigInt(digitValue(ch));
  return n;
}

type Segment = { text: string } | { value: bigint };

/// A name cut into runs of text and numbers.
export function nameSegments(name: string): Segment[] {
  const out: Segment[] = [];
  const chars = [...name];
  let i = 0;
  while (i < chars.length) {
    const start = i;
    if (isDigit(chars[i])) {
      while (i < chars.length && isDigit(chars[i])) i++;
      out.push({ value: arabicValue(chars.slice(start, i).join("")) });
    } else if (isChineseNumeral(chars[i])) {
      while (i < chars.length && isChineseNumeral(chars[i])) i++;
      out.push({ value: chineseNumberValue(chars.slice(start, i).join("")) });
    } else {
      while (i < chars.length && !isDigit(chars[i]) && !isChineseNumeral(chars[i])) i++;
      out.push({ text: chars.slice(start, i).join("") });
    }
  }
  return out;
}

/// Plain Chinese collation, as the order was before numbers were read.
export function compareCollated(a: string, b: string): number {
  return collators().full.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
}

/// Numbers by value, the text between them by collation; a number sorts
/// before text at the same place (01-序 before 第一章).
export function compareNumbered(a: string, b: string): number {
  const { text } = collators();
  const sa = nameSegments(a);
  const sb = nameSegments(b);
  const n = Math.min(sa.length, sb.length);
  for (let i = 0; i < n; i++) {
    const x = sa[i];
    const y = sb[i];
    if ("value" in x && "value" in y) {
      if (x.value !== y.value) return x.value < y.value ? -1 : 1;
    } else if ("value" in x) {
      return -1;
    } else if ("value" in y) {
      return 1;
    } else {
      const c = text.compare(x.text, y.text);
      if (c !== 0) return c;
    }
  }
  if (sa.length !== sb.length) return sa.length - sb.length;
  return compareCollated(a, b);
}

let numbered = true;

/// Whether numbers in names sort by value (the default) or names are only
/// collated; the settings feature sets it.
export function setNumberedNameOrder(on: boolean): void {
  numbered = on;
}

export function numberedNameOrder(): boolean {
  return numbered;
}

/// Where the choice is kept between starts: "plain" for plain collation,
/// anything else (or nothing) for numbers by value.
export const NameOrderKey = "quillbox.nameOrder";

/// Sets the order from the store; called once at start.
export function applyStoredNameOrder(store: Pick<Storage, "getItem">): void {
  numbered = store.getItem(NameOrderKey) !== "plain";
}

/// Sets the order and remembers it.
export function chooseNumberedNameOrder(on: boolean, store: Pick<Storage, "setItem">): void {
  numbered = on;
  store.setItem(NameOrderKey, on ? "numbered" : "plain");
}

/// The one order of names shown to the author.
export function compareNames(a: string, b: string): number {
  return numbered ? compareNumbered(a, b) : compareCollated(a, b);
}
