/// <reference types="node" />
/// The file-system operations of the shell's service, on the real disk, for
/// module tests. Failures reject with plain strings, as the shell's do.

import { mkdir, readFile, readdir, rm, stat, writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { MaterialsFs } from "../store";

const text = (e: unknown) => String((e as Error).message ?? e);

async function wrap<T>(work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (e) {
    throw text(e);
  }
}

export const nodeFs: MaterialsFs = {
  readTextFile: (path) => wrap(async () => new TextDecoder().decode(await readFile(path))),
  writeTextFile: (path, contents, options = {}) =>
    wrap(() => writeFile(path, contents, { encoding: "utf8", flag: options.createNew ? "wx" : "w" })),
  mkdir: (path, options = {}) => wrap(() => mkdir(path, { recursive: options.recursive !== false })),
  readDir: (path) =>
    wrap(async () => {
      const out = [];
      for (const name of await readdir(path)) {
        // links are followed, like the shell's listing
        const info = await stat(join(path, name)).catch(() => null);
        out.push({ name, isFile: !!info?.isFile(), isDirectory: !!info?.isDirectory() });
      }
      return out;
    }),
  remove: (path) => wrap(() => rm(path)),
};
