/// Model-written ignite questions arrive as lines; numbering and bullets in
/// front of each are dropped.

const Lead = /^[\s\-*•0-9.、)）]+/u;

export const MaxAIQuestions = 3;

export function parseIgniteAnswer(answer: string): string[] {
  return answer
    .split(/\r\n|\n|\r/)
    .map((line) => line.replace(Lead, "").trim())
    .filter((line) => line.length > 0)
    .slice(0, MaxAIQuestions);
}
