#!/usr/bin/env bash
# Builds the release package of this platform, signs it and writes the
# update manifest (docs/releasing.md).
#   QUILLBOX_MINISIGN_KEY     the minisign secret key file (required)
#   QUILLBOX_RELEASE_URL      where the packages will be served
#                             (default https://updates.quillbox.app/updates)
#   QUILLBOX_RELEASE_NOTES    the release notes (default empty)
#   QUILLBOX_RELEASE_DIR      the output folder (default build/release)
# Output in build/release: the package, its .minisig and latest.json. A
# latest.json already there for the same version keeps its other platforms.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLBOX_BUILD:-$here/build}
out=${QUILLBOX_RELEASE_DIR:-$build/release}
key=${QUILLBOX_MINISIGN_KEY:?set QUILLBOX_MINISIGN_KEY to the minisign secret key file}
base=${QUILLBOX_RELEASE_URL:-https://updates.quillbox.app/updates}
version=$(sed -n 's/^project(quillbox VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
arch=$(uname -m)
case $arch in arm64 | aarch64) arch=aarch64 ;; esac

mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
case $(uname -s) in
Darwin)
  target=darwin-$arch
  # The bundle's folder name is part of the package: the updater swaps the
  # installed bundle of the same name.
  cp -R "$build/quillbox.app" "$stage/墨笺Quillbox.app"
  top=墨笺Quillbox.app
  ;;
*)
  target=linux-$arch
  bash "$here/tools/install.sh" tree "$stage/quillbox"
  top=quillbox
  ;;
esac
package=quillbox-$version-$target.tar.gz
tar -czf "$out/$package" -C "$stage" "$top"
minisign -S -s "$key" -m "$out/$package" -x "$out/$package.minisig" \
  -t "quillbox $version $target $(basename "$package")" < /dev/null
node "$here/tools/release-manifest.mjs" "$out/latest.json" "$version" "$target" \
  "$base/$package" "$out/$package.minisig" "${QUILLBOX_RELEASE_NOTES:-}"
echo "Release $version for $target in $out"
