#!/bin/bash
# Builds qvapkg.dll and the qvapkg tool for 64-bit and 32-bit x86 Windows with
# MinGW-w64 and runs the whole test suite of each DLL under Wine: the 64-bit
# DLL is what a 64-bit host loads, the 32-bit one what a 32-bit host process
# loads (its record slots use thiscall).  Then makes the npm packages and
# tests them offline, the Windows package's qvapkg.exe under Wine, and runs
# the same tests of the tool against the 32-bit qvapkg.exe.  Installs the Debian packages it needs when they are
# missing (through scripts/install-deps.sh), the 32-bit Wine (wine32:i386,
# after adding the i386 architecture) included, then reuses everything
# already built.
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

# wine32:i386 needs the i386 architecture; install-deps.sh then runs
# apt-get update, because the package is missing.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture for the 32-bit Wine"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
scripts/install-deps.sh dpkg-dev \
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
  wine wine64 wine32:i386 libz-mingw-w64-dev curl

log "dependencies"
JOBS="${jobs}" scripts/build-windows-deps.sh x86_64 i686
JOBS="${jobs}" scripts/check-windows-tool-sources.sh

for preset in windows windows-x86; do
  log "building ${preset}"
  quiet cmake --preset "${preset}"
  quiet cmake --build "build/${preset}" -j "${jobs}"
done

log "testing windows (x86-64) under Wine"
ctest --preset windows

if [ ! -x /usr/lib/wine/wine ]; then
  echo "test-windows: wine32:i386 is installed but /usr/lib/wine/wine is missing; reinstall wine32:i386" >&2
  exit 1
fi
log "testing windows-x86 (i686) under Wine"
ctest --preset windows-x86

log "npm packages, and the Windows package's tool under Wine"
JOBS="${jobs}" scripts/test-npm-packages.sh

# The 32-bit tool with its DLL beside it, as a package would lay them out;
# 64-bit Windows runs the 64-bit esbuild for it.
log "the 32-bit x86 tool under Wine"
x86_tool="build/windows-x86/tool-test"
rm -rf "${x86_tool}"
mkdir -p "${x86_tool}"
cp build/windows-x86/tools/qvapkg.exe build/windows-x86/src/qvapkg.dll "${x86_tool}/"
scripts/test-windows-tool.sh "${x86_tool}/qvapkg.exe" \
  "$(node -p 'JSON.parse(process.argv[1]).esbuild' "$(node build/npm/try-windows/node_modules/qvapkg/lib/locate.js win32 x64)")" \
  "$(node -p 'require("./build/npm/stage/qvapkg/package.json").version')" "build/windows-x86/tool-test-wine-prefix"
