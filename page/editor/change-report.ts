/// Change reporting for long documents: the document's Markdown written a
/// run of blocks at a time and kept while the run is unchanged, and the
/// plug-in that reports changed documents once typing pauses.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { Plugin, PluginKey, type Selection } from "@milkdown/kit/prose/state";
import { $prose } from "@milkdown/kit/utils";

export const CHANGE_REPORT_KEY = "quillbox-change-report";

/// Quiet time after the last change before a changed document is reported.
export const REPORT_DELAY_MS = 200;

// A run of top-level blocks ends between two text blocks (paragraphs or
// headings, not empty) that the writer always separates by one blank line
// with nothing carried from one to the next. It ends there before every
// heading, and otherwise at about one such place in RUN_SPREAD (chosen by
// the text of the block before, so the same text ends runs in the same
// places after edits elsewhere).
const RUN_SPREAD = 8;

// A paragraph that begins with raw HTML is written as an HTML block, and
// how that is written depends on what follows it (see `tidyForWriting`), so
// a run never ends after one.
const separable = (node: ProseNode) =>
  (node.type.name === "paragraph" || node.type.name === "heading") && node.childCount > 0 && node.firstChild!.type.name !== "html";

const hashes = new WeakMap<ProseNode, number>();
function hashOf(node: ProseNode): number {
  let hash = hashes.get(node);
  if (hash === undefined) {
    const text = node.textContent;
    hash = 0;
    for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) | 0;
    hashes.set(node, hash);
  }
  return hash;
}

function runsOf(doc: ProseNode): ProseNode[][] {
  const runs: ProseNode[][] = [];
  let run: ProseNode[] = [];
  let previous: ProseNode | null = null;
  doc.forEach((node) => {
    if (
      previous &&
      separable(previous) &&
      separable(node) &&
      (node.type.name === "heading" || (hashOf(previous) >>> 0) % RUN_SPREAD === 0)
    ) {
      runs.push(run);
      run = [];
    }
    run.push(node);
    previous = node;
  });
  if (run.length) runs.push(run);
  return runs;
}

interface Written {
  nodes: ProseNode[];
  markdown: string;
}

/// The Markdown of whole documents, each run of blocks written on its own
/// by `write` (the kit's writer) and kept while its blocks are the same
/// nodes. Gives exactly what `write` gives for the whole document.
export class MarkdownCache {
  private written = new Map<ProseNode, Written>();
  private runs = new WeakMap<ProseNode, ProseNode[][]>();

  constructor(private readonly write: (doc: ProseNode) => string) {}

  private runsFor(doc: ProseNode): ProseNode[][] {
    let runs = this.runs.get(doc);
    if (!runs) this.runs.set(doc, (runs = runsOf(doc)));
    return runs;
  }

  private known(run: ProseNode[]): Written | undefined {
    const hit = this.written.get(run[0]);
    return hit && hit.nodes.length === run.length && hit.nodes.every((node, i) => node === run[i]) ? hit : undefined;
  }

  private writeRun(doc: ProseNode, run: ProseNode[]): Written {
    const markdown = this.write(doc.type.create(doc.attrs, run));
    return { nodes: run, markdown: markdown.replace(/\n$/, "") };
  }

  /// The Markdown of `doc`.
  markdown(doc: ProseNode): string {
    const runs = this.runsFor(doc);
    if (runs.length < 2) return this.write(doc);
    const next = new Map<ProseNode, Written>();
    const parts: string[] = [];
    for (const run of runs) {
      const written = this.known(run) ?? this.writeRun(doc, run);
      // A run the writer leaves empty would change the blank lines around
      // it: the whole document is written at once instead.
      if (!written.markdown) return this.write(doc);
      next.set(run[0], written);
      parts.push(written.markdown);
    }
    this.written = next;
    return parts.join("\n\n") + "\n";
  }

  /// Writes runs of `doc` not yet known until `more()` says to stop; true
  /// once every run is known.
  prepare(doc: ProseNode, more: () => boolean): boolean {
    const runs = this.runsFor(doc);
    if (runs.length < 2) return true;
    for (const run of runs) {
      if (this.known(run)) continue;
      if (!more()) return false;
      this.written.set(run[0], this.writeRun(doc, run));
    }
    return true;
  }
}

/// What the change reporter tells the editor.
export interface ChangeReport {
  /// The document changed and then stayed the same for REPORT_DELAY_MS.
  changed(doc: ProseNode): void;
  /// The selection is now `selection`.
  selected(selection: Selection): void;
}

/// The plug-in behind `ChangeReport`. Changes the editor makes for itself
/// (kept out of the undo history) are not reported.
export function changeReporter(report: () => ChangeReport) {
  return $prose(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let pending: ProseNode | null = null;
    let reported: ProseNode | null = null;
    let selection: Selection | null = null;
    return new Plugin({
      key: new PluginKey(CHANGE_REPORT_KEY),
      state: {
        init: (_config, state) => {
          // A new state (the editor shows another version of its file):
          // a change still waiting to be reported belongs to the old one.
          clearTimeout(timer);
          pending = null;
          reported = state.doc;
          return null;
        },
        apply: (tr) => {
          if (!selection || !tr.selection.eq(selection)) {
            selection = tr.selection;
            report().selected(tr.selection);
          }
          if (!(tr.docChanged || tr.storedMarksSet) || tr.getMeta("addToHistory") === false) return null;
          pending = tr.doc;
          clearTimeout(timer);
          timer = setTimeout(() => {
            const doc = pending;
            pending = null;
            if (!doc || !reported || reported.eq(doc)) return;
            reported = doc;
            report().changed(doc);
          }, REPORT_DELAY_MS);
          return null;
        },
      },
      view: () => ({ destroy: () => clearTimeout(timer) }),
    });
  });
}
