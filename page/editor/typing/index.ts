/// How much the author types: every editor hands each typed change's count
/// to the listeners here (the day's tally listens).

export { NotTypedMeta, typedCount } from "./tally";

type Listener = (count: number) => void;
const listeners = new Set<Listener>();

/// Hears the count of every typed change from now on; returns the way to stop.
export function onTyped(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function typed(count: number): void {
  for (const l of [...listeners]) l(count);
}
