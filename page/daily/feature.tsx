/// 今日字数 as a feature of the page shell: the editors' typed counts go to
/// the day's tally, the title bar shows it, the settings' general tab sets
/// the goal.

import { onTyped } from "../editor/typing";
import type { Feature } from "../shell/contract";
import { DailyGoal } from "./DailyGoal";
import { DailyStatus } from "./DailyStatus";
import { dailyTally } from "./store";

export const dailyFeature: Feature = () => {
  let stop = () => {};
  return {
    on: {
      started: () => {
        stop();
        stop = onTyped((n) => dailyTally().add(n));
      },
      stopped: () => stop(),
    },
    status: [DailyStatus],
    settings: [{ id: "daily", General: DailyGoal }],
  };
};
