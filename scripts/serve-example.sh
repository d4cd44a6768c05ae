#!/usr/bin/env bash
# Sets up the machine and builds the library.  Serving the example mini-app
# to a browser comes with the qvapkg command-line tool, which is not built
# yet; until then this builds the library and says where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
echo "Built $(pwd)/build/release/src/libqvapkg.so."
echo "The qvapkg command that serves a package to a browser is not part of this build yet."
