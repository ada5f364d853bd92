/// The table of running model requests: each under its id with the way to
/// cancel it. A document switch cancels them all.

import type { RequestTable } from "./contract";

export class Requests implements RequestTable {
  private readonly running = new Map<string, () => void>();

  enterRequest(id: string, cancel: () => void): void {
    this.cancelRequest(id);
    this.running.set(id, cancel);
  }

  finishRequest(id: string, cancel?: () => void): void {
    if (!cancel || this.running.get(id) === cancel) this.running.delete(id);
  }

  cancelRequest(id: string): void {
    const cancel = this.running.get(id);
    this.running.delete(id);
    if (cancel) {
      try {
        cancel();
      } catch {
        // a request that cannot be cancelled any more has ended anyway
      }
    }
  }

  cancelAll(): void {
    for (const id of [...this.running.keys()]) this.cancelRequest(id);
  }

  get ids(): string[] {
    return [...this.running.keys()];
  }
}
