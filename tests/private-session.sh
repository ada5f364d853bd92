#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked keyring (the
# Secret Service behind credential storage), the way the end-to-end tests and
# the benchmarks run the app: it never reaches the desktop's own keyring, so
# it never waits on an unlock prompt that cannot show.
#   bash tests/private-session.sh node bench/ai-bench.mjs
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${QUILLBOX_IN_TEST_SESSION:-}" ]; then
  exec env QUILLBOX_IN_TEST_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi
export XDG_DATA_HOME="$(mktemp -d)"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'quillbox-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL
trap 'pkill -P $$ gnome-keyring-d 2>/dev/null || true; rm -rf "$XDG_DATA_HOME"' EXIT
set +e
"$@"
status=$?
exit $status
