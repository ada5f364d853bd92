/// The shell's tree listing, read back into items. The shell sends one text:
/// each item is a token ended by "/" (no name contains one), a kind letter
/// and the name: "f" a file, "o" neither file nor folder, "d" a folder not
/// listed, "D" a listed folder whose items follow, ended by an empty token.

export interface TreeEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  /// A listed folder's own items.
  items?: TreeEntry[];
}

export function decodeTree(text: string): TreeEntry[] {
  const root: TreeEntry[] = [];
  const open: TreeEntry[][] = [root];
  const tokens = text.split("/");
  // the text ends with "/", so the last token is always empty
  for (let i = 0; i < tokens.length - 1; i++) {
    const token = tokens[i];
    const into = open[open.length - 1];
    if (token === "") {
      if (open.length > 1) open.pop();
      continue;
    }
    const kind = token[0];
    const entry: TreeEntry = { name: token.slice(1), isFile: kind === "f", isDirectory: kind === "d" || kind === "D" };
    into.push(entry);
    if (kind === "D") {
      entry.items = [];
      open.push(entry.items);
    }
  }
  return root;
}
