/// Builds one editor: the kit with the program's configuration and
/// plug-ins, in the component's root element, and the handle the page shell
/// changes the document through.

import { Crepe } from "@milkdown/crepe";
import { type Editor, defaultValueCtx, editorViewCtx, parserCtx, serializerCtx } from "@milkdown/kit/core";
import { listener } from "@milkdown/kit/plugin/listener";
import type { Ctx } from "@milkdown/kit/ctx";
import { blockquoteSchema, listItemKeymap, paragraphSchema, syncHeadingIdPlugin, syncListOrderPlugin } from "@milkdown/kit/preset/commonmark";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { Slice } from "@milkdown/kit/prose/model";
import { EditorState, type Selection, TextSelection, type Transaction } from "@milkdown/kit/prose/state";
import type { EditorView } from "@milkdown/kit/prose/view";

import { blockCaret } from "./block-caret";
import { changeReporter, MarkdownCache } from "./change-report";
import "./edit-map";
import "./node-match";
import { loadFacesFor, WAIT_FROM_LENGTH } from "./font-ahead";
import { applyFormat } from "./format";
import { firstPartFrom, firstPartOf, readInSlices } from "./first-part";
import { splitFrontMatter } from "./front-matter";
import { imageBlockWithAlt } from "./image-block-alt";
import { fixImageTitle } from "./image-title";
import { resolveImageAddress, saveImage } from "./images";
import { inputRulesForTypedText } from "./input-rules";
import { SourceKeeper } from "./keep-source";
import { plainListItemView } from "./list-item-view";
import { syncListOrder } from "./list-order";
import { readOnlyGuard } from "./read-only";
import { cjkFriendlyEmphasis, cjkFriendlyStrikethrough, readMarkdownFaithfully } from "./reader";
import { sanitizeOnce } from "./sanitize-once";
import { LAZY_KEY, lazyBlocks } from "./lazy-blocks";
import { drawingInBulk, drawingInBulkNow, standInsForFarBlocks } from "./stand-ins";
import { tableFixersOnlyForTables } from "./table-fixers";
import { ownSelection } from "./own-selection";
import { keepUploadPlaceholders } from "./upload";
import { virtualCursorPerFrame } from "./virtual-cursor";
import { type Habits, sourceMapOf } from "./source-map";
import { configureWriter, keepEdgeSpaces } from "./writer";
import { findPlugin } from "./find/plugin";
import { typingTally } from "./typing/plugin";
import { NotTypedMeta, typed } from "./typing";
import { wikiLinkEditorPlugin, wikiLinkInputRule, wikiLinkRemark, wikiLinkSchema } from "./wiki-link";

export const PLACEHOLDER_TEXT = "开始写作…";
export const IMAGE_UPLOAD_PLACEHOLDER = "粘贴或拖入图片";
/// Shown under a long document's first part while the rest is read.
export const READING_NOTE = "正在读入全文…";

/// Resolves in a task of its own, soon: the page may draw a frame or take
/// a key in between.
const nextTask = () =>
  new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

/// Resolves once a frame has been painted since the call.
const paintedFrame = () =>
  new Promise<void>((resolve) => {
    if (typeof requestAnimationFrame !== "function") return void setTimeout(resolve, 0);
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });

/// What the caret's block holds, for the copilot.
export interface CursorBlock {
  text: string;
  atEnd: boolean;
}

/// The editor handle given to the page shell through `onReady`.
export interface EditorHandle {
  getMarkdown(): string;
  insertMarkdown(markdown: string): void;
  insertQuote(text: string): void;
  getCursorBlock(): CursorBlock | null;
  applyFormat(name: string): void;
  /// Selects the `occurrence`-th (from 0) appearance of a text, such as a
  /// search hit, and scrolls it into view; false when it is not there.
  revealText(text: string, occurrence: number): boolean;
  /// Applies one change made from the editor's state (null: none) as a
  /// single undo step that is not the author's typing.
  transform(make: (state: EditorState) => Transaction | null): boolean;
  /// Shows another version of the document (its file changed on disk) in
  /// this editor, at once: the new text is what a save without edits
  /// writes back, the undo history starts at it, and the caret, the focus
  /// and the scroll stay about where they were. False when the text could
  /// not be read; the editor is then unchanged.
  replaceDocument(markdown: string): boolean;
}

