/// The link graph: a modal view of every document and the links between
/// them, laid out by a small force simulation that the author can zoom,
/// pan, drag and click. The drawing is made once per data; each frame only
/// moves its elements.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { ModalFrame } from "../common/ModalFrame";
import { EmptyGraph, GraphNodeLimit, type GraphData } from "./graph-data";
import { GraphLayout, movedBeyondClick, nodeRadius, StartTransform, zoomAt, type ViewTransform } from "./layout";
import * as T from "./texts";
import "./links.css";

export type { GraphData, GraphNode } from "./graph-data";

export interface LinkGraphProps {
  loadData: () => Promise<GraphData>;
  currentPath: string | null;
  onOpenDoc: (path: string) => void;
  onClose: () => void;
}

export function LinkGraph({ loadData, currentPath, onOpenDoc, onClose }: LinkGraphProps) {
  // Until the first data arrives the body says it is loading; a reload after
  // a rescan keeps the drawing until the new data is there.
  const [data, setData] = useState<GraphData | null>(null);
  useEffect(() => {
    let live = true;
    loadData().then(
      (d) => live && setData(d),
      () => live && setData(EmptyGraph),
    );
    return () => {
      live = false;
    };
  }, [loadData]);

  return (
    <ModalFrame className="gp-overlay" onClose={onClose}>
      <div className="gp-modal" role="dialog" aria-label={T.GraphTitle}>
        <div className="gp-head">
          <span className="gp-title">{T.GraphTitle}</span>
          {data && <span className="gp-count">{T.graphCounts(data.nodes.length, data.edges.length)}</span>}
          <span className="gp-spacer" />
          <button type="button" className="ft-btn" onClick={onClose}>
            {T.GraphClose}
          </button>
        </div>
        <div className="gp-body">
          {!data ? (
            <div className="gp-message">{T.GraphLoading}</div>
          ) : data.nodes.length === 0 ? (
            <div className="gp-message">{T.GraphEmpty}</div>
          ) : (
            <>
              {data.truncated && <div className="gp-notice">{T.graphTruncated(GraphNodeLimit)}</div>}
              <GraphCanvas key={dataKey(data)} data={data} currentPath={currentPath} onOpenDoc={onOpenDoc} />
            </>
          )}
        </div>
      </div>
    </ModalFrame>
  );
}

// Each arrival of data starts a fresh drawing and layout.
let dataSerial = 0;
const dataKeys = new WeakMap<GraphData, number>();
function dataKey(data: GraphData): number {
  let key = dataKeys.get(data);
  if (key === undefined) dataKeys.set(data, (key = ++dataSerial));
  return key;
}

interface Colours {
  softInk: string;
  faintInk: string;
  accent: string;
  line: string;
}

/// The theme's colours, with fallbacks for variables that are not set.
function themeColours(): Colours {
  const style = getComputedStyle(document.documentElement);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    softInk: read("--ink-soft", "#5b6472"),
    faintInk: read("--ink-faint", "#9aa0ae"),
    accent: read("--accent", "#1d4ed8"),
    line: read("--line", "#d8dbe2"),
  };
}

type Gesture =
  | { kind: "pan"; startX: number; startY: number; lastX: number; lastY: number; moved: boolean }
  | { kind: "node"; node: number; startX: number; startY: number; moved: boolean };

