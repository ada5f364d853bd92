// @vitest-environment jsdom
import createDOMPurify from "dompurify";
import { describe, expect, it, vi } from "vitest";

import { sanitizeOnce } from "./sanitize-once";

const ICON = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 6h16"/></svg>`;
const HOSTILE = `<svg><script>alert(1)</script><path onload="alert(2)" d="M0 0"/></svg><img src=x onerror=alert(3)>`;

describe("the remembering sanitiser", () => {
  it.each([
    ["an icon", ICON],
    ["a hostile string", HOSTILE],
    ["an empty string", ""],
    ["plain text", "列表"],
  ])("cleans %s exactly as the sanitiser does, every time, with the same removed list", (_name, dirty) => {
    const plain = createDOMPurify(window);
    const remembering = createDOMPurify(window);
    sanitizeOnce(remembering);
    const expected = plain.sanitize(dirty);
    const expectedRemoved = plain.removed.length;
    for (let i = 0; i < 3; i++) {
      expect(remembering.sanitize(dirty)).toBe(expected);
      expect(remembering.removed.length).toBe(expectedRemoved);
    }
  });

  it("leaves every call to the sanitiser once a hook is added, so hooks always run", () => {
    const purify = createDOMPurify(window);
    sanitizeOnce(purify);
    expect(purify.sanitize(ICON)).toContain("<path");
    const hook = vi.fn((node: Node) => {
      if (node.nodeName === "path") (node as Element).remove();
    });
    purify.addHook("uponSanitizeElement", hook);
    expect(purify.sanitize(ICON)).not.toContain("<path");
    purify.sanitize(ICON);
    expect(hook.mock.calls.length).toBeGreaterThanOrEqual(2 * 2);
    purify.removeAllHooks();
    expect(purify.sanitize(ICON)).toContain("<path");
  });

  it("does not answer from memory for a call with its own configuration, nor after one is set", () => {
    const purify = createDOMPurify(window);
    sanitizeOnce(purify);
    const cleaned = purify.sanitize(ICON);
    expect(purify.sanitize(ICON, { FORBID_TAGS: ["path"] })).not.toContain("<path");
    expect(purify.sanitize(ICON)).toBe(cleaned);
    purify.setConfig({ FORBID_TAGS: ["path"] });
    expect(purify.sanitize(ICON)).not.toContain("<path");
  });
});
