#!/usr/bin/env bash
# Every test: installs what is missing, then builds and runs the unit and host
# tests in a plain debug build, under AddressSanitizer + UndefinedBehavior-
# Sanitizer and under ThreadSanitizer, replays the fuzz corpora, builds the
# benchmarks, and runs the tests against the real Windows DLL under Wine and
# the end-to-end browser tests against `qvapkg serve`; last, the README's
# commands and this script itself in a fresh Debian root
# (scripts/test-fresh-machine.sh; QVAPKG_SKIP_FRESH_MACHINE=1 leaves that
# out).  JOBS caps the parallel build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# TypeScript, for the test of the app API's declarations.
(cd tests/types && npm ci --no-audit --no-fund >/dev/null)

# The runtime's node tests render into jsdom.
(cd tests/runtime && npm ci --no-audit --no-fund >/dev/null)
# npm's esbuild, one of e2e's packages, for the incremental bundler's test.
(cd e2e && npm ci --no-audit --no-fund >/dev/null)

jobs=${JOBS:-$(nproc)}
run_preset() {
  local preset=$1
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

run_preset debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_preset asan
# Recent kernels randomise mmap more than this ThreadSanitizer expects.
setarch "$(uname -m)" -R true 2>/dev/null && tsan_prefix=(setarch "$(uname -m)" -R) || tsan_prefix=()
TSAN_OPTIONS=halt_on_error=1 "${tsan_prefix[@]}" bash -c "set -euo pipefail; $(declare -f run_preset); jobs=$jobs; run_preset tsan"

# The fuzz targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer),
# each replaying its corpus once; scripts/fuzz.sh fuzzes for longer.
run_preset fuzz

echo "=== release (benchmarks build) ==="
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

echo "=== serve against nginx (one-second runs: the benchmark works; figures are not checked) ==="
QVAPKG_BUILD_DIR=build/release bench/serve_vs_nginx.sh 1

echo "=== windows (MinGW-w64 DLLs, tests under Wine) ==="
scripts/test-windows.sh

echo "=== end to end (qvapkg serve in headless Chromium) ==="
scripts/test-e2e.sh

echo "=== fresh machine (the README's commands and this script in a new Debian root) ==="
scripts/test-fresh-machine.sh
