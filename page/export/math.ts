/// Math in an exported book typeset by KaTeX as HTML and CSS, for the
/// exports read on a page (HTML, and PDF printed by a web engine that has
/// no MathML of its own): each formula the book renderer gave as MathML is
/// typeset again from its TeX, and the style that goes with it carries
/// KaTeX's fonts inside it as data, so that nothing is fetched.

import katex from "katex";
import katexCss from "katex/dist/katex.min.css?raw";

/// How a formula is kept: MathML alone (for pandoc), KaTeX's HTML (for
/// print), or both (a web page: HTML to see, MathML for screen readers and copying).
export type MathForm = "mathml" | "html" | "htmlAndMathml";

/// KaTeX's fonts, each a data address; loaded with the first book that has math.
const fontFiles = import.meta.glob<string>("../../node_modules/katex/dist/fonts/*.woff2", {
  query: "?inline",
  import: "default",
});

/// Each formula under `root`, which the book renderer left as sanitised
/// MathML with its TeX, in the form asked for: as MathML, marked as a block
/// where it stands alone (sanitising takes that mark off); else typeset
/// again by KaTeX from its TeX. Gives the number of formulas.
export function typesetMath(root: Element, form: MathForm): number {
  let count = 0;
  for (const math of Array.from(root.querySelectorAll("math"))) {
    const displayMode = !!math.closest(".math-display");
    count++;
    if (form === "mathml") {
      if (displayMode) math.setAttribute("display", "block");
      continue;
    }
    const tex = math.querySelector("annotation")?.textContent ?? "";
    const holder = math.parentElement?.classList.contains("katex") ? math.parentElement : math;
    const html = katex.renderToString(tex, { displayMode, output: form, throwOnError: false, trust: false, strict: "ignore" });
    const template = root.ownerDocument.createElement("template");
    template.innerHTML = html;
    holder.replaceWith(template.content);
  }
  return count;
}

function fontName(url: string): string {
  return url.slice(url.lastIndexOf("/") + 1);
}

/// KaTeX's style with its fonts inside: each face by its WOFF2 file alone,
/// as a data address.
export async function mathCss(): Promise<string> {
  const data = new Map<string, string>();
  await Promise.all(
    Object.entries(fontFiles).map(async ([path, load]) => data.set(fontName(path), await load())),
  );
  return katexCss.replace(/@font-face\s*\{[^}]*\}/g, (face) => {
    const woff2 = /url\(([^)]*?\.woff2)\)/.exec(face);
    const url = woff2 ? data.get(fontName(woff2[1].replace(/["']/g, ""))) : undefined;
    if (!url) return "";
    return face.replace(/src:[^;}]*/, `src:url(${url}) format("woff2")`);
  });
}
