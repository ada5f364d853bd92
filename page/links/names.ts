/// Link names and link targets: which names a workspace offers to wiki
/// links, and which names a text links to.

import { wikiLinkName } from "../editor/wiki-link/syntax";
import type { ListedDocument } from "../shell/contract";
import type { WorkspaceEntry } from "../workspace/scan";

/// A document that links can reach: its link name and its path.
export interface LinkDocument {
  name: string;
  path: string;
}

/// A file's link name: its file name without its last extension.
export function linkNameOf(path: string): string {
  const fileName = path.slice(path.lastIndexOf("/") + 1);
  const dot = fileName.lastIndexOf(".");
  return dot < 0 ? fileName : fileName.slice(0, dot);
}

// "[[", one or more characters other than brackets, "]]".
const WikiLink = /\[\[([^[\]]+)\]\]/g;

/// The names a raw text links to, trimmed, each once, in the order of their
/// first appearance. Code counts too: this reads the file, not the editor.
export function linkTargetsOf(text: string): string[] {
  const seen = new Set<string>();
  for (const match of text.matchAll(WikiLink)) {
    const name = wikiLinkName(match[1]);
    if (name) seen.add(name);
  }
  return [...seen];
}

/// Every file of the scan in scan order, then every journal entry in the
/// order given (newest first), each with its link name.
export function linkDocuments(
  entries: readonly WorkspaceEntry[],
  journal: readonly ListedDocument[],
): LinkDocument[] {
  const docs: LinkDocument[] = [];
  for (const e of entries) if (!e.isDir) docs.push({ name: linkNameOf(e.name), path: e.path });
  for (const j of journal) docs.push({ name: j.name, path: j.path });
  return docs;
}

/// The names of one scan and journal listing: what completion offers, what
/// exists and where each name leads.
export class LinkIndex {
  /// Each name once: the files' names in scan order, then the journal's dates.
  readonly names: readonly string[];
  /// Each name's path: the first file bearing it, else the journal entry.
  private readonly paths = new Map<string, string>();

  constructor(
    readonly entries: readonly WorkspaceEntry[],
    readonly journal: readonly ListedDocument[],
  ) {
    for (const d of linkDocuments(entries, journal)) if (!this.paths.has(d.name)) this.paths.set(d.name, d.path);
    this.names = [...this.paths.keys()];
  }

  /// Exact match of the link's name: letter case counts, white space around it does not.
  has(target: string): boolean {
    return this.paths.has(wikiLinkName(target));
  }

  pathOf(target: string): string | null {
    return this.paths.get(wikiLinkName(target)) ?? null;
  }
}

let last: LinkIndex | null = null;

/// The index of a scan, built again only when the scan or the journal listing changed.
export function linkIndexFor(entries: readonly WorkspaceEntry[], journal: readonly ListedDocument[]): LinkIndex {
  if (!last || last.entries !== entries || last.journal !== journal) last = new LinkIndex(entries, journal);
  return last;
}
