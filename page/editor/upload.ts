/// Images pasted one after another, while the first is still being stored.
///
/// The kit marks where each pasted image will go and inserts the image there
/// once it is stored. An image block inserted at the end of a paragraph (or
/// in a table cell) closes what holds it, and a second mark at the same
/// place, looking forward, was dropped with it: the second image was stored
/// but never shown nor written into the document. These marks look backward
/// and so stay where they were set. Images whose marks share one place come
/// in the reverse order of their arrival there (the later one first); images
/// dropped together are stored together and keep their order.

import type { Ctx } from "@milkdown/kit/ctx";
import { uploadConfig } from "@milkdown/kit/plugin/upload";
import { Decoration } from "@milkdown/kit/prose/view";

// The kit's own text for an image being stored.
const IN_PROGRESS = "Upload in progress...";

export function keepUploadPlaceholders(ctx: Ctx): void {
  ctx.update(uploadConfig.key, (options) => ({
    ...options,
    uploadWidgetFactory: (pos, spec) => {
      const widget = document.createElement("span");
      widget.textContent = IN_PROGRESS;
      return Decoration.widget(pos, widget, { ...spec, side: -1 });
    },
  }));
}
