#!/usr/bin/env bash
# Rasterises the app's icon (packaging/icons/quillbox.svg) into every form
# the program and its packages use:
#   <out>/hicolor/<N>.png    the freedesktop sizes, for `make install`
#   <out>/icons/             the configuration's icon folder: 32x32.png,
#                            128x128.png, 128x128@2x.png, icon.icns, icon.ico
#   <out>/quillbox.iconset/  the macOS icon set (iconutil makes the .icns there)
# Usage: tools/icons.sh <svg> <out>
set -euo pipefail
svg=$1
out=$2
mkdir -p "$out/hicolor" "$out/icons" "$out/quillbox.iconset"
png() { rsvg-convert -w "$1" -h "$1" -o "$2" "$svg"; }
for n in 16 24 32 48 64 128 256 512 1024; do png "$n" "$out/hicolor/$n.png"; done
cp "$out/hicolor/32.png" "$out/icons/32x32.png"
cp "$out/hicolor/128.png" "$out/icons/128x128.png"
cp "$out/hicolor/256.png" "$out/icons/128x128@2x.png"
for n in 16 32 128 256 512; do
  cp "$out/hicolor/$n.png" "$out/quillbox.iconset/icon_${n}x${n}.png"
  cp "$out/hicolor/$((n * 2)).png" "$out/quillbox.iconset/icon_${n}x${n}@2x.png"
done
convert "$out/hicolor/16.png" "$out/hicolor/24.png" "$out/hicolor/32.png" "$out/hicolor/48.png" \
  "$out/hicolor/64.png" "$out/hicolor/256.png" "$out/icons/icon.ico"
if command -v iconutil >/dev/null; then
  iconutil -c icns -o "$out/icons/icon.icns" "$out/quillbox.iconset"
else
  png2icns "$out/icons/icon.icns" "$out/hicolor/16.png" "$out/hicolor/32.png" "$out/hicolor/48.png" \
    "$out/hicolor/128.png" "$out/hicolor/256.png" "$out/hicolor/512.png" >/dev/null
fi
