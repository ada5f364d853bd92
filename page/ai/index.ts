/// The reviews and their model client, for the page shell to place and wire.

export { streamChat, type ChatCallbacks, type ChatMessage } from "./chat";
export { fillTemplate, compressDocument } from "./prompt";
export { loadAISettings, saveAISettings, normalizeEndpoint, defaultAISettings, awaitAISettings, aiSettingsSaved, type AISettings } from "./settings";
export { loadPromptLibrary, savePromptLibrary, builtinPrompts, type PromptRecord } from "./prompts";
export { createReviews, newCardId, CRITIC_PERSONA, type ReviewCard, type ReviewHost, type Reviews } from "./review";
export { renderMarkdown } from "./render";
export { Answer } from "./Answer";
export { ReviewList } from "./ReviewList";
export { reviewsFeature, reviewsFor, reviewHostFor } from "./feature";
export { ReviewCardView } from "./ReviewCardView";
export { CardReader } from "./CardReader";
export { FloatingToolbar } from "./FloatingToolbar";
export { PromptPalette } from "./PromptPalette";
export { AISettingsTab } from "./AISettingsTab";
export { PromptLibraryTab } from "./PromptLibraryTab";
export { promptLibrarySection, aiSettingsSection } from "./settings-sections";
