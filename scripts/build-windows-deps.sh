#!/bin/bash
# Builds the Windows dependencies from source with the MinGW-w64 toolchains
# and installs them into build/windows-deps/<arch>, where the toolchain files
# look for them:
#   - jsoncpp, OpenSSL's libcrypto and brotli, static, from Debian's source
#     packages of the libraries (apt-get source), which have no MinGW build;
#   - GoogleTest from the sources of Debian's googletest package;
#   - links to the headers of Debian's Boost and CLI11 packages, which are
#     the same for every target, so that the toolchain finds them without
#     seeing the rest of the host's /usr/include (glibc's headers).
# zlib comes from Debian's libz-mingw-w64-dev.  Work already done is skipped.  Usage: build-windows-deps.sh [ARCH...]
# with ARCH x86_64 (default) and/or i686.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps_dir="${source_dir}/build/windows-deps"
jobs="${JOBS:-6}"
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(x86_64)

log() { echo "build-windows-deps: $*" >&2; }

# shellcheck source=scripts/apt-entries.sh
source "${source_dir}/scripts/apt-entries.sh"

# Runs a command with its output kept back unless it fails.
quiet() {
  local output
  if ! output="$("$@" 2>&1)"; then
    printf '%s\n' "${output}" >&2
    return 1
  fi
}

fail() {
  echo "build-windows-deps: $*" >&2
  exit 1
}

# apt-get source needs a deb-src entry.  Derive one deb-src stanza per
# archive and suite from the machine's own entries for its release, so that
# no archive host is written down here.  The same archive may be named both
# in a one-line sources.list and in a deb822 file; apt refuses two entries
# of one archive and suite whose Signed-By differ, so each pair gets exactly
# one stanza, with the Signed-By that any entry of the pair gives.  When apt
# cannot use the result, the file is taken away again.
ensure_deb_src() {
  local codename list=/etc/apt/sources.list.d/qvapkg-deb-src.sources
  if grep -rqsE '^[[:space:]]*(deb-src|Types:.*deb-src)' \
      /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "${codename}" ] || fail "/etc/os-release names no release; add a deb-src entry for this release to apt's sources by hand"
  log "adding deb-src entries for ${codename} to ${list}"
  apt_binary_entries "${codename}" | awk '
    {
      sub(/\/+$/, "", $1)
      key = $1 " " $2
      if (!(key in order)) { order[key] = ++count; keys[count] = key; signed[key] = "-" }
      if ($3 != "-") signed[key] = $3
      for (i = 4; i <= NF; i++) if (!((key, $i) in seen)) { seen[key, $i] = 1; components[key] = components[key] " " $i }
    }
    END {
      for (n = 1; n <= count; n++) {
        key = keys[n]; split(key, part, " ")
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n", part[1], part[2], components[key]
        if (signed[key] != "-") printf "Signed-By: %s\n", signed[key]
        printf "\n"
      }
    }' >"${list}.new" || { rm -f "${list}.new"; fail "cannot write ${list}"; }
  if [ ! -s "${list}.new" ]; then
    rm -f "${list}.new"
    fail "no apt entry for ${codename} to derive a deb-src entry from; add one to apt's sources by hand"
  fi
  mv "${list}.new" "${list}"
  if ! apt-get update -qq -o DPkg::Lock::Timeout=600 >&2; then
    rm -f "${list}"
    apt-get update -qq -o DPkg::Lock::Timeout=600 >&2 || true
    fail "apt-get update failed with the derived deb-src entries, so ${list} was removed again; add a deb-src entry for this release to apt's sources by hand and run this script again"
  fi
}

# Unpacks the Debian source package that builds one binary package, once;
# prints the folder.
debian_source() {
  local binary="$1" src="${deps_dir}/src" info package version folder
  # Asked for by a binary package: the source package's name is Debian's.
  info="$(apt-cache showsrc "${binary}" 2>/dev/null || true)"
  if [ -z "${info}" ]; then
    ensure_deb_src
    info="$(apt-cache showsrc "${binary}" 2>/dev/null || true)"
  fi
  package="$(awk '/^Package:/ { print $2; exit }' <<<"${info}")"
  version="$(awk '/^Version:/ { print $2; exit }' <<<"${info}")"
  if [ -z "${package}" ] || [ -z "${version}" ]; then
    fail "apt knows no source package of ${binary}; check that apt-get update succeeds and that a deb-src entry names the archive of this release"
  fi
  # The unpacked folder carries the upstream version: no epoch, no revision.
  folder="${src}/${package}-$(sed -e 's/^[0-9]*://' -e 's/-[^-]*$//' <<<"${version}")"
  if [ ! -f "${folder}/.unpacked" ]; then
    log "fetching the ${package} ${version} source package"
    rm -rf "${folder}"
    mkdir -p "${src}"
    # apt drops to its sandbox user for downloads; let it write here.
    chmod 0777 "${src}"
    (cd "${src}" && quiet apt-get source -qq "${package}=${version}") ||
      fail "apt-get source ${package}=${version} failed; check the network and apt's deb-src entries"
    [ -d "${folder}" ] || fail "apt-get source did not unpack ${folder}"
    touch "${folder}/.unpacked"
  fi
  echo "${folder}"
}

