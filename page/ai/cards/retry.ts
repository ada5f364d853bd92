/// Who runs a card again. A feature that puts cards in the answer list
/// registers how it retries its own; the reviews retry the rest.

type Retry<C> = (card: C) => boolean;

const registries = new WeakMap<object, Retry<unknown>[]>();

/// Registers `retry` for the cards of `owner` (a page shell core); it
/// answers true for a card it took.
export function addCardRetry<C>(owner: object, retry: Retry<C>): void {
  const list = registries.get(owner) ?? [];
  list.push(retry as Retry<unknown>);
  registries.set(owner, list);
}

/// Runs the card again with the first registered owner that takes it; false when none does.
export function retryRegistered(owner: object, card: unknown): boolean {
  return (registries.get(owner) ?? []).some((retry) => retry(card));
}
