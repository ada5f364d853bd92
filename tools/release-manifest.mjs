// Writes or extends the update manifest (docs/releasing.md) with one
// platform's package.
// node tools/release-manifest.mjs <latest.json> <version> <target> <url> <signature file> [notes]
import { existsSync, readFileSync, writeFileSync, renameSync } from "node:fs";

const [file, version, target, url, signatureFile, notes = ""] = process.argv.slice(2);
if (!file || !version || !target || !url || !signatureFile) {
  console.error("usage: release-manifest.mjs <latest.json> <version> <target> <url> <signature file> [notes]");
  process.exit(2);
}
let manifest = { version, notes, pub_date: new Date().toISOString().replace(/\.\d+Z$/, "Z"), platforms: {} };
if (existsSync(file)) {
  const old = JSON.parse(readFileSync(file, "utf8"));
  // Other platforms of the same version stay; an older manifest is replaced.
  if (old.version === version) manifest = { ...old, notes: notes || old.notes, platforms: { ...old.platforms } };
}
manifest.platforms[target] = { url, signature: readFileSync(signatureFile).toString("base64") };
writeFileSync(file + ".tmp", JSON.stringify(manifest, null, 2) + "\n");
renameSync(file + ".tmp", file);
