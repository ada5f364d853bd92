// Long Chinese documents for the benchmarks, made from the editor's fixture
// corpus: the same text every run, so figures compare across runs.
//
// Usage: node bench/long-document.mjs CHARS [FILE]
//   prints (or writes to FILE) a document of about CHARS characters.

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

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  const chars = Number(process.argv[2]);
  if (!Number.isFinite(chars) || chars <= 0) {
    console.error("usage: node bench/long-document.mjs CHARS [FILE]");
    process.exit(2);
  }
  const text = longDocument(chars);
  if (process.argv[3]) writeFileSync(process.argv[3], text);
  else process.stdout.write(text);
}
