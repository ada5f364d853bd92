/// How the workspace search plugs into the page shell: whether its panel
/// is open, the documents it searches (the scan's, then those the features
/// list beside them, such as the journal's, in that order) and opening a document at a hit.

import { useSyncExternalStore } from "react";
import { onFirstUse } from "../common/lazy";
import { panelSwitch, type PanelSwitch } from "../common/panelSwitch";
import { editorReplacer, type EditorReplacer } from "../editor/find/open-document";
import { findSessionIn } from "../editor/find/plugin";
import type { EditorHandle, Feature, FeatureCore } from "../shell/contract";
import type { ReplaceDeps } from "./replace";
import { isDocumentName } from "../workspace/scan";
import { occurrenceOf, type SearchHit } from "./run";

export interface SearchView extends PanelSwitch {
  workspace(): string | null;
  /// The documents to search, in scan order, the journal after them.
  paths(): string[];
  /// Opens a document with the cursor on a hit (at its start without one).
  openAt(path: string, hit: SearchHit | null): Promise<void>;
  /// Whether a path lies in the workspace's journal folder.
  isJournal(path: string): boolean;
  /// Files, history and the open document, for replacing.
  replaceDeps(): ReplaceDeps;
  /// After files were written: the tree is scanned again.
  written(): void;
}

const replacers = new WeakMap<object, EditorReplacer>();

/// Longest wait for the opened document's editor.
const EditorReadyMs = 10_000;

function editorFor(core: FeatureCore, path: string): Promise<EditorHandle> {
  const started = performance.now();
  return new Promise((resolve, reject) => {
    const look = () => {
      const handle = core.editorHandle;
      if (core.snapshot.docPath !== path) return reject(new Error("another document opened"));
      if (handle) return resolve(handle);
      if (performance.now() - started > EditorReadyMs) return reject(new Error("editor not ready"));
      requestAnimationFrame(look);
    };
    look();
  });
}

export function searchView(core: FeatureCore): SearchView {
  const panel = panelSwitch();
  return {
    ...panel,
    workspace: () => core.snapshot.workspace,
    paths: () => {
      const s = core.snapshot;
      const paths = s.entries.filter((e) => !e.isDir && isDocumentName(e.name)).map((e) => e.path);
      const listed = new Set(paths);
      for (const entry of s.listed) if (!listed.has(entry.path)) paths.push(entry.path);
      return paths;
    },
    isJournal: (path) => core.snapshot.featureFolders.some((folder) => path.startsWith(folder + "/")),
    replaceDeps: () => ({
      readText: (path) => core.services.fs.readTextFile(path),
      writeText: async (path, text) => void (await core.services.fs.writeTextFile(path, text)),
      // A kept version is the text about to be replaced; the other, the text written.
      keepVersion: async (path, text, kept) => (kept ? core.beforeReplace(path, text) : core.announceSaved(path, text)),
      openDocument: () => {
        const path = core.snapshot.docPath;
        const session = findSessionIn(core.editorElement);
        if (!path || !session) return null;
        // One per editor: what a preview found there is what a replace makes.
        let replacer = replacers.get(session.view);
        if (!replacer) replacers.set(session.view, (replacer = editorReplacer(session.view)));
        return {
          path,
          changes: replacer.changes,
          apply: replacer.apply,
          keepVersion: () => core.beforeReplace(path, core.currentMarkdown()),
        };
      },
    }),
    written: () => void core.refreshWorkspace(),
    openAt: async (path, hit) => {
      panel.close();
      if (core.snapshot.docPath !== path) await core.openDocument(path);
      let handle;
      try {
        handle = await editorFor(core, path);
      } catch {
        return;
      }
      if (hit) handle.revealText?.(hit.match, occurrenceOf(core.snapshot.currentText, hit));
      else core.editorElement?.querySelector<HTMLElement>("[contenteditable=true]")?.focus();
    },
  };
}

const SearchPanel = onFirstUse(() => import("./SearchPanel").then((m) => m.SearchPanel));

export const searchFeature: Feature = (core) => {
  const view = searchView(core);

  function Panel() {
    const open = useSyncExternalStore(view.subscribe, view.isOpen);
    return open ? <SearchPanel view={view} /> : null;
  }

  return { layers: [Panel], actions: { "workspace-search": view.open } };
};
