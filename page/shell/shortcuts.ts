/// The page's keyboard shortcuts. Format keys are matched by physical key
/// position (so they work with any keyboard layout and with ⌥ held, which
/// changes the character on a Mac); the others by the key's character.

/// The parts of a key event the shortcuts look at.
export interface KeyInfo {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export type ShortcutAction =
  | "save"
  | "save-as"
  | "open-file"
  | "open-workspace"
  | "new-document"
  | "today-journal"
  | "toggle-palette"
  | "toggle-tree"
  | "close-window"
  | "toggle-settings"
  | "workspace-search"
  | "find"
  | "replace";

export type Shortcut = { kind: "format"; format: string } | { kind: "action"; action: ShortcutAction };

/// ⌘ is the Command key on a Mac and the Control key elsewhere.
export function isMacPlatform(): boolean {
  const nav = typeof navigator === "undefined" ? undefined : navigator;
  return !!nav && /Mac/i.test(nav.platform || nav.userAgent);
}

type Mods = "cmd" | "cmd-opt" | "ctrl-shift";

const FormatKeys: { code: string; mods: Mods; format: string; shiftAllowed?: boolean }[] = [
  { code: "Digit0", mods: "cmd", format: "paragraph" },
  { code: "Digit1", mods: "cmd", format: "h1" },
  { code: "Digit2", mods: "cmd", format: "h2" },
  { code: "Digit3", mods: "cmd", format: "h3" },
  { code: "Digit4", mods: "cmd", format: "h4" },
  { code: "Digit5", mods: "cmd", format: "h5" },
  { code: "Digit6", mods: "cmd", format: "h6" },
  { code: "Equal", mods: "cmd", format: "promote-heading", shiftAllowed: true },
  { code: "Minus", mods: "cmd", format: "demote-heading" },
  { code: "KeyQ", mods: "cmd-opt", format: "blockquote" },
  { code: "KeyO", mods: "cmd-opt", format: "ordered-list" },
  { code: "KeyU", mods: "cmd-opt", format: "bullet-list" },
  { code: "KeyX", mods: "cmd-opt", format: "task-list" },
  { code: "KeyC", mods: "cmd-opt", format: "code-block" },
  { code: "KeyT", mods: "cmd-opt", format: "table" },
  { code: "Minus", mods: "cmd-opt", format: "hr" },
  { code: "Backquote", mods: "ctrl-shift", format: "inline-code" },
  { code: "KeyX", mods: "ctrl-shift", format: "strike" },
];

function modsMatch(e: KeyInfo, mods: Mods, shiftAllowed: boolean, mac: boolean): boolean {
  // On a Mac ⌘ and ⌃ are different keys; elsewhere ⌘ is Control and the
  // Meta key plays no part.
  const cmd = mac ? e.metaKey : e.ctrlKey;
  const otherCtrl = mac ? e.ctrlKey : e.metaKey;
  switch (mods) {
    case "cmd":
      return cmd && !otherCtrl && !e.altKey && (shiftAllowed || !e.shiftKey);
    case "cmd-opt":
      return cmd && !otherCtrl && e.altKey && !e.shiftKey;
    case "ctrl-shift":
      return e.ctrlKey && !e.metaKey && e.shiftKey && !e.altKey;
  }
}

/// The format a key applies when it comes from inside the editor, or null.
export function formatForKey(e: KeyInfo, mac = isMacPlatform()): string | null {
  for (const k of FormatKeys) {
    if (k.code === e.code && modsMatch(e, k.mods, !!k.shiftAllowed, mac)) return k.format;
  }
  return null;
}

/// The page-wide actions by the key's character: the action without ⇧ and
/// the one with ⇧ (null where the table has no such combination).
const ActionKeys: Record<string, [ShortcutAction | null, ShortcutAction | null]> = {
  s: ["save", "save-as"],
  o: ["open-file", "open-workspace"],
  n: ["new-document", null],
  d: ["today-journal", null],
  j: ["toggle-palette", null],
  b: [null, "toggle-tree"],
  f: ["find", "workspace-search"],
  w: ["close-window", null],
  ",": ["toggle-settings", null],
};

/// The page-wide action a key stands for, or null. Only the exact
/// combinations act: ⌘ (or, on a Mac, ⌃) alone, with ⇧ where the table says
/// so, and never with ⌥: Ctrl+Alt is how many keyboards type letters.
export function actionForKey(e: KeyInfo, mac = isMacPlatform()): ShortcutAction | null {
  // Replace is ⌥⌘F on a Mac (⌘H hides the application there) and Ctrl+H
  // elsewhere; ⌥ changes the character, so the key's position is matched.
  if (mac && e.metaKey && e.altKey && !e.ctrlKey && !e.shiftKey && e.code === "KeyF") return "replace";
  if (!mac && e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "h") return "replace";
  if (e.altKey) return null;
  const held = mac ? (e.metaKey ? 1 : 0) + (e.ctrlKey ? 1 : 0) : e.ctrlKey && !e.metaKey ? 1 : 0;
  if (held !== 1) return null;
  const actions = ActionKeys[e.key.toLowerCase()];
  return actions ? actions[e.shiftKey ? 1 : 0] : null;
}

/// What a key-down means: nothing unless ⌘ or ⌃ is held; a format key when
/// it comes from the editor's editing surface; otherwise a page action.
export function shortcutFor(e: KeyInfo, inEditor: boolean, mac = isMacPlatform()): Shortcut | null {
  if (!e.metaKey && !e.ctrlKey) return null;
  if (inEditor) {
    const format = formatForKey(e, mac);
    if (format) return { kind: "format", format };
  }
  const action = actionForKey(e, mac);
  return action ? { kind: "action", action } : null;
}
