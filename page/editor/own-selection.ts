/// The editor keeps its own selection; the page's framework is told the
/// surface is not one of the fields whose selection it keeps.
///
/// Before and after every update it makes anywhere on the page, the
/// framework (React) notes the selection of the focused element and, when
/// that element is editable text, counts the characters up to the
/// selection's ends by walking every text node before them. In a book-length
/// document that walk runs over the whole book on every key the author types
/// (the day's tally in the title bar updates per key) and on every change
/// report. The framework makes that walk only when the element reports
/// `contentEditable` as "true"; the editor's surface reports "inherit" to
/// script instead. The attribute, and so what the engine lets the author
/// edit, is untouched, and the editor itself puts the selection back
/// whenever it has to.

import { Plugin, PluginKey } from "@milkdown/kit/prose/state";
import { $prose } from "@milkdown/kit/utils";

const native = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "contentEditable");

export function hideFromFrameworkSelection(element: HTMLElement): void {
  if (!native?.get || !native.set) return;
  const { get, set } = native;
  Object.defineProperty(element, "contentEditable", {
    configurable: true,
    get(this: HTMLElement) {
      const value = get.call(this) as string;
      return value === "true" ? "inherit" : value;
    },
    set(this: HTMLElement, value: string) {
      set.call(this, value);
    },
  });
}

export const ownSelection = $prose(
  () =>
    new Plugin({
      key: new PluginKey("quillbox-own-selection"),
      view: (view) => {
        hideFromFrameworkSelection(view.dom);
        return {};
      },
    }),
);
