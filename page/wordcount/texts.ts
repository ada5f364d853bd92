/// What the 字数 shows in the title bar.

import { grouped } from "../common/count";

export { grouped };

export const wholeCount = (n: number): string => `全文 ${grouped(n)} 字`;
export const selectedCount = (n: number): string => `选中 ${grouped(n)} 字`;
export const readingTime = (minutes: number): string => `阅读约 ${grouped(minutes)} 分钟`;
export const Separator = " · ";
export const CountTip = "汉字、假名、谚文每字计 1，连续的字母或数字计 1 词；标点、空白与 Markdown 标记不计";
