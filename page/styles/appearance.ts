/// Appearance: theme, editor font size, font family and letter spacing.
/// Each is kept in the page-local store and applied through attributes and
/// style variables on the document's root element.

export const ThemeKey = "quillbox.theme";
export const FontSizeKey = "quillbox.fontSize";
export const FontFamilyKey = "quillbox.fontFamily";
export const TrackingKey = "quillbox.tracking";

export interface Theme {
  id: string;
  name: string;
  bg: string;
  ink: string;
  inkSoft: string;
  accent: string;
}

/// The eleven themes, in the order the settings panel shows them. The full
/// set of variables each one sets lives in the style sheet (styles/themes.css).
export const Themes: readonly Theme[] = [
  { id: "paper", name: "纸墨", bg: "#FAF9F6", ink: "#1F2430", inkSoft: "#5A6070", accent: "#1D4ED8" },
  { id: "sepia", name: "米黄", bg: "#F4ECD8", ink: "#433A2B", inkSoft: "#6B5F4C", accent: "#9A6B2F" },
  { id: "green", name: "墨绿", bg: "#CCE8CF", ink: "#1E3324", inkSoft: "#3E5A47", accent: "#2F6B3C" },
  { id: "dark", name: "暗夜", bg: "#16181D", ink: "#E6E3DC", inkSoft: "#A6A29A", accent: "#6B93E8" },
  { id: "tokyo-night", name: "东京之夜", bg: "#1A1B26", ink: "#C0CAF5", inkSoft: "#A9B1D6", accent: "#7AA2F7" },
  { id: "catppuccin", name: "猫布奇诺", bg: "#1E1E2E", ink: "#CDD6F4", inkSoft: "#BAC2DE", accent: "#89B4FA" },
  { id: "gruvbox", name: "格鲁夫", bg: "#282828", ink: "#EBDBB2", inkSoft: "#D5C4A1", accent: "#FABD2F" },
  { id: "nord", name: "诺德", bg: "#2E3440", ink: "#D8DEE9", inkSoft: "#A3B1C2", accent: "#88C0D0" },
  { id: "everforest", name: "永森", bg: "#2D353B", ink: "#D3C6AA", inkSoft: "#9DA9A0", accent: "#A7C080" },
  { id: "rose-pine", name: "玫瑰松", bg: "#191724", ink: "#E0DEF4", inkSoft: "#908CAA", accent: "#C4A7E7" },
  { id: "latte", name: "拿铁", bg: "#EFF1F5", ink: "#4C4F69", inkSoft: "#6C6F85", accent: "#1E66F5" },
];

export const DefaultTheme = "paper";

export const FontSizes: readonly number[] = [16, 17, 18, 19, 20];
export const DefaultFontSize = 18;

export interface FontPreset {
  name: string;
  family: string;
}

export const FontPresets: readonly FontPreset[] = [
  { name: "默认（Noto Serif SC）", family: '"Noto Serif SC", "Source Han Serif SC", "Songti SC", "STSong", serif' },
  { name: "宋体-简", family: '"Songti SC", "STSong", "Noto Serif SC", serif' },
  { name: "楷体-简", family: '"Kaiti SC", "Kai", "Noto Serif SC", serif' },
  { name: "苹方（黑体感）", family: '"PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", sans-serif' },
  { name: "苹方细体", family: '"PingFangSC-Light", "PingFang SC", "Hiragino Sans GB", sans-serif' },
  { name: "苹方极细", family: '"PingFangSC-Ultralight", "PingFang SC", "Hiragino Sans GB", sans-serif' },
];

export const DefaultFontFamily = FontPresets[0].family;

export interface TrackingPreset {
  name: string;
  value: number;
}

export const TrackingPresets: readonly TrackingPreset[] = [
  { name: "紧凑", value: 0 },
  { name: "标准", value: 0.02 },
  { name: "宽", value: 0.05 },
  { name: "特宽", value: 0.08 },
];

export const DefaultTracking = 0.02;

