/// The OpenCC converters, made once per direction (their dictionaries are
/// large, so this module is loaded only when a conversion is first asked).

import * as OpenCC from "opencc-js";
import type { Convert } from "./script";
import { Directions, type DirectionId } from "./texts";

const made = new Map<DirectionId, Convert>();

export function converterFor(id: DirectionId): Convert {
  let convert = made.get(id);
  if (!convert) {
    const d = Directions.find((x) => x.id === id)!;
    convert = OpenCC.Converter({ from: d.from, to: d.to } as never);
    made.set(id, convert);
  }
  return convert;
}
