// Long Chinese documents for the benchmarks, made from the editor's fixture
// corpus: the same text every run, so figures compare across runs.
//
// Usage: node bench/long-document.mjs CHARS [FILE]
//   prints (or writes to FILE) a document of about CHARS characters.
//   node bench/long-document.mjs --novel CHARS [FILE]
//   the same with the novel's shape (short paragraphs of dialogue).

import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), "../page/editor/fixtures");

/// A long document made of the corpus's sections, renumbered, cut to about
/// `chars` characters at a section boundary.
export function longDocument(chars) {
  const sections = readdirSync(FIXTURES)
    .filter((name) => name.endsWith(".md"))
    .sort()
    .flatMap((name) => readFileSync(join(FIXTURES, name), "utf8").replace(/^---\n[\s\S]*?\n---\n/, "").split(/\n(?=## )/));
  let text = "# 长篇测试稿\n\n";
  for (let i = 0; text.length < chars; i++) {
    const section = sections[i % sections.length].replace(/^#+ .*$/m, (heading) => `${heading}（${i + 1}）`);
    text += section.replace(/^# /m, "## ") + "\n\n";
  }
  return text.slice(0, text.lastIndexOf("\n\n", chars) + 1) || text;
}

// The novel's words: speakers, what they say, and the narration between.
const NAMES = ["林晚", "沈舟", "陈伯", "阿芷", "周先生", "小满", "顾三娘", "老许"];
const SAID = ["说", "低声道", "笑着说", "问", "摇头道", "叹了口气", "应了一声", "皱眉道"];
const LINES = [
  "你今天怎么来得这样早？",
  "雨还没停，路上不好走。",
  "我早说过，这件事瞒不住的。",
  "先把灯点上，屋里太暗了。",
  "他走的时候，什么也没留下。",
  "等船到了，我们就动身。",
  "这封信，你看过没有？",
  "别问了，知道得越少越好。",
  "明天一早，我去镇上一趟。",
  "你听，外面是不是有人？",
];
const NARRATION = [
  "窗外的风一阵紧似一阵，檐下的铁马叮当作响。",
  "她把茶碗放下，半晌没有说话。",
  "巷口的灯笼灭了一盏，只剩下昏黄的一点光。",
  "他站起身，在屋里来回踱了几步。",
  "河面上起了雾，远处的船影若隐若现。",
  "桌上的蜡烛烧短了一截，烛泪堆成小山。",
];

/// A Chinese novel of about `chars` characters: chapters of mostly short
/// paragraphs of dialogue (about 30 characters each), the same every run.
export function novelDocument(chars) {
  let seed = 7;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor(seed / 65536) % n;
  };
  const pick = (list) => list[next(list.length)];
  const parts = ["# 雨夜行舟\n"];
  let length = parts[0].length;
  for (let chapter = 1, inChapter = 0; length < chars; inChapter++) {
    let paragraph;
    if (inChapter === 0) paragraph = `## 第${chapter}章\n`;
    else if (next(4) === 0) paragraph = pick(NARRATION) + (next(2) ? pick(NARRATION) : "") + "\n";
    else if (next(3) === 0) paragraph = `“${pick(LINES)}”${pick(NAMES)}${pick(SAID)}。\n`;
    else paragraph = `“${pick(LINES)}”${pick(NAMES)}${pick(SAID)}，“${pick(LINES)}”\n`;
    parts.push(paragraph);
    length += paragraph.length + 1;
    if (inChapter === 120) {
      chapter++;
      inChapter = -1;
    }
  }
  return parts.join("\n");
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  const novel = process.argv[2] === "--novel";
  const [size, file] = process.argv.slice(novel ? 3 : 2);
  const chars = Number(size);
  if (!Number.isFinite(chars) || chars <= 0) {
    console.error("usage: node bench/long-document.mjs [--novel] CHARS [FILE]");
    process.exit(2);
  }
  const text = novel ? novelDocument(chars) : longDocument(chars);
  if (file) writeFileSync(file, text);
  else process.stdout.write(text);
}
