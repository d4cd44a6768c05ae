#!/bin/sh
# Runs a Windows program under Wine in a throwaway prefix, created on first
# use: the emulator through which ctest runs the tests of the Windows builds.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
case "$1" in
  /*) WINEPREFIX="$1" ;;
  *) WINEPREFIX="$(pwd)/$1" ;;
esac
shift
export WINEPREFIX
export WINEDEBUG=-all
# No display: Wine must not try to open windows or dialogs.
unset DISPLAY WAYLAND_DISPLAY
# Mono and Gecko installers are not wanted (and cannot be downloaded).
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "${WINEPREFIX}/.initialised" ]; then
  mkdir -p "$(dirname "${WINEPREFIX}")"
  # Tests start in parallel: one of them creates the prefix, the others wait.
  (
    flock 9
    if [ ! -f "${WINEPREFIX}/.initialised" ]; then
      rm -rf "${WINEPREFIX}"
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "${WINEPREFIX}/.initialised"
    fi
  ) 9>"${WINEPREFIX}.lock"
fi
exec wine "$@"
