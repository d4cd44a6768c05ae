#!/bin/bash
# Builds qvapkg.dll for 64-bit and 32-bit x86 Windows with MinGW-w64, runs
# the tests of the 64-bit build under Wine and checks the export tables of
# both DLLs.  The 32-bit tests run too where Wine can run 32-bit programs
# (Debian's wine32:i386); this script does not install it.
# Installs the Debian packages it needs when they are missing (through
# scripts/install-deps.sh), then reuses everything already built.
# Usage: scripts/test-windows.sh
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-8}"
cd "${source_dir}"

log() { echo "test-windows: $*"; }

# Runs a command with its output kept back unless it fails.
quiet() {
  local output
  if ! output="$("$@" 2>&1)"; then
    printf '%s\n' "${output}" >&2
    return 1
  fi
}

scripts/install-deps.sh dpkg-dev \
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
  wine wine64

log "dependencies"
JOBS="${jobs}" scripts/build-windows-deps.sh x86_64 i686

for preset in windows windows-x86; do
  log "building ${preset}"
  quiet cmake --preset "${preset}"
  quiet cmake --build "build/${preset}" -j "${jobs}"
done

log "testing windows (x86-64) under Wine"
ctest --preset windows

if [ -x /usr/lib/wine/wine ]; then
  log "testing windows-x86 (i686) under Wine"
  ctest --preset windows-x86
else
  log "checking the exports of windows-x86 (i686); its tests need wine32:i386"
  ctest --preset windows-x86 -R '^exported_symbols_test$'
fi
