#!/usr/bin/env bash
# Builds the Debian package of what `make build` made, then checks it.
#   tools/deb.sh            → build/quillbox_<version>_<arch>.deb
# Also writes build/deb/lintian.txt and build/deb/appstream.txt, the output
# of the two checks; the script fails when lintian reports an error or the
# metainfo does not validate.
#   QUILLBOX_DEB_MAINTAINER   the Maintainer field (default below)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLBOX_BUILD:-$here/build}
icons=$build/cmake/icons
id=com.quillbox.app
sizes="16 24 32 48 64 128 256 512"
version=$(sed -n 's/^project(quillbox VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
arch=$(dpkg --print-architecture)
maintainer=${QUILLBOX_DEB_MAINTAINER:-The Quillbox authors <packages@quillbox.app>}
metainfo=$here/packaging/linux/$id.metainfo.xml
out=$build/quillbox_${version}_$arch.deb
work=$build/deb
root=$work/root

[ -x "$build/quillbox" ] || { echo "$build/quillbox is missing: run 'make build' first" >&2; exit 1; }
[ -f "$icons/hicolor/16.png" ] || { echo "$icons is missing: run 'make build' first" >&2; exit 1; }
# The newest release in the metainfo is the version being packaged.
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n1)
[ "$newest" = "$version" ] || {
  echo "the newest release in $metainfo is $newest, not $version: add the release there first" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$root/DEBIAN"
cd "$root"

# The program. No tree marker: files owned by the package manager are not
# replaced by the program's own updater.
install -D -m 755 "$build/quillbox" usr/lib/quillbox/quillbox
strip --strip-unneeded --remove-section=.comment --remove-section=.note usr/lib/quillbox/quillbox
mkdir -p usr/bin
ln -s ../lib/quillbox/quillbox usr/bin/quillbox

# Desktop entry (Markdown in "open with"), icons, metainfo, manual page.
install -d usr/share/applications
sed "s#@BINDIR@/##g" "$here/packaging/linux/$id.desktop" > usr/share/applications/$id.desktop
chmod 644 usr/share/applications/$id.desktop
for n in $sizes; do
  install -D -m 644 "$icons/hicolor/$n.png" "usr/share/icons/hicolor/${n}x${n}/apps/$id.png"
done
install -D -m 644 "$here/packaging/icons/quillbox.svg" "usr/share/icons/hicolor/scalable/apps/$id.svg"
install -D -m 644 "$metainfo" "usr/share/metainfo/$id.metainfo.xml"
install -d usr/share/man/man1
gzip -9n < "$here/packaging/linux/quillbox.1" > usr/share/man/man1/quillbox.1.gz
chmod 644 usr/share/man/man1/quillbox.1.gz

# Copyright and the changelog, made from the metainfo's release list.
install -D -m 644 "$here/packaging/linux/copyright" usr/share/doc/quillbox/copyright
python3 - "$metainfo" "$maintainer" <<'PY' | gzip -9n > usr/share/doc/quillbox/changelog.gz
import sys, textwrap, xml.etree.ElementTree as ET
from email.utils import format_datetime
from datetime import datetime, timezone
root = ET.parse(sys.argv[1]).getroot()
for release in root.iter("release"):
    when = datetime.strptime(release.get("date"), "%Y-%m-%d").replace(hour=12, tzinfo=timezone.utc)
    notes = [" ".join("".join(p.itertext()).split()) for p in release.iter("p") if not p.get("{http://www.w3.org/XML/1998/namespace}lang")]
    print(f"quillbox ({release.get('version')}) unstable; urgency=medium\n")
    for note in notes or ["New release."]:
        print(textwrap.fill(note, 78, initial_indent="  * ", subsequent_indent="    "))
    print(f"\n -- {sys.argv[2]}  {format_datetime(when)}\n")
PY
chmod 644 usr/share/doc/quillbox/changelog.gz

# Depends: the libraries the program links (dpkg-shlibdeps), and what it
# starts or loads without linking: the web engine's helper process and its
# resources, and tar, which unpacks the signed update archives (essential).
# Export runs pandoc, qpdf and fontTools when they are there, so they are
# recommended rather than required.
shlibs=$(cd "$work" && mkdir -p debian && printf 'Source: quillbox\n\nPackage: quillbox\nArchitecture: any\n' > debian/control &&
  dpkg-shlibdeps -O -e"$root/usr/lib/quillbox/quillbox" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "dpkg-shlibdeps found no libraries" >&2; exit 1; }
depends=$shlibs
case ", $shlibs" in *", libqt6webenginecore6-bin"*) ;; *) depends="$depends, libqt6webenginecore6-bin" ;; esac
installed_size=$(du -sk --exclude=DEBIAN . | cut -f1)
cat > DEBIAN/control <<CONTROL
Package: quillbox
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Recommends: xdg-utils, fonts-noto-cjk, gnome-keyring | kwalletmanager, pandoc, qpdf, python3-fonttools
Section: editors
Priority: optional
Homepage: https://quillbox.app
Description: writing tool for long-form Chinese prose in Markdown
 墨笺Quillbox is a desktop writing tool for authors of long-form Chinese
 prose. A folder is the workspace; its Markdown documents are edited in a
 what-you-see-is-what-you-get editor and linked with wiki links, which feed
 an outline, backlinks and a link graph.
 .
 Source materials are kept beside each document. A language model of the
 author's choosing reviews passages with a library of critical prompts and
 asks questions while the author writes; it never writes the text.
CONTROL
find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum > DEBIAN/md5sums
chmod 644 DEBIAN/control DEBIAN/md5sums
find . -type d -exec chmod 755 {} +

cd "$build"
rm -f "$out"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
echo "Built $out"

# The checks, kept for whoever reviews the package.
appstreamcli validate --no-net --pedantic "$metainfo" > "$work/appstream.txt" 2>&1 || { cat "$work/appstream.txt"; exit 1; }
cat "$work/appstream.txt"
lintian --info --display-level ">=pedantic" --tag-display-limit 0 "$out" > "$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -q '^E: ' "$work/lintian.txt"; then
  echo "lintian reports errors" >&2
  exit 1
fi
