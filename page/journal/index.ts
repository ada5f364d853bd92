/// The journal, its ignite questions, the self-portrait, its export and the month review.

export { JournalPanel, type JournalPanelProps } from "./JournalPanel";
export { IgniteOverlay, IgnitePanel } from "./Ignite";
export { ExportDialog } from "./ExportDialog";
export { Journal, IgniteRequestId, type JournalView, type IgniteState, type JournalHost } from "./journal";
export { journalFeature, journalOf } from "./feature";
export { openTodayEntry } from "./today";
export { isJournalPath, journalDateOf } from "./paths";
export { listJournalEntries, joinEntries, type JournalEntry } from "./entries";
export { pickIgniteQuestions, IgniteQuestions } from "./questions";
export { profileReminder } from "./reminder";
