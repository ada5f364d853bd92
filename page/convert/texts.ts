/// Every text the 简繁 conversion shows.

export const MenuLabel = "简繁";
export const MenuTip = "简繁转换：有选区时转换选区，否则转换全文（⌘Z 可撤销）";

/// The directions offered, in the order shown.
export const Directions = [
  { id: "s2twp", label: "简 → 繁（台湾，含词汇）", from: "cn", to: "twp" },
  { id: "s2tw", label: "简 → 繁（台湾）", from: "cn", to: "tw" },
  { id: "s2hk", label: "简 → 繁（香港）", from: "cn", to: "hk" },
  { id: "s2t", label: "简 → 繁（标准）", from: "cn", to: "t" },
  { id: "tw2sp", label: "繁（台湾，含词汇）→ 简", from: "twp", to: "cn" },
  { id: "hk2s", label: "繁（香港）→ 简", from: "hk", to: "cn" },
  { id: "t2s", label: "繁（标准）→ 简", from: "t", to: "cn" },
] as const;

export type DirectionId = (typeof Directions)[number]["id"];
