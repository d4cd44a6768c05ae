#!/usr/bin/env bash
# Installs the Debian packages that building and testing the library need,
# when any of them is missing.  Extra package names may be passed.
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
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # Another apt-get (an engineer's, an unattended upgrade) may hold apt's
  # locks: wait for it rather than fail.
  apt_wait=(-o DPkg::Lock::Timeout=600)
  "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
