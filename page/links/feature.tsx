/// The links feature: the outline and backlinks tab, the editor's wiki
/// links and the link graph, over the page shell's core.

import { useMemo, useSyncExternalStore } from "react";
import { onFirstUse } from "../common/lazy";
import { createStore } from "../common/store";
import { fs } from "../platform";
import type { Feature, FeatureCore } from "../shell/contract";
import { backlinksOf, type Backlink } from "./backlinks";
import { loadGraphData, type GraphData } from "./graph-data";
import { linkDocuments, linkIndexFor, linkNameOf } from "./names";
import { openWikiLink } from "./open";
import { Outline } from "./Outline";
import { jumpToHeading, outlineOf } from "./outline";
import { readTexts, type TextReader } from "./read";
import { relinkDocuments } from "./relink";
import * as T from "./texts";

const readText: TextReader = { one: fs.readTextFile, many: fs.readTextFiles };

const LinkGraph = onFirstUse(() => import("./LinkGraph").then((m) => m.LinkGraph));

export const GraphOverlay = "graph";

/// After a rename, offers to point the links to the old name at the new
/// one, and rewrites each document that links there through the page
/// shell (draft history first, never over another program's change).
export async function relinkAfterRename(core: FeatureCore, from: string, to: string, read: TextReader): Promise<void> {
  const [oldName, newName] = [linkNameOf(from), linkNameOf(to)];
  if (oldName === newName) return;
  const s = core.snapshot;
  // Links to the old name still lead somewhere else: they stay.
  if (linkIndexFor(s.entries, s.listed).has(oldName)) return;
  // The open document's typing is on disk before its links are looked at.
  if (s.dirty && s.docPath) await core.saveDocument();
  const paths = linkDocuments(s.entries, s.listed).map((d) => d.path);
  const texts = await readTexts(read, paths);
  const changes = relinkDocuments(new Map(paths.map((p, i) => [p, texts[i]])), oldName, newName);
  if (changes.length === 0) return;
  const links = changes.reduce((n, c) => n + c.count, 0);
  if (!core.services.confirm(T.relinkQuestion(changes.length, links))) return;
  const skipped: string[] = [];
  for (const c of changes) if (!(await core.rewriteDocument(c.path, c.before, c.after))) skipped.push(linkNameOf(c.path));
  if (skipped.length) core.services.alert(T.relinkSkipped(skipped));
  await core.refreshWorkspace();
}

/// The links of one core; `read` is the shell's file reading (a stand-in in tests).
export function linksOf(core: FeatureCore, read: TextReader = readText) {
  const backlinks = createStore<readonly Backlink[]>([]);
  let backlinkSeq = 0;

  /// The documents linking to the open one, after every scan or switch; a
  /// result for another document or another scan is dropped.
  const updateBacklinks = async () => {
    // only the latest reading lands: an older one that answers later read older files
    const seq = ++backlinkSeq;
    const asked = core.snapshot;
    let links: Backlink[] = [];
    try {
      links = await backlinksOf(asked, read);
    } catch {
      links = [];
    }
    if (seq !== backlinkSeq) return;
    if (core.snapshot.docPath === asked.docPath && core.snapshot.entries === asked.entries) backlinks.set(links);
  };

  const index = () => linkIndexFor(core.snapshot.entries, core.snapshot.listed);
  const loadGraph = (): Promise<GraphData> => loadGraphData(core.snapshot.entries, core.snapshot.listed, read);

  return {
    backlinks,
    updateBacklinks,
    wikiLinkTargets: () => index().names,
    wikiLinkExists: (name: string) => index().has(name),
    openWikiLink: (name: string) =>
      void openWikiLink(
        {
          get snapshot() {
            return core.snapshot;
          },
          openIfOther: (path) => core.openIfOther(path),
          confirm: (message) => core.services.confirm(message),
          settleUnsaved: () => core.settleUnsaved(),
          createInWorkspace: (name) => core.createInWorkspace(name),
        },
        name,
      ),
    loadGraph,
  };
}

export const linksFeature: Feature = (core) => {
  const links = linksOf(core);

  function OutlineTab() {
    const s = useSyncExternalStore(core.subscribe, () => core.snapshot);
    const backlinks = useSyncExternalStore(links.backlinks.subscribe, links.backlinks.get);
    const headings = useMemo(() => outlineOf(s.currentText), [s.currentText]);
    return (
      <Outline
        headings={headings}
        onJump={(heading) => jumpToHeading(core.editorElement, heading)}
        backlinks={backlinks}
        onOpenBacklink={(path) => core.openIfOther(path)}
      />
    );
  }

  function Graph({ onClose }: { onClose: () => void }) {
    const s = useSyncExternalStore(core.subscribe, () => core.snapshot);
    // A new function after every scan, so that an open graph loads again.
    const loadData = useMemo(() => () => links.loadGraph(), [s.scanSerial]);
    return (
      <LinkGraph
        loadData={loadData}
        currentPath={s.docPath}
        onOpenDoc={(path) => {
          onClose();
          core.openIfOther(path);
        }}
        onClose={onClose}
      />
    );
  }

  return {
    on: {
      switched: () => void links.updateBacklinks(),
      scanned: () => ({ landed: () => void links.updateBacklinks() }),
      renamed: (from, to) => relinkAfterRename(core, from, to, readText),
    },
    leftTabs: [{ id: "outline", label: T.OutlineTab, order: 1, Panel: OutlineTab }],
    overlays: [{ name: GraphOverlay, View: Graph }],
    actions: { "open-graph": () => core.openOverlay(GraphOverlay) },
    editorProps: {
      wikiLinkTargets: links.wikiLinkTargets,
      wikiLinkExists: links.wikiLinkExists,
      onOpenWikiLink: links.openWikiLink,
    },
  };
};
