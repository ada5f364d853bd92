import { describe, expect, it } from "vitest";

import { GraphLayout, movedBeyondClick, nodeRadius, zoomAt } from "./layout";

/// A layout whose nodes stand where the test puts them, at rest, full heat.
function placed(points: [number, number][], edges: { source: number; target: number }[] = []) {
  const l = new GraphLayout(points.length, edges);
  l.fit(1000, 620);
  points.forEach(([x, y], i) => {
    l.x[i] = x;
    l.y[i] = y;
  });
  return l;
}

const at = (l: GraphLayout, i: number) => [l.x[i], l.y[i]];

describe("the layout's start", () => {
  it("puts node i on a ring of radius 120 + 40 × (i mod 5) about the canvas centre", () => {
    const l = new GraphLayout(6, []);
    l.fit(1200, 800);
    for (let i = 0; i < 6; i++) {
      const a = (2 * Math.PI * i) / 6;
      const r = 120 + 40 * (i % 5);
      expect(l.x[i]).toBeCloseTo(600 + r * Math.cos(a), 9);
      expect(l.y[i]).toBeCloseTo(400 + r * Math.sin(a), 9);
    }
    expect([l.width, l.height, l.heat, l.ticks]).toEqual([1200, 800, 1, 0]);
  });

  it("never measures the canvas smaller than 400 by 300", () => {
    const l = new GraphLayout(1, []);
    l.fit(120, 90);
    expect([l.width, l.height]).toEqual([400, 300]);
    expect(at(l, 0)).toEqual([200 + 120, 150]);
  });
});

describe("one tick", () => {
  it.each([
    // repulsion 900/d² along the line, with the centring pull of the node off centre
    ["two close nodes push apart", [[500, 310], [600, 310]], [], [[500 - 0.09, 310], [600 + 0.09 - 0.4, 310]]],
    // more than 240 apart: only the centring pull
    ["distant nodes ignore each other", [[370, 310], [630, 310]], [], [[370 + 0.52, 310], [630 - 0.52, 310]]],
    // spring 0.02 × (d − 110) towards each other, repulsion 900/210², centring
    [
      "linked nodes at 210 pull together",
      [[395, 310], [605, 310]],
      [{ source: 0, target: 1 }],
      [[395 + 2 - 900 / 210 ** 2 + 0.42, 310], [605 - 2 + 900 / 210 ** 2 - 0.42, 310]],
    ],
    ["a node on another has no direction to go", [[500, 310], [500, 310]], [], [[500, 310], [500, 310]]],
  ])("%s", (_, points, edges, after) => {
    const l = placed(points as [number, number][], edges);
    l.tick();
    after.forEach(([x, y], i) => {
      expect(l.x[i]).toBeCloseTo(x, 9);
      expect(l.y[i]).toBeCloseTo(y, 9);
    });
    expect([l.heat, l.ticks]).toEqual([0.985, 1]);
  });

  it("damps what is left of the velocity and cools", () => {
    const l = placed([[500, 310], [600, 310]]);
    l.tick();
    expect(l.vx[0]).toBeCloseTo(-0.09 * 0.85, 12);
    l.tick();
    expect(l.heat).toBeCloseTo(0.985 ** 2, 12);
  });

  it("keeps a fixed node where it is held, axis by axis, with no velocity", () => {
    const l = placed([[500, 310], [600, 310]]);
    l.fix(1, 650, 330);
    l.tick();
    expect([at(l, 1), l.vx[1], l.vy[1]]).toEqual([[650, 330], 0, 0]);
    l.release(1);
    l.tick();
    expect(at(l, 1)).not.toEqual([650, 330]);
  });
});

describe("the simulation's rest", () => {
  it("rests once the heat is below 0.02, and after a reheat at 400 ticks at most", () => {
    const l = placed([[500, 310]]);
    while (l.running) l.tick();
    expect(l.ticks).toBe(259);
    l.reheat();
    expect([l.heat, l.ticks, l.running]).toEqual([0.3, 259, true]);
    while (l.running) l.tick();
    expect(l.ticks).toBe(400);
  });

  it("reheats a young simulation without cooling it", () => {
    const l = placed([[500, 310]]);
    l.tick();
    l.reheat();
    expect([l.heat, l.ticks]).toEqual([0.985, 1]);
  });
});

describe("zoom and clicks", () => {
  it.each([
    [{ x: 0, y: 0, k: 1 }, [100, 50], -1000 * Math.log(2), 2],
    [{ x: 30, y: -20, k: 2 }, [400, 300], 1000 * Math.log(2), 1],
    [{ x: 0, y: 0, k: 1 }, [10, 10], -5000, 3],
    [{ x: 0, y: 0, k: 1 }, [10, 10], 5000, 0.3],
  ])("from %j about %j by %d scales to %d, the point under the pointer staying put", (t, [px, py], delta, k) => {
    const z = zoomAt(t, px, py, delta);
    expect(z.k).toBeCloseTo(k, 9);
    expect((px - z.x) / z.k).toBeCloseTo((px - t.x) / t.k, 9);
    expect((py - z.y) / z.k).toBeCloseTo((py - t.y) / t.k, 9);
  });

  it.each([
    [3, 1, false],
    [-2, 2, false],
    [3, 2, true],
    [0, -5, true],
  ])("a move by (%d, %d) counts as moved: %s", (dx, dy, moved) => {
    expect(movedBeyondClick(10, 10, 10 + dx, 10 + dy)).toBe(moved);
  });

  it.each([
    [0, 6],
    [3, 9.6],
    [8, 15.6],
    [40, 15.6],
  ])("a node with %d links has radius %d", (degree, r) => {
    expect(nodeRadius(degree)).toBeCloseTo(r, 9);
  });
});