/// The component's current properties, read whenever they are needed.
export interface LiveProps {
  docPath?: string | null;
  wikiLinkTargets?: () => readonly string[];
  wikiLinkExists?: (name: string) => boolean;
  onOpenWikiLink?: (name: string) => void;
  onChange?: (markdown: string) => void;
  /// The document may be read but not changed.
  readOnly?: boolean;
}

export interface BuiltEditor {
  handle: EditorHandle;
  /// The kit's editor, for callers that look inside (tests, measurements).
  editor: Editor;
  setReadOnly(readOnly: boolean): void;
  destroy(): Promise<void>;
}

/// Whether the editor draws its document lazily (its far blocks then stand
/// in until they come near).
const drawsLazily = (view: EditorView): boolean => !!LAZY_KEY.getState(view.state)?.on;

const isBlank = (text: string) => !text || !text.replace(/[\s\u3000\uFEFF\u00A0]/g, "");

/// Shows a document's front matter above the editable surface, as it is.
function frontMatterView(root: HTMLElement, frontMatter: string, shown: HTMLElement | null = null): HTMLElement | null {
  if (!frontMatter) {
    shown?.remove();
    return null;
  }
  const pre = shown ?? document.createElement("pre");
  pre.className = "front-matter";
  pre.textContent = frontMatter.replace(/\s+$/, "");
  if (!shown) root.insertBefore(pre, root.firstChild);
  return pre;
}

/// A text as the editor takes it: the byte order mark and the front matter
/// kept aside, to be written back as they were, and the body it shows.
function splitForEditor(text: string): { frontMatterText: string; frontMatter: string; afterFrontMatter: string; body: string } {
  const bom = text.startsWith("\uFEFF") ? "\uFEFF" : "";
  const { frontMatter: frontMatterText, body } = splitFrontMatter(text.slice(bom.length));
  // Text written after a front matter that nothing followed is set off from
  // it by a blank line.
  const afterFrontMatter = frontMatterText && !body.trim() && !/\n[ \t]*\r?\n$/.test(frontMatterText) ? (/\r\n/.test(frontMatterText) ? "\r\n" : "\n") : "";
  return { frontMatterText, frontMatter: bom + frontMatterText, afterFrontMatter, body };
}

// While the journal's ignite questions (`jr-ignite`, put into the editor
// pane and taken out of it as a whole) stand over the editor, the
// placeholder would read as one more question; it is not drawn then.
function watchIgniteOverlay(root: HTMLElement): () => void {
  const pane = root.closest(".editor-pane");
  if (!pane) return () => {};
  const sync = () => root.classList.toggle("placeholder-off", !!pane.querySelector(".jr-ignite"));
  sync();
  const observer = new MutationObserver(sync);
  observer.observe(pane, { childList: true });
  return () => observer.disconnect();
}

// The Markdown of the document as opened is written in idle moments, a few
// blocks at a time, so that the first change reported costs no more than
// the blocks it touched.
function prepareWhenIdle(cache: MarkdownCache, doc: ProseNode): () => void {
  const idle = window.requestIdleCallback ?? ((fn: IdleRequestCallback) => setTimeout(() => fn({ didTimeout: false, timeRemaining: () => 8 }), 1));
  const cancel = window.cancelIdleCallback ?? clearTimeout;
  let stopped = false;
  let handle = 0;
  const step = (deadline: IdleDeadline) => {
    if (stopped) return;
    if (!cache.prepare(doc, () => deadline.timeRemaining() > 2)) handle = idle(step) as number;
  };
  handle = idle(step) as number;
  return () => {
    stopped = true;
    cancel(handle);
  };
}

