/// The reviews as a feature of the page shell: a `ReviewHost` over the core,
/// the answer cards tab, the selection toolbar, the prompt palette (⌘K), a
/// card's full-window reading, and the prompt library and AI endpoint
/// sections of the settings.

import { useSyncExternalStore } from "react";
import { onFirstUse } from "../common/lazy";
import { Materials } from "../materials/slot";
import type { Feature, FeatureCore } from "../shell/contract";
import { AnswerCards, retryRegistered, type ReviewCard } from "./cards";
import { CardReader } from "./CardReader";
import { loadPromptLibrary, type PromptRecord } from "./prompts";
import { createReviews, type ReviewDeps, type ReviewHost, type Reviews } from "./review";
import { ReviewList } from "./ReviewList";
import { awaitAISettings, loadedAISettings } from "./settings";
import { warmUpRenderer } from "./render";
import * as T from "./texts";

const FloatingToolbar = onFirstUse(() => import("./FloatingToolbar").then((m) => m.FloatingToolbar));
const PromptPalette = onFirstUse(() => import("./PromptPalette").then((m) => m.PromptPalette));

export const PaletteOverlay = "palette";
export const CardOverlay = "card";

/// A `ReviewHost` over the core. Showing the reviews hides the toolbar,
/// closes the palette and opens the side panel.
export function reviewHostFor(core: FeatureCore, alert: (message: string) => void = (m) => core.services.alert(m)): ReviewHost {
  return {
    documentKey: () => core.snapshot.documentKey,
    docPath: () => core.snapshot.docPath,
    materials: () => core.get(Materials) as never,
    // never a value held before the load finishes
    settings: () => awaitAISettings(),
    currentMarkdown: () => core.currentMarkdown(),
    updateCards: (key, change) => core.update(AnswerCards, key, change),
    enterRequest: (id, cancel) => core.enterRequest(id, cancel),
    finishRequest: (id, cancel) => core.finishRequest(id, cancel),
    cancelRequest: (id) => core.cancelRequest(id),
    refreshWorkspace: () => void core.refreshWorkspace(),
    insertMarkdown: (markdown) => {
      const editor = core.editorHandle;
      if (!editor) return false;
      editor.insertMarkdown(markdown);
      return true;
    },
    alert,
    showReviews: () => {
      core.setToolbarAnchor(null);
      core.closeOverlay(PaletteOverlay);
      core.showSidePanel();
    },
  };
}

export function reviewsFor(core: FeatureCore, deps: ReviewDeps = {}): Reviews {
  return createReviews(reviewHostFor(core), deps);
}

export const reviewsFeature: Feature = (core) => {
  const reviews = reviewsFor(core);
  // Read at start and again whenever the settings panel saves.
  let prompts: PromptRecord[] = loadPromptLibrary();
  const promptListeners = new Set<() => void>();
  const usePrompts = () =>
    useSyncExternalStore(
      (l) => {
        promptListeners.add(l);
        return () => promptListeners.delete(l);
      },
      () => prompts,
    );
  /// The text a prompt picked in the palette reviews: taken when the palette
  /// opens, since its search field then takes the selection.
  let paletteText = "";
  const pick = (prompt: PromptRecord) =>
    void reviews.pick(prompt, core.overlay(PaletteOverlay) !== undefined ? paletteText : core.selectionOrDocument());
  const closePalette = () => core.closeOverlay(PaletteOverlay);
  const togglePalette = () => {
    if (core.overlay(PaletteOverlay) !== undefined) return closePalette();
    paletteText = core.selectionOrDocument();
    core.openOverlay(PaletteOverlay);
  };
  const actions = {
    onRetry: (card: ReviewCard) => void (retryRegistered(core, card) || reviews.retryReview(card)),
    onDelete: reviews.deleteCard,
    onToggle: reviews.toggleCard,
    onSave: (card: ReviewCard) => void reviews.saveCard(card),
    onExpand: (card: ReviewCard) => core.openOverlay(CardOverlay, card.id),
    onInsert: reviews.insertCard,
  };

  function Tab() {
    const cards = useSyncExternalStore(core.subscribe, () => core.get(AnswerCards));
    return <ReviewList cards={cards} {...actions} />;
  }

  function Toolbar() {
    const s = useSyncExternalStore(core.subscribe, () => core.snapshot);
    const list = usePrompts();
    if (!s.toolbarAnchor || s.overlays[PaletteOverlay] !== undefined) return null;
    return <FloatingToolbar top={s.toolbarAnchor.top} left={s.toolbarAnchor.left} prompts={list} onPick={pick} onMore={togglePalette} />;
  }

  function Palette({ onClose }: { onClose: () => void }) {
    return <PromptPalette prompts={usePrompts()} onPick={pick} onClose={onClose} />;
  }

  function Reader({ value, onClose }: { value: unknown; onClose: () => void }) {
    const cards = useSyncExternalStore(core.subscribe, () => core.get(AnswerCards));
    const card = cards.find((c) => c.id === value);
    return card ? <CardReader card={card} onClose={onClose} /> : null;
  }

  return {
    on: {
      // Starts the load every model request waits for; failures show on the requests.
      started: () => {
        void loadedAISettings().catch(() => {});
        // The answer renderer's first run, done while the page is idle (at the
        // latest after a few seconds) rather than when the first answer streams.
        if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(warmUpRenderer, { timeout: 5000 });
      },
      settingsSaved: () => {
        prompts = loadPromptLibrary();
        promptListeners.forEach((l) => l());
      },
    },
    sideTabs: [{ id: "reviews", label: T.TabReviews, order: 0, Panel: Tab, count: () => core.get(AnswerCards).length, followsGrowth: true }],
    layers: [Toolbar],
    overlays: [
      { name: PaletteOverlay, modal: true, View: Palette },
      { name: CardOverlay, modal: true, View: Reader },
    ],
    settings: [
      { id: "prompts", section: () => import("./settings-sections").then((m) => m.promptLibrarySection) },
      { id: "ai", section: () => import("./settings-sections").then((m) => m.aiSettingsSection) },
    ],
    actions: { "toggle-palette": togglePalette },
  };
};
