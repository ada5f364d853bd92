/// The documents that link to the open one.

import type { Backlink, ShellState } from "../shell/lifecycle";
import { linkDocuments, linkNameOf, linkTargetsOf } from "./names";
import { readTexts, type TextReader } from "./read";

export type BacklinkState = Pick<ShellState, "workspace" | "docPath" | "entries" | "journalEntries">;

/// Every file of the scan, then every journal entry, other than the open
/// document, whose text links to the open document's name. Worked out from
/// the files on disk each time.
export async function backlinksOf(state: BacklinkState, read: TextReader): Promise<Backlink[]> {
  const { workspace, docPath } = state;
  if (!docPath || !workspace) return [];
  const name = linkNameOf(docPath);
  if (!name) return [];
  const candidates = linkDocuments(state.entries, state.journalEntries).filter((d) => d.path !== docPath);
  const texts = await readTexts(
    read,
    candidates.map((d) => d.path),
  );
  // A text that does not hold the name cannot link to it: most are passed over cheaply.
  const links = (text: string) => text.includes(name) && linkTargetsOf(text).includes(name);
  return candidates.filter((_, i) => links(texts[i])).map(({ name, path }) => ({ name, path }));
}
