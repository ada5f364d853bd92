/// Which of the document's materials bear on a paragraph: keywords taken
/// from its Chinese and Latin runs, scored against each material's title
/// and body.

export interface MaterialLike {
  title: string;
  trust: string;
  body: string;
}

export interface MaterialMatch {
  title: string;
  trust: string;
  excerpt: string;
}

export const MAX_MATCHES = 3;
export const EXCERPT_LENGTH = 80;
const TITLE_POINTS = 3;
const BODY_POINTS = 1;

const HAN_RUN = /[\u4e00-\u9fff]{2,}/g;
const LATIN_RUN = /[A-Za-z][A-Za-z0-9-]{2,}/g;

interface Keyword {
  text: string;
  latin: boolean;
}

/// Han runs of up to four characters whole, longer ones as every window of
/// two and of four characters; Latin runs in lower case. No repeats.
export function keywordsOf(paragraph: string): Keyword[] {
  const seen = new Map<string, Keyword>();
  const add = (text: string, latin: boolean) => {
    if (!seen.has(text)) seen.set(text, { text, latin });
  };
  for (const [run] of paragraph.matchAll(HAN_RUN)) {
    if (run.length <= 4) {
      add(run, false);
      continue;
    }
    for (const size of [2, 4]) for (let i = 0; i + size <= run.length; i++) add(run.slice(i, i + size), false);
  }
  for (const [run] of paragraph.matchAll(LATIN_RUN)) add(run.toLowerCase(), true);
  return [...seen.values()];
}

function excerptOf(body: string): string {
  return body.trim().split(/\r?\n/)[0].slice(0, EXCERPT_LENGTH);
}

/// Up to three materials by score, highest first; equal scores keep the list's order.
export function matchMaterials(paragraph: string, materials: readonly MaterialLike[]): MaterialMatch[] {
  const keywords = keywordsOf(paragraph);
  if (keywords.length === 0) return [];
  const scored = materials.map((material, index) => {
    const title = material.title ?? "";
    const body = material.body ?? "";
    const lowerTitle = title.toLowerCase();
    const lowerBody = body.toLowerCase();
    let score = 0;
    for (const k of keywords) {
      if ((k.latin ? lowerTitle : title).includes(k.text)) score += TITLE_POINTS;
      if ((k.latin ? lowerBody : body).includes(k.text)) score += BODY_POINTS;
    }
    return { material, index, score };
  });
  return scored
    .filter((s) => s.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, MAX_MATCHES)
    .map(({ material }) => ({ title: material.title, trust: material.trust, excerpt: excerptOf(material.body ?? "") }));
}
