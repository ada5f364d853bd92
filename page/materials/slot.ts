/// The open document's materials, kept per document in the page shell's
/// core: listed by the materials feature, read by the prompts that send them.

import { docSlot } from "../shell/contract";
import type { MaterialRecord } from "./store";

export const Materials = docSlot<readonly MaterialRecord[]>("materials", []);
