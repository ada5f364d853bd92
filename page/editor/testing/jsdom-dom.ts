/// What jsdom lacks for the kit: observers and layout measurements, which
/// get empty answers.

function emptyRects() {
  return { length: 0, item: () => null, [Symbol.iterator]: function* () {} };
}

function zeroRect() {
  return { x: 0, y: 0, width: 0, height: 0, top: 0, left: 0, right: 0, bottom: 0, toJSON: () => ({}) };
}

let patched = false;
export function patchDom(): void {
  if (patched) return;
  patched = true;
  const g = globalThis as Record<string, unknown>;
  class NoopObserver {
    observe() {}
    unobserve() {}
    disconnect() {}
  }
  g.IntersectionObserver ??= NoopObserver;
  g.ResizeObserver ??= NoopObserver;
  (document as unknown as Record<string, unknown>).elementFromPoint ??= () => null;
  for (const proto of [Element.prototype, Range.prototype] as unknown as Record<string, unknown>[]) {
    proto.getClientRects = emptyRects;
    proto.getBoundingClientRect = zeroRect;
  }
  (Element.prototype as unknown as Record<string, unknown>).scrollIntoView = () => {};
}

patchDom();
