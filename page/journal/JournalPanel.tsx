/// The "日记" tab: today's button, the portrait, export, review and ignite
/// tools, the profile reminder, the entries newest first and, on an open
/// entry, the same day in earlier years.

import type { KeyboardEvent, ReactNode } from "react";
import { localDate } from "../common/dates";
import { onThisDay, type JournalEntry } from "./entries";
import { journalDateOf } from "./paths";
import * as T from "./texts";
import "./journal.css";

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
  /// Today's local date; the clock's when not given.
  today?: string;
}

const Icon = ({ children }: { children: ReactNode }) => (
  <svg className="jr-icon" viewBox="0 0 16 16" width="13" height="13" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    {children}
  </svg>
);

const PortraitIcon = () => (
  <Icon>
    <circle cx="8" cy="5.5" r="2.6" />
    <path d="M3 14c.6-2.8 2.6-4.2 5-4.2s4.4 1.4 5 4.2" />
  </Icon>
);
const ExportIcon = () => (
  <Icon>
    <path d="M8 10V2.5M5 5.2 8 2.2l3 3" />
    <path d="M3 9.5V13.5h10V9.5" />
  </Icon>
);
const ReviewIcon = () => (
  <Icon>
    <rect x="2.5" y="3" width="11" height="10.5" rx="1.5" />
    <path d="M2.5 6.5h11M5.5 1.8v2.4M10.5 1.8v2.4" />
  </Icon>
);
const IgniteIcon = () => (
  <Icon>
    <path d="M8 14c2.5 0 4-1.7 4-4 0-2.6-2.2-3.7-2.6-6.8C7.6 4.4 6.8 6 7 7.8 6.2 7.4 5.6 6.6 5.5 5.6 4.5 6.7 4 8.1 4 10c0 2.3 1.5 4 4 4Z" />
  </Icon>
);

function EntryRow({ entry, active, today, className, onOpen }: { entry: JournalEntry; active: boolean; today: boolean; className: string; onOpen: (path: string) => void }) {
  const open = () => {
    if (!active) onOpen(entry.path);
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      open();
    }
  };
  return (
    <div className={className + (active ? " active" : "")} role="button" tabIndex={0} onClick={open} onKeyDown={onKey} data-path={entry.path}>
      <span className="jr-item-date">{entry.date}</span>
      {today && <span className="jr-today-badge">{T.TodayBadge}</span>}
    </div>
  );
}

export function JournalPanel(props: JournalPanelProps) {
  const { workspace, entries, currentPath } = props;
  if (!workspace) {
    return (
      <div className="jr-pane">
        <div className="jr-empty">
          <p>{T.NoWorkspace1}</p>
          <p>{T.NoWorkspace2}</p>
        </div>
      </div>
    );
  }
  const today = props.today ?? localDate(new Date());
  const openDate = journalDateOf(currentPath, workspace);
  const earlier = openDate && currentPath ? onThisDay(entries, openDate, currentPath) : [];
  const row = (entry: JournalEntry, className: string) => (
    <EntryRow key={entry.path} entry={entry} active={entry.path === currentPath} today={entry.date === today} className={className} onOpen={props.onOpenEntry} />
  );

  return (
    <div className="jr-pane">
      <div className="jr-top">
        <div className="jr-head">
          <button type="button" className="jr-today-btn" title={T.TodayTip} onClick={props.onOpenToday}>
            {T.TodayButton}
          </button>
          <div className="jr-tools">
            <button type="button" className="jr-tool-btn" title={T.PortraitTip} onClick={props.onGenerateProfile}>
              <PortraitIcon />
              {T.PortraitButton}
            </button>
            <button type="button" className="jr-tool-btn" title={T.ExportTip} onClick={props.onExportProfile}>
              <ExportIcon />
              {T.ExportButton}
            </button>
            <button type="button" className="jr-tool-btn" title={T.ReviewTip} onClick={props.onMonthReview}>
              <ReviewIcon />
              {T.ReviewButton}
            </button>
            <button
              type="button"
              className={"jr-tool-btn jr-ai-toggle" + (props.aiQuestionsEnabled ? " on" : "")}
              title={T.IgniteTip}
              aria-pressed={props.aiQuestionsEnabled}
              onClick={props.onToggleAIQuestions}
            >
              <IgniteIcon />
              {T.IgniteButton}
            </button>
          </div>
        </div>
        {props.profileReminder && <div className="jr-profile-hint">{props.profileReminder}</div>}
      </div>
      <div className="jr-list">
        {entries.length === 0 ? (
          <div className="jr-empty">
            <p>{T.NoEntries1}</p>
            <p>{T.NoEntries2}</p>
          </div>
        ) : (
          entries.map((e) => row(e, "jr-item"))
        )}
        {earlier.length > 0 && (
          <div className="jr-onthisday">
            <div className="jr-onthisday-title">{T.OnThisDay}</div>
            {earlier.map((e) => row(e, "jr-item jr-onthisday-item"))}
          </div>
        )}
      </div>
    </div>
  );
}
