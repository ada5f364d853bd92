#!/usr/bin/env bash
# Installs the built program under a prefix, or removes it again.
#   tools/install.sh install <prefix> [destdir]
#   tools/install.sh uninstall <prefix> [destdir]
#   tools/install.sh tree <folder>        only the program's tree (for releases)
# The program lives in one tree, <prefix>/lib/quillbox, which the updater
# replaces as a whole; <prefix>/bin/quillbox links to it. The desktop entry
# and the icons go to <prefix>/share.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLBOX_BUILD:-$here/build}
icons=$build/cmake/icons
id=com.quillbox.app
sizes="16 24 32 48 64 128 256 512"
version=$(sed -n 's/^project(quillbox VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")

# The tree: the executable, the marker the updater looks for, the icon folder.
make_tree() {
  local tree=$1
  [ -x "$build/quillbox" ] || { echo "$build/quillbox is missing: run 'make build' first" >&2; exit 1; }
  [ -f "$icons/icons/icon.icns" ] || { echo "$icons is missing: run 'make build' first" >&2; exit 1; }
  mkdir -p "$tree/icons"
  install -m 755 "$build/quillbox" "$tree/quillbox"
  install -m 644 "$icons"/icons/* "$tree/icons/"
  printf '%s\n' "$version" > "$tree/.quillbox-tree"
}

action=${1:?usage: install.sh install|uninstall <prefix> [destdir] | tree <folder>}
case $action in
tree)
  make_tree "${2:?folder}"
  ;;
install)
  prefix=${2:?prefix}
  root=${3:-}$prefix
  # A new tree is made beside the old one and takes its place.
  mkdir -p "$root/lib" "$root/bin" "$root/share/applications"
  staging=$(mktemp -d "$root/lib/.quillbox-install-XXXXXX")
  make_tree "$staging/quillbox"
  rm -rf "$root/lib/quillbox"
  mv "$staging/quillbox" "$root/lib/quillbox"
  rmdir "$staging"
  ln -sfn ../lib/quillbox/quillbox "$root/bin/quillbox"
  sed "s#@BINDIR@#$prefix/bin#g" "$here/packaging/linux/$id.desktop" > "$root/share/applications/$id.desktop"
  chmod 644 "$root/share/applications/$id.desktop"
  for n in $sizes; do
    install -D -m 644 "$icons/hicolor/$n.png" "$root/share/icons/hicolor/${n}x${n}/apps/$id.png"
  done
  install -D -m 644 "$here/packaging/icons/quillbox.svg" "$root/share/icons/hicolor/scalable/apps/$id.svg"
  if [ -z "${3:-}" ]; then
    command -v update-desktop-database >/dev/null && update-desktop-database -q "$root/share/applications" || true
    command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$root/share/icons/hicolor" || true
  fi
  echo "Installed 墨笺Quillbox $version under $root"
  ;;
uninstall)
  prefix=${2:?prefix}
  root=${3:-}$prefix
  [ -L "$root/bin/quillbox" ] && rm -f "$root/bin/quillbox"
  [ -f "$root/lib/quillbox/.quillbox-tree" ] && rm -rf "$root/lib/quillbox"
  rm -f "$root/share/applications/$id.desktop" "$root/share/icons/hicolor/scalable/apps/$id.svg"
  for n in $sizes; do rm -f "$root/share/icons/hicolor/${n}x${n}/apps/$id.png"; done
  echo "Removed 墨笺Quillbox from $root"
  ;;
*)
  echo "unknown action $action" >&2
  exit 2
  ;;
esac