export type KeyValueStore = Pick<Storage, "getItem" | "setItem">;

/// The element whose attribute and style variables carry the appearance.
export interface AppearanceTarget {
  setAttribute(name: string, value: string): void;
  style: { setProperty(name: string, value: string): void };
}

/// The family list made from one typed font name, with the carried serif
/// face and the generic serif behind it.
export function customFamily(name: string): string {
  return `"${name}", "Noto Serif SC", serif`;
}

export function readTheme(store: KeyValueStore): string {
  const id = store.getItem(ThemeKey);
  return Themes.some((t) => t.id === id) ? id! : DefaultTheme;
}

/// A stored number written as decimal text, or NaN for anything else.
function parseDecimal(raw: string | null): number {
  if (raw === null || !/^\s*\d+(\.\d+)?\s*$/.test(raw)) return NaN;
  return Number(raw);
}

export function readFontSize(store: KeyValueStore): number {
  const size = parseDecimal(store.getItem(FontSizeKey));
  return FontSizes.includes(size) ? size : DefaultFontSize;
}

export function readFontFamily(store: KeyValueStore): string {
  const family = store.getItem(FontFamilyKey)?.trim();
  return family ? family : DefaultFontFamily;
}

export function readTracking(store: KeyValueStore): number {
  const value = parseDecimal(store.getItem(TrackingKey));
  return TrackingPresets.some((p) => p.value === value) ? value : DefaultTracking;
}

export function setTheme(id: string, root: AppearanceTarget): void {
  root.setAttribute("data-theme", id);
}

export function setFontSize(size: number, root: AppearanceTarget): void {
  root.style.setProperty("--editor-size", size + "px");
}

/// The family of the carried font's commonest characters joined into a few
/// faces per weight (styles/make-font-css.mjs makes it, under this name): the
/// same letters as "Noto Serif SC", which the engine lays out about twice as
/// fast in a long document as the split faces.
export const JoinedTextFamily = "Noto Serif SC Text";

const carriedFamily = /(^|,)(\s*)(["']?)Noto Serif SC\3(?=\s*(,|$))/;

/// The editor's family list: `family` with the joined faces put right before
/// the carried font wherever the list names it, so that what the author
/// chose still comes first and every letter looks as it would without it.
export function editorFamily(family: string): string {
  return family.replace(carriedFamily, `$1$2"${JoinedTextFamily}", $3Noto Serif SC$3`);
}

/// `--serif` for the page, `--editor-serif` for the editor's text.
export function setFontFamily(family: string, root: AppearanceTarget): void {
  root.style.setProperty("--serif", family);
  root.style.setProperty("--editor-serif", editorFamily(family));
}

export function setTracking(value: number, root: AppearanceTarget): void {
  root.style.setProperty("--editor-tracking", value + "em");
}

/// The four operations behind the settings panel's cards and buttons: each
/// takes effect at once and is stored at once.
export function applyTheme(id: string, root: AppearanceTarget, store: KeyValueStore): void {
  setTheme(id, root);
  store.setItem(ThemeKey, id);
}

export function applyFontSize(size: number, root: AppearanceTarget, store: KeyValueStore): void {
  setFontSize(size, root);
  store.setItem(FontSizeKey, String(size));
}

export function applyFontFamily(family: string, root: AppearanceTarget, store: KeyValueStore): void {
  const list = family.trim() || DefaultFontFamily;
  setFontFamily(list, root);
  store.setItem(FontFamilyKey, list);
}

export function applyTracking(value: number, root: AppearanceTarget, store: KeyValueStore): void {
  setTracking(value, root);
  store.setItem(TrackingKey, String(value));
}

/// Puts the stored appearance (with its fallbacks) on the root element at
/// start; the store itself is left as it is.
export function applyStoredAppearance(root: AppearanceTarget, store: KeyValueStore): void {
  setTheme(readTheme(store), root);
  setFontSize(readFontSize(store), root);
  setFontFamily(readFontFamily(store), root);
  setTracking(readTracking(store), root);
}
