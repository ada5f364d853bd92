/// The writing copilot as a feature of the page shell: a `CopilotHost` over
/// the core, its debounce after every real change (the delay read from the
/// store each time), its cards per document and the side panel's tab.

import { useSyncExternalStore } from "react";
import { docSlot, QuietDocument, type Feature, type FeatureCore } from "../../shell/contract";
import { Materials } from "../../materials/slot";
import { awaitAISettings } from "../settings";
import { CopilotTab } from "./CopilotTab";
import { createCopilot, type Copilot, type CopilotCard, type CopilotDeps } from "./copilot";
import type { CursorBlock } from "./rules";
import { readDebounceMs, type CopilotStore } from "./store";
import * as T from "./texts";

/// The open document's copilot notes.
export const CopilotCards = docSlot<readonly CopilotCard[]>("copilot-cards", []);

function cursorBlockOf(core: FeatureCore): CursorBlock | null {
  try {
    return core.editorHandle?.getCursorBlock() ?? null;
  } catch {
    // a handle of an editor being torn down remembers no cursor
    return null;
  }
}

/// The page-local store with removal; a store without it gets the key emptied.
function storeOf(core: FeatureCore): CopilotStore {
  const store = core.services.store as Partial<Storage> & Pick<Storage, "getItem" | "setItem">;
  return {
    getItem: (key) => store.getItem(key),
    setItem: (key, value) => store.setItem(key, value),
    removeItem: (key) => (store.removeItem ? store.removeItem(key) : store.setItem(key, "")),
  };
}

export function copilotOver(core: FeatureCore, deps: Partial<CopilotDeps> = {}): Copilot {
  return createCopilot(
    {
      documentKey: () => core.snapshot.documentKey,
      docPath: () => core.snapshot.docPath,
      workspace: () => core.snapshot.workspace,
      materials: () => core.get(Materials),
      quiet: () => core.get(QuietDocument),
      // Every request waits for the loaded settings, as the reviews do.
      settings: () => awaitAISettings(),
      currentMarkdown: () => core.currentMarkdown(),
      cursorBlock: () => cursorBlockOf(core),
      updateCopilotCards: (key, change) => core.update(CopilotCards, key, change),
      enterRequest: (id, cancel) => core.enterRequest(id, cancel),
      finishRequest: (id, cancel) => core.finishRequest(id, cancel),
      cancelRequest: (id) => core.cancelRequest(id),
    },
    { store: storeOf(core), ...deps },
  );
}

/// The copilot feature; `deps` replaces the model and the materials' prompt in tests.
export function copilotFeatureWith(deps: Partial<CopilotDeps> = {}): Feature {
  return (core) => {
    const copilot = copilotOver(core, deps);
    const { services } = core;
    let timer: unknown = null;
    const stop = () => {
      if (timer === null) return;
      if (services.clearTimer) services.clearTimer(timer);
      else clearTimeout(timer as ReturnType<typeof setTimeout>);
      timer = null;
    };
    const restart = () => {
      stop();
      const fire = () => {
        timer = null;
        void copilot.check();
      };
      const delay = readDebounceMs(services.store);
      timer = services.setTimer ? services.setTimer(fire, delay) : setTimeout(fire, delay);
    };

    function Tab() {
      const cards = useSyncExternalStore(core.subscribe, () => core.get(CopilotCards));
      const switches = useSyncExternalStore(copilot.subscribe, copilot.getSwitches);
      return (
        <CopilotTab
          copilotCards={cards}
          copilotEnabled={switches.enabled}
          onToggleCopilotEnabled={copilot.toggleEnabled}
          copilotMutedCount={switches.muted.length}
          onUnmuteCopilot={copilot.unmuteAll}
          onMuteCopilotKind={copilot.muteKind}
          onDeleteCopilotCard={copilot.deleteCard}
        />
      );
    }

    return {
      on: {
        edited: (_text, changed) => {
          if (changed) restart();
        },
        switched: stop,
        replaced: stop,
        stopped: stop,
      },
      sideTabs: [{ id: "copilot", label: T.TabLabel, order: 2, Panel: Tab, count: () => core.get(CopilotCards).length, followsGrowth: true }],
    };
  };
}

export const copilotFeature: Feature = copilotFeatureWith();