function GraphCanvas({
  data,
  currentPath,
  onOpenDoc,
}: {
  data: GraphData;
  currentPath: string | null;
  onOpenDoc: (path: string) => void;
}) {
  const [colours] = useState(themeColours);
  const canvasRef = useRef<HTMLDivElement>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  const groupRef = useRef<SVGGElement>(null);
  const nodeRefs = useRef<(SVGGElement | null)[]>([]);
  const edgeRefs = useRef<(SVGLineElement | null)[]>([]);
  const layout = useRef<GraphLayout | null>(null);
  const transform = useRef<ViewTransform>(StartTransform);
  const gesture = useRef<Gesture | null>(null);
  const frame = useRef(0);
  const openDoc = useRef(onOpenDoc);
  openDoc.current = onOpenDoc;

  // Simulation and drawing live outside React: every frame moves the
  // existing elements through their live attribute values, without
  // writing and parsing attribute text.
  const placements = useRef<SVGTransform[]>([]);
  const draw = () => {
    const l = layout.current;
    if (!l) return;
    const places = placements.current;
    for (let i = 0; i < places.length; i++) places[i].setTranslate(l.x[i], l.y[i]);
    const lines = edgeRefs.current;
    const edges = data.edges;
    for (let i = 0; i < edges.length; i++) {
      const el = lines[i];
      if (!el) continue;
      const { source, target } = edges[i];
      el.x1.baseVal.value = l.x[source];
      el.y1.baseVal.value = l.y[source];
      el.x2.baseVal.value = l.x[target];
      el.y2.baseVal.value = l.y[target];
    }
  };
  const applyTransform = () => {
    const t = transform.current;
    groupRef.current?.setAttribute("transform", `translate(${t.x},${t.y}) scale(${t.k})`);
  };
  const step = () => {
    frame.current = 0;
    const l = layout.current;
    if (!l) return;
    l.tick();
    draw();
    if (l.running) frame.current = requestAnimationFrame(step);
    else svgRef.current?.setAttribute("data-state", "resting");
  };
  const run = () => {
    if (frame.current) return;
    svgRef.current?.setAttribute("data-state", "running");
    frame.current = requestAnimationFrame(step);
  };

  useLayoutEffect(() => {
    const l = new GraphLayout(data.nodes.length, data.edges);
    const box = canvasRef.current!.getBoundingClientRect();
    l.fit(box.width, box.height);
    layout.current = l;
    const svg = svgRef.current!;
    svg.setAttribute("viewBox", `0 0 ${l.width} ${l.height}`);
    placements.current = nodeRefs.current.slice(0, data.nodes.length).map((g) => {
      const list = g!.transform.baseVal;
      list.initialize(svg.createSVGTransform());
      return list.getItem(0);
    });
    applyTransform();
    draw();
    run();
    return () => {
      cancelAnimationFrame(frame.current);
      frame.current = 0;
      layout.current = null;
    };
  }, [data]);

  // Wheel zoom needs a listener that may suppress scrolling (React's is passive).
  useEffect(() => {
    const svg = svgRef.current!;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const box = svg.getBoundingClientRect();
      transform.current = zoomAt(transform.current, e.clientX - box.left, e.clientY - box.top, e.deltaY);
      applyTransform();
    };
    svg.addEventListener("wheel", onWheel, { passive: false });
    return () => svg.removeEventListener("wheel", onWheel);
  }, []);

  const pointerDown = (e: React.PointerEvent<SVGSVGElement>) => {
    if (e.button !== 0) return;
    const nodeEl = (e.target as Element).closest?.(".gp-node");
    const index = nodeEl ? Number(nodeEl.getAttribute("data-index")) : NaN;
    gesture.current = Number.isNaN(index)
      ? { kind: "pan", startX: e.clientX, startY: e.clientY, lastX: e.clientX, lastY: e.clientY, moved: false }
      : { kind: "node", node: index, startX: e.clientX, startY: e.clientY, moved: false };
    e.currentTarget.setPointerCapture(e.pointerId);
  };

  const pointerMove = (e: React.PointerEvent<SVGSVGElement>) => {
    const g = gesture.current;
    if (!g) return;
    if (movedBeyondClick(g.startX, g.startY, e.clientX, e.clientY)) g.moved = true;
    if (g.kind === "pan") {
      const t = transform.current;
      transform.current = { ...t, x: t.x + e.clientX - g.lastX, y: t.y + e.clientY - g.lastY };
      g.lastX = e.clientX;
      g.lastY = e.clientY;
      applyTransform();
      return;
    }
    const l = layout.current;
    if (!l) return;
    const box = svgRef.current!.getBoundingClientRect();
    const t = transform.current;
    l.fix(g.node, (e.clientX - box.left - t.x) / t.k, (e.clientY - box.top - t.y) / t.k);
    l.reheat();
    run();
  };

  const pointerUp = (e: React.PointerEvent<SVGSVGElement>) => {
    const g = gesture.current;
    gesture.current = null;
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    if (!g || g.kind !== "node") return;
    layout.current?.release(g.node);
    // a gesture the system cancelled (a touch turned into a scroll, a lost
    // capture) is no click
    if (!g.moved && e.type === "pointerup") openDoc.current(data.nodes[g.node].path);
  };

  return (
    <div className="gp-canvas" ref={canvasRef}>
      <svg
        ref={svgRef}
        className="gp-svg"
        onPointerDown={pointerDown}
        onPointerMove={pointerMove}
        onPointerUp={pointerUp}
        onPointerCancel={pointerUp}
      >
        <g ref={groupRef}>
          {data.edges.map((e, i) => (
            <line
              key={i}
              ref={(el) => {
                edgeRefs.current[i] = el;
              }}
              className="gp-edge"
              stroke={colours.line}
              strokeWidth={1}
            />
          ))}
          {data.nodes.map((n, i) => {
            const current = n.path === currentPath;
            const r = nodeRadius(n.degree);
            const cls = "gp-node" + (n.isolated ? " gp-isolated" : "") + (current ? " gp-current" : "");
            return (
              <g
                key={i}
                ref={(el) => {
                  nodeRefs.current[i] = el;
                }}
                className={cls}
                data-index={i}
                data-path={n.path}
                opacity={n.isolated ? 0.55 : undefined}
              >
                <circle
                  r={r}
                  fill={n.isolated ? colours.faintInk : current ? colours.accent : colours.softInk}
                  fillOpacity={n.isolated ? 0.6 : current ? undefined : 0.9}
                  stroke={current ? colours.accent : undefined}
                  strokeWidth={current ? 2.5 : undefined}
                />
                <text className="gp-label" x={r + 4} y={4} fontSize={11} fill={colours.softInk}>
                  {n.name}
                </text>
              </g>
            );
          })}
        </g>
      </svg>
    </div>
  );
}
