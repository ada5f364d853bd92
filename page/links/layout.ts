/// The graph's force layout: a ring to start from, then one tick per
/// animation frame of repulsion, springs along the links, a pull towards the
/// centre and damping, cooling until it rests.

import type { GraphEdge } from "./graph-data";

/// The drawing's size before the canvas is measured.
export const StartWidth = 1000;
export const StartHeight = 620;
export const MinWidth = 400;
export const MinHeight = 300;

const RingRadius = 120;
const RingStep = 40;
const RepulsionReach2 = 240 * 240;
const Repulsion = 900;
const Spring = 0.02;
const SpringLength = 110;
const Centring = 0.004;
const Damping = 0.85;
const Cooling = 0.985;
const MaxTicks = 400;
const RestHeat = 0.02;
const ReheatFloor = 0.3;
const ReheatTicks = 260;

export class GraphLayout {
  readonly x: Float64Array;
  readonly y: Float64Array;
  readonly vx: Float64Array;
  readonly vy: Float64Array;
  /// Fixed coordinates (NaN: free), set while a node is dragged.
  readonly fx: Float64Array;
  readonly fy: Float64Array;
  heat = 1;
  ticks = 0;
  width = StartWidth;
  height = StartHeight;
  private cx = StartWidth / 2;
  private cy = StartHeight / 2;
  private readonly edges: readonly GraphEdge[];

  constructor(count: number, edges: readonly GraphEdge[]) {
    this.edges = edges;
    this.x = new Float64Array(count);
    this.y = new Float64Array(count);
    this.vx = new Float64Array(count);
    this.vy = new Float64Array(count);
    this.fx = new Float64Array(count).fill(NaN);
    this.fy = new Float64Array(count).fill(NaN);
    for (let i = 0; i < count; i++) {
      const a = (2 * Math.PI * i) / count;
      const r = RingRadius + RingStep * (i % 5);
      this.x[i] = StartWidth / 2 + r * Math.cos(a);
      this.y[i] = StartHeight / 2 + r * Math.sin(a);
    }
  }

  get count(): number {
    return this.x.length;
  }

  /// Fits the drawing to the measured canvas: the ring moves to its centre
  /// and the simulation starts from rest at full heat.
  fit(canvasWidth: number, canvasHeight: number): void {
    this.width = Math.max(canvasWidth, MinWidth);
    this.height = Math.max(canvasHeight, MinHeight);
    const dx = this.width / 2 - StartWidth / 2;
    const dy = this.height / 2 - StartHeight / 2;
    for (let i = 0; i < this.count; i++) {
      this.x[i] += dx;
      this.y[i] += dy;
    }
    this.cx = this.width / 2;
    this.cy = this.height / 2;
    this.vx.fill(0);
    this.vy.fill(0);
    this.fx.fill(NaN);
    this.fy.fill(NaN);
    this.heat = 1;
    this.ticks = 0;
  }

  tick(): void {
    const { x, y, vx, vy, heat } = this;
    const n = this.count;
    for (let i = 0; i < n; i++) {
      for (let j = i + 1; j < n; j++) {
        const dx = x[j] - x[i];
        const dy = y[j] - y[i];
        const d2 = dx * dx + dy * dy;
        if (d2 === 0 || d2 > RepulsionReach2) continue;
        const d = Math.sqrt(d2);
        const f = (heat * Repulsion) / d2;
        const fx = (dx / d) * f;
        const fy = (dy / d) * f;
        vx[i] -= fx;
        vy[i] -= fy;
        vx[j] += fx;
        vy[j] += fy;
      }
    }
    for (const { source: s, target: t } of this.edges) {
      const dx = x[t] - x[s];
      const dy = y[t] - y[s];
      const d = Math.max(Math.sqrt(dx * dx + dy * dy), 1);
      const f = heat * Spring * (d - SpringLength);
      const fx = (dx / d) * f;
      const fy = (dy / d) * f;
      vx[s] += fx;
      vy[s] += fy;
      vx[t] -= fx;
      vy[t] -= fy;
    }
    for (let i = 0; i < n; i++) {
      vx[i] += (this.cx - x[i]) * Centring * heat;
      vy[i] += (this.cy - y[i]) * Centring * heat;
    }
    for (let i = 0; i < n; i++) {
      if (Number.isNaN(this.fx[i])) {
        x[i] += vx[i];
        vx[i] *= Damping;
      } else {
        x[i] = this.fx[i];
        vx[i] = 0;
      }
      if (Number.isNaN(this.fy[i])) {
        y[i] += vy[i];
        vy[i] *= Damping;
      } else {
        y[i] = this.fy[i];
        vy[i] = 0;
      }
    }
    this.heat *= Cooling;
    this.ticks++;
  }

  /// True while another frame should run.
  get running(): boolean {
    return this.ticks < MaxTicks && this.heat > RestHeat;
  }

  /// Warms a cooled simulation up again while a node is dragged.
  reheat(): void {
    this.heat = Math.max(this.heat, ReheatFloor);
    this.ticks = Math.min(this.ticks, ReheatTicks);
  }

  fix(i: number, px: number, py: number): void {
    this.fx[i] = px;
    this.fy[i] = py;
  }

  release(i: number): void {
    this.fx[i] = NaN;
    this.fy[i] = NaN;
  }
}

/// A node's radius: larger with more links, up to eight.
export function nodeRadius(degree: number): number {
  return 6 + 1.2 * Math.min(degree, 8);
}

export interface ViewTransform {
  x: number;
  y: number;
  k: number;
}

export const StartTransform: ViewTransform = { x: 0, y: 0, k: 1 };
const MinScale = 0.3;
const MaxScale = 3;

/// Zooms about the point p (relative to the drawing) for a wheel movement,
/// keeping the point under the pointer where it is.
export function zoomAt(t: ViewTransform, px: number, py: number, deltaY: number): ViewTransform {
  const k = Math.min(MaxScale, Math.max(MinScale, t.k * Math.exp(-0.001 * deltaY)));
  return { x: px - ((px - t.x) * k) / t.k, y: py - ((py - t.y) * k) / t.k, k };
}

/// Beyond this distance (horizontal plus vertical) a gesture is no longer a click.
export const ClickSlop = 4;

export function movedBeyondClick(fromX: number, fromY: number, toX: number, toY: number): boolean {
  return Math.abs(toX - fromX) + Math.abs(toY - fromY) > ClickSlop;
}
