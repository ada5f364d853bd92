/// The one place where the page shell meets the components and modules of
/// the other features. Each name below is what the page shell places; swap
/// an export here to plug in the real component.

import type { ShellExtensions } from "./lifecycle";

export { PlainEditor as Editor } from "./PlainEditor";
export { Outline } from "../links/Outline";
export { LinkGraph } from "../links/LinkGraph";
export { JournalPanel } from "../journal/JournalPanel";
export {
  SidePanelPlaceholder as SidePanel,
  FloatingToolbarPlaceholder as FloatingToolbar,
  PromptPalettePlaceholder as PromptPalette,
  CardReaderPlaceholder as CardReader,
  SelfPortraitExportPlaceholder as SelfPortraitExport,
} from "./slots";

/// Journal listing, outline, backlinks, materials, copilot, AI settings and
/// the update check, as those features provide them.
export const extensions: ShellExtensions = {};
