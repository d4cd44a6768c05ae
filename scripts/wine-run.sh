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

# A prefix fits the Wine that made it: one made without 32-bit support does
# not run programs once wine32 is installed, so a change makes a new one.
wine_build="$(wine --version) $([ -x /usr/lib/wine/wine ] && echo with || echo without) wine32"
stamp="${WINEPREFIX}/.made-by"
if [ "$(cat "${stamp}" 2>/dev/null)" != "${wine_build}" ]; then
  mkdir -p "$(dirname "${WINEPREFIX}")"
  # Tests start in parallel: one of them makes the prefix, the others wait.
  (
    flock 9
    if [ "$(cat "${stamp}" 2>/dev/null)" != "${wine_build}" ]; then
      rm -rf "${WINEPREFIX}"
      if ! made="$(WINEDEBUG=err+all wineboot -i 2>&1)" || ! wineserver -w; then
        echo "wine-run.sh: wineboot could not make the Wine prefix ${WINEPREFIX}:" >&2
        printf '%s\n' "${made}" | tail -n 40 >&2
        df -h "$(dirname "${WINEPREFIX}")" >&2
        exit 1
      fi
      echo "${wine_build}" >"${stamp}"
    fi
  ) 9>"${WINEPREFIX}.lock"
fi
exec wine "$@"
