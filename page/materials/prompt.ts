/// Reading a material's source when a request is built, and the materials
/// prompt text appended to review and copilot requests.

import { errorText } from "../common/errors";
import { invoke as platformInvoke } from "../platform";
import { isLarkDocUrl, isLarkFolderUrl, isLocalPath, unsupportedLarkKind } from "./sources";
import { byName, defaultFs, type MaterialRecord, type MaterialsFs } from "./store";

export const MATERIAL_LIMIT = 4_000;
export const FOLDER_MATERIAL_LIMIT = 8_000;
export const TOTAL_BUDGET = 20_000;
export const FOLDER_FILE_CAP = 20;
export const TEXT_EXTENSIONS = [".md", ".markdown", ".txt"];

export const MATERIALS_HEADER =
  "## 作者的参考素材（优先依据这些材料下判断；引用素材中的结论时注明素材标题；采信度按分级：一手资料 > 官方发布 > 媒体报道 > 二手转述 > 传闻）";
export const CUT_MARK = "……（素材过长，已截断）";

export interface ResolvedContent {
  content: string;
  isDir: boolean;
}

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export interface SourceDeps {
  fs?: MaterialsFs;
  invoke?: Invoke;
}

function hasTextExtension(name: string): boolean {
  const lower = name.toLowerCase();
  return TEXT_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

function joinPath(folder: string, name: string): string {
  return folder.replace(/\/+$/, "") + "/" + name;
}

/// Reads what the material's source holds now; failures become text.
export async function resolveMaterialContent(material: MaterialRecord, deps: SourceDeps = {}): Promise<ResolvedContent> {
  const fs = deps.fs ?? defaultFs;
  const invoke = deps.invoke ?? platformInvoke;
  const note = material.body.trim();
  const source = material.source;
  const withNote = (text: string) => (note ? `备注：${note}\n\n${text}` : text);

  if (isLarkFolderUrl(source)) {
    try {
      return { content: withNote(String(await invoke("read_lark_folder", { url: source })).trim()), isDir: true };
    } catch (e) {
      return { content: `（飞书文件夹读取失败：${errorText(e)}）`, isDir: false };
    }
  }
  if (isLarkDocUrl(source)) {
    try {
      return { content: withNote(String(await invoke("read_lark_doc", { url: source })).trim()), isDir: false };
    } catch (e) {
      return { content: `（飞书文档读取失败：${errorText(e)}）`, isDir: false };
    }
  }
  const kind = unsupportedLarkKind(source);
  if (kind !== null) {
    return { content: `（暂不支持的飞书链接类型：${kind}，目前支持 docx/wiki 文档与 drive 文件夹）`, isDir: false };
  }
  if (!isLocalPath(source)) return { content: note, isDir: false };

  try {
    // a folder's files go to the model only where they lie in that folder, links followed
    const entries = await fs.readDir(source, { within: source });
    return { content: await folderContent(source, entries, note, fs), isDir: true };
  } catch {
    // not a folder: try it as one text file
  }
  if (hasTextExtension(source)) {
    try {
      return { content: withNote((await fs.readTextFile(source)).trim()), isDir: false };
    } catch {
      // unreadable: reported below
    }
  }
  return { content: `（路径不可读：${source}）`, isDir: false };
}

async function folderContent(
  folder: string,
  entries: { name: string; isFile: boolean }[],
  note: string,
  fs: MaterialsFs,
): Promise<string> {
  const names = entries
    .filter((e) => e.isFile && hasTextExtension(e.name) && !e.name.startsWith("."))
    .map((e) => e.name)
    .sort(byName)
    .slice(0, FOLDER_FILE_CAP);
  const parts: string[] = [];
  if (note) parts.push(`备注：${note}`);
  parts.push(`文件清单（${names.length} 个）：${names.join("、")}`);
  for (const name of names) {
    let text: string;
    try {
      text = (await fs.readTextFile(joinPath(folder, name), { within: folder })).trim();
    } catch {
      text = "（该文件读取失败）";
    }
    parts.push(`#### 文件：${name}\n${text}`);
  }
  return parts.join("\n\n");
}

/// The materials prompt text, empty for no materials. Sources are read one
/// after another in list order; blocks that would overrun the budget are skipped.
export async function buildMaterialsPrompt(materials: MaterialRecord[], deps: SourceDeps = {}): Promise<string> {
  if (materials.length === 0) return "";
  const lines = ["", "---", "", MATERIALS_HEADER, ""];
  let total = 0;
  let skipped = 0;
  for (const material of materials) {
    const grade = material.source
      ? `（分级：${material.trust}｜来源：${material.source}）`
      : `（分级：${material.trust}）`;
    const { content, isDir } = await resolveMaterialContent(material, deps);
    const limit = isDir ? FOLDER_MATERIAL_LIMIT : MATERIAL_LIMIT;
    const cut = content.length > limit;
    const block = `### 素材：《${material.title}》${grade}\n${cut ? content.slice(0, limit) : content}${cut ? CUT_MARK : ""}\n`;
    if (total + block.length > TOTAL_BUDGET) {
      skipped++;
      continue;
    }
    total += block.length;
    lines.push(block);
  }
  if (skipped > 0) lines.push(`（篇幅所限，其余 ${skipped} 条素材未纳入本次上下文。）`);
  return lines.join("\n");
}
