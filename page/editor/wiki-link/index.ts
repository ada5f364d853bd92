/// Wiki links in the editor: the Markdown syntax, the `wiki_link` node, the
/// input rule that turns a typed "[[name]]" into a link, and the editor
/// plug-in with the completion list, link clicks and missing-link marks.

import { parserCtx } from "@milkdown/kit/core";
import type { Node as ProseNode, NodeType } from "@milkdown/kit/prose/model";
import { InputRule } from "@milkdown/kit/prose/inputrules";
import { Plugin, PluginKey, TextSelection } from "@milkdown/kit/prose/state";
import type { EditorView } from "@milkdown/kit/prose/view";
import { $inputRule, $nodeSchema, $prose, $remark } from "@milkdown/kit/utils";

import { completionChoices, completionQuery, moveActive, unlinkableNote } from "./completion";
import { remarkWikiLink, wikiLinkName } from "./syntax";

export const WIKI_LINK_KEY = "quillbox-wiki-link";

/// What the wiki-link plug-ins read from the component, at the moment they
/// need it.
export interface WikiLinkBindings {
  root: () => HTMLElement | null;
  targets: () => readonly string[];
  exists: (name: string) => boolean;
  open: (name: string) => void;
}

/// Longest target the input rule turns into a link as it is typed.
export const MAX_TYPED_TARGET = 80;

// Gap between the caret's bottom and the completion list.
const LIST_OFFSET = 4;

/// The Markdown tree plug-in: splits text into `wikiLink` items after
/// parsing and writes them back literally.
export const wikiLinkRemark = $remark(WIKI_LINK_KEY, () => remarkWikiLink as never);

/// The `wiki_link` node: an inline atom holding its target.
export const wikiLinkSchema = $nodeSchema("wiki_link", () => ({
  group: "inline",
  inline: true,
  atom: true,
  selectable: true,
  attrs: { target: { default: "" } },
  // The link reads as its target wherever the document is read as text.
  leafText: (node) => node.attrs.target,
  parseDOM: [
    {
      tag: "span.wl-link",
      priority: 60,
      getAttrs: (dom) => ({ target: (dom as HTMLElement).getAttribute("data-target") ?? "" }),
    },
  ],
  toDOM: (node) => ["span", { class: "wl-link", "data-target": node.attrs.target }, node.attrs.target],
  parseMarkdown: {
    match: (node) => node.type === "wikiLink",
    runner: (state, node, type) => {
      state.addNode(type, { target: String(node.value ?? "") });
    },
  },
  toMarkdown: {
    match: (node) => node.type.name === "wiki_link",
    runner: (state, node) => {
      state.addNode("wikiLink", undefined, node.attrs.target);
    },
  },
}));

const TYPED_LINK = new RegExp(`\\[\\[([^[\\]]{1,${MAX_TYPED_TARGET}})\\]\\]$`);

/// Typing the closing "]]" of "[[name]]" turns the run into a link whose
/// target is the name trimmed; a blank name leaves the text as typed.
export const wikiLinkInputRule = $inputRule(
  (ctx) =>
    new InputRule(TYPED_LINK, (state, match, start, end) => {
      const target = wikiLinkName(match[1]);
      if (!target) return null;
      const $start = state.doc.resolve(start);
      if ($start.parent.type.spec.code || $start.marks().some((m) => m.type.spec.code)) return null;
      return state.tr.replaceWith(start, end, wikiLinkSchema.type(ctx).create({ target }));
    }),
);

function textBeforeCaret(view: EditorView): string | null {
  const { selection } = view.state;
  if (!selection.empty) return null;
  const { $from } = selection;
  if (!$from.parent.isTextblock || $from.parent.type.spec.code) return null;
  return $from.parent.textBetween(0, $from.parentOffset, undefined, "\uFFFC");
}

/// The completion list: an element kept in the editor's root element.
class CompletionList {
  readonly dom: HTMLDivElement;
  candidates: string[] = [];
  unlinkable: string[] = [];
  active = 0;

  constructor(
    private readonly view: EditorView,
    private readonly linkType: NodeType,
    private readonly bindings: WikiLinkBindings,
    private readonly readsBack: (name: string) => boolean,
  ) {
    this.dom = document.createElement("div");
    this.dom.className = "wl-suggest";
    this.dom.style.display = "none";
    // A mouse-down on a candidate inserts it and leaves the focus where it is.
    this.dom.addEventListener("mousedown", (event) => {
      event.preventDefault();
      const item = (event.target as HTMLElement).closest<HTMLElement>(".wl-suggest-item");
      if (!item) return;
      const index = Number(item.dataset.index);
      const name = this.candidates[index];
      if (name !== undefined) this.insert(name);
    });
    const host = bindings.root() ?? view.dom.parentElement;
    host?.appendChild(this.dom);
  }

  get isOpen(): boolean {
    return this.candidates.length > 0;
  }

  close(): void {
    if (!this.isOpen && this.dom.style.display === "none") return;
    this.candidates = [];
    this.unlinkable = [];
    this.active = 0;
    this.dom.style.display = "none";
    this.dom.replaceChildren();
  }

  /// Opens, narrows or closes the list for the current state.
  refresh(): void {
    const view = this.view;
    if (!view.hasFocus()) return this.close();
    const before = textBeforeCaret(view);
    const query = before === null ? null : completionQuery(before);
    if (query === null) return this.close();
    const { candidates, unlinkable } = completionChoices(this.bindings.targets(), query, this.readsBack);
    if (candidates.length === 0 && unlinkable.length === 0) return this.close();
    const same = sameNames(candidates, this.candidates) && sameNames(unlinkable, this.unlinkable);
    if (!same) {
      this.candidates = candidates;
      this.unlinkable = unlinkable;
      this.active = 0;
      this.render();
    }
    this.dom.style.display = "";
    this.place();
  }

