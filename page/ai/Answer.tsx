/// A model answer rendered as sanitised HTML, block by block, so a streaming
/// answer only re-renders its last block.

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

export function Answer({ text, className }: { text: string; className: string }) {
  const blocks = useBlocks(text);
  return (
    <div className={className}>
      {text === "" ? null : blocks.map((block, i) => <Block key={i} text={block} />)}
    </div>
  );
}
