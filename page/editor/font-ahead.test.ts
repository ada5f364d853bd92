// @vitest-environment jsdom
import { describe, expect, test } from "vitest";

import { distinctCharacters, heavyText, loadFacesFor } from "./font-ahead";

describe("the characters a document's faces are fetched for", () => {
  test.each([
    ["each character once, in order of first use", "墨笺墨笺 ab a", "墨笺 ab"],
    ["a character outside the basic plane stays whole", "𠮷野家𠮷", "野家𠮷"],
    ["nothing from nothing", "", ""],
  ])("%s", (_, text, expected) => {
    expect(distinctCharacters(text)).toBe(expected);
  });

  test.each([
    ["headings of every level", "# 甲\n正文\n### 乙 丙\n", "# 甲### 乙 丙"],
    ["strong spans, not emphasis", "前**重点**后*轻*，又__二__", "**重点**__二__"],
    ["a hash without a space is no heading", "#标签\n正文", ""],
  ])("heavier text: %s", (_, markdown, expected) => {
    expect(heavyText(markdown)).toBe(expected);
  });
});

describe("an opening never fails or stalls on its font", () => {
  const rootWith = (load: () => Promise<unknown>) => {
    const root = document.createElement("div");
    document.body.appendChild(root);
    Object.defineProperty(root, "ownerDocument", { value: { fonts: { load } } });
    return root;
  };
  test.each([
    ["faces that load", () => Promise.resolve([])],
    ["a face that fails", () => Promise.reject(new Error("network"))],
    ["a font the engine cannot read", () => { throw new SyntaxError("bad font"); }],
    ["a face that never arrives", () => new Promise(() => {})],
  ])("%s", async (_, load) => {
    await expect(loadFacesFor(rootWith(load), "# 标题\n\n正文 $x$", 20)).resolves.toBeUndefined();
  });
});

describe("the family the faces are fetched in", () => {
  const asked = async (editorSerif: string | null) => {
    const fonts: string[] = [];
    const root = document.createElement("div");
    root.style.font = '400 16px "Noto Serif SC", serif';
    if (editorSerif) root.style.setProperty("--editor-serif", editorSerif);
    document.body.appendChild(root);
    Object.defineProperty(root, "ownerDocument", { value: { fonts: { load: (font: string) => (fonts.push(font), Promise.resolve([])) } } });
    await loadFacesFor(root, "正文", 20);
    return fonts;
  };
  test.each([
    ["the editable text's own list when the page gives one", '"Noto Serif SC Text", "Noto Serif SC", serif', '400 16px "Noto Serif SC Text", "Noto Serif SC", serif'],
    ["else the root's", null, '400 16px "Noto Serif SC", serif'],
  ])("%s", async (_, editorSerif, expected) => {
    expect(await asked(editorSerif)).toEqual([expected]);
  });
});