# Configures, builds and installs a CMake project with the toolchain of an
# architecture, into that architecture's folder.
cmake_install() {
  local arch="$1" name="$2" folder="$3" build="${deps_dir}/build/$2-$1"
  shift 3
  quiet cmake -S "${folder}" -B "${build}" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="${source_dir}/cmake/toolchains/mingw-w64-${arch}.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="${deps_dir}/${arch}" "$@"
  quiet cmake --build "${build}" -j "${jobs}"
  quiet cmake --install "${build}"
}

build_jsoncpp() {
  local arch="$1" prefix="${deps_dir}/$1" folder stamp
  folder="$(debian_source libjsoncpp-dev)"
  stamp="${prefix}/.jsoncpp-$(basename "${folder}")"
  if [ -f "${stamp}" ]; then
    log "jsoncpp for ${arch}: already installed"
    return
  fi
  log "jsoncpp for ${arch}: building"
  cmake_install "${arch}" jsoncpp "${folder}" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
    -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_EXAMPLE=OFF
  touch "${stamp}"
}

build_openssl() {
  local arch="$1" prefix="${deps_dir}/$1" folder stamp target build
  folder="$(debian_source libssl-dev)"
  stamp="${prefix}/.openssl-$(basename "${folder}")"
  if [ -f "${stamp}" ]; then
    log "OpenSSL for ${arch}: already installed"
    return
  fi
  # The 32-bit assembler sources assume ELF position-independent code, which
  # the COFF assembler cannot represent: that build uses the C code alone.
  case "${arch}" in
    x86_64) target=(mingw64) ;;
    i686) target=(mingw no-asm) ;;
  esac
  log "OpenSSL (libcrypto) for ${arch}: building"
  build="${deps_dir}/build/openssl-${arch}"
  rm -rf "${build}"
  mkdir -p "${build}"
  # Only the libraries: no programs, tests or loadable modules, and no DLL.
  (cd "${build}" && quiet perl "${folder}/Configure" "${target[@]}" \
    --cross-compile-prefix="${arch}-w64-mingw32-" --prefix="${prefix}" --libdir=lib \
    --openssldir="${prefix}/ssl" no-shared no-module no-tests) ||
    fail "cannot configure OpenSSL in ${build}"
  quiet make -C "${build}" -j "${jobs}" build_libs || fail "OpenSSL did not build in ${build}"
  quiet make -C "${build}" install_dev || fail "OpenSSL did not install into ${prefix}"
  touch "${stamp}"
}

build_brotli() {
  local arch="$1" prefix="${deps_dir}/$1" folder stamp part
  folder="$(debian_source libbrotli-dev)"
  stamp="${prefix}/.brotli-$(basename "${folder}")"
  if [ -f "${stamp}" ]; then
    log "brotli for ${arch}: already installed"
    return
  fi
  log "brotli for ${arch}: building"
  cmake_install "${arch}" brotli "${folder}" -DBROTLI_DISABLE_TESTS=ON
  # brotli installs its DLLs beside the static archives, which it names
  # *-static; its pkg-config files name the plain names.  Keep the archives
  # under those names, so that nothing links a DLL.
  for part in common dec enc; do
    mv "${prefix}/lib/libbrotli${part}-static.a" "${prefix}/lib/libbrotli${part}.a"
    rm -f "${prefix}/lib/libbrotli${part}.dll.a" "${prefix}/bin/libbrotli${part}.dll"
  done
  rm -f "${prefix}/bin/brotli.exe"
  touch "${stamp}"
}

link_debian_headers() {
  local prefix="${deps_dir}/$1" header
  for header in /usr/include/boost /usr/include/CLI /usr/share/cmake/CLI11; do
    [ -e "${header}" ] || fail "${header} is missing; install Debian's libboost-dev and libcli11-dev"
  done
  mkdir -p "${prefix}/include" "${prefix}/share/cmake"
  ln -sfn /usr/include/boost "${prefix}/include/boost"
  ln -sfn /usr/include/CLI "${prefix}/include/CLI"
  # CLI11's package file finds its headers relative to where it is found.
  ln -sfn /usr/share/cmake/CLI11 "${prefix}/share/cmake/CLI11"
}

build_googletest() {
  local arch="$1" prefix="${deps_dir}/$1" version stamp
  if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    echo "build-windows-deps: /usr/src/googletest is missing; install Debian's googletest package: scripts/install-deps.sh googletest (or: sudo apt-get install googletest)" >&2
    exit 1
  fi
  version="$(dpkg-query -W -f='${Version}' googletest)"
  stamp="${prefix}/.googletest-${version}"
  if [ -f "${stamp}" ]; then
    log "googletest for ${arch}: already installed"
    return
  fi
  log "googletest ${version} for ${arch}: building"
  cmake_install "${arch}" googletest /usr/src/googletest \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  touch "${stamp}"
}

for arch in "${archs[@]}"; do
  case "${arch}" in
    x86_64 | i686) ;;
    *) echo "build-windows-deps: unknown architecture '${arch}' (x86_64 or i686)" >&2; exit 2 ;;
  esac
  build_jsoncpp "${arch}"
  build_openssl "${arch}"
  build_brotli "${arch}"
  build_googletest "${arch}"
  link_debian_headers "${arch}"
done
