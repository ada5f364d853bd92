#!/usr/bin/env bash
# Runs the end-to-end tests inside a private D-Bus session with an unlocked
# keyring (the Secret Service behind credential storage).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${QUILLBOX_IN_TEST_SESSION:-}" ]; then
  exec bash tests/private-session.sh bash "$0" "$@"
fi
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(ls tests/e2e/*.test.mjs)
fi
node --test --test-concurrency=1 --test-timeout=1200000 "${files[@]}"
