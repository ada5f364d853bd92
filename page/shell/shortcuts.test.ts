import { describe, expect, it } from "vitest";
import { shortcutFor, type KeyInfo } from "./shortcuts";

/// A key event written as "mods+code/key", e.g. "cmd+alt+KeyQ/œ" (a Mac's ⌥⌘Q).
function key(spec: string, mac: boolean): KeyInfo {
  const parts = spec.split("+");
  const [code, k] = parts.pop()!.split("/");
  const has = (m: string) => parts.includes(m);
  return {
    code,
    key: k,
    metaKey: has("meta") || (mac && has("cmd")),
    ctrlKey: has("ctrl") || (!mac && has("cmd")),
    altKey: has("alt"),
    shiftKey: has("shift"),
  };
}

describe("shortcuts", () => {
  // [key, inside the editor, result on a Mac and elsewhere]
  const cases: [string, boolean, string | null][] = [
    ["cmd+Digit2/2", true, "format:h2"],
    ["cmd+Digit0/0", true, "format:paragraph"],
    ["cmd+shift+Equal/=", true, "format:promote-heading"],
    ["cmd+Equal/=", true, "format:promote-heading"],
    ["cmd+Minus/-", true, "format:demote-heading"],
    ["cmd+alt+Minus/–", true, "format:hr"],
    ["cmd+alt+KeyQ/œ", true, "format:blockquote"],
    ["cmd+alt+KeyO/ø", true, "format:ordered-list"],
    ["cmd+alt+KeyT/†", true, "format:table"],
    ["ctrl+shift+Backquote/~", true, "format:inline-code"],
    ["ctrl+shift+KeyX/X", true, "format:strike"],
    ["cmd+shift+Digit2/@", true, null],
    // format keys act only inside the editor
    ["cmd+Digit2/2", false, null],
    // by position: an AZERTY keyboard's ⌘1 key produces "&"
    ["cmd+Digit1/&", true, "format:h1"],
    ["cmd+KeyS/s", true, "action:save"],
    ["cmd+shift+KeyS/S", false, "action:save-as"],
    ["cmd+KeyO/o", false, "action:open-file"],
    ["cmd+shift+KeyO/O", false, "action:open-workspace"],
    ["cmd+KeyN/n", false, "action:new-document"],
    ["cmd+KeyD/d", false, "action:today-journal"],
    ["cmd+KeyJ/j", false, "action:toggle-palette"],
    ["cmd+shift+KeyB/B", false, "action:toggle-tree"],
    ["cmd+shift+KeyF/F", true, "action:workspace-search"],
    ["cmd+KeyF/f", false, "action:find"],
    ["cmd+KeyF/f", true, "action:find"],
    ["cmd+KeyB/b", true, null],
    ["cmd+KeyW/w", false, "action:close-window"],
    ["cmd+Comma/,", false, "action:toggle-settings"],
    ["shift+KeyS/S", false, null],
    ["KeyN/n", true, null],
    // only the exact combinations of the table: ⌥ held, or ⇧ where the table
    // has none, is no page action (Ctrl+Alt types letters on many keyboards)
    ["cmd+alt+KeyO/o", false, null],
    ["cmd+alt+KeyS/s", true, null],
    ["cmd+alt+shift+KeyO/O", false, null],
    ["cmd+alt+KeyW/w", false, null],
    ["cmd+alt+Comma/,", false, null],
    ["cmd+shift+KeyN/N", false, null],
    ["cmd+shift+KeyW/W", false, null],
    ["cmd+shift+KeyD/D", false, null],
  ];

  for (const mac of [true, false]) {
    it.each(cases)(`${mac ? "Mac" : "Linux/Windows"}: %s (editor %s) → %s`, (spec, inEditor, expected) => {
      const got = shortcutFor(key(spec, mac), inEditor, mac);
      expect(got && (got.kind === "format" ? "format:" + got.format : "action:" + got.action)).toBe(expected);
    });
  }

  it.each([
    // [key, on a Mac, result]
    ["meta+alt+KeyF/ƒ", true, "replace"],
    ["meta+KeyH/h", true, null], // ⌘H hides the application on a Mac
    ["meta+alt+shift+KeyF/Ï", true, null],
    ["ctrl+KeyH/h", false, "replace"],
    ["ctrl+alt+KeyF/f", false, null],
    ["ctrl+shift+KeyH/H", false, null],
  ])("%s (Mac %s) → %s: replace is ⌥⌘F on a Mac, Ctrl+H elsewhere", (combo, mac, expected) => {
    const got = shortcutFor(key(combo, mac), true, mac);
    expect(got && got.kind === "action" ? got.action : null).toBe(expected);
  });

  it("on a Mac, ⌃ with a digit is not a heading key", () => {
    expect(shortcutFor(key("ctrl+Digit1/1", true), true, true)).toBe(null);
  });

  it.each([
    // [key, on a Mac, result]
    ["ctrl+KeyS/s", true, "save"],
    ["meta+ctrl+KeyS/s", true, null],
    ["meta+KeyS/s", false, null],
    ["meta+ctrl+KeyS/s", false, null],
  ])("%s (Mac %s) → %s: ⌃ acts on a Mac, the Meta key plays no part elsewhere", (spec, mac, expected) => {
    const got = shortcutFor(key(spec, mac), false, mac);
    expect(got && got.kind === "action" ? got.action : null).toBe(expected);
  });
});
