#!/bin/bash
# Kills saves of a 1 MB document at random moments and counts what the file
# holds after each kill: the old text, the new text, or damage (empty,
# truncated, NUL bytes, anything else). A measurement, not part of make test;
# the test suite runs the same loop with a few rounds.
#   tools/kill-loop.sh [rounds] [folder]     default: 1000 rounds in $TMPDIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-1000}"
folder="${2:-${TMPDIR:-/tmp}}"
tests="$root/build/native_tests"
[ -x "$tests" ] || { echo "build the native tests first: make native" >&2; exit 1; }
QUILLBOX_KILL_ROUNDS="$rounds" QUILLBOX_KILL_DIR="$folder" QT_QPA_PLATFORM=offscreen \
  "$tests" --gtest_filter='Saving.KilledSavesLeaveTheOldOrTheNewText' | grep -E '^kill loop|OK|FAILED'
