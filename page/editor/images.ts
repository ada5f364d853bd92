/// Images beside a document: where pasted and dropped images are stored, how
/// they are named, and how the addresses written in the Markdown are turned
/// into addresses the web view can load.

import { convertFileSrc, fs } from "../platform";

const NAME_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";

/// The extension an image is stored under: the text after the last "." of
/// its file name, lower-cased and cut down to a-z and 0-9; "png" when that
/// leaves nothing.
export function imageExtension(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  if (dot < 0) return "png";
  const ext = fileName
    .slice(dot + 1)
    .toLowerCase()
    .replace(/[^a-z0-9]/g, "");
  return ext || "png";
}

/// Four random characters from 0-9 and a-z.
export function randomSuffix(random: () => number = Math.random): string {
  let out = "";
  for (let i = 0; i < 4; i++) out += NAME_ALPHABET[Math.floor(random() * NAME_ALPHABET.length) % NAME_ALPHABET.length];
  return out;
}

/// "img-<milliseconds>-<four random characters>.<extension>".
export function imageFileName(originalName: string, now: number = Date.now(), random: () => number = Math.random): string {
  return `img-${now}-${randomSuffix(random)}.${imageExtension(originalName)}`;
}

/// The document's file name without its last extension ("doc" when the path
/// has no file name), which names the folders kept beside it.
export function documentBaseName(docPath: string): string {
  const fileName = docPath.slice(docPath.lastIndexOf("/") + 1);
  if (!fileName) return "doc";
  const dot = fileName.lastIndexOf(".");
  return dot >= 0 ? fileName.slice(0, dot) : fileName;
}

/// The folder of a path: the text before its last "/".
export function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}

/// Where an image goes for a document: the absolute folder, the file name,
/// and the relative address the Markdown refers to it by.
export function imageTarget(docPath: string, originalName: string, now?: number, random?: () => number) {
  const name = documentBaseName(docPath);
  const folder = `${folderOf(docPath)}/${name}.assets`;
  const fileName = imageFileName(originalName, now, random);
  return { folder, fileName, path: `${folder}/${fileName}`, address: `${name}.assets/${fileName}` };
}

function readAsDataAddress(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsDataURL(file);
  });
}

/// Stores a pasted, dropped or chosen image and yields the address the
/// Markdown keeps for it: a data address for an untitled document, else a
/// file in the document's `.assets` folder. A failure rejects, which makes
/// the kit insert nothing.
export async function saveImage(file: File, docPath: string | null | undefined): Promise<string> {
  if (!docPath) return readAsDataAddress(file);
  const target = imageTarget(docPath, file.name);
  await fs.mkdir(target.folder, { recursive: true });
  // into the folder beside the document, never through a link to somewhere else
  await fs.writeFile(target.path, new Uint8Array(await file.arrayBuffer()), { within: folderOf(docPath) });
  return target.address;
}

// Web (plain or secure), data, blob and asset addresses are loaded as they are.
const LOADABLE_AS_IS = /^(https?|data|blob|asset):/i;

/// The address the web view loads for an image address written in the
/// document: any other address is percent-decoded, joined to the document's
/// folder and handed to the shell's local-file addresses.
export function resolveImageAddress(
  address: string,
  docPath: string | null | undefined,
  toLoadable: (path: string) => string = convertFileSrc,
): string {
  if (!docPath || LOADABLE_AS_IS.test(address)) return address;
  let decoded = address;
  try {
    decoded = decodeURIComponent(address);
  } catch {
    decoded = address;
  }
  return toLoadable(`${folderOf(docPath)}/${decoded}`);
}
