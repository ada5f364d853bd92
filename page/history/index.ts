export { HistoryPanel } from "./HistoryPanel";
export { historyFeature, historyEvents, historyView, type HistoryView } from "./feature";
export { OpenButton as HistoryButtonText } from "./texts";
