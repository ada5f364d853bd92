/// Whether a panel of the page shell is open, for React views that follow
/// it with `useSyncExternalStore`.

import type { PageShellCore } from "./lifecycle";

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

/// One view per page shell, made when it is first asked for.
export function perShell<T extends object>(make: (core: PageShellCore) => T): (core: PageShellCore) => T {
  const made = new WeakMap<PageShellCore, T>();
  return (core) => {
    let view = made.get(core);
    if (!view) made.set(core, (view = make(core)));
    return view;
  };
}
