/// The list item's block view: the kit's look (its markup, classes and
/// labels, so its style sheet applies unchanged), drawn with the DOM itself.
///
/// The kit draws each list item as a component application of its own and,
/// as its content element is moved into place, notes the selection of that
/// moment and sets it again on the next frame. A long document's opening paid
/// for an application per item, and text that arrived before that frame (an
/// input method's commit right after Enter or `- ` made the item) was
/// followed by the caret jumping back before it. Here the content element is
/// in place before the editor ever sees the view, so nothing is restored.

import { nodeViewCtx, SchemaReady } from "@milkdown/kit/core";
import { listItemBlockConfig } from "@milkdown/kit/component/list-item-block";
import type { Ctx, MilkdownPlugin } from "@milkdown/kit/ctx";
import { listItemSchema } from "@milkdown/kit/preset/commonmark";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import type { NodeView, NodeViewConstructor } from "@milkdown/kit/prose/view";
import DOMPurify from "dompurify";

/// The label's kind: a bullet, a number, or a task's box.
function labelKind(node: ProseNode): string {
  const { checked, listType } = node.attrs;
  if (checked == null) return listType === "bullet" ? "bullet" : "ordered";
  return checked ? "checked" : "unchecked";
}

/// Labels already parsed, by their cleaned HTML: most are the same few icons,
/// and a copy of a parsed label is cheaper than parsing it for every item.
const parsedLabels = new Map<string, HTMLTemplateElement>();
const MAX_PARSED_LABELS = 256;

function showLabel(label: HTMLElement, html: string): void {
  let parsed = parsedLabels.get(html);
  if (!parsed) {
    if (parsedLabels.size >= MAX_PARSED_LABELS) {
      label.innerHTML = html;
      return;
    }
    parsed = document.createElement("template");
    parsed.innerHTML = html;
    parsedLabels.set(html, parsed);
  }
  label.replaceChildren(parsed.content.cloneNode(true));
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.className = className;
  return el;
}

export function listItemView(ctx: Ctx): NodeViewConstructor {
  return (initialNode, view, getPos): NodeView => {
    const { renderLabel } = ctx.get(listItemBlockConfig.key);
    const dom = element("div", "milkdown-list-item-block");
    const item = element("li", "list-item");
    const labelWrapper = element("div", "label-wrapper");
    labelWrapper.contentEditable = "false";
    const label = element("span", "milkdown-icon");
    const children = element("div", "children");
    const contentDOM = element("div", "content-dom");
    contentDOM.setAttribute("data-content-dom", "true");
    labelWrapper.append(label);
    children.append(contentDOM);
    item.append(labelWrapper, children);
    dom.append(item);

    let node = initialNode;
    let icon: string | null = null;
    const draw = () => {
      const readonly = !view.editable;
      label.className = `milkdown-icon label${readonly ? " readonly" : ""} ${labelKind(node)}`;
      const next = renderLabel({ label: node.attrs.label, listType: node.attrs.listType, checked: node.attrs.checked, readonly });
      if (next === icon) return;
      icon = next;
      showLabel(label, next ? (DOMPurify.sanitize(next.trim()) as string) : "");
    };
    draw();

    // A task's box toggles on press; a bullet or number leaves the press to
    // the browser (selecting from there).
    labelWrapper.addEventListener("pointerdown", (event) => {
      if (node.attrs.checked == null) return;
      event.stopPropagation();
      event.preventDefault();
      if (!view.editable) return;
      const pos = getPos();
      if (pos == null) return;
      if (!view.hasFocus()) view.focus();
      view.dispatch(view.state.tr.setNodeAttribute(pos, "checked", !node.attrs.checked));
    });

    const select = (on: boolean) => {
      dom.classList.toggle("selected", on);
      item.classList.toggle("ProseMirror-selectednode", on);
    };

    return {
      dom,
      contentDOM,
      update: (updated) => {
        if (updated.type !== initialNode.type) return false;
        if (updated.sameMarkup(node) && updated.content.eq(node.content)) return true;
        node = updated;
        draw();
        return true;
      },
      ignoreMutation: (mutation) => {
        if ((mutation.type as string) === "selection") return false;
        if (contentDOM === mutation.target && mutation.type === "attributes") return true;
        return !contentDOM.contains(mutation.target);
      },
      selectNode: () => select(true),
      deselectNode: () => select(false),
      destroy: () => {
        dom.remove();
      },
    };
  };
}

/// Puts this view in the place of the list-item view the kit registered (it
/// registers as soon as the schema is ready; this plug-in is used after it,
/// so it comes next).
export const plainListItemView: MilkdownPlugin = (ctx) => async () => {
  await ctx.wait(SchemaReady);
  const id = listItemSchema.type(ctx).name;
  ctx.update(nodeViewCtx, (views) => views.map(([name, view]) => (name === id ? [name, listItemView(ctx)] : [name, view])));
};
