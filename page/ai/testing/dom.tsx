/// Mounting components into jsdom for tests, and driving them like a user.

import { act, type ReactElement } from "react";
import { createRoot } from "react-dom/client";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export function mount(element: ReactElement) {
  const container = document.createElement("div");
  document.body.appendChild(container);
  const root = createRoot(container);
  act(() => root.render(element));
  return {
    container,
    rerender: (next: ReactElement) => act(() => root.render(next)),
    unmount: () => {
      act(() => root.unmount());
      container.remove();
    },
    $: <E extends Element = HTMLElement>(selector: string) => container.querySelector<E>(selector)!,
    $$: <E extends Element = HTMLElement>(selector: string) => [...container.querySelectorAll<E>(selector)],
  };
}

export function click(el: Element) {
  act(() => {
    el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  });
}

/// Sets a field's value the way typing does, so React sees the change.
export function type(el: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement, value: string) {
  const proto = Object.getPrototypeOf(el);
  const setter = Object.getOwnPropertyDescriptor(proto, "value")!.set!;
  act(() => {
    setter.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

export function key(el: Element, k: string) {
  let event!: KeyboardEvent;
  act(() => {
    event = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true });
    el.dispatchEvent(event);
  });
  return event;
}

export const texts = (els: Element[]) => els.map((e) => e.textContent);

export async function settle() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}
