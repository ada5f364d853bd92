/// What the 字数 shows in the title bar.

/// A count with its thousands grouped by commas ("12,345"), as
/// `toLocaleString("en-US")` writes it. Whole numbers are grouped here:
/// the engine's number formatting brings in some 4.5 MB of locale data the
/// first time it is used, and the title bar shows a count from the start.
export function grouped(n: number): string {
  if (!Number.isSafeInteger(n)) return n.toLocaleString("en-US");
  const digits = String(Math.abs(n)).replace(/\B(?=(\d{3})+$)/g, ",");
  return n < 0 ? `-${digits}` : digits;
}

export const wholeCount = (n: number): string => `全文 ${grouped(n)} 字`;
export const selectedCount = (n: number): string => `选中 ${grouped(n)} 字`;
export const readingTime = (minutes: number): string => `阅读约 ${grouped(minutes)} 分钟`;
export const Separator = " · ";
export const CountTip = "汉字、假名、谚文每字计 1，连续的字母或数字计 1 词；标点、空白与 Markdown 标记不计";
