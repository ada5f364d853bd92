/// Prompt assembly: a template filled with the selection and the document,
/// with a long document replaced by a structured digest.

/// Longest document put into a prompt whole.
export const DOCUMENT_BUDGET = 100_000;
/// Longest text kept of a section other than the selected one.
export const SECTION_EXCERPT = 300;
/// How much of the selection is looked for when finding its section.
export const SELECTION_PROBE = 60;

export const HEAD_SECTION = "（开头）";
export const CUT_NOTE = "（……文档过长，仅保留开头部分）";
export const OUTLINE_TITLE = "【全文大纲】";
export const BLOCKS_TITLE = "【各节内容】（选中段落所在章节为全文，其余为开头摘要）";

/// Fills `{{selection}}`, then `{{document}}` (a `{{document}}` inside the
/// selection too). Replacement is literal.
export function fillTemplate(template: string, selection: string, document: string): string {
  const doc = document.length > DOCUMENT_BUDGET ? compressDocument(document, selection) : document;
  return template.split("{{selection}}").join(selection).split("{{document}}").join(doc);
}

/// The selection as a prompt takes it: cut to the document budget (a
/// selection may be the whole document, which is never compressed), without
/// splitting a character outside the Basic Multilingual Plane.
export function cutSelection(selection: string): { text: string; cut: boolean } {
  if (selection.length <= DOCUMENT_BUDGET) return { text: selection, cut: false };
  let end = DOCUMENT_BUDGET;
  const last = selection.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return { text: selection.slice(0, end), cut: true };
}

interface Section {
  heading: string;
  body: string;
}

const HEADING_LINE = /^#{1,6}\s/;

function headingOf(line: string): string {
  const text = line.replace(/^#+/, "").replace(/^\s+/, "").trim();
  return text || line.trim();
}

function sectionsOf(document: string): Section[] {
  const sections: Section[] = [];
  let heading = HEAD_SECTION;
  let lines: string[] = [];
  const close = () => {
    const body = lines.join("\n").trim();
    if (body) sections.push({ heading, body });
  };
  for (const line of document.split("\n")) {
    if (HEADING_LINE.test(line)) {
      close();
      heading = headingOf(line);
      lines = [];
    } else {
      lines.push(line);
    }
  }
  close();
  return sections;
}

/// The digest of a document too long to send whole: an outline, the section
/// holding the selection in full, and the opening of every other section.
export function compressDocument(document: string, selection: string): string {
  const sections = sectionsOf(document);
  if (sections.length <= 1) return document.slice(0, DOCUMENT_BUDGET) + "\n\n" + CUT_NOTE;

  const probe = selection.slice(0, SELECTION_PROBE);
  const selected = probe ? sections.findIndex((s) => s.body.includes(probe)) : -1;

  const pieces = [OUTLINE_TITLE, ...sections.map((s) => "- " + s.heading), "", BLOCKS_TITLE];
  let budget = DOCUMENT_BUDGET;
  for (let i = 0; i < sections.length; i++) {
    const { heading, body } = sections[i];
    const isSelected = i === selected;
    const text = isSelected || body.length <= SECTION_EXCERPT ? body : body.slice(0, SECTION_EXCERPT) + " ……";
    const block = "\n## " + heading + "\n" + text;
    if (block.length > budget && !isSelected) continue;
    pieces.push(block);
    budget -= block.length;
    if (budget <= 0 && !isSelected) break;
  }
  return pieces.join("\n");
}
