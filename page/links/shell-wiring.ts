/// How the links feature plugs into the page shell: the outline and
/// backlinks hooks of the lifecycle, and the editor's wiki-link properties,
/// the outline jump and the graph's data bound to one page shell.

import { fs } from "../platform";
import type { Heading, PageShellCore, ShellExtensions } from "../shell/lifecycle";
import { backlinksOf } from "./backlinks";
import { loadGraphData, type GraphData } from "./graph-data";
import { linkDocuments, linkIndexFor, linkNameOf } from "./names";
import { openWikiLink } from "./open";
import { readTexts, type TextReader } from "./read";
import { relinkDocuments } from "./relink";
import * as T from "./texts";
import { jumpToHeading, outlineOf } from "./outline";

const readText: TextReader = { one: fs.readTextFile, many: fs.readTextFiles };

export const linksExtensions: Pick<ShellExtensions, "outline" | "backlinks" | "afterRename"> = {
  outline: outlineOf,
  backlinks: (state) => backlinksOf(state, readText),
  afterRename: (core, from, to) => relinkAfterRename(core, from, to, readText),
};

/// After a rename, offers to point the links to the old name at the new
/// one, and rewrites each document that links there through the page
/// shell (draft history first, never over another program's change).
export async function relinkAfterRename(core: PageShellCore, from: string, to: string, read: TextReader): Promise<void> {
  const [oldName, newName] = [linkNameOf(from), linkNameOf(to)];
  if (oldName === newName) return;
  const s = core.snapshot;
  // Links to the old name still lead somewhere else: they stay.
  if (linkIndexFor(s.entries, s.journalEntries).has(oldName)) return;
  // The open document's typing is on disk before its links are looked at.
  if (s.dirty && s.docPath) await core.saveDocument();
  const paths = linkDocuments(s.entries, s.journalEntries).map((d) => d.path);
  const texts = await readTexts(read, paths);
  const changes = relinkDocuments(new Map(paths.map((p, i) => [p, texts[i]])), oldName, newName);
  if (changes.length === 0) return;
  const links = changes.reduce((n, c) => n + c.count, 0);
  if (!core.services.confirm(T.relinkQuestion(changes.length, links))) return;
  const skipped: string[] = [];
  for (const c of changes) if (!(await core.rewriteDocument(c.path, c.before, c.after))) skipped.push(linkNameOf(c.path));
  if (skipped.length) core.services.alert(T.relinkSkipped(skipped));
  await core.refreshWorkspace(core.snapshot.workspace);
}

export interface ShellLinks {
  wikiLinkTargets(): readonly string[];
  wikiLinkExists(name: string): boolean;
  openWikiLink(name: string): void;
  jump(heading: Heading): void;
  loadGraph(): Promise<GraphData>;
}

/// Everything reads the page shell's state at the moment it is used.
export function linksFor(core: PageShellCore): ShellLinks {
  const index = () => linkIndexFor(core.snapshot.entries, core.snapshot.journalEntries);
  return {
    wikiLinkTargets: () => index().names,
    wikiLinkExists: (name) => index().has(name),
    openWikiLink: (name) =>
      void openWikiLink(
        {
          get snapshot() {
            return core.snapshot;
          },
          openIfOther: core.openIfOther,
          confirm: (message) => core.services.confirm(message),
          settleUnsaved: () => core.settleUnsaved(),
          createInWorkspace: (name) => core.createInWorkspace(name),
        },
        name,
      ),
    jump: (heading) => jumpToHeading(core.editorElement, heading),
    loadGraph: () => loadGraphData(core.snapshot.entries, core.snapshot.journalEntries, readText),
  };
}
