/// Pasting a file copied in the file manager into the source field: the
/// page only sees the file's bare name, so the shell is asked for its path.

/// Whether the panel takes the paste over: the data carries files, or its
/// text looks like a bare file name (no "/", no line feed, no "://").
export function takesOverPaste(hasFiles: boolean, text: string): boolean {
  if (hasFiles) return true;
  return text !== "" && !text.includes("/") && !text.includes("\n") && !text.includes("://");
}

/// The field's text with the selection replaced.
export function spliceText(value: string, start: number | null, end: number | null, insert: string): string {
  const from = start ?? value.length;
  const to = end ?? value.length;
  return value.slice(0, from) + insert + value.slice(to);
}

/// The text to insert: the clipboard file's path when the shell yields one, else the pasted text.
export async function pastedSource(text: string, readPath: () => Promise<unknown>): Promise<string> {
  try {
    const path = await readPath();
    return typeof path === "string" && path !== "" ? path : text;
  } catch {
    return text;
  }
}
