// The carried web font comes in ~100 faces per weight, each for a range of
// characters, fetched when text first needs them. Every face that arrives
// after a document's first layout makes the engine lay the whole document
// out again (about half a second at 100,000 characters, and a long document
// needs dozens of faces). So the faces a document needs are fetched before
// the editor lays it out: the editor's weight for all of its text, the
// heavier weights for its headings and strong text, and the formula
// faces when it has formulas.

/// Heavier weights the themes give headings and strong text.
const HEAVY_WEIGHTS = ["600", "700"];

/// The faces nearly every formula is drawn in (upright and italic).
const FORMULA_FACES = [
  { style: "normal", family: "KaTeX_Main" },
  { style: "italic", family: "KaTeX_Math" },
];

/// From this length on an opening waits for the faces: below it, laying
/// the document out again when a face arrives costs less than the wait, and
/// the editor is there at once.
export const WAIT_FROM_LENGTH = 20_000;

/// How long an opening waits for faces before going on with what it has.
export const FONT_WAIT_MS = 1500;

/// Each distinct character of `text` once (astral characters whole).
export function distinctCharacters(text: string): string {
  const seen = new Uint8Array(0x10000);
  let out = "";
  const astral = new Set<string>();
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      astral.add(text.slice(i, i + 2));
      i++;
      continue;
    }
    if (seen[code]) continue;
    seen[code] = 1;
    out += text[i];
  }
  for (const pair of astral) out += pair;
  return out;
}

/// The text drawn heavier than the body: heading lines and strong spans.
export function heavyText(markdown: string): string {
  const parts: string[] = [];
  for (const match of markdown.matchAll(/^ {0,3}#{1,6}[ \t].*$/gm)) parts.push(match[0]);
  for (const match of markdown.matchAll(/(\*\*|__)(?=\S)[^\n]*?\S\1/g)) parts.push(match[0]);
  return parts.join("");
}

/// Fetches the faces of `root`'s font that `markdown` needs; settles when
/// they are in, or after `limitMs` with whatever has arrived.
export async function loadFacesFor(root: HTMLElement, markdown: string, limitMs = FONT_WAIT_MS): Promise<void> {
  const fonts = root.ownerDocument.fonts;
  if (!fonts?.load || !markdown) return;
  const loads: Promise<unknown>[] = [];
  try {
    const style = getComputedStyle(root);
    // The editable text's own family list (editor.css), else the root's.
    const family = style.getPropertyValue("--editor-serif").trim() || style.fontFamily;
    const font = (weight: string) => `${weight} ${style.fontSize || "16px"} ${family}`;
    loads.push(fonts.load(font(style.fontWeight || "400"), distinctCharacters(markdown)));
    const heavy = distinctCharacters(heavyText(markdown));
    if (heavy) for (const weight of HEAVY_WEIGHTS) loads.push(fonts.load(font(weight), heavy));
    if (/\$[^$\n]+\$|^\$\$/m.test(markdown)) {
      for (const face of FORMULA_FACES) loads.push(fonts.load(`${face.style} ${style.fontSize || "16px"} ${face.family}`));
    }
  } catch {
    // A font the engine cannot read leaves the text to the engine's own fetching.
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, limitMs)));
  try {
    // A face that fails to load leaves its text in the fallback font, as before.
    await Promise.race([Promise.allSettled(loads), limit]);
  } finally {
    clearTimeout(timer);
  }
}
