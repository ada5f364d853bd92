#!/usr/bin/env node
// Checks the page's import graph against its layers:
//
//   common            imports nothing else of the page
//   platform          common
//   editor, workspace, styles   (libraries) common, platform and each other
//   shell             the core: common, platform, the libraries; only
//                     shell/wiring.tsx, the list of features, imports features
//   features          (every other folder) common, platform, the libraries, the core only through
//                     shell/contract.ts, and none of the other features; a
//                     feature may use the model library (ai/chat, ai/settings,
//                     ai/cards, ai/render ...) and the materials' model where
//                     LibraryUse says so
//
// Prints each import that breaks a rule and the graph between modules
// (`--graph`); exits 1 when a rule is broken.

import { readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";

const root = resolve(dirname(new URL(import.meta.url).pathname), "..", "page");
const Libraries = new Set(["editor", "workspace", "styles"]);
const Core = "shell";
/// The core's one door for features.
const Contract = new Set(["shell/contract.ts"]);
/// Parts of `ai/` that other features use as a library (model requests,
/// settings, the streaming cards, the answer renderer and reader).
const AiLibrary = /^ai\/(cards\/.*|(chat|settings|render|render-budget|prompt|prompts|texts|Answer|clipboard)\.tsx?|ai\.css)$/;
/// The materials' model (the store, the prompt built from them, the slot
/// they are kept in per document), which the prompts of other features send.
const MaterialsLibrary = /^materials\/(store|prompt|slot|sources)\.ts$/;
/// Which features may use the model library.
const LibraryUse = new Set(["journal", "copilot", "review", "materials", "settings"]);

function walk(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (name === "node_modules") continue;
    if (statSync(p).isDirectory()) walk(p, out);
    else if (/\.(ts|tsx)$/.test(name)) out.push(p);
  }
  return out;
}

/// The module a page file belongs to: its first folder, with `ai/copilot`
/// and the review counted apart from the model library they sit beside.
function moduleOf(rel) {
  const parts = rel.split("/");
  if (parts.length === 1) return "root";
  if (MaterialsLibrary.test(rel)) return "materials-library";
  if (parts[0] === "ai") {
    if (parts[1] === "copilot") return "copilot";
    if (parts[1] === "journal") return "journal";
    if (AiLibrary.test(rel)) return "ai-library";
    return "ai";
  }
  return parts[0];
}

const ImportRe = /(?:^|\n)\s*(?:import|export)\s[^'"`;]*?from\s*["']([^"']+)["']|import\(\s*["']([^"']+)["']\s*\)|(?:^|\n)\s*import\s*["']([^"']+)["']/g;

function targetsOf(file) {
  const text = readFileSync(file, "utf8");
  const out = [];
  for (const m of text.matchAll(ImportRe)) {
    const spec = m[1] ?? m[2] ?? m[3];
    if (!spec || !spec.startsWith(".")) continue;
    let target = relative(root, resolve(dirname(file), spec));
    if (target.startsWith("..")) continue;
    for (const ext of ["", ".ts", ".tsx", "/index.ts", "/index.tsx"]) {
      try {
        if (statSync(join(root, target + ext)).isFile()) {
          target += ext;
          break;
        }
      } catch {
        // try the next ending
      }
    }
    out.push(target);
  }
  return out;
}

function allowed(fromRel, from, toRel, to) {
  if (from === to) return true;
  // Tests plug parts together as the running page does.
  const isTest = /\.test\.tsx?$|\/testing\//.test(fromRel);
  if (isTest) return true;
  if (to === "common") return true;
  if (from === "common") return false;
  if (to === "platform") return true;
  if (from === "platform") return false;
  if (Libraries.has(to)) return true;
  if (Libraries.has(from)) return false;
  if (from === "root") return true;
  if (from === Core) {
    // the list of features, and the tests of the core that plug in a feature
    return fromRel === "shell/wiring.tsx" || isTest;
  }
  // every other folder is a feature
  if (to === Core) return Contract.has(toRel);
  if (to === "ai-library") return from === "ai" || LibraryUse.has(from);
  if (from === "ai-library") return false;
  if (to === "materials-library") return from === "materials" || LibraryUse.has(from) || from === "ai";
  if (from === "materials-library") return false;
  return false;
}

const files = walk(root);
const broken = [];
const edges = new Map();
for (const file of files) {
  const fromRel = relative(root, file);
  const from = moduleOf(fromRel);
  for (const toRel of targetsOf(file)) {
    const to = moduleOf(toRel);
    if (from !== to) {
      const key = `${from} -> ${to}`;
      edges.set(key, (edges.get(key) ?? 0) + 1);
    }
    if (!allowed(fromRel, from, toRel, to)) broken.push(`${fromRel} -> ${toRel}`);
  }
}

if (process.argv.includes("--graph")) {
  for (const [edge, n] of [...edges].sort()) console.log(`${edge}  (${n})`);
  console.log("");
}
for (const line of broken) console.log("breaks a layer: " + line);
console.log(`${files.length} files, ${broken.length} imports breaking a layer`);
process.exit(broken.length ? 1 : 0);
