/// <reference types="node" />
/// The file-system operations of the shell's service, on the real disk, for
/// module tests. Failures reject with plain strings, as the shell's do.

import { mkdir, readFile, readdir, readlink, realpath, rm, stat, writeFile } from "node:fs/promises";
import { basename, dirname, join, resolve } from "node:path";
import type { MaterialsFs } from "../store";

const text = (e: unknown) => String((e as Error).message ?? e);

async function wrap<T>(work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (e) {
    throw text(e);
  }
}

/// Whether the path, every link followed, lies in `folder`, as the shell decides it.
async function resolvesInside(path: string, folder: string): Promise<boolean> {
  const root = await realpath(folder).catch(() => null);
  if (!root) return false;
  let resolved = await realpath(path).catch(() => null);
  if (!resolved) {
    const target = await readlink(path).then((link) => resolve(dirname(path), link), () => path);
    const parent = await realpath(dirname(target)).catch(() => null);
    if (!parent) return false;
    resolved = join(parent, basename(target));
  }
  return resolved === root || resolved.startsWith(root.endsWith("/") ? root : root + "/");
}

async function checkInside(path: string, within: string | undefined): Promise<void> {
  if (within && !(await resolvesInside(path, within))) throw new Error(`${path} 经由链接指向工作区以外，本程序不在那里读写`);
}

export const nodeFs: MaterialsFs = {
  readTextFile: (path, options = {}) =>
    wrap(async () => {
      await checkInside(path, options.within);
      return new TextDecoder().decode(await readFile(path));
    }),
  writeTextFile: (path, contents, options = {}) =>
    wrap(async () => {
      await checkInside(path, options.within);
      await writeFile(path, contents, { encoding: "utf8", flag: options.createNew ? "wx" : "w" });
    }),
  mkdir: (path, options = {}) => wrap(() => mkdir(path, { recursive: options.recursive !== false })),
  readDir: (path, options = {}) =>
    wrap(async () => {
      await checkInside(path, options.within);
      const out = [];
      for (const name of await readdir(path)) {
        if (options.within && !(await resolvesInside(join(path, name), options.within))) continue;
        // links are followed, like the shell's listing
        const info = await stat(join(path, name)).catch(() => null);
        out.push({ name, isFile: !!info?.isFile(), isDirectory: !!info?.isDirectory() });
      }
      return out;
    }),
  remove: (path) => wrap(() => rm(path)),
};
