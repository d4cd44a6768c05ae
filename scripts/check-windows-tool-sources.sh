#!/bin/bash
# Compiles every Windows-only source of the qvapkg tool (tools/platform/win32/*.cpp)
# with the x86-64 MinGW-w64 compiler and the project's warnings as errors,
# each file on its own, and names each file that does not compile.  The tool
# is not built for Windows, so this is where those files meet a Windows
# compiler.  Then runs under Wine the tests of what those files do
# (tests/tools/platform/*_win32_test.cpp).  Needs the MinGW jsoncpp and GoogleTest of
# scripts/build-windows-deps.sh.
# Usage: scripts/check-windows-tool-sources.sh
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${source_dir}/build/windows-tool-sources"
jobs="${JOBS:-4}"
deps="${source_dir}/build/windows-deps/x86_64"

log() { echo "check-windows-tool-sources: $*"; }
fail() { echo "check-windows-tool-sources: $*" >&2; exit 1; }

[ -d "${deps}/lib/cmake/jsoncpp" ] ||
  fail "${deps} has no jsoncpp; run scripts/build-windows-deps.sh x86_64 first"

output="$(cmake -S "${source_dir}/scripts/windows-tool-sources" -B "${build_dir}" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="${source_dir}/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=${source_dir}/scripts/wine-run.sh;${build_dir}/wine-prefix" 2>&1)" || {
  printf '%s\n' "${output}" >&2
  fail "cannot configure the check in ${build_dir}"
}

failed=()
count=0
while read -r target source; do
  [ -n "${target}" ] || continue
  count=$((count + 1))
  if ! output="$(cmake --build "${build_dir}" --target "${target}" -j "${jobs}" 2>&1)"; then
    printf '%s\n' "${output}" >&2
    echo "check-windows-tool-sources: ${source} does not compile for Windows (x86-64 MinGW-w64, warnings as errors); see the compiler's messages above" >&2
    failed+=("${source}")
  fi
done <"${build_dir}/sources.txt"

if [ ${#failed[@]} -gt 0 ]; then
  fail "${#failed[@]} of ${count} Windows-only tool sources failed: ${failed[*]}"
fi
log "all ${count} Windows-only tool sources compile"

if ! output="$(cmake --build "${build_dir}" -j "${jobs}" 2>&1)"; then
  printf '%s\n' "${output}" >&2
  fail "the Windows tests of the tool's sources do not build"
fi
log "running the Windows tests of the tool's sources under Wine"
ctest --test-dir "${build_dir}" --output-on-failure -j "${jobs}"
