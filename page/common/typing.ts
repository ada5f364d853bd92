/// Whether the author is typing: a key, a text input or an input method's
/// composition within the last TYPING_MS. Work for answers that can wait
/// (redrawing a streaming card, drawing more of a long answer) gives way
/// to the keys meanwhile.

/// How long after a key the author still counts as typing.
export const TYPING_MS = 400;

let lastKey = -Infinity;
let listening = false;

function noteKey(): void {
  lastKey = performance.now();
}

function listen(): void {
  if (listening || typeof window === "undefined") return;
  listening = true;
  for (const type of ["keydown", "beforeinput", "compositionupdate"]) {
    window.addEventListener(type, noteKey, { capture: true, passive: true });
  }
}

/// True while the author is typing.
export function typing(now = performance.now()): boolean {
  listen();
  return now - lastKey < TYPING_MS;
}

listen();
