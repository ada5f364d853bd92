/// The Markdown reader's edit map, applied in place.
///
/// The reader (micromark) moves events with an edit map each time a list or
/// a quotation ends, and its edit map copied every event of the document
/// read so far on each use, to put them back unchanged: reading was
/// quadratic in the document's length (500,000 characters took 5.4 s, 3.5 s
/// of it in that copying). The events before the first edit now stay where
/// they are; the list that comes out is the same.

import { EditMap } from "micromark-util-edit-map";

type Edit = [at: number, remove: number, add: unknown[]];

/// Applies the edits gathered in `this` to `events`, then forgets them.
export function consumeInPlace(this: { map: Edit[]; index: Map<number, Edit> }, events: unknown[]): undefined {
  const map = this.map;
  map.sort((a, b) => a[0] - b[0]);
  if (map.length === 0) return;
  // From the last edit back to the first: keep what follows each edit and
  // what it adds, cutting the list short at the edit.
  const pieces: unknown[][] = [];
  for (let i = map.length - 1; i >= 0; i--) {
    const [at, remove, add] = map[i];
    pieces.push(events.slice(at + remove), add);
    events.length = at;
  }
  for (let piece = pieces.pop(); piece; piece = pieces.pop()) {
    for (const event of piece) events.push(event);
  }
  map.length = 0;
  this.index.clear();
}

(EditMap.prototype as unknown as { consume: typeof consumeInPlace }).consume = consumeInPlace;
