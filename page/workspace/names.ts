/// The rule that turns a typed name into a new document's file name.

import { isDocumentName } from "./scan";
import * as T from "./texts";

/// A typed name becomes a file name, is refused with a reason the author
/// is shown, or leaves nothing usable (null: nothing happens).
export type NewDocumentName = { fileName: string } | { refused: string } | null;

/// Slashes go first and the blanks they leave are trimmed after, so "/ 草稿"
/// gives "草稿.md". `trim` removes white space in the full Unicode sense
/// (U+3000, no-break spaces and U+FEFF included). A name beginning with "."
/// would be a hidden file that the file tree never lists, so it is refused.
export function newDocumentName(typed: string): NewDocumentName {
  const name = typed.replace(/[/\\]/g, "").trim();
  if (!name) return null;
  const fileName = isDocumentName(name) ? name : name + ".md";
  if (fileName.startsWith(".")) return { refused: T.hiddenNameRefused(fileName) };
  return { fileName };
}
