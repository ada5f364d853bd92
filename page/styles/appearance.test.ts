import { describe, expect, it } from "vitest";
import {
  applyFontFamily,
  applyStoredAppearance,
  applyTheme,
  customFamily,
  DefaultFontFamily,
  editorFamily,
  readFontFamily,
  readFontSize,
  readTheme,
  readTracking,
  Themes,
} from "./appearance";

function memoryStore(init: Record<string, string> = {}) {
  const data = new Map(Object.entries(init));
  return {
    data,
    getItem: (k: string) => (data.has(k) ? data.get(k)! : null),
    setItem: (k: string, v: string) => void data.set(k, v),
  };
}

function fakeRoot() {
  const attrs: Record<string, string> = {};
  const vars: Record<string, string> = {};
  return {
    attrs,
    vars,
    setAttribute: (n: string, v: string) => void (attrs[n] = v),
    style: { setProperty: (n: string, v: string) => void (vars[n] = v) },
  };
}

describe("appearance readers", () => {
  // [stored value or null (missing), what the reader yields]
  it.each([
    [null, "paper"],
    ["dark", "dark"],
    ["rose-pine", "rose-pine"],
    ["Dark", "paper"],
    ["solarized", "paper"],
    ["", "paper"],
  ])("theme %j reads as %j", (stored, expected) => {
    expect(readTheme(memoryStore(stored === null ? {} : { "quillbox.theme": stored }))).toBe(expected);
  });

  it.each([
    [null, 18],
    ["16", 16],
    ["20", 20],
    ["15", 18],
    ["21", 18],
    ["17.5", 18],
    ["", 18],
    ["0x10", 18],
    ["large", 18],
  ])("font size %j reads as %j", (stored, expected) => {
    expect(readFontSize(memoryStore(stored === null ? {} : { "quillbox.fontSize": stored }))).toBe(expected);
  });

  it.each([
    [null, 0.02],
    ["0", 0],
    ["0.05", 0.05],
    ["0.08", 0.08],
    ["0.03", 0.02],
    ["", 0.02],
    ["-0.02", 0.02],
    ["wide", 0.02],
  ])("tracking %j reads as %j", (stored, expected) => {
    expect(readTracking(memoryStore(stored === null ? {} : { "quillbox.tracking": stored }))).toBe(expected);
  });

  it.each([
    [null, DefaultFontFamily],
    ["", DefaultFontFamily],
    ["  \u3000", DefaultFontFamily],
    ['"LXGW WenKai", "Noto Serif SC", serif', '"LXGW WenKai", "Noto Serif SC", serif'],
  ])("font family %j reads as %j", (stored, expected) => {
    expect(readFontFamily(memoryStore(stored === null ? {} : { "quillbox.fontFamily": stored }))).toBe(expected);
  });

  it("has the eleven themes with distinct ids", () => {
    expect(Themes.map((t) => t.id)).toEqual([
      "paper", "sepia", "green", "dark", "tokyo-night", "catppuccin", "gruvbox", "nord", "everforest", "rose-pine", "latte",
    ]);
  });
});

describe("the editor's family list", () => {
  // The joined face goes right before the carried font, wherever the list
  // names it; a list without it is left alone.
  it.each([
    [DefaultFontFamily, '"Noto Serif SC Text", "Noto Serif SC", "Source Han Serif SC", "Songti SC", "STSong", serif'],
    ['"Kaiti SC", "Kai", "Noto Serif SC", serif', '"Kaiti SC", "Kai", "Noto Serif SC Text", "Noto Serif SC", serif'],
    [customFamily("LXGW WenKai"), '"LXGW WenKai", "Noto Serif SC Text", "Noto Serif SC", serif'],
    ["'Noto Serif SC',serif", "\"Noto Serif SC Text\", 'Noto Serif SC',serif"],
    ["Noto Serif SC", '"Noto Serif SC Text", Noto Serif SC'],
    ['"PingFang SC", "Hiragino Sans GB", sans-serif', '"PingFang SC", "Hiragino Sans GB", sans-serif'],
    ['"Noto Serif SC Light", serif', '"Noto Serif SC Light", serif'],
    ['"Noto Serif SC Text", serif', '"Noto Serif SC Text", serif'],
  ])("%s", (family, expected) => {
    expect(editorFamily(family)).toBe(expected);
  });
});

describe("applying appearance", () => {
  it("puts the stored values (or the defaults) on the root element without rewriting the store", () => {
    const store = memoryStore({ "quillbox.theme": "nord", "quillbox.fontSize": "21", "quillbox.tracking": "0" });
    const root = fakeRoot();
    applyStoredAppearance(root, store);
    expect(root.attrs).toEqual({ "data-theme": "nord" });
    expect(root.vars).toEqual({
      "--editor-size": "18px",
      "--serif": DefaultFontFamily,
      "--editor-serif": editorFamily(DefaultFontFamily),
      "--editor-tracking": "0em",
    });
    expect(store.data.get("quillbox.fontSize")).toBe("21");
  });

  it("applies and stores a chosen value at once; a blank family becomes the default", () => {
    const store = memoryStore();
    const root = fakeRoot();
    applyTheme("dark", root, store);
    applyFontFamily("  ", root, store);
    expect(root.attrs["data-theme"]).toBe("dark");
    expect(store.data.get("quillbox.theme")).toBe("dark");
    expect(root.vars["--serif"]).toBe(DefaultFontFamily);
    expect(store.data.get("quillbox.fontFamily")).toBe(DefaultFontFamily);
    applyFontFamily(customFamily("LXGW WenKai"), root, store);
    expect(store.data.get("quillbox.fontFamily")).toBe('"LXGW WenKai", "Noto Serif SC", serif');
  });
});

