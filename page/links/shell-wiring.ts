/// How the links feature plugs into the page shell: the outline and
/// backlinks hooks of the lifecycle, and the editor's wiki-link properties,
/// the outline jump and the graph's data bound to one page shell.

import { fs } from "../platform";
import type { Heading, PageShellCore, ShellExtensions } from "../shell/lifecycle";
import { backlinksOf } from "./backlinks";
import { loadGraphData, type GraphData } from "./graph-data";
import { linkIndexFor } from "./names";
import { openWikiLink } from "./open";
import type { TextReader } from "./read";
import { jumpToHeading, outlineOf } from "./outline";

const readText: TextReader = { one: fs.readTextFile, many: fs.readTextFiles };

export const linksExtensions: Pick<ShellExtensions, "outline" | "backlinks"> = {
  outline: outlineOf,
  backlinks: (state) => backlinksOf(state, readText),
};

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