  private render(): void {
    const items = this.candidates.map((name, index) => {
      const item = document.createElement("div");
      item.className = "wl-suggest-item" + (index === this.active ? " active" : "");
      item.dataset.index = String(index);
      item.textContent = name;
      item.title = name;
      return item;
    });
    if (this.unlinkable.length > 0) {
      const note = document.createElement("div");
      note.className = "wl-suggest-note";
      note.textContent = unlinkableNote(this.unlinkable);
      items.push(note);
    }
    this.dom.replaceChildren(...items);
  }

  private place(): void {
    const parent = this.dom.parentElement;
    if (!parent) return;
    let caret: { left: number; bottom: number };
    try {
      caret = this.view.coordsAtPos(this.view.state.selection.from);
    } catch {
      return;
    }
    const box = parent.getBoundingClientRect();
    this.dom.style.left = `${caret.left - box.left + parent.scrollLeft}px`;
    this.dom.style.top = `${caret.bottom - box.top + parent.scrollTop + LIST_OFFSET}px`;
  }

  move(step: 1 | -1): void {
    this.active = moveActive(this.active, this.candidates.length, step);
    this.render();
  }

  /// Replaces "[[" and the query before the caret by a link to `name`.
  insert(name: string): void {
    const view = this.view;
    const before = textBeforeCaret(view);
    const query = before === null ? null : completionQuery(before);
    this.close();
    if (query === null) return;
    const to = view.state.selection.from;
    const from = to - query.length - 2;
    const tr = view.state.tr.replaceWith(from, to, this.linkType.create({ target: name }));
    tr.setSelection(TextSelection.create(tr.doc, from + 1)).scrollIntoView();
    view.dispatch(tr);
    view.focus();
  }

  destroy(): void {
    this.dom.remove();
  }
}

function sameNames(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((name, i) => name === b[i]);
}

/// Whether "[[name]]", parsed as the editor parses Markdown, is one link to
/// that very name, so that a completed link survives saving and reopening.
export function readsBackAsLink(parse: (markdown: string) => ProseNode, linkType: NodeType): (name: string) => boolean {
  const known = new Map<string, boolean>();
  return (name) => {
    let ok = known.get(name);
    if (ok === undefined) {
      ok = false;
      try {
        const block = parse(`[[${name}]]`).firstChild;
        const only = block?.childCount === 1 ? block.firstChild : null;
        ok = !!only && only.type === linkType && only.attrs.target === name;
      } catch {
        ok = false;
      }
      known.set(name, ok);
    }
    return ok;
  };
}

function markMissingLinks(view: EditorView, exists: (name: string) => boolean): void {
  // Asked once per target and update: a long document repeats its links.
  const known = new Map<string, boolean>();
  view.dom.querySelectorAll<HTMLElement>(".wl-link").forEach((el) => {
    const target = el.getAttribute("data-target") ?? "";
    let present = known.get(target);
    if (present === undefined) known.set(target, (present = exists(target)));
    el.classList.toggle("wl-missing", !present);
  });
}

// After a composition ends the engine may settle the committed text a little
// later; the list is looked at again once it has.
const AFTER_COMPOSITION_MS = 30;

/// The editor plug-in: completion list, its keys and mouse, link clicks,
/// missing-link marks.
export function wikiLinkEditorPlugin(bindings: WikiLinkBindings) {
  const key = new PluginKey<CompletionList | null>(WIKI_LINK_KEY);
  let list: CompletionList | null = null;
  return $prose(
    (ctx) =>
      new Plugin({
        key,
        view: (view) => {
          const linkType = wikiLinkSchema.type(ctx);
          list = new CompletionList(view, linkType, bindings, readsBackAsLink(ctx.get(parserCtx), linkType));
          markMissingLinks(view, bindings.exists);
          let timer: ReturnType<typeof setTimeout> | undefined;
          const afterComposition = () => {
            clearTimeout(timer);
            timer = setTimeout(() => {
              if (!view.isDestroyed && !view.composing) list?.refresh();
            }, AFTER_COMPOSITION_MS);
          };
          view.dom.addEventListener("compositionend", afterComposition);
          return {
            update: (view) => {
              markMissingLinks(view, bindings.exists);
              // Half-composed text is not a query yet.
              if (!view.composing) list?.refresh();
            },
            destroy: () => {
              clearTimeout(timer);
              view.dom.removeEventListener("compositionend", afterComposition);
              list?.destroy();
              list = null;
            },
          };
        },
        props: {
          handleKeyDown: (_view, event) => {
            if (!list?.isOpen || event.isComposing) return false;
            switch (event.key) {
              case "ArrowDown":
                list.move(1);
                return true;
              case "ArrowUp":
                list.move(-1);
                return true;
              case "Enter":
              case "Tab":
                list.insert(list.candidates[list.active]);
                return true;
              case "Escape":
                list.close();
                return true;
              default:
                return false;
            }
          },
          handleDOMEvents: {
            blur: () => {
              list?.close();
              return false;
            },
            click: (_view, event) => {
              const link = (event.target as HTMLElement | null)?.closest?.(".wl-link");
              const target = link?.getAttribute("data-target");
              if (!target) return false;
              event.preventDefault();
              event.stopPropagation();
              bindings.open(target);
              return true;
            },
          },
        },
      }),
  );
}
