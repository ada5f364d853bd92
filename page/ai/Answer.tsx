/// A model answer rendered as sanitised HTML in groups of blocks. Finished
/// groups are rendered once, each as one piece; the last group, the one a
/// streaming answer grows, is rendered block by block, so an update renders
/// again only the block that grew (and lays out only that one), not the
/// whole group. New groups are drawn within a per-turn budget
/// (`render-budget.ts`) and only as far as the reader could soon see: a fast
/// answer that brings many at once is drawn over a few frames, first to
/// last, and the answer carries `data-drawing` while it is being drawn; the
/// rest is drawn as the reader scrolls towards it.

import { memo, useEffect, useReducer, useRef, useState } from "react";
import { renderBlock, splitBlocks } from "./render";
import { budgetLeft, nextFrame } from "./render-budget";
import type { TextGrowth } from "./cards/stream";

const Block = memo(function Block({ text }: { text: string }) {
  return <div className="md-block" dangerouslySetInnerHTML={{ __html: renderBlock(text) }} />;
});

const Part = memo(function Part({ text }: { text: string }) {
  return <div className="md-part" dangerouslySetInnerHTML={{ __html: renderBlock(text) }} />;
});

/// The last group: one element, as a finished group is, holding its blocks.
function LastGroup({ blocks }: { blocks: readonly string[] }) {
  return (
    <div className="md-block">
      {blocks.map((block, i) => (
        <Part key={i} text={block} />
      ))}
    </div>
  );
}

/// Blocks rendered together once their group is finished: few enough that
/// rendering a group when it fills stays cheap, many enough that a long
/// answer is not thousands of separate sanitiser runs.
export const BLOCKS_PER_GROUP = 32;

/// A finished group's text, or the last group's blocks.
type Group = string | readonly string[];

interface Split {
  text: string;
  blocks: string[];
  groups: Group[];
  /// How many groups at the start are the previous split's groups, unchanged.
  kept: number;
}

/// The groups of `blocks`, the first `from` of them those of `kept`.
function groupsFrom(blocks: string[], from: number, kept: Group[]): Group[] {
  const groups = kept.slice(0, from);
  if (blocks.length === 0) return groups;
  const last = Math.floor((blocks.length - 1) / BLOCKS_PER_GROUP) * BLOCKS_PER_GROUP;
  for (let i = from * BLOCKS_PER_GROUP; i < last; i += BLOCKS_PER_GROUP) {
    groups.push(blocks.slice(i, i + BLOCKS_PER_GROUP).join("\n"));
  }
  groups.push(blocks.slice(last));
  return groups;
}

/// Renders a group's HTML (each rendering is remembered).
function renderGroup(group: Group): void {
  if (typeof group === "string") renderBlock(group);
  else for (const block of group) renderBlock(block);
}

/// What was added at the end of `before` to make `text`, or null when
/// `text` is not `before` grown. Told by `growth` where it can be: the check
/// then costs nothing, whereas comparing the texts reads the whole answer.
function addedText(before: string, text: string, growth: TextGrowth | undefined): string | null {
  if (text.length <= before.length) return null;
  if (growth && text.length === before.length + growth.added.length && growth.from === before) return growth.added;
  return text.startsWith(before) ? text.slice(before.length) : null;
}

/// The groups of `text`. When the text grew at its end, it is split again
/// only from its last block and only the groups from there on are joined
/// again: the groups before keep their strings, so each of their blocks is
/// found unchanged at a glance, and an update costs what was added, not the
/// whole answer.
function useGroups(text: string, growth: TextGrowth | undefined): Split {
  const last = useRef<Split>({ text: "", blocks: [], groups: [], kept: 0 });
  const prev = last.current;
  if (prev.text === text) return prev;
  let next: Split;
  const added = prev.blocks.length > 0 ? addedText(prev.text, text, growth) : null;
  if (text === "") {
    next = { text, blocks: [], groups: [], kept: 0 };
  } else if (added !== null) {
    const at = prev.blocks.length - 1;
    const blocks = prev.blocks.slice(0, at).concat(splitBlocks(prev.blocks[at] + added));
    const from = Math.floor(at / BLOCKS_PER_GROUP);
    next = { text, blocks, groups: groupsFrom(blocks, from, prev.groups), kept: from };
  } else {
    const blocks = splitBlocks(text);
    next = { text, blocks, groups: groupsFrom(blocks, 0, []), kept: 0 };
  }
  last.current = next;
  return next;
}

/// How far ahead of what the reader sees new groups are drawn. Groups further
/// down wait until the reader scrolls near them: drawing costs what can be
/// seen, not the length of the answer.
const DRAW_AHEAD = "1500px";

/// How many groups are drawn now. Those drawn before and unchanged cost
/// nothing; a changed one among them (the growing last group) is drawn
/// again. While the end of what is drawn is near the reader's view, new
/// groups are drawn too: at least one each time, so drawing moves on, then
/// more while the turn's budget lasts.
function useDrawn(split: Split, near: boolean): number {
  const drawn = useRef({ split, count: 0 });
  const before = drawn.current.count;
  let count = drawn.current.split === split ? before : Math.min(before, split.kept);
  while (count < split.groups.length && count < before) {
    renderGroup(split.groups[count]);
    count++;
  }
  let first = true;
  while (near && count < split.groups.length && (budgetLeft() || first)) {
    renderGroup(split.groups[count]);
    count++;
    first = false;
  }
  drawn.current = { split, count };
  return count;
}

/// Whether `target` is within DRAW_AHEAD of the reader's view; true where
/// that cannot be known.
function useNear(target: React.RefObject<HTMLElement | null>, present: boolean): boolean {
  const [near, setNear] = useState(true);
  useEffect(() => {
    const el = target.current;
    if (!present || !el || typeof IntersectionObserver !== "function") return setNear(true);
    const observer = new IntersectionObserver((entries) => setNear(entries.some((e) => e.isIntersecting)), { rootMargin: DRAW_AHEAD });
    observer.observe(el);
    return () => observer.disconnect();
  }, [target, present]);
  return near;
}

/// `growth`, when given, says how `text` last grew (a streaming card's `contentGrowth`).
export function Answer({ text, growth, className }: { text: string; growth?: TextGrowth; className: string }) {
  const split = useGroups(text, growth);
  const end = useRef<HTMLDivElement>(null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [pendingBefore, setPendingBefore] = useState(false);
  const near = useNear(end, pendingBefore);
  const count = useDrawn(split, near);
  const pending = count < split.groups.length;
  const drawing = pending && near;
  useEffect(() => setPendingBefore(pending), [pending]);
  useEffect(() => (drawing ? nextFrame(redraw) : undefined));
  return (
    <div className={className} data-drawing={drawing ? "" : undefined}>
      {split.groups.slice(0, count).map((group, i) =>
        typeof group === "string" ? <Block key={i} text={group} /> : <LastGroup key={i} blocks={group} />,
      )}
      {pending && <div className="md-more" ref={end} />}
    </div>
  );
}
