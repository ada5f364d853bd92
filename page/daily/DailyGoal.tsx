/// The daily goal in the settings' general tab: how many characters a day
/// the author means to write; empty or 0 sets none.

import { useState } from "react";
import { dailyTally, readGoal, storeGoal } from "./store";
import * as D from "./texts";

export function DailyGoal() {
  const [goal, setGoal] = useState(() => String(readGoal(window.localStorage) ?? ""));
  return (
    <section className="settings-section">
      <h3 className="settings-heading">{D.GoalHeading}</h3>
      <label className="custom-font">
        <span className="custom-font-label">{D.GoalLabel}</span>
        <input
          className="custom-font-input daily-goal-input"
          inputMode="numeric"
          placeholder={D.GoalPlaceholder}
          value={goal}
          onChange={(e) => {
            const typed = e.target.value.replace(/[^\d]/g, "").slice(0, 7);
            setGoal(typed);
            storeGoal(window.localStorage, typed ? Number(typed) : null);
            // The title bar shows the new goal at once.
            dailyTally().touch();
          }}
        />
      </label>
    </section>
  );
}
