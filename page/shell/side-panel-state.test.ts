import { describe, expect, it } from "vitest";
import { initialTabs, seeCounts } from "./side-panel-state";

describe("side panel tab switching", () => {
  it.each([
    { name: "starts on reviews", steps: [], want: "reviews" },
    { name: "more review cards switch to reviews", steps: [["materials"], [1, 0]], want: "reviews" },
    { name: "more copilot cards switch to copilot", steps: [[0, 1]], want: "copilot" },
    { name: "both grow: copilot wins", steps: [[1, 1]], want: "copilot" },
    { name: "fewer cards keep the chosen tab", steps: [[2, 0], ["materials"], [1, 0]], want: "materials" },
    { name: "growth is measured from the last count seen", steps: [[3, 0], [1, 0], ["materials"], [2, 0]], want: "reviews" },
    { name: "an unchanged count keeps the chosen tab", steps: [[2, 0], ["materials"], [2, 0]], want: "materials" },
  ] as { name: string; steps: ([number, number] | [string])[]; want: string }[])("$name", ({ steps, want }) => {
    // the three tabs of the running page: the reviews and the copilot follow their cards
    let memory = initialTabs("reviews", { reviews: 0, materials: 0, copilot: 0 });
    for (const step of steps) {
      if (typeof step[0] === "string") memory = { ...memory, tab: step[0] };
      else memory = seeCounts(memory, { reviews: step[0], materials: 0, copilot: step[1] as number }, ["reviews", "copilot"]);
    }
    expect(memory.tab).toBe(want);
  });
});
