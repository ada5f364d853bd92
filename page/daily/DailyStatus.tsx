/// 今日字数 in the title bar: today's typed count, the goal when one is
/// set with a small ring that fills towards it, and on a click the last
/// 30 days as bars.

import { useState, useSyncExternalStore } from "react";
import { useEscapeToClose } from "../common/useEscapeToClose";
import { dailyTally, lastDays, readGoal } from "./store";
import * as T from "./texts";
import "./daily.css";

function Ring({ part }: { part: number }) {
  const r = 6;
  const c = 2 * Math.PI * r;
  return (
    <svg className="daily-ring" width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <circle cx="8" cy="8" r={r} className="daily-ring-track" />
      <circle
        cx="8"
        cy="8"
        r={r}
        className={"daily-ring-fill" + (part >= 1 ? " done" : "")}
        strokeDasharray={`${c * Math.min(1, part)} ${c}`}
        transform="rotate(-90 8 8)"
      />
    </svg>
  );
}

export function DailyChart({ onClose }: { onClose: () => void }) {
  useEscapeToClose(onClose);
  const tally = dailyTally();
  const days = lastDays(tally.all(), new Date());
  const goal = readGoal(window.localStorage);
  const top = Math.max(goal ?? 0, ...days.map((d) => d.count), 1);
  const total = days.reduce((n, d) => n + d.count, 0);
  const written = days.filter((d) => d.count > 0).length;
  return (
    <div
      className="daily-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="daily-chart" role="dialog" aria-label={T.ChartTitle}>
        <div className="daily-head">
          <span className="daily-title">{T.ChartTitle}</span>
          <button type="button" className="daily-close" onClick={onClose}>
            {T.ChartClose}
          </button>
        </div>
        <div className="daily-bars">
          {goal && <div className="daily-goal-line" style={{ bottom: `${(goal / top) * 100}%` }} />}
          {days.map((d) => (
            <div key={d.day} className="daily-bar-slot" title={T.dayTip(d.day, d.count)} data-day={d.day} data-count={d.count}>
              <div
                className={"daily-bar" + (goal && d.count >= goal ? " met" : "")}
                style={{ height: `${(d.count / top) * 100}%` }}
              />
            </div>
          ))}
        </div>
        <div className="daily-axis">
          <span>{days[0].day.slice(5)}</span>
          <span>{days[days.length - 1].day.slice(5)}</span>
        </div>
        <div className="daily-summary">{T.chartSummary(total, written)}</div>
      </div>
    </div>
  );
}

export function DailyStatus() {
  const tally = dailyTally();
  useSyncExternalStore(tally.subscribe, tally.snapshot);
  const [open, setOpen] = useState(false);
  const goal = readGoal(window.localStorage);
  const today = tally.today();
  return (
    <>
      <button type="button" className="tb-daily" title={T.TodayTip} onClick={() => setOpen(true)}>
        {goal && <Ring part={today / goal} />}
        <span>{T.todayCount(today, goal)}</span>
      </button>
      {open && <DailyChart onClose={() => setOpen(false)} />}
    </>
  );
}
