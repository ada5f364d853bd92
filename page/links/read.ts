/// Reading many documents at once for backlinks and the graph.

/// Reads one text file; rejects when it cannot be read.
export type ReadText = (path: string) => Promise<string>;

// Requests kept in flight at once: enough to keep the shell busy, few enough
// that thousands of files do not flood the bridge.
const InFlight = 64;

/// The texts of the paths, in their order; a failed read counts as empty text.
export async function readTexts(read: ReadText, paths: readonly string[]): Promise<string[]> {
  const texts = new Array<string>(paths.length).fill("");
  let next = 0;
  const worker = async () => {
    while (next < paths.length) {
      const i = next++;
      try {
        texts[i] = await read(paths[i]);
      } catch {
        texts[i] = "";
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(InFlight, paths.length) }, worker));
  return texts;
}
