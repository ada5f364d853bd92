#!/usr/bin/env bash
# Benchmarks (not tests): prints figures, asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/cmake --target bench_floor -j 2 >/dev/null
node bench/startup.mjs "${RUNS:-10}"
