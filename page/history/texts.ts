/// Every text the draft history shows.

import { grouped } from "../common/count";

export const Title = "历史版本";
export const OpenButton = "历史版本";
export const Restore = "恢复此版本";
export const Close = "关闭";
export const NoHistory = "还没有历史版本：每次保存都会留下一版";
export const Untitled = "文档保存后才有历史版本";
export const Loading = "正在读取…";
export const Same = "与当前文本相同";
export const KeptTag = "覆盖前保留";
export const LoadFailed = "读取历史版本失败：";
export const IntervalLabel = "每篇文档至多每几分钟保留一版";
export const ThinLabel = "几天前的版本每天只留一版";
export const count = (n: number): string => `${grouped(n)} 字`;
export const changes = (added: number, removed: number): string => `增 ${added} 行 · 删 ${removed} 行`;
