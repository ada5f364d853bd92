/// The kit's block views (list items, tables, code blocks, images) each
/// clean the same few icon strings with the shared HTML sanitiser whenever
/// one is made, so opening a long document cleaned the same icons thousands
/// of times. The shared sanitiser here remembers what a string cleaned to
/// and answers the same string from memory, only where that is certainly
/// the same answer:
/// - a string, with no configuration given with the call;
/// - the shared sanitiser never had hooks or a configuration of its own set
///   (once anything sets one, it cleans every call itself from then on);
/// - nothing was taken out of the string (the `removed` list stays exactly
///   what the sanitiser itself would leave: empty);
/// - short strings, and a bounded number of them.
/// Sanitisers made elsewhere (`createDOMPurify(window)`) are not touched.

import DOMPurify from "dompurify";

const MAX_LENGTH = 8192;
const MAX_ENTRIES = 256;

type Sanitize = typeof DOMPurify.sanitize;
const INSTALLED = Symbol.for("quillbox.sanitize-once");
const CUSTOMISING = ["addHook", "removeHook", "removeHooks", "removeAllHooks", "setConfig", "clearConfig"] as const;

/// Installs the memory on `purify` (the shared sanitiser unless given);
/// installing twice changes nothing.
export function sanitizeOnce(purify: typeof DOMPurify = DOMPurify): void {
  const target = purify as typeof DOMPurify & { [INSTALLED]?: true };
  if (target[INSTALLED]) return;
  target[INSTALLED] = true;

  let customised = false;
  const cleaned = new Map<string, string>();
  for (const name of CUSTOMISING) {
    const original = target[name] as (...args: unknown[]) => unknown;
    (target as unknown as Record<string, unknown>)[name] = (...args: unknown[]) => {
      customised = true;
      cleaned.clear();
      return original.apply(target, args);
    };
  }

  const sanitize = target.sanitize.bind(target) as (dirty: unknown, config?: unknown) => unknown;
  target.sanitize = ((dirty: unknown, ...rest: unknown[]) => {
    if (customised || rest.length > 0 || typeof dirty !== "string" || dirty.length > MAX_LENGTH) return sanitize(dirty, ...rest);
    const known = cleaned.get(dirty);
    if (known !== undefined) {
      target.removed = [];
      return known;
    }
    const clean = sanitize(dirty);
    if (typeof clean === "string" && target.removed.length === 0) {
      if (cleaned.size >= MAX_ENTRIES) cleaned.clear();
      cleaned.set(dirty, clean);
    }
    return clean;
  }) as Sanitize;
}
