/// Whether a panel is open, for React views that follow
/// it with `useSyncExternalStore`.

export interface PanelSwitch {
  subscribe(listener: () => void): () => void;
  isOpen(): boolean;
  open(): void;
  close(): void;
}

export function panelSwitch(): PanelSwitch {
  let open = false;
  const listeners = new Set<() => void>();
  const setOpen = (value: boolean) => {
    if (open === value) return;
    open = value;
    listeners.forEach((l) => l());
  };
  return {
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    isOpen: () => open,
    open: () => setOpen(true),
    close: () => setOpen(false),
  };
}
