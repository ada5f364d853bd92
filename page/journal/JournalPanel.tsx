/// The "日记" tab. For now its head and empty state; the entry list, the
/// self-portrait tools and the ignite switch come with the journal work.

import type { JournalEntry } from "../shell/lifecycle";

export interface JournalPanelProps {
  workspace: string | null;
  entries: readonly JournalEntry[];
  currentPath: string | null;
  onOpenToday: () => void;
  onOpenEntry: (path: string) => void;
  onGenerateProfile: () => void;
  onExportProfile: () => void;
  onMonthReview: () => void;
  profileReminder: string | null;
  aiQuestionsEnabled: boolean;
  onToggleAIQuestions: () => void;
}

export function JournalPanel({ onOpenToday }: JournalPanelProps) {
  return (
    <div className="jr-pane">
      <div className="jr-head">
        <button type="button" className="jr-today-btn" title="⌘D" onClick={onOpenToday}>
          今天
        </button>
      </div>
      <div className="jr-list">
        <div className="jr-empty">
          还没有日记。
          <br />
          点「今天」或按 ⌘D，从一句开始。
        </div>
      </div>
    </div>
  );
}
