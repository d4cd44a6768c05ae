#!/bin/sh
# The end-to-end test: the example package served by `qvapkg serve` and
# opened in headless Chromium.  Installs Chromium and Node.js with apt-get and
# playwright-core with npm when they are missing (no browser is downloaded),
# builds the tool, the library and the example package, and runs the test.
# QVAPKG_PRESET picks the build (default debug).
set -eu
cd "$(dirname "$0")/.."

preset=${QVAPKG_PRESET:-debug}
build=build/$preset

# Node.js may come from elsewhere than Debian, with its own npm; only a
# missing command asks for the Debian package.
node_packages=""
command -v node >/dev/null 2>&1 || node_packages="nodejs"
command -v npm >/dev/null 2>&1 || node_packages="$node_packages npm"
# shellcheck disable=SC2086  # one word per package
scripts/install-packages.sh chromium $node_packages cmake ninja-build g++ \
  pkg-config libjsoncpp-dev libcli11-dev libcpp-httplib-dev libgtest-dev \
  libgmock-dev libbenchmark-dev

[ -f "$build/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
cmake --build "$build" --target qvapkg_command qvapkg qvapkg_example_package

(cd e2e && npm ci --no-audit --no-fund >/dev/null)
QVAPKG_BUILD_DIR="$PWD/$build" node --test e2e/
