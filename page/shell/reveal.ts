/// The page shell appears once, drawn in the carried font. That font comes
/// as faces fetched when text first needs them, so a shell painted at once
/// showed its text in a fallback font and was painted again, whole window,
/// as the faces arrived: a flash of other letter shapes, and the second
/// painting briefly held a second set of the compositor's tiles (about
/// 12 MiB at start-up). Instead the shell's root is laid out hidden (the
/// layout asks for the faces; nothing is painted) and shown when the faces
/// that layout asked for are in, or after a limit with whatever has arrived.
/// Parts drawn later (the editor's placeholder, once the editor is made)
/// fetch their own faces and do not hold the shell back.

/// How long the shell may stay hidden waiting for its faces.
export const REVEAL_LIMIT_MS = 1000;

type Root = { style: { visibility: string }; getBoundingClientRect(): unknown };
type Face = { readonly status: string; readonly loaded: Promise<unknown> };

let shown: Promise<void> = Promise.resolve();
let held: { root: Root; show: () => void } | null = null;

/// Hides `root` until `reveal` is called and the faces it asked for are in.
export function holdUntilRevealed(root: Root): void {
  root.style.visibility = "hidden";
  shown = new Promise<void>((resolve) => {
    held = {
      root,
      show: () => {
        root.style.visibility = "";
        resolve();
      },
    };
  });
}

/// Called once the shell is in the document: lays it out (which starts the
/// fetches of the faces its text needs), then shows it when those of
/// `faces` that are loading have settled, or after `limitMs`. Later calls
/// change nothing.
export function reveal(faces: Iterable<Face> | undefined, limitMs = REVEAL_LIMIT_MS): void {
  if (!held) return;
  const { root, show } = held;
  held = null;
  const timer = setTimeout(show, limitMs);
  const showNow = () => {
    clearTimeout(timer);
    show();
  };
  try {
    root.getBoundingClientRect();
    const asked = [...(faces ?? [])].filter((face) => face.status === "loading").map((face) => face.loaded);
    void Promise.allSettled(asked).then(showNow);
  } catch {
    showNow();
  }
}

/// Settles once the shell is visible (at once when it was never held).
export function whenRevealed(): Promise<void> {
  return shown;
}
