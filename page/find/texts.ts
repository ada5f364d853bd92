/// Every text the find bar shows.

export const FindPlaceholder = "查找";
export const ReplacePlaceholder = "替换为";
export const Replace = "替换";
export const ReplaceAll = "全部替换";
export const Previous = "上一处（Shift+Enter）";
export const Next = "下一处（Enter）";
export const Close = "关闭（Esc）";
export const ShowReplace = "显示替换";
export const NoMatch = "无结果";
/// While the matches of a long document are still being counted.
export const Counting = "第 … / … 处";
export const position = (current: number, total: number): string => `第 ${current} / ${total} 处`;
