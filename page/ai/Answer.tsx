/// A model answer rendered as sanitised HTML in groups of blocks, so a
/// streaming answer only re-renders its last group; finished groups are
/// rendered once.

import { memo, useRef } from "react";
import { renderBlock, splitBlocks } from "./render";

const Block = memo(function Block({ text }: { text: string }) {
  return <div className="md-block" dangerouslySetInnerHTML={{ __html: renderBlock(text) }} />;
});

interface Split {
  text: string;
  blocks: string[];
}

/// Blocks of `text`, re-splitting only from the last block when the text grew at its end.
function useBlocks(text: string): string[] {
  const last = useRef<Split>({ text: "", blocks: [] });
  const prev = last.current;
  if (prev.text === text) return prev.blocks;
  let blocks: string[];
  if (prev.blocks.length > 0 && text.startsWith(prev.text)) {
    const tail = prev.blocks[prev.blocks.length - 1];
    blocks = prev.blocks.slice(0, -1).concat(splitBlocks(text.slice(prev.text.length - tail.length)));
  } else {
    blocks = splitBlocks(text);
  }
  last.current = { text, blocks };
  return blocks;
}

/// Blocks rendered together: few enough that re-rendering the last group as
/// it grows stays cheap, many enough that a long answer is not thousands of
/// separate sanitiser runs.
export const BLOCKS_PER_GROUP = 32;

export function Answer({ text, className }: { text: string; className: string }) {
  const blocks = useBlocks(text);
  const groups: string[] = [];
  if (text !== "") {
    for (let i = 0; i < blocks.length; i += BLOCKS_PER_GROUP) groups.push(blocks.slice(i, i + BLOCKS_PER_GROUP).join("\n"));
  }
  return (
    <div className={className}>
      {groups.map((group, i) => (
        <Block key={i} text={group} />
      ))}
    </div>
  );
}
