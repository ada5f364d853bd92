/// The look of an exported book, on screen and on paper: a Chinese
/// manuscript — serif body, bold sans headings, paragraphs indented by two
/// characters, one and a half lines apart — and each chapter on a new page.
/// A web page carries the serif face itself (`serifFace`).
export const BOOK_CSS = `
body { font-family: "Noto Serif SC", "Noto Serif CJK SC", "Source Han Serif SC", "Songti SC", "SimSun", serif;
  font-size: 12pt; line-height: 1.5; max-width: 42em; margin: 2em auto; padding: 0 1em; color: #111; }
h1, h2, h3, h4, h5, h6 { font-family: "Noto Sans CJK SC", "Source Han Sans SC", "Heiti SC", "SimHei", sans-serif; line-height: 1.3; }
h1 { text-align: center; font-size: 18pt; margin: 1em 0 1.2em; }
p { text-indent: 2em; margin: 0; }
li p, blockquote p, td p, .footnotes p { text-indent: 0; }
img { max-width: 100%; height: auto; }
pre { white-space: pre-wrap; background: #f5f5f5; padding: .6em .8em; font-size: 10pt; }
code { font-family: "Noto Sans Mono CJK SC", "DejaVu Sans Mono", monospace; }
blockquote { margin: 1em 2em; color: #444; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #999; padding: .2em .5em; }
.footnotes { font-size: 10pt; border-top: 1px solid #ccc; margin-top: 2em; }
.math-display { text-align: center; margin: .8em 0; }
section.chapter + section.chapter { break-before: page; }
@page { size: A4; margin: 25mm 22mm; }
@media print { body { max-width: none; margin: 0; padding: 0; } a { color: inherit; text-decoration: none; } }
`;

/// The serif face carried in a web page, cut down to its characters.
export function serifFace(dataUrl: string): string {
  return `@font-face { font-family: "Noto Serif SC"; font-style: normal; font-weight: 400; src: url(${dataUrl}) format("woff2"); }`;
}
