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
/// rendering and laying out a group when it is drawn stays cheap, many
/// enough that a long answer is not thousands of separate sanitiser runs.
/// A group ends after this many blocks, or after the block that brings it to
/// GROUP_CHARS characters (long paragraphs make few blocks a lot to lay out).
export const BLOCKS_PER_GROUP = 32;
export const GROUP_CHARS = 2048;

/// A finished group's text, or the last group's blocks.
type Group = string | readonly string[];

interface Split {
  text: string;
  /// The blocks of the text cut so far; the last one may go on in `rest`.
  blocks: string[];
  /// The end of the text, not cut into blocks yet.
  rest: string;
  groups: Group[];
  /// The index of each group's first block.
  starts: number[];
  /// How many groups at the start are the previous split's groups, unchanged.
  kept: number;
}

const NO_TEXT: Split = { text: "", blocks: [], rest: "", groups: [], starts: [], kept: 0 };

/// How much of the text not cut yet is cut into blocks at a time.
const CUT_CHARS = 32 * 1024;

/// `blocks` with the first piece of `rest` cut into blocks after them (the
/// last block read on into it), and what is left of `rest`. A piece ends at
/// a line's end where one is near, and never between the two halves of a
/// character outside the Basic Multilingual Plane.
function cutMore(blocks: string[], rest: string): [string[], string] {
  let end = rest.length;
  if (end > CUT_CHARS) {
    const newline = rest.lastIndexOf("\n", CUT_CHARS - 1);
    end = newline >= 0 ? newline + 1 : CUT_CHARS;
    const code = rest.charCodeAt(end - 1);
    if (newline < 0 && code >= 0xd800 && code <= 0xdbff) end--;
  }
  const piece = end === rest.length ? rest : rest.slice(0, end);
  const open = blocks.length > 0 ? blocks[blocks.length - 1] + piece : piece;
  return [blocks.slice(0, Math.max(0, blocks.length - 1)).concat(splitBlocks(open)), end === rest.length ? "" : rest.slice(end)];
}

/// The groups of `blocks` and where each starts, the first `from` of them
/// those of `kept`. A group is finished once a block follows it; the last
/// group is kept as its blocks.
function groupsFrom(blocks: string[], from: number, kept: Split): Pick<Split, "groups" | "starts"> {
  const groups = kept.groups.slice(0, from);
  const starts = kept.starts.slice(0, from);
  for (let i = from < kept.starts.length ? kept.starts[from] : 0; i < blocks.length; ) {
    const start = i;
    let chars = 0;
    while (i < blocks.length && i - start < BLOCKS_PER_GROUP && (i === start || chars < GROUP_CHARS)) chars += blocks[i++].length;
    starts.push(start);
    groups.push(i < blocks.length ? blocks.slice(start, i).join("\n") : blocks.slice(start));
  }
  return { groups, starts };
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

/// The groups of `text`, cut into blocks only as far as `need` finished
/// groups and the one after them: a long answer far beyond what the reader sees is
/// not read at all. When the text grew at its end, what was added is cut on
/// from the last block, and only the groups from there on are joined again:
/// the groups before keep their strings, so each of their blocks is found
/// unchanged at a glance, and an update costs what was added, not the whole
/// answer.
function useGroups(text: string, growth: TextGrowth | undefined, need: number): Split {
  const last = useRef<Split>(NO_TEXT);
  const prev = last.current;
  let next = prev;
  if (prev.text !== text) {
    const added = prev.text !== "" ? addedText(prev.text, text, growth) : null;
    next =
      added === null
        ? { ...NO_TEXT, text, rest: text }
        : { ...prev, text, rest: prev.rest + added, kept: prev.groups.length };
  }
  if (next.rest !== "" && next.groups.length <= need) {
    // the last group changes (its last block reads on), and groups may follow it
    const kept = Math.min(next.kept, Math.max(0, next.groups.length - 1));
    let split = next;
    do {
      const [blocks, rest] = cutMore(split.blocks, split.rest);
      split = { ...split, blocks, rest, ...groupsFrom(blocks, Math.max(0, split.groups.length - 1), split) };
    } while (split.rest !== "" && split.groups.length <= need);
    next = { ...split, text, kept };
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
function useDrawn(split: Split, near: boolean, drawn: React.RefObject<{ split: Split; count: number }>): number {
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
  const drawn = useRef({ split: NO_TEXT, count: 0 });
  // cut far enough for the groups drawn so far, the next one, and one more to tell it is whole
  const split = useGroups(text, growth, drawn.current.count + 2);
  const end = useRef<HTMLDivElement>(null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [pendingBefore, setPendingBefore] = useState(false);
  const near = useNear(end, pendingBefore);
  const count = useDrawn(split, near, drawn);
  const pending = count < split.groups.length || split.rest !== "";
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
