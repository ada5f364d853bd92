/// Every text the daily count shows.

export const TodayLabel = "今日";
export function todayCount(n: number, goal: number | null): string {
  return goal ? `今日 ${n} / ${goal} 字` : `今日 ${n} 字`;
}
export const TodayTip = "今天写下的字数（只算亲手输入，不含粘贴、插入的素材和恢复的版本）；点开看近 30 天";
export const ChartTitle = "近 30 天字数";
export const ChartClose = "关闭";
export function dayTip(day: string, n: number): string {
  return `${day}：${n} 字`;
}
export function chartSummary(total: number, days: number): string {
  return `合计 ${total} 字 · 写了 ${days} 天`;
}
export const GoalHeading = "每日字数目标";
export const GoalLabel = "每天想写多少字（留空或 0 表示不设目标）";
export const GoalPlaceholder = "如 3000";
