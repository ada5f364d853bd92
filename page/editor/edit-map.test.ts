import fc from "fast-check";
import { EditMap } from "micromark-util-edit-map";
import { describe, expect, test } from "vitest";

import "./edit-map";

/// The edits applied one at a time with splice, from the last to the first.
function spliced(events: number[], edits: [number, number, number[]][]): number[] {
  const out = [...events];
  const merged = new Map<number, [number, number[]]>();
  for (const [at, remove, add] of edits) {
    const seen = merged.get(at);
    if (seen) merged.set(at, [seen[0] + remove, [...seen[1], ...add]]);
    else merged.set(at, [remove, [...add]]);
  }
  for (const [at, [remove, add]] of [...merged].sort((a, b) => b[0] - a[0])) out.splice(at, remove, ...add);
  return out;
}

describe("the Markdown reader's edit map", () => {
  test("gives what the edits spliced in one by one give", () => {
    fc.assert(
      fc.property(
        fc.array(fc.integer(), { maxLength: 40 }),
        fc.array(fc.tuple(fc.nat(), fc.nat({ max: 3 }), fc.array(fc.integer({ min: 1000 }), { maxLength: 3 })), { maxLength: 6 }),
        (events, raw) => {
          // Edits the reader makes: inside the list, and not overlapping.
          const edits: [number, number, number[]][] = [];
          let floor = 0;
          for (const [at, remove, add] of [...raw].sort((a, b) => a[0] - b[0])) {
            const start = Math.max(floor, at % (events.length + 1));
            const cut = Math.min(remove, events.length - start);
            edits.push([start, cut, add]);
            floor = start + cut;
          }
          const map = new EditMap();
          for (const [at, remove, add] of edits) map.add(at, remove, [...add] as never[]);
          const list: unknown[] = [...events];
          map.consume(list as never[]);
          expect(list).toEqual(spliced(events, edits));
          // Used up: a second use changes nothing.
          map.consume(list as never[]);
          expect(list).toEqual(spliced(events, edits));
        },
      ),
    );
  });
});
