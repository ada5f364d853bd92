/// The texts of a find query's options, shown by the find bar and the
/// workspace replace alike, and its error.

export const CaseSensitive = "区分大小写";
export const WholeWord = "全字匹配";
export const Regex = "正则表达式";
export const invalidExpression = (reason: string): string => `正则表达式有误：${reason}`;