/// The element whose scrolling moves the editor's surface.
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let at: HTMLElement | null = element.parentElement; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if ((overflowY === "auto" || overflowY === "scroll") && at.scrollHeight > at.clientHeight) return at;
  }
  return null;
}

/// Where the `occurrence`-th (from 0) appearance of `text` within a text
/// block lies, or the last one when there are fewer.
function findInTextblocks(doc: ProseNode, text: string, occurrence: number): { from: number; to: number } | null {
  if (!text) return null;
  let found: { from: number; to: number } | null = null;
  let seen = 0;
  doc.descendants((node, pos) => {
    if (seen > occurrence) return false;
    if (!node.isTextblock) return true;
    const content = node.textBetween(0, node.content.size, undefined, "\ufffc");
    for (let i = content.indexOf(text); i >= 0 && seen <= occurrence; i = content.indexOf(text, i + text.length)) {
      found = { from: pos + 1 + i, to: pos + 1 + i + text.length };
      seen++;
    }
    return false;
  });
  return found;
}

/// Builds an editor in `root` showing `text`. Resolves once the editor is
/// ready; the caller decides whether it still wants it.
/// `wanted` is asked before the slow steps of a long opening; once it says
/// no, the editor is handed back as it is, for the caller to destroy.
export async function buildEditor(root: HTMLElement, text: string, live: () => LiveProps, wanted: () => boolean = () => true): Promise<BuiltEditor> {
  sanitizeOnce();
  // A byte order mark and a front-matter block are kept aside and written
  // back as they were.
  let { frontMatterText, frontMatter, afterFrontMatter, body } = splitForEditor(text);
  const docPath = () => live().docPath ?? null;
  let frontMatterDom = frontMatterView(root, frontMatterText);
  // Fetched while the editor is set up; for a long document, waited for
  // before its first layout.
  const faces = loadFacesFor(root, body);
  // A long document is built with its first part, shown, and then given
  // the whole text (below); its first layout waits only for the first
  // part's faces, the whole one for the rest.
  const firstPart = body.length >= firstPartFrom() ? firstPartOf(body) : null;
  const firstFaces = firstPart === null ? faces : loadFacesFor(root, firstPart);

  const crepe = new Crepe({
    root,
    defaultValue: firstPart ?? body,
    featureConfigs: {
      // The drawn caret is added below, measured once per frame.
      [Crepe.Feature.Cursor]: { virtual: false },
      [Crepe.Feature.Placeholder]: { text: PLACEHOLDER_TEXT, mode: "block" },
      [Crepe.Feature.ImageBlock]: {
        onUpload: (file: File) => saveImage(file, docPath()),
        proxyDomURL: (address: string) => resolveImageAddress(address, docPath()),
        inlineUploadPlaceholderText: IMAGE_UPLOAD_PLACEHOLDER,
        blockUploadPlaceholderText: IMAGE_UPLOAD_PLACEHOLDER,
      },
    },
  });

  // The remembered cursor: the end of the most recent selection.
  let cursor: number | null = null;
  // The document as opened, once the kit has settled it, and its Markdown.
  let openedDoc: ProseNode | null = null;
  let openedMarkdown: string | null = null;
  let lastReported = text;
  // How the author writes, for the blocks that are written anew.
  let habits: Habits = {};

  const editor = crepe.editor;
  const action = <T>(fn: (ctx: Ctx) => T): T => editor.action(fn);
  // Heading ids are not used here (the outline finds headings by their
  // order), and keeping them walks the whole document on every change.
  // The kit's change listener writes the whole document as Markdown when
  // it starts and on every change; the change reporter below replaces it.
  // The kit's list numbering walks the whole document on every change; the
  // program's own looks at the changed blocks only.
  await editor.remove([syncHeadingIdPlugin, syncListOrderPlugin, listener]);
  editor
    .config((ctx) => configureWriter(ctx, () => habits))
    .config(inputRulesForTypedText)
    .config(keepUploadPlaceholders)
    .use(fixImageTitle)
    .use(readMarkdownFaithfully)
    .use(cjkFriendlyEmphasis)
    .use(cjkFriendlyStrikethrough)
    .use(keepEdgeSpaces)
    .use(imageBlockWithAlt)
    .use(listItemKeymap)
    .use(plainListItemView)
    .use(standInsForFarBlocks)
    .use(tableFixersOnlyForTables)
    .use(syncListOrder)
    .use(virtualCursorPerFrame)
    .use(blockCaret(() => root))
    .use(
      changeReporter(() => ({
        changed: reportChange,
        selected: (selection) => {
          cursor = selection.to;
        },
      })),
    )
    .use(findPlugin)
    .use(readOnlyGuard)
    .use(lazyBlocks)
    .use(ownSelection)
    .use(typingTally(typed))
    .use(wikiLinkRemark)
    .use(wikiLinkSchema)
    .use(wikiLinkInputRule)
    .use(
      wikiLinkEditorPlugin({
        root: () => root,
        targets: () => live().wikiLinkTargets?.() ?? [],
        exists: (name) => live().wikiLinkExists?.(name) ?? false,
        open: (name) => live().onOpenWikiLink?.(name),
      }),
    );

  // The Markdown of a document: the text as opened while the document is
  // what was opened, so a document nobody changed never reads as changed;
  // otherwise the blocks left alone as they were read and the rest written
  // anew (`SourceKeeper`). Without a source for its blocks (nothing was
  // read), the whole document is written.
  let cache: MarkdownCache | null = null;
  let keeper: SourceKeeper | null = null;
  const markdownOf = (ctx: Ctx, doc: ProseNode): string => {
    if (!openedDoc || doc.eq(openedDoc)) return text;
    if (keeper) return frontMatter + afterFrontMatter + keeper.markdown(doc);
    cache ??= new MarkdownCache(ctx.get(serializerCtx));
    const markdown = frontMatter + afterFrontMatter + cache.markdown(doc);
    openedMarkdown ??= frontMatter + cache.markdown(openedDoc);
    return markdown === openedMarkdown ? text : markdown;
  };

  function reportChange(doc: ProseNode): void {
    if (!openedDoc) return;
    const next = action((ctx) => markdownOf(ctx, doc));
    if (next === lastReported) return;
    lastReported = next;
    live().onChange?.(next);
  }

  let stopWatching = () => {};
  // A long document as read in steps (null: as the kit read it).
  let readDoc: ProseNode | null = null;
  try {
    if (body.length >= WAIT_FROM_LENGTH) await firstFaces;
    // A long document is built out of the layout, for the reason the whole
    // of a book is put in so (`readWhole`).
    const outOfLayout = firstPart === null && body.length >= WAIT_FROM_LENGTH;
    if (outOfLayout) root.style.display = "none";
    try {
      await drawingInBulk(drawsLazily, () => crepe.create());
    } finally {
      if (outOfLayout) root.style.removeProperty("display");
    }
    if (firstPart !== null) readDoc = await readWhole();
  } catch (error) {
    frontMatterDom?.remove();
    throw error;
  }

  // The first part is on screen, inert, while the whole text is read; then
  // the whole document takes its place, in a fresh state like any other
  // opening's (nothing could be changed in the first part). Gives the
  // document as read, or null when it was not (no longer wanted).
  async function readWhole(): Promise<ProseNode | null> {
    const note = document.createElement("div");
    note.className = "editor-reading";
    note.textContent = READING_NOTE;
    root.inert = true;
    root.append(note);
    try {
      await paintedFrame();
      await faces;
      if (!wanted()) return null;
      const whole = await readInSlices(action((ctx) => ctx.get(parserCtx)), body, nextTask, wanted);
      if (!whole) return null;
      action((ctx) => {
        ctx.set(defaultValueCtx, body);
        const view = ctx.get(editorViewCtx);
        // Out of the layout while the whole is put in: a measurement made
        // before the long document's far blocks are given their parts
        // would lay out every block of it (a second and more in a book).
        const box = view.dom.parentElement ?? view.dom;
        const scroller = scrollerOf(view.dom);
        const scrollTop = scroller?.scrollTop ?? 0;
        box.style.display = "none";
        try {
          const state = EditorState.create({ doc: whole, plugins: view.state.plugins });
          drawingInBulkNow(drawsLazily, () => view.updateState(state));
        } finally {
          box.style.removeProperty("display");
          if (scroller) scroller.scrollTop = scrollTop;
        }
      });
      return whole;
    } catch (error) {
      await crepe.destroy();
      throw error;
    } finally {
      note.remove();
      root.inert = false;
    }
  }

  // The document in the view becomes the one opened: let the kit's own
  // fixing plug-ins (tables, the trailing paragraph, list numbers) run once
  // now, so what they change counts as opened, and write the blocks left
  // alone from now on as `parsedDoc` was read.
  let stopPreparing = () => {};
  const adopt = (ctx: Ctx, parsedDoc: ProseNode) => {
    const view = ctx.get(editorViewCtx);
    view.dispatch(view.state.tr.setMeta("addToHistory", false));
    openedDoc = view.state.doc;
    openedMarkdown = null;
    stopPreparing();
    stopPreparing = () => {};
    const map = sourceMapOf(parsedDoc);
    if (map) {
      habits = map.habits;
      keeper = new SourceKeeper(openedDoc, parsedDoc, map, ctx.get(serializerCtx));
      cache = null;
    } else {
      habits = {};
      keeper = null;
      cache = new MarkdownCache(ctx.get(serializerCtx));
    }
  };

  action((ctx) => {
    const view = ctx.get(editorViewCtx);
    // The kit's block handle marks the surface as not being dragged on every
    // key; the first mark, on the first key, made the engine restyle the
    // whole document (its style sheet has a rule for every element under a
    // dragged surface). Marked now, before the document is first laid out.
    view.dom.dataset.dragging ??= "false";
    adopt(ctx, readDoc ?? view.state.doc);
    cursor = null;
  });
  if (cache) stopPreparing = prepareWhenIdle(cache, openedDoc!);
  stopWatching = watchIgniteOverlay(root);

  const handle: EditorHandle = {
    getMarkdown: () => action((ctx) => markdownOf(ctx, ctx.get(editorViewCtx).state.doc)),

    insertMarkdown: (markdown) => {
      if (isBlank(markdown)) return;
      action((ctx) => {
        const view = ctx.get(editorViewCtx);
        const parsed = ctx.get(parserCtx)(markdown);
        if (!parsed) return;
        const { state } = view;
        const size = state.doc.content.size;
        const at = cursor === null ? size : Math.min(Math.max(cursor, 0), size);
        const tr = state.tr.setSelection(TextSelection.near(state.doc.resolve(at)));
        tr.replaceSelection(new Slice(parsed.content, 0, 0)).scrollIntoView();
        view.dispatch(tr.setMeta(NotTypedMeta, true));
      });
    },

    insertQuote: (quoted) => {
      if (isBlank(quoted)) return;
      action((ctx) => {
        const view = ctx.get(editorViewCtx);
        const { state } = view;
        let at = state.doc.content.size;
        if (cursor !== null && cursor <= state.doc.content.size) {
          try {
            const $pos = state.doc.resolve(cursor);
            at = $pos.depth > 0 ? $pos.after(1) : cursor;
          } catch {
            at = state.doc.content.size;
          }
        }
        const paragraph = paragraphSchema.type(ctx);
        const quote = blockquoteSchema.type(ctx).create(null, paragraph.create(null, state.schema.text(quoted)));
        const tr = state.tr.insert(at, [quote, paragraph.create()]);
        const inside = at + quote.nodeSize + 1;
        tr.setSelection(TextSelection.create(tr.doc, inside)).scrollIntoView();
        view.dispatch(tr.setMeta(NotTypedMeta, true));
        cursor = inside;
        view.focus();
      });
    },

    getCursorBlock: () => {
      if (cursor === null) return null;
      return action((ctx) => {
        const { selection } = ctx.get(editorViewCtx).state;
        const block = selection.$from.parent;
        if (!block.isTextblock) return null;
        const atEnd = selection.empty && selection.$from.parentOffset === block.content.size;
        return { text: block.textContent, atEnd };
      });
    },

    applyFormat: (name) => action((ctx) => applyFormat(ctx, name)),

    transform: (make) =>
      action((ctx) => {
        const view = ctx.get(editorViewCtx);
        const tr = make(view.state);
        if (!tr) return false;
        view.dispatch(tr.setMeta(NotTypedMeta, true));
        view.focus();
        return true;
      }),

    revealText: (text, occurrence) =>
      action((ctx) => {
        const view = ctx.get(editorViewCtx);
        const at = findInTextblocks(view.state.doc, text, occurrence);
        if (!at) return false;
        view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at.from, at.to)).scrollIntoView());
        view.focus();
        return true;
      }),

    replaceDocument: (markdown) =>
      action((ctx) => {
        const view = ctx.get(editorViewCtx);
        const parts = splitForEditor(markdown);
        // Read the way the editor read its first text, with the same reader.
        let parsed: ProseNode | null;
        try {
          parsed = ctx.get(parserCtx)(parts.body);
        } catch {
          parsed = null;
        }
        if (!parsed) return false;
        const { state } = view;
        const scroller = scrollerOf(view.dom);
        const scrollTop = scroller?.scrollTop ?? 0;
        // The caret keeps its place in the text the other version left as
        // it was: before the first difference, or as far from the end as it
        // was when it is after the last one.
        let head = state.selection.head;
        const start = state.doc.content.findDiffStart(parsed.content);
        const end = state.doc.content.findDiffEnd(parsed.content);
        if (start !== null && head > start && end && head >= end.a) head = end.b + (head - end.a);
        head = Math.max(0, Math.min(head, parsed.content.size));
        let selection: Selection | undefined;
        try {
          selection = TextSelection.near(parsed.resolve(head));
        } catch {
          selection = undefined;
        }
        text = markdown;
        ({ frontMatterText, frontMatter, afterFrontMatter, body } = parts);
        frontMatterDom = frontMatterView(root, frontMatterText, frontMatterDom);
        // Read by the writer for links written as bare addresses.
        ctx.set(defaultValueCtx, body);
        lastReported = markdown;
        // A fresh state with the same plug-ins: their states start at the
        // new document, and the undo history starts there too, so undo never
        // brings the replaced text back.
        // (The plug-ins' views are made anew with their states, and the
        // focus, if the author was writing, goes back to the surface.)
        const focused = view.hasFocus();
        view.updateState(EditorState.create({ doc: parsed, plugins: state.plugins, selection }));
        adopt(ctx, parsed);
        if (focused && !view.hasFocus()) view.focus();
        if (cache) stopPreparing = prepareWhenIdle(cache, openedDoc!);
        if (scroller) scroller.scrollTop = scrollTop;
        return true;
      }),
  };

  if (live().readOnly) crepe.setReadonly(true);

  return {
    handle,
    editor,
    setReadOnly: (readOnly) => void crepe.setReadonly(readOnly),
    destroy: async () => {
      stopWatching();
      stopPreparing();
      frontMatterDom?.remove();
      await crepe.destroy();
    },
  };
}
