/// The writing copilot, for the page shell to wire.

export { createCopilot, copilotCardId, ANSWER_SYSTEM, ANSWER_TEMPLATE, type Copilot, type CopilotCard, type CopilotHost } from "./copilot";
export { classifyIntent, CLASSIFIER_SYSTEM } from "./classify";
export { matchMaterials } from "./match";
export { CopilotTab, type CopilotTabProps } from "./CopilotTab";
export { copilotFeature, copilotFeatureWith, copilotOver, CopilotCards } from "./feature";
