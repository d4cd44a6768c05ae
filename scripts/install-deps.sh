#!/usr/bin/env bash
# Installs the Debian packages that the README's commands, the first
# mini-app's steps and every script of scripts/test.sh need, when any of
# them is missing (scripts/test-fresh-machine.sh checks the list on a new
# machine).  Extra package names may be passed.  Run by a user other than
# root, it installs through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libjsoncpp-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libcpp-httplib-dev
  clang libclang-rt-dev
  libssl-dev
  zlib1g-dev libbrotli-dev
  # The export tests serve an export with both servers it writes configuration for.
  nginx-light caddy
  libboost-dev wrk
  # The benchmark scripts' helpers.
  python3 curl
  # The compiler bundles mini-app scripts with it.
  esbuild
  "$@"
)
# Node.js and npm run the runtime's tests; ones installed from elsewhere will do.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
      echo "install-deps: installing them needs root, and sudo is not installed: run $0 as root, or install sudo (as root: apt-get install sudo) and add yourself to the sudo group" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  # Another apt-get (an engineer's, an unattended upgrade) may hold apt's
  # locks: wait for it rather than fail.
  apt_wait=(-o DPkg::Lock::Timeout=600)
  "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
