/// How the page shell hands its state and operations to the copilot: a
/// `CopilotHost` over the page shell's core, one copilot per core, and the
/// debounce and check hooks of the shell's extensions.

import { awaitAISettings } from "../settings";
import type { MaterialRecord } from "../../materials/store";
import { createCopilot, type Copilot, type CopilotCard, type CopilotDeps } from "./copilot";
import type { CursorBlock } from "./rules";
import { readDebounceMs, type CopilotStore } from "./store";

/// The page shell's core as the copilot uses it.
export interface ShellCoreForCopilot {
  readonly snapshot: {
    documentKey: string;
    docPath: string | null;
    workspace: string | null;
    materials: readonly unknown[];
    aiSettings: unknown;
  };
  readonly editorHandle: { getCursorBlock(): CursorBlock | null } | null;
  readonly services: { store: Pick<Storage, "getItem" | "setItem"> };
  currentMarkdown(): string;
  updateCopilotCards(documentKey: string, change: (cards: readonly any[]) => readonly any[]): void;
  enterRequest(id: string, cancel: () => void): void;
  finishRequest(id: string, cancel?: () => void): void;
  cancelRequest(id: string): void;
}

function cursorBlockOf(core: ShellCoreForCopilot): CursorBlock | null {
  try {
    return core.editorHandle?.getCursorBlock() ?? null;
  } catch {
    // a handle of an editor being torn down remembers no cursor
    return null;
  }
}

/// The page-local store with removal; a store without it gets the key emptied.
function storeOf(core: ShellCoreForCopilot): CopilotStore {
  const store = core.services.store as Partial<Storage> & Pick<Storage, "getItem" | "setItem">;
  return {
    getItem: (key) => store.getItem(key),
    setItem: (key, value) => store.setItem(key, value),
    removeItem: (key) => (store.removeItem ? store.removeItem(key) : store.setItem(key, "")),
  };
}

export function copilotOver(core: ShellCoreForCopilot, deps: Partial<CopilotDeps> = {}): Copilot {
  return createCopilot(
    {
      documentKey: () => core.snapshot.documentKey,
      docPath: () => core.snapshot.docPath,
      workspace: () => core.snapshot.workspace,
      materials: () => core.snapshot.materials as MaterialRecord[],
      // Every request waits for the loaded settings, as the reviews do.
      settings: () => awaitAISettings(),
      currentMarkdown: () => core.currentMarkdown(),
      cursorBlock: () => cursorBlockOf(core),
      updateCopilotCards: (key, change) => core.updateCopilotCards(key, (cards) => change(cards as CopilotCard[])),
      enterRequest: (id, cancel) => core.enterRequest(id, cancel),
      finishRequest: (id, cancel) => core.finishRequest(id, cancel),
      cancelRequest: (id) => core.cancelRequest(id),
    },
    { store: storeOf(core), ...deps },
  );
}

const copilots = new WeakMap<object, Copilot>();

/// The one copilot of a page shell core.
export function copilotFor(core: ShellCoreForCopilot): Copilot {
  let copilot = copilots.get(core);
  if (!copilot) {
    copilot = copilotOver(core);
    copilots.set(core, copilot);
  }
  return copilot;
}

/// The copilot's hooks in the shape of the page shell's extensions.
export const copilotExtensions = {
  copilotDebounceMs: (core: ShellCoreForCopilot) => readDebounceMs(core.services.store),
  copilotCheck: (core: ShellCoreForCopilot) => void copilotFor(core).check(),
};
