/// The copilot tab's texts.

export const Name = "副驾";
export const On = "开";
export const Off = "关";
export const TurnOffTip = "点击关闭副驾";
export const TurnOnTip = "点击开启副驾";
export const UnmuteTip = "恢复全部静音类型";
export const mutedCount = (n: number) => `已静音 ${n} 类 · 恢复`;
export const Empty = "专注写作，我在旁边看着。问一个问题，或者下一个论断——我会递纸条。";
export const AnswerBadge = "解答";
export const MaterialsBadge = "素材";
export const Thinking = "思考中…";
export const Failed = "失败";
export const RequestFailed = "请求失败";
export const Copy = "复制";
export const MuteKind = "别再提这类";
export const Delete = "删除";
export const TabLabel = "副驾";
