#!/bin/sh
# Installs the named Debian packages that are not installed yet.
# Usage: scripts/install-packages.sh PACKAGE...
set -eu

missing=""
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "install-packages: these packages are missing:$missing" >&2
  echo "install-packages: run as root, or install them with apt-get" >&2
  exit 1
fi
echo "Installing:$missing"
# shellcheck disable=SC2086  # one word per package
$sudo apt-get install -y $missing || {
  $sudo apt-get update
  $sudo apt-get install -y $missing
}
