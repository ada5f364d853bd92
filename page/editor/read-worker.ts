/// The reading worker: turns Markdown texts into Markdown trees away from
/// the page's thread, in the order they come.

import { syntaxReader } from "./reader-syntax";

const reader = syntaxReader();

self.onmessage = (event: MessageEvent<{ id: number; text: string }>) => {
  const { id, text } = event.data;
  try {
    self.postMessage({ id, tree: reader.parse(text) });
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
};
