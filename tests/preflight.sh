#!/usr/bin/env bash
# Checks that every program the tests start is on the machine, before any
# test runs. A missing one stops the run with one line naming its Debian
# package, instead of a spawn or browser error deep inside a test.
#   tests/preflight.sh native|e2e|bench
set -euo pipefail

# program  Debian package  (which suites start it)
TABLE="
xvfb-run          xvfb            native
Xvfb              xvfb            e2e bench
xclip             xclip           native e2e
xdotool           xdotool         e2e bench
import            imagemagick     e2e
wish              tk              e2e
chromium          chromium        e2e
dbus-run-session  dbus            e2e bench
gnome-keyring-daemon gnome-keyring e2e bench
minisign          minisign        e2e native
openssl           openssl         e2e
desktop-file-validate desktop-file-utils e2e
xprop             x11-utils       e2e
identify          imagemagick     e2e
tar               tar             e2e native
python3           python3         e2e
pandoc            pandoc          e2e
pdftoppm          poppler-utils   e2e
qpdf              qpdf            e2e
unzip             unzip           e2e
epubcheck         epubcheck       e2e
java              default-jre-headless e2e
"

suite="${1:-e2e}"
programs=()
packages=()
while read -r program package suites; do
  [ -z "$program" ] && continue
  case " $suites " in *" $suite "*) ;; *) continue ;; esac
  command -v "$program" >/dev/null 2>&1 && continue
  programs+=("$program")
  packages+=("$package")
done <<< "$TABLE"

if [ ${#programs[@]} -gt 0 ]; then
  echo "The $suite tests need ${programs[*]}, from the Debian package(s) ${packages[*]}: run 'make deps' or 'apt-get install ${packages[*]}'." >&2
  exit 1
fi
