#!/usr/bin/env bash
# Runs the end-to-end tests inside a private D-Bus session with an unlocked
# keyring (the Secret Service behind credential storage).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${QUILLBOX_IN_TEST_SESSION:-}" ]; then
  exec env QUILLBOX_IN_TEST_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi
export XDG_DATA_HOME="$(mktemp -d)"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'quillbox-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL
trap 'pkill -P $$ gnome-keyring-d 2>/dev/null || true; rm -rf "$XDG_DATA_HOME"' EXIT
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(ls tests/e2e/*.test.mjs)
fi
node --test --test-concurrency=1 --test-timeout=1200000 "${files[@]}"
