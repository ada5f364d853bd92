// @vitest-environment jsdom
import { TextSelection } from "@milkdown/kit/prose/state";
import { it } from "vitest";
import { openEditor, typeText } from "./testing/jsdom";
import { sourceMapOf } from "./source-map";

it.each([["<style\n  type=\"text/css\">\n\nfoo\n"], ["[foo]: /url\n"]])("%j", async (text) => {
  const editor = await openEditor(text);
  const { view } = editor;
  console.log(JSON.stringify(view.state.doc.toJSON()));
  const end = view.state.doc.content.size;
  const last = view.state.doc.lastChild!;
  if (last.type.name !== "paragraph" || last.content.size) view.dispatch(view.state.tr.insert(end, view.state.schema.nodes.paragraph.create()));
  view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
  typeText(view, "改");
  console.log(JSON.stringify(editor.handle.getMarkdown()));
  const md = editor.parse(text);
  console.log(JSON.stringify(sourceMapOf(md)));
  await editor.close();
});
