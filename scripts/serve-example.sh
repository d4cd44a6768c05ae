#!/usr/bin/env bash
# From a fresh Debian 12 machine to the example mini-app in a browser:
# installs what the build needs, builds the library and the qvapkg tool,
# packs examples/hello and serves it.  Open the URL it prints; Ctrl-C stops.
# Arguments are passed on to `qvapkg serve` (for instance --port 9000).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# A build folder of its own, without tests or benchmarks, so that the
# presets' folders keep their settings.
build=build/example
cmake --preset release -B "$build" \
  -DQVAPKG_BUILD_TESTS=OFF -DQVAPKG_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qvapkg_example_package

# The package goes below a folder of the build, not below your home.
exec "$build/tools/qvapkg" serve "$build/examples/hello.qvapkg" \
  --data-dir "$build/app-data" "$@"
