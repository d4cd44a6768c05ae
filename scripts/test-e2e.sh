#!/usr/bin/env bash
# The end-to-end tests: the example packages served by `qvapkg serve`, and the
# demo's source under `qvapkg serve --watch`, opened in headless Chromium.
# Installs Chromium (and, through install-deps.sh, Node.js and npm when
# they are missing) with apt-get and playwright-core with npm ci (no browser
# is downloaded), builds the tool, the library and the example packages,
# and runs the tests.
# Screenshots go to build/<preset>/e2e-artifacts.  QVAPKG_PRESET picks the
# build (default debug).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${QVAPKG_PRESET:-debug}
build=build/$preset

scripts/install-deps.sh chromium

[ -f "$build/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target qvapkg_command qvapkg qvapkg_example_package qvapkg_demo_package qvapkg_gallery_package

(cd e2e && npm ci --no-audit --no-fund >/dev/null)
QVAPKG_BUILD_DIR="$PWD/$build" node --test e2e/
