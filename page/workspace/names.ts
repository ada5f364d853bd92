/// The rule that turns a typed name into a new document's file name.

import { isDocumentName } from "./scan";

/// Yields the file name for a typed name, or null when nothing usable is left.
/// `trim` removes white space in the full Unicode sense (U+3000, no-break
/// spaces and U+FEFF included).
export function newDocumentName(typed: string): string | null {
  const name = typed.trim().replace(/[/\\]/g, "");
  if (!name) return null;
  return isDocumentName(name) ? name : name + ".md";
}
