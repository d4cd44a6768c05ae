#!/usr/bin/env bash
# From a fresh Debian 12 machine to the demo mini-app in a browser: installs
# what the build needs, builds the library and the qvapkg tool, and serves
# examples/demo (the demo in source form), or the example named as the first
# argument (gallery), with `qvapkg serve --watch`, which
# builds it and rebuilds it on every saved change; the open tab follows by
# itself.  Open the URL it prints; Ctrl-C stops.  Arguments are passed on to
# `qvapkg serve` (for instance --port 9000).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# A build folder of its own, without tests or benchmarks, so that the
# presets' folders keep their settings.
build=build/example
cmake --preset release -B "$build" \
  -DQVAPKG_BUILD_TESTS=OFF -DQVAPKG_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qvapkg_command qvapkg

# A first argument that names a folder of examples/ with an app.json
# serves that example instead of the demo (scripts/serve-example.sh gallery).
example=demo
if [ $# -gt 0 ] && [ -f "examples/$1/app.json" ]; then
  example=$1
  shift
fi

# The package goes below a folder of the build, not below your home.
exec "$build/tools/qvapkg" serve --watch "examples/$example" \
  --data-dir "$build/app-data" "$@"
