import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root,
  base: "/",
  plugins: [react()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL("../build/page", import.meta.url)),
    emptyOutDir: true,
    assetsDir: "assets",
    chunkSizeWarningLimit: 4096,
    // Fonts stay files: inlined, hundreds of small subsets would make the
    // style sheet that blocks the first paint several times larger, and the
    // page only loads the subsets its text uses.
    assetsInlineLimit: (file: string) => (/\.(woff2?|ttf|otf)$/i.test(file) ? false : undefined),
  },
  test: {
    root,
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["**/node_modules/**", "dist/**"],
    environment: "node",
    // The export puts KaTeX's style, as text, into the books it writes.
    css: { include: [/katex\.min\.css/] },
    // The editor tests build a real editor in jsdom; on a loaded machine that
    // can take a while. A bound, not a measure.
    testTimeout: 60_000,
  },
});
