/// Reading many documents at once for backlinks and the graph.

/// Reads one text file; rejects when it cannot be read.
export type ReadText = (path: string) => Promise<string>;

/// Reads many text files in one request: each path's text, empty for one
/// that cannot be read. Rejects when the request as a whole fails.
export type ReadManyTexts = (paths: string[]) => Promise<Record<string, string>>;

/// How documents are read: one at a time, or in bulk with single reads to
/// fall back on where a bulk request fails.
export type TextReader = ReadText | { one: ReadText; many: ReadManyTexts };

// Single requests kept in flight at once: enough to keep the shell busy, few
// enough that thousands of files do not flood the bridge.
const InFlight = 64;

// Paths per bulk request; the shell takes at most this many at once.
export const BulkChunk = 1000;

/// The texts of the paths, in their order; a failed read counts as empty text.
export async function readTexts(read: TextReader, paths: readonly string[]): Promise<string[]> {
  if (typeof read === "function") return readEach(read, paths);
  const chunks: (readonly string[])[] = [];
  for (let i = 0; i < paths.length; i += BulkChunk) chunks.push(paths.slice(i, i + BulkChunk));
  const parts = await Promise.all(
    chunks.map(async (chunk) => {
      let texts: Record<string, string>;
      try {
        texts = await read.many([...chunk]);
      } catch {
        return readEach(read.one, chunk);
      }
      return chunk.map((path) => (Object.hasOwn(texts, path) && typeof texts[path] === "string" ? texts[path] : ""));
    }),
  );
  return parts.flat();
}

async function readEach(read: ReadText, paths: readonly string[]): Promise<string[]> {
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
