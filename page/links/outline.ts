/// The outline of a text: its headings of levels 1 to 4 as the editor reads
/// them (CommonMark's rule), and the jump to one of them in the editor.
/// The jump counts the editor's h1 to h4 elements, so the outline holds the
/// same headings in the same order: ATX headings ("#" then a space or a tab,
/// never another kind of space such as the full-width one), setext headings
/// (a paragraph underlined with "=" or "-"), headings in block quotes and
/// opening a list item, and
/// nothing inside fenced code.

export interface Heading {
  level: number;
  text: string;
  index: number;
}

// Up to three spaces, one to six "#", then a space, a tab or the line's end.
const AtxHeading = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?[ \t]*$/;
// A closing sequence of "#", after a space or a tab (or the whole content).
const ClosingHashes = /(?:^|[ \t]+)#+[ \t]*$/;
const SetextUnderline = /^ {0,3}(=+|-+)[ \t]*$/;
const FenceOpen = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const QuoteMarker = /^ {0,3}> ?/;
const ListMarker = /^ {0,3}(?:[-+*]|\d{1,9}[.)])[ \t]+(?=#)/;
// Lines that cannot be part of a paragraph a setext underline turns into a heading.
const NotParagraph = /^ {0,3}(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)|^ {0,3}(?:[-*_][ \t]*){3,}$|^(?: {4}|\t)/;

export function outlineOf(text: string): Heading[] {
  const headings: Heading[] = [];
  const add = (level: number, content: string) => {
    if (level <= 4) headings.push({ level, text: content, index: headings.length });
  };
  let fence: { char: string; length: number } | null = null;
  let paragraph: string[] = [];
  for (const raw of text.split("\n")) {
    let line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (fence) {
      const close = new RegExp(`^ {0,3}${fence.char === "`" ? "`" : "~"}{${fence.length},}[ \\t]*$`);
      if (close.test(line)) fence = null;
      continue;
    }
    // a heading in a block quote is a heading too
    while (QuoteMarker.test(line)) line = line.replace(QuoteMarker, "");
    const open = FenceOpen.exec(line);
    if (open && !(open[1][0] === "`" && open[2].includes("`"))) {
      fence = { char: open[1][0], length: open[1].length };
      paragraph = [];
      continue;
    }
    const atx = AtxHeading.exec(line.replace(ListMarker, ""));
    if (atx) {
      add(atx[1].length, (atx[2] ?? "").replace(ClosingHashes, "").trim());
      paragraph = [];
      continue;
    }
    const underline = SetextUnderline.exec(line);
    if (underline && paragraph.length > 0) {
      add(underline[1][0] === "=" ? 1 : 2, paragraph.join("\n").trim());
      paragraph = [];
      continue;
    }
    if (line.trim() === "" || NotParagraph.test(line)) paragraph = [];
    else paragraph.push(line.trim());
  }
  return headings;
}

/// Scrolls the heading element at the heading's index (among h1 to h4 of the
/// editable surface, in document order) smoothly to the top of the pane. In
/// a long document, whose blocks away from the viewport are drawn at an
/// expected height until they come near (editor/lazy-blocks.ts), the jump is
/// made at once: a smooth scroll keeps to the distance it set out with while
/// the blocks it passes take their real heights, and ends beside the heading;
/// the heading's block, which may not be drawn at all, is drawn first (the
/// editor answers the "quillbox-bring-live" event at once). A long
/// document's editor takes the "quillbox-bring-heading" event and does all
/// of this itself, from its text.
export function jumpToHeading(editorRoot: HTMLElement | null, heading: Heading): void {
  const surface = editorRoot?.querySelector<HTMLElement>("[contenteditable]") ?? editorRoot;
  // A long document's editor finds the heading in its text (its far
  // headings may not have been made on the page) and shows it itself.
  if (surface && !surface.dispatchEvent(new CustomEvent("quillbox-bring-heading", { detail: heading.index, cancelable: true }))) return;
  const target = surface?.querySelectorAll<HTMLElement>("h1, h2, h3, h4")[heading.index];
  target?.dispatchEvent(new Event("quillbox-bring-live", { bubbles: true }));
  target?.scrollIntoView({ behavior: surface?.classList.contains("lazy-blocks") ? "auto" : "smooth", block: "start" });
}
