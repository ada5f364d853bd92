/// One run of the workspace search: the files are sent to the shell in
/// parts, a few at a time, and the results are handed on in scan order as
/// soon as every earlier part has answered, so the first results show long
/// before the last file is read. Pinyin matches of the file names are added
/// here, part by part.

import type { SearchFile, SearchHit } from "../platform";
import { matchesPinyin } from "./pinyin";

export type { SearchFile, SearchHit };

/// A file in the results: what the shell found, plus a name found by pinyin.
export interface FileResult extends SearchFile {
  pinyinMatch: boolean;
}

export interface SearchProgress {
  files: FileResult[];
  /// Places listed so far.
  hits: number;
  done: boolean;
  /// The run stopped early because enough places were listed.
  truncated: boolean;
}

export interface SearchDeps {
  findInFiles(paths: string[], query: string): Promise<SearchFile[]>;
  /// pinyin-pro's `match`, when loaded.
  pinyin?: (text: string, pinyin: string, options?: Record<string, unknown>) => number[] | null;
}

/// The first part is small and asked alone, so that it answers at once;
/// later ones are larger and asked a few at a time.
export const FirstPartSize = 30;
export const PartSize = 100;
/// Parts asked for at the same time.
export const PartsInFlight = 3;
/// Places listed before the run stops asking.
export const MostListedHits = 1000;

export function splitIntoParts(paths: readonly string[]): string[][] {
  const parts: string[][] = [];
  for (let i = 0; i < paths.length; ) {
    const size = i === 0 ? FirstPartSize : PartSize;
    parts.push(paths.slice(i, i + size));
    i += size;
  }
  return parts;
}

function nameOf(path: string): string {
  const file = path.slice(path.lastIndexOf("/") + 1);
  const dot = file.lastIndexOf(".");
  return dot > 0 ? file.slice(0, dot) : file;
}

/// The results of one part in its paths' order: the shell's files, and the
/// files whose names match by pinyin.
function mergePart(paths: string[], found: SearchFile[], query: string, deps: SearchDeps): FileResult[] {
  const byPath = new Map(found.map((f) => [f.path, f]));
  const out: FileResult[] = [];
  for (const path of paths) {
    const f = byPath.get(path);
    const pinyinMatch = !!deps.pinyin && !f?.nameMatch && matchesPinyin(deps.pinyin, nameOf(path), query);
    if (f) out.push({ ...f, pinyinMatch });
    else if (pinyinMatch) out.push({ path, nameMatch: false, total: 0, hits: [], pinyinMatch });
  }
  return out;
}

/// Starts a run; `onProgress` is called after each part that adds to the
/// results in order, and once more when the run ends. The returned function
/// cancels the run: nothing is reported after it.
export function runSearch(
  paths: readonly string[],
  query: string,
  deps: SearchDeps,
  onProgress: (progress: SearchProgress) => void,
  onError: (error: unknown) => void,
): () => void {
  const parts = splitIntoParts(paths);
  const answers: (FileResult[] | undefined)[] = new Array(parts.length);
  let cancelled = false;
  let next = 0; // the next part to ask for
  let shown = 0; // parts handed on so far
  const files: FileResult[] = [];
  let hits = 0;
  let truncated = false;

  const finished = () => truncated || shown === parts.length;

  const handOn = () => {
    let added = false;
    while (!truncated && shown < parts.length && answers[shown]) {
      for (const f of answers[shown]!) {
        files.push(f);
        hits += f.hits.length;
        added = true;
      }
      answers[shown] = undefined;
      shown++;
      if (hits >= MostListedHits) truncated = true;
    }
    if (added || finished()) onProgress({ files: files.slice(), hits, done: finished(), truncated });
  };

  const ask = () => {
    const inFlight = shown === 0 ? 1 : PartsInFlight;
    while (!cancelled && !truncated && next < parts.length && next - shown < inFlight) {
      const index = next++;
      deps.findInFiles(parts[index], query).then(
        (found) => {
          if (cancelled) return;
          answers[index] = mergePart(parts[index], found, query, deps);
          handOn();
          if (truncated) cancelled = true;
          else ask();
        },
        (error) => {
          if (cancelled) return;
          cancelled = true;
          onError(error);
        },
      );
    }
  };

  if (parts.length === 0) onProgress({ files: [], hits: 0, done: true, truncated: false });
  else ask();
  return () => {
    cancelled = true;
  };
}

/// How many times the hit's text appears before it in the file: which of
/// its appearances the editor should select.
export function occurrenceOf(text: string, hit: SearchHit): number {
  let n = 0;
  const end = Math.min(hit.offset, text.length);
  for (let i = text.indexOf(hit.match); i >= 0 && i < end; i = text.indexOf(hit.match, i + hit.match.length)) n++;
  return n;
}
