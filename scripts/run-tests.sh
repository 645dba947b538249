#!/usr/bin/env bash
# Installs what is missing, builds the test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (the tools and benchmarks too, so they keep
# compiling), and runs every test (the GUI ones under Xvfb). Of the tools only
# the screenshot tool runs, as a test of its own; the benchmarks do not run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALVANE_TEST_BUILD_DIR:-$root/build-tests}"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DHALVANE_SANITIZE=ON -DHALVANE_BUILD_TESTS=ON -DHALVANE_BUILD_TOOLS=ON \
      -DHALVANE_BUILD_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"

cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 120
