export { HistoryPanel } from "./HistoryPanel";
export { historyFor, historyExtensions, type HistoryView } from "./shell-wiring";
export { OpenButton as HistoryButtonText } from "./texts";
