/// The settings panel's own texts.

export const Tabs = { general: "通用", prompts: "评审库", shortcuts: "快捷键", ai: "AI 接口" } as const;
export const Close = "关闭";
export const Save = "保存";
export const AppName = "墨笺Quillbox";
export const VersionPrefix = "版本 ";
export const Hints = [
  "AI 只诘问不代笔的中文深度写作工具：你写正文，AI 做严厉而建设性的编辑。",
  "副驾会在你停下笔时读你的心事：问句递来解答，论断递来相关素材——只在右栏「副驾」页签出现，绝不碰正文；可在该页签随时关闭。",
];
export const ThemeHeading = "皮肤";
export const SizeHeading = "字号";
export const FamilyHeading = "字体";
export const TrackingHeading = "字距";
export const CustomFontLabel = "自定义字体（填系统里已安装的字体名，如 LXGW WenKai）";
export const CustomFontPlaceholder = "输入字体名后回车生效";
export const NameOrderHeading = "文件排序";
export const NameOrderLabel = "名称里的数字按数值排序（第二章在第十章之前，第2章在第10章之前）";
export const MoreSoon = "更多设置即将上线。";

export function themeTip(name: string): string {
  return "切换到「" + name + "」主题";
}
export function sizeTip(size: number): string {
  return "正文字号 " + size + "px";
}
export function trackingTip(value: number): string {
  return "字距 " + value + "em";
}

export const CheckUpdate = "检查更新";
export const Checking = "检查中…";
export const CheckResults = {
  latest: "已是最新版本",
  unsupported: "当前环境不支持自动更新",
  error: "检查失败，请稍后再试",
} as const;

/// The shortcut table, in the order shown.
export const ShortcutRows: readonly [string, string][] = [
  ["⌘S", "保存当前文档"],
  ["⌘⇧S", "另存为"],
  ["⌘O", "打开 Markdown 文件"],
  ["⌘⇧O", "打开工作区文件夹"],
  ["⌘N", "在工作区新建文档（无工作区时新建空白文档）"],
  ["⌘D", "打开/创建今天的日记（工作区 journal 目录）"],
  ["⌘J", "唤出评审命令面板"],
  ["⌘B", "选中文本加粗"],
  ["⌘I", "选中文字斜体"],
  ["⌃⇧`", "内联代码"],
  ["⌃⇧X", "删除线"],
  ["⌘1 ~ ⌘6", "一 ~ 六级标题"],
  ["⌘0", "标题转回段落"],
  ["⌘= / ⌘-", "提升 / 降低标题级别"],
  ["⌥⌘Q", "引用块"],
  ["⌥⌘U / ⌥⌘O", "无序 / 有序列表"],
  ["⌥⌘X", "任务列表"],
  ["⌥⌘C", "代码块"],
  ["⌥⌘T", "插入表格"],
  ["⌥⌘-", "水平分割线"],
  ["⌘⇧B", "显示/隐藏左栏（文件 / 大纲）"],
  ["⌘Q", "退出（未保存内容自动存盘）"],
  ["⌘W", "关闭窗口（未保存内容自动存盘）"],
  ["⌘,", "打开/关闭设置"],
  ["Esc", "关闭弹窗（全屏阅读 / 命令面板 / 设置）"],
  ["Enter（空列表项）", "退出列表回到正文"],
  ["⇧Tab / ⌘[", "列表项提升层级 / 退出列表"],
  ["Tab / ⌘]", "列表项加深层级"],
];
