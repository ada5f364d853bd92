// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { holdShortcutsUntilShellReady } from "./earlyShortcuts";

const press = (target: EventTarget, key: string, mods: KeyboardEventInit = { ctrlKey: true }) => {
  const e = new KeyboardEvent("keydown", { key, ...mods, bubbles: true, cancelable: true });
  target.dispatchEvent(e);
  return e;
};
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("shortcuts pressed before the page shell listens", () => {
  it("are held, then handed to the shell in the order pressed and from where they were pressed", async () => {
    document.body.innerHTML = `<input id="field">`;
    const field = document.getElementById("field")!;
    holdShortcutsUntilShellReady();
    const early = [press(document.body, "s"), press(field, "S", { ctrlKey: true, shiftKey: true }), press(document.body, "b", { ctrlKey: true, shiftKey: true })];
    // A plain key, and Ctrl+Alt (how many keyboards type letters), are not shortcuts: they pass.
    const passing = [press(field, "a", {}), press(field, "s", { ctrlKey: true, altKey: true })];
    expect(early.map((e) => e.defaultPrevented)).toEqual([true, true, true]);
    expect(passing.map((e) => e.defaultPrevented)).toEqual([false, false]);

    // The shell's own listener, as the page shell registers it, before it marks the document.
    const seen: string[] = [];
    window.addEventListener("keydown", (e) => seen.push(`${e.shiftKey ? "shift+" : ""}${e.key}@${(e.target as Element).id || "body"}`), true);
    await settle();
    expect(seen).toEqual([]);

    document.documentElement.dataset.shellReady = "";
    await settle();
    expect(seen).toEqual(["s@body", "shift+S@field", "shift+b@body"]);

    // Once the shell listens, keys go straight to it and nothing is held.
    const later = press(field, "d");
    expect(later.defaultPrevented).toBe(false);
    expect(seen.at(-1)).toBe("d@field");
    delete document.documentElement.dataset.shellReady;
  });
});
