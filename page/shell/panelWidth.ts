/// The side panel's width: read from the store at start, clamped while the
/// resize strip is dragged, stored when the drag ends.

export const PanelWidthKey = "quillbox.panelW";
export const MinPanelWidth = 300;
export const MaxPanelWidth = 640;
export const DefaultPanelWidth = 380;

/// The stored width when it lies in 300..640 inclusive, else 380.
export function readPanelWidth(store: Pick<Storage, "getItem">): number {
  const raw = store.getItem(PanelWidthKey);
  if (raw === null || raw.trim() === "") return DefaultPanelWidth;
  const width = Number(raw);
  return Number.isFinite(width) && width >= MinPanelWidth && width <= MaxPanelWidth ? width : DefaultPanelWidth;
}

/// The width for a pointer at `pointerX` in a window `innerWidth` wide: the
/// panel reaches from the pointer to the right edge, in whole pixels.
export function panelWidthAt(innerWidth: number, pointerX: number): number {
  const width = Math.round(innerWidth - pointerX);
  return Math.min(MaxPanelWidth, Math.max(MinPanelWidth, width));
}

export function storePanelWidth(store: Pick<Storage, "setItem">, width: number): void {
  store.setItem(PanelWidthKey, String(width));
}
