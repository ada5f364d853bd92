/// Block images keep the alternative text the author wrote.
///
/// The kit keeps a block image's display ratio in the alternative text of its
/// Markdown ("![1.00](a.png)"), so an image written "![江边的雾](a.png)"
/// would lose its description on the first save. Here an alternative text is
/// read as a ratio only in the form the kit writes one ("0.75", "1.00");
/// any other text is kept and written back as long as the image has not been
/// resized in the editor, and an image at its natural size gets no ratio
/// written into it.

import { imageBlockSchema } from "@milkdown/kit/component/image-block";

const KIT_RATIO = /^\d+\.\d\d$/;

/// The ratio and the kept description for an alternative text.
export function readImageAlt(alt: string | null | undefined): { ratio: number; alt: string } {
  const text = alt ?? "";
  if (KIT_RATIO.test(text)) {
    const ratio = Number(text);
    return { ratio: ratio > 0 ? ratio : 1, alt: "" };
  }
  return { ratio: 1, alt: text };
}

/// The alternative text written for a block image: its ratio once resized,
/// else the description it came with (often none).
export function writeImageAlt(ratio: number, alt: string): string {
  if (ratio === 1 || !Number.isFinite(ratio)) return alt;
  return ratio.toFixed(2);
}

export const imageBlockWithAlt = imageBlockSchema.extendSchema((previous) => (ctx) => {
  const base = previous(ctx);
  return {
    ...base,
    attrs: { ...base.attrs, alt: { default: "", validate: "string" } },
    parseDOM: [
      {
        tag: 'img[data-type="image-block"]',
        getAttrs: (dom) => {
          const el = dom as HTMLElement;
          return {
            src: el.getAttribute("src") || "",
            caption: el.getAttribute("caption") || "",
            ratio: Number(el.getAttribute("ratio") ?? 1) || 1,
            alt: el.getAttribute("alt") || "",
          };
        },
      },
    ],
    parseMarkdown: {
      match: ({ type }) => type === "image-block",
      runner: (state, node, type) => {
        const { ratio, alt } = readImageAlt(node.alt as string | null);
        state.addNode(type, {
          src: String(node.url ?? ""),
          caption: (node.title as string | null) ?? "",
          ratio,
          alt,
        });
      },
    },
    toMarkdown: {
      match: (node) => node.type.name === "image-block",
      runner: (state, node) => {
        state.openNode("paragraph");
        state.addNode("image", undefined, undefined, {
          title: node.attrs.caption,
          url: node.attrs.src,
          alt: writeImageAlt(node.attrs.ratio, node.attrs.alt),
        });
        state.closeNode();
      },
    },
  };
});
