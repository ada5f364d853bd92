/// A model answer rendered as sanitised HTML in groups of blocks, so a
/// streaming answer only re-renders its last group; finished groups are
/// rendered once.

import { memo, useRef } from "react";
import { renderBlock, splitBlocks } from "./render";

const Block = memo(function Block({ text }: { text: string }) {
  return <div className="md-block" dangerouslySetInnerHTML={{ __html: renderBlock(text) }} />;
});

/// Blocks rendered together: few enough that re-rendering the last group as
/// it grows stays cheap, many enough that a long answer is not thousands of
/// separate sanitiser runs.
export const BLOCKS_PER_GROUP = 32;

interface Split {
  text: string;
  blocks: string[];
  groups: string[];
}

function groupsFrom(blocks: string[], from: number, kept: string[]): string[] {
  const groups = kept.slice(0, from);
  for (let i = from * BLOCKS_PER_GROUP; i < blocks.length; i += BLOCKS_PER_GROUP) {
    groups.push(blocks.slice(i, i + BLOCKS_PER_GROUP).join("\n"));
  }
  return groups;
}

/// The groups of `text`. When the text grew at its end, it is split again
/// only from its last block and only the groups from there on are joined
/// again: the groups before keep their strings, so each of their blocks is
/// found unchanged at a glance, and an update costs what was added, not the
/// whole answer.
function useGroups(text: string): string[] {
  const last = useRef<Split>({ text: "", blocks: [], groups: [] });
  const prev = last.current;
  if (prev.text === text) return prev.groups;
  let next: Split;
  if (text === "") {
    next = { text, blocks: [], groups: [] };
  } else if (prev.blocks.length > 0 && text.length > prev.text.length && text.startsWith(prev.text)) {
    const at = prev.blocks.length - 1;
    const tail = prev.blocks[at];
    const blocks = prev.blocks.slice(0, at).concat(splitBlocks(text.slice(prev.text.length - tail.length)));
    next = { text, blocks, groups: groupsFrom(blocks, Math.floor(at / BLOCKS_PER_GROUP), prev.groups) };
  } else {
    const blocks = splitBlocks(text);
    next = { text, blocks, groups: groupsFrom(blocks, 0, []) };
  }
  last.current = next;
  return next.groups;
}

export function Answer({ text, className }: { text: string; className: string }) {
  const groups = useGroups(text);
  return (
    <div className={className}>
      {groups.map((group, i) => (
        <Block key={i} text={group} />
      ))}
    </div>
  );
}
