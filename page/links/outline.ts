/// The outline of a text: its ATX headings of levels 1 to 4 outside fenced
/// code, and the jump to one of them in the editor.

import type { Heading } from "../shell/lifecycle";

const Fence = "```";
// One to four "#" in the first column, white space, then at least one more
// character. "[^]" rather than "." so that a carriage return counts too.
const HeadingLine = /^(#{1,4})\s+([^]+)$/;

export function outlineOf(text: string): Heading[] {
  const headings: Heading[] = [];
  let fenced = false;
  for (const line of text.split("\n")) {
    if (line.trim().startsWith(Fence)) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    const match = HeadingLine.exec(line);
    if (!match) continue;
    headings.push({ level: match[1].length, text: match[2].trimEnd(), index: headings.length });
  }
  return headings;
}

/// Scrolls the heading element at the heading's index (among h1 to h4 of the
/// editable surface, in document order) smoothly to the top of the pane.
export function jumpToHeading(editorRoot: HTMLElement | null, heading: Heading): void {
  const surface = editorRoot?.querySelector<HTMLElement>("[contenteditable]") ?? editorRoot;
  const target = surface?.querySelectorAll<HTMLElement>("h1, h2, h3, h4")[heading.index];
  target?.scrollIntoView({ behavior: "smooth", block: "start" });
}
