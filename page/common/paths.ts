/// Path helpers. Paths are absolute and "/"-separated.

/// The text before the last "/".
export function folderOf(path: string): string {
  const i = path.lastIndexOf("/");
  return i < 0 ? "" : path.slice(0, i);
}

/// The text after the last "/".
export function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function joinPath(folder: string, name: string): string {
  return folder.endsWith("/") ? folder + name : folder + "/" + name;
}

/// A name without its last extension ("notes.md" → "notes").
export function withoutExtension(name: string): string {
  return name.replace(/\.[^.]+$/, "");
}

/// The folder kept beside a document: its folder, "/", its file name without
/// the last extension, then `suffix` (".materials", ".reviews").
export function besideDocument(docPath: string, suffix: string): string {
  return `${folderOf(docPath)}/${withoutExtension(fileNameOf(docPath))}${suffix}`;
}

/// `base` + ".md" when no file in the folder has that name (ignoring letter
/// case), else `base` + "-2", "-3", … + ".md".
export function nextFreeName(base: string, taken: ReadonlySet<string>): string {
  let name = `${base}.md`;
  for (let n = 2; taken.has(name.toLowerCase()); n++) name = `${base}-${n}.md`;
  return name;
}
