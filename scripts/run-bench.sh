#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. Not part of the test run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALVANE_BENCH_BUILD_DIR:-$root/build-bench}"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_BENCH=ON -DHALVANE_BUILD_TOOLS=OFF
cmake --build "$build" --target halvane_bench --parallel "$(nproc)"
xvfb-run -a "$build/bench/halvane_bench" "$@"
