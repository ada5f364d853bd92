/// The copilot's local decisions: which paragraph the author just finished,
/// whether it ends a sentence, and the quick rules that settle most
/// paragraphs without asking the model.

import type { CopilotKind } from "./store";

export interface CursorBlock {
  text: string;
  atEnd: boolean;
}

/// Paragraphs that ask for something the copilot cannot give.
export const OUT_OF_SCOPE = ["画个图", "写个脚本", "做个工具"];
export const MIN_QUESTION = 8;
export const MIN_CLAIM = 60;
/// Undecided paragraphs shorter than this are never sent to the classifier.
export const MIN_CLASSIFIED = 80;

const SENTENCE_END = /[。？！；…?!]\s*$/;
const QUESTION_END = /[？?]\s*$/;
const CLAIM_END = /。\s*$/;
const BLANK_LINE = /\n\s*\n/;

/// The paragraph at the cursor: the cursor's text block when the editor
/// remembers one (null when the cursor is not at its end), else the last
/// piece of the Markdown between blank lines that is not a heading.
export function paragraphAt(block: CursorBlock | null, markdown: string): string | null {
  if (block) return block.atEnd ? block.text.trim() : null;
  const pieces = markdown
    .split(BLANK_LINE)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "" && !piece.startsWith("#"));
  return pieces.length ? pieces[pieces.length - 1] : null;
}

export const endsSentence = (paragraph: string): boolean => paragraph !== "" && SENTENCE_END.test(paragraph);

/// "none" stops the check; null leaves the paragraph undecided.
export function quickRule(paragraph: string, hasMaterials: boolean): CopilotKind | "none" | null {
  if (OUT_OF_SCOPE.some((phrase) => paragraph.includes(phrase))) return "none";
  if (QUESTION_END.test(paragraph) && paragraph.length >= MIN_QUESTION) return "answer";
  if (paragraph.length >= MIN_CLAIM && CLAIM_END.test(paragraph) && !/[？?]/.test(paragraph) && hasMaterials) return "materials";
  return null;
}
