/// The documents that link to the open one.

import type { CoreState } from "../shell/contract";
import { linkDocuments, linkNameOf, linkTargetsOf } from "./names";
import { readTexts, type TextReader } from "./read";

export interface Backlink {
  name: string;
  path: string;
}

export type BacklinkState = Pick<CoreState, "workspace" | "docPath" | "entries" | "listed">;

/// Every file of the scan, then every journal entry, other than the open
/// document, whose text links to the open document's name. Worked out from
/// the files on disk each time.
export async function backlinksOf(state: BacklinkState, read: TextReader): Promise<Backlink[]> {
  const { workspace, docPath } = state;
  if (!docPath || !workspace) return [];
  const name = linkNameOf(docPath);
  if (!name) return [];
  const candidates = linkDocuments(state.entries, state.listed).filter((d) => d.path !== docPath);
  const texts = await readTexts(
    read,
    candidates.map((d) => d.path),
  );
  // A text that does not hold the name cannot link to it: most are passed over cheaply.
  const links = (text: string) => text.includes(name) && linkTargetsOf(text).includes(name);
  return candidates.filter((_, i) => links(texts[i])).map(({ name, path }) => ({ name, path }));
}
