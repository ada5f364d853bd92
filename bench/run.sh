#!/usr/bin/env bash
# Benchmarks (not tests): prints figures, asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
# The app runs in a private D-Bus session with an unlocked keyring, as in the tests.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${QUILLBOX_IN_TEST_SESSION:-}" ]; then
  exec bash tests/private-session.sh bash "$0" "$@"
fi
cmake --build build/cmake --target bench_floor -j 2 >/dev/null
# Every benchmark, then one table of figures, floors, ratios and goals with
# the load average (bench/report.mjs; REPEAT and RUNS set the repetitions).
node bench/report.mjs
