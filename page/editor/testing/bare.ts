/// The floor for the editor's measurements: the same document in the kit's
/// underlying document model and view with a basic schema, no kit and no
/// plug-ins, drawn in the same column and type as the editor.

import { Schema, type Node as ProseNode } from "@milkdown/kit/prose/model";
import { EditorState } from "@milkdown/kit/prose/state";
import { EditorView } from "@milkdown/kit/prose/view";

const schema = new Schema({
  nodes: {
    doc: { content: "block+" },
    paragraph: { group: "block", content: "inline*", toDOM: () => ["p", 0] },
    heading: {
      group: "block",
      content: "inline*",
      attrs: { level: { default: 1 } },
      defining: true,
      toDOM: (node) => [`h${node.attrs.level}`, 0],
    },
    blockquote: { group: "block", content: "block+", toDOM: () => ["blockquote", 0] },
    code_block: { group: "block", content: "text*", marks: "", code: true, toDOM: () => ["pre", ["code", 0]] },
    text: { group: "inline" },
  },
});

/// Blocks of the Markdown text, one per paragraph, heading, quotation line
/// and code block, with the text as written: as many blocks and characters
/// as the editor shows, without the Markdown reader.
function documentOf(markdown: string): ProseNode {
  const blocks: ProseNode[] = [];
  const text = (s: string) => (s ? [schema.text(s)] : []);
  const lines = markdown.split("\n");
  let paragraph: string[] = [];
  const flush = () => {
    if (paragraph.length) blocks.push(schema.node("paragraph", null, text(paragraph.join(" "))));
    paragraph = [];
  };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line.startsWith("```")) {
      flush();
      const code: string[] = [];
      for (i++; i < lines.length && !lines[i].startsWith("```"); i++) code.push(lines[i]);
      blocks.push(schema.node("code_block", null, text(code.join("\n"))));
    } else if (/^#{1,6} /.test(line)) {
      flush();
      const level = line.indexOf(" ");
      blocks.push(schema.node("heading", { level }, text(line.slice(level + 1))));
    } else if (line.startsWith(">")) {
      flush();
      blocks.push(schema.node("blockquote", null, [schema.node("paragraph", null, text(line.replace(/^>\s?/, "")))]));
    } else if (!line.trim()) {
      flush();
    } else if (/^([-*]|\d+\.|\|) /.test(line)) {
      flush();
      paragraph.push(line);
      flush();
    } else {
      paragraph.push(line);
    }
  }
  flush();
  if (!blocks.length) blocks.push(schema.node("paragraph"));
  return schema.node("doc", null, blocks);
}

let current: EditorView | null = null;

/// Shows `markdown` in a bare view inside `pane`, replacing the previous one.
export function openBare(pane: HTMLElement, markdown: string): EditorView {
  current?.destroy();
  pane.replaceChildren();
  const root = document.createElement("div");
  root.className = "editor-root";
  const kit = document.createElement("div");
  kit.className = "milkdown";
  root.appendChild(kit);
  pane.appendChild(root);
  current = new EditorView(kit, { state: EditorState.create({ doc: documentOf(markdown) }) });
  return current;
}
