import { describe, expect, it } from "vitest";
import { panelWidthAt, readPanelWidth } from "./panelWidth";

function memoryStore(init: Record<string, string> = {}) {
  return { getItem: (k: string) => (k in init ? init[k] : null) };
}

describe("side panel width", () => {
  it.each([
    [null, 380],
    ["", 380],
    ["250", 380],
    ["299", 380],
    ["300", 300],
    ["512", 512],
    ["640", 640],
    ["641", 380],
    ["700", 380],
    ["wide", 380],
  ])("stored %j starts at %j", (stored, expected) => {
    expect(readPanelWidth(memoryStore(stored === null ? {} : { "quillbox.panelW": stored }))).toBe(expected);
  });

  it.each([
    [1280, 900, 380],
    [1280, 1200, 300],
    [1280, 100, 640],
    [1280, 1280.4, 300],
    [1280, 760.6, 519],
  ])("window %d wide, pointer at %d gives %d", (inner, x, expected) => {
    expect(panelWidthAt(inner, x)).toBe(expected);
  });
});
