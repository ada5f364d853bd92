/// How the page shell hands its state and operations to the reviews and the
/// materials: a `ReviewHost` over the page shell's core, and the materials
/// store as the shell's extensions. Written against the parts of the core it
/// uses, so the core stays free of AI and materials code.

import { createReviews, type ReviewCard, type ReviewDeps, type ReviewHost, type Reviews } from "./review";
import { awaitAISettings } from "./settings";
import { deleteMaterial, listMaterials, saveMaterial, type MaterialRecord, type NewMaterial } from "../materials/store";

/// The page shell's core as the reviews use it.
export interface ShellCoreForReviews {
  readonly snapshot: {
    documentKey: string;
    docPath: string | null;
    workspace: string | null;
    materials: readonly unknown[];
    aiSettings: unknown;
  };
  readonly editorHandle: { insertMarkdown(markdown: string): void } | null;
  currentMarkdown(): string;
  updateCards(documentKey: string, change: (cards: readonly any[]) => readonly any[]): void;
  enterRequest(id: string, cancel: () => void): void;
  finishRequest(id: string, cancel?: () => void): void;
  cancelRequest(id: string): void;
  refreshWorkspace(workspace: string | null): Promise<void>;
}

/// A `ReviewHost` over the core. `showReviews` hides the toolbar, closes the
/// palette and opens the side panel, as the page shell does those.
export function reviewHostFor(core: ShellCoreForReviews, showReviews: () => void, alert: (message: string) => void = (m) => window.alert(m)): ReviewHost {
  return {
    documentKey: () => core.snapshot.documentKey,
    docPath: () => core.snapshot.docPath,
    materials: () => core.snapshot.materials as MaterialRecord[],
    // never the snapshot's value: it holds defaults until the load finishes
    settings: () => awaitAISettings(),
    currentMarkdown: () => core.currentMarkdown(),
    updateCards: (key, change) => core.updateCards(key, (cards) => change(cards as ReviewCard[])),
    enterRequest: (id, cancel) => core.enterRequest(id, cancel),
    finishRequest: (id, cancel) => core.finishRequest(id, cancel),
    cancelRequest: (id) => core.cancelRequest(id),
    refreshWorkspace: () => void core.refreshWorkspace(core.snapshot.workspace),
    insertMarkdown: (markdown) => {
      const editor = core.editorHandle;
      if (!editor) return false;
      editor.insertMarkdown(markdown);
      return true;
    },
    alert,
    showReviews,
  };
}

export function reviewsFor(core: ShellCoreForReviews, showReviews: () => void, deps: ReviewDeps = {}): Reviews {
  return createReviews(reviewHostFor(core, showReviews), deps);
}

/// The materials store in the shape of the page shell's extensions.
export const materialsExtensions = {
  listMaterials: (docPath: string) => listMaterials(docPath),
  saveMaterial: (docPath: string, material: unknown) => saveMaterial(docPath, material as NewMaterial),
  deleteMaterial: (material: unknown) => deleteMaterial((material as MaterialRecord).path),
};
