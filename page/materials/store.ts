/// The materials of a document: small Markdown files with a front-matter
/// block, kept in the folder `<name>.materials` beside the document.

import { besideDocument, nextFreeName } from "../common/paths";
import { fs as platformFs } from "../platform";
import type { DirEntry } from "../platform";
import { compareNames } from "../workspace/scan";

export const TRUST_LEVELS = ["一手资料", "官方发布", "媒体报道", "二手转述", "传闻"] as const;
export const DEFAULT_TRUST = "媒体报道";
/// Base name used when a title holds nothing but slashes.
export const UNNAMED_MATERIAL = "未命名素材";

export type MaterialRecord = {
  title: string;
  source: string;
  trust: string;
  body: string;
  fileName: string;
  path: string;
};

/// What the panel hands over to create a material.
export type NewMaterial = Pick<MaterialRecord, "title" | "source" | "trust" | "body">;

/// The file-system operations the store needs (the shell's service by default).
/// `within`: a path that a link leads out of that folder is not read (and a
/// listing leaves it out).
export interface MaterialsFs {
  readTextFile(path: string, options?: { within?: string }): Promise<string>;
  writeTextFile(path: string, contents: string, options?: { createNew?: boolean; within?: string }): Promise<unknown>;
  mkdir(path: string, options?: { recursive?: boolean }): Promise<unknown>;
  readDir(path: string, options?: { within?: string }): Promise<DirEntry[]>;
  remove(path: string): Promise<unknown>;
}

export const defaultFs: MaterialsFs = platformFs;

export const byName = compareNames;

export function isTrustLevel(value: string): boolean {
  return (TRUST_LEVELS as readonly string[]).includes(value);
}

/// D's folder, "/", D's file name without its last extension, ".materials".
export function materialsFolderFor(docPath: string): string {
  return besideDocument(docPath, ".materials");
}

export function isMaterialFileName(name: string): boolean {
  return /\.md$/i.test(name) && !name.startsWith(".");
}

export function formatMaterialFile(material: NewMaterial): string {
  const lines = ["---", `title: ${material.title}`];
  if (material.source) lines.push(`source: ${material.source}`);
  lines.push(`trust: ${material.trust}`, "---", material.body);
  return lines.join("\n") + "\n";
}

// The opening line "---", then the first later line that begins with "---".
const FRONT_MATTER = /^---\r?\n([\s\S]*?)\r?\n---(?:\r?\n)?/;
// "s": a value may hold U+2028, U+2029 or U+0085, which "." would not cross.
const ENTRY = /^([A-Za-z]+)\s*:\s*(.*)$/s;

/// Reads a material file leniently: the block may be missing, other keys are
/// ignored, an unknown trust level reads as the default.
export function parseMaterialFile(fileName: string, path: string, text: string): MaterialRecord {
  const defaultTitle = fileName.replace(/\.md$/i, "");
  const block = FRONT_MATTER.exec(text);
  if (!block) return { title: defaultTitle, source: "", trust: DEFAULT_TRUST, body: text, fileName, path };
  const entries = new Map<string, string>();
  for (const line of block[1].split(/\r?\n/)) {
    const entry = ENTRY.exec(line);
    if (entry) entries.set(entry[1].toLowerCase(), entry[2].trim());
  }
  const trust = entries.get("trust") ?? "";
  return {
    title: entries.get("title") || defaultTitle,
    source: entries.get("source") ?? "",
    trust: isTrustLevel(trust) ? trust : DEFAULT_TRUST,
    body: text.slice(block[0].length),
    fileName,
    path,
  };
}

/// The document's materials in file-name order; never fails.
export async function listMaterials(docPath: string, fs: MaterialsFs = defaultFs): Promise<MaterialRecord[]> {
  const folder = materialsFolderFor(docPath);
  // they go to the model with the document: only what lies beside it, links followed
  const within = { within: docPath.slice(0, docPath.lastIndexOf("/")) || "/" };
  let entries: DirEntry[];
  try {
    entries = await fs.readDir(folder, within);
  } catch {
    return [];
  }
  const names = entries
    .filter((e) => e.isFile && isMaterialFileName(e.name))
    .map((e) => e.name)
    .sort(byName);
  const materials: MaterialRecord[] = [];
  for (const name of names) {
    const path = `${folder}/${name}`;
    try {
      materials.push(parseMaterialFile(name, path, await fs.readTextFile(path, within)));
    } catch {
      // an unreadable file is left out
    }
  }
  return materials;
}

/// The title as a file name: trimmed, without slashes and without leading
/// dots, so that the file is never hidden (a hidden file never lists).
export function materialFileBase(title: string): string {
  return title.trim().replace(/[/\\]/g, "").replace(/^[.\s]+/, "").trim() || UNNAMED_MATERIAL;
}

/// Writes a new material file, never replacing an existing one (names are
/// compared ignoring letter case), and returns its record.
export async function saveMaterial(docPath: string, material: NewMaterial, fs: MaterialsFs = defaultFs): Promise<MaterialRecord> {
  const folder = materialsFolderFor(docPath);
  await fs.mkdir(folder, { recursive: true });
  const base = materialFileBase(material.title);
  const taken = new Set((await fs.readDir(folder)).map((e) => e.name.toLowerCase()));
  const fileName = nextFreeName(base, taken);
  const path = `${folder}/${fileName}`;
  await fs.writeTextFile(path, formatMaterialFile(material), { createNew: true });
  return { ...material, title: base, fileName, path };
}

export async function deleteMaterial(path: string, fs: MaterialsFs = defaultFs): Promise<void> {
  await fs.remove(path);
}
