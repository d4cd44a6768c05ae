#!/usr/bin/env bash
# Times the first load of packages of 4,000 and 40,000 entries through each
# Windows DLL under Wine, beside reading the same file and copying it once
# (bench/host/host_load_bench.c).  Run scripts/test-windows.sh first: it
# builds both DLLs and installs Wine.
# Usage: scripts/bench-wine-load.sh [ENTRIES...]
set -euo pipefail
cd "$(dirname "$0")/.."
entries=("$@")
[ ${#entries[@]} -gt 0 ] || entries=(4000 40000)
for preset in windows windows-x86; do
  build="build/${preset}"
  cmake --build "${build}" --target host_load_bench >/dev/null
  echo "=== ${preset}"
  scripts/wine-run.sh "${build}/wine-prefix" \
    "${build}/bench/host/host_load_bench.exe" "Z:$(pwd)/${build}/src/qvapkg.dll" "${entries[@]}"
done
