#!/bin/bash
# Builds the Windows dependencies from source with the MinGW-w64 toolchains
# and installs them into build/windows-deps/<arch>, where the toolchain files
# look for them:
#   - jsoncpp from Debian's source package of the library (apt-get source);
#   - GoogleTest from the sources of Debian's googletest package.
# Work already done is skipped.  Usage: build-windows-deps.sh [ARCH...]
# with ARCH x86_64 (default) and/or i686.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps_dir="${source_dir}/build/windows-deps"
jobs="${JOBS:-8}"
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(x86_64)

log() { echo "build-windows-deps: $*" >&2; }

# Runs a command with its output kept back unless it fails.
quiet() {
  local output
  if ! output="$("$@" 2>&1)"; then
    printf '%s\n' "${output}" >&2
    return 1
  fi
}

# apt-get source needs a deb-src entry.  Derive one from the machine's own
# entries for its release, so no archive host is written down here.
ensure_deb_src() {
  local codename list=/etc/apt/sources.list.d/qvapkg-deb-src.sources
  if grep -rqsE '^[[:space:]]*(deb-src|Types:.*deb-src)' \
      /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME}")"
  log "adding deb-src entries for ${codename} to ${list}"
  {
    # Deb822 stanzas whose suites name this release, as source entries.
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -e "${file}" ] || continue
      awk -v codename="${codename}" '
        function flush() {
          if (stanza != "" && types ~ /(^|[ \t])deb([ \t]|$)/ && suites ~ codename)
            printf "%s\n", stanza
          stanza = ""; types = ""; suites = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^Types:/ { types = $0; sub(/^Types:.*$/, "Types: deb-src") }
        /^Suites:/ { suites = $0 }
        { stanza = stanza $0 "\n" }
        END { flush() }' "${file}"
    done
    # One-line entries of sources.list, as deb822 stanzas.
    if [ -f /etc/apt/sources.list ]; then
      awk -v codename="${codename}" '
        $1 == "deb" && $0 ~ codename {
          i = 2
          if ($2 ~ /^\[/) {
            while ($i !~ /\]$/) i++
            i++
          }
          printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
          for (j = i + 2; j <= NF; j++) printf " %s", $j
          printf "\n\n"
        }' /etc/apt/sources.list
    fi
  } >"${list}"
  if [ ! -s "${list}" ]; then
    rm -f "${list}"
    echo "build-windows-deps: no apt entry for ${codename} to derive a deb-src entry from" >&2
    exit 1
  fi
  apt-get update -qq >&2
}

# Unpacks the Debian source package of jsoncpp once; prints the folder.
jsoncpp_source() {
  local src="${deps_dir}/src" info package version folder
  # Asked for by a binary package: the source package's name is Debian's.
  info="$(apt-cache showsrc libjsoncpp-dev 2>/dev/null || true)"
  if [ -z "${info}" ]; then
    ensure_deb_src
    info="$(apt-cache showsrc libjsoncpp-dev)"
  fi
  package="$(awk '/^Package:/ { print $2; exit }' <<<"${info}")"
  version="$(awk '/^Version:/ { print $2; exit }' <<<"${info}")"
  # The unpacked folder carries the upstream version: no epoch, no revision.
  folder="${src}/${package}-$(sed -e 's/^[0-9]*://' -e 's/-[^-]*$//' <<<"${version}")"
  if [ ! -f "${folder}/.unpacked" ]; then
    log "fetching the ${package} ${version} source package"
    rm -rf "${folder}"
    mkdir -p "${src}"
    # apt drops to its sandbox user for downloads; let it write here.
    chmod 0777 "${src}"
    (cd "${src}" && apt-get source -qq "${package}=${version}" >&2)
    touch "${folder}/.unpacked"
  fi
  echo "${folder}"
}

build_jsoncpp() {
  local arch="$1" prefix="${deps_dir}/$1" folder stamp
  folder="$(jsoncpp_source)"
  stamp="${prefix}/.jsoncpp-$(basename "${folder}")"
  if [ -f "${stamp}" ]; then
    log "jsoncpp for ${arch}: already installed"
    return
  fi
  log "jsoncpp for ${arch}: building"
  quiet cmake -S "${folder}" -B "${deps_dir}/build/jsoncpp-${arch}" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="${source_dir}/cmake/toolchains/mingw-w64-${arch}.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="${prefix}" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
    -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_EXAMPLE=OFF
  quiet cmake --build "${deps_dir}/build/jsoncpp-${arch}" -j "${jobs}"
  quiet cmake --install "${deps_dir}/build/jsoncpp-${arch}"
  touch "${stamp}"
}

build_googletest() {
  local arch="$1" prefix="${deps_dir}/$1" version stamp
  if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    echo "build-windows-deps: /usr/src/googletest is missing; install the googletest package" >&2
    exit 1
  fi
  version="$(dpkg-query -W -f='${Version}' googletest)"
  stamp="${prefix}/.googletest-${version}"
  if [ -f "${stamp}" ]; then
    log "googletest for ${arch}: already installed"
    return
  fi
  log "googletest ${version} for ${arch}: building"
  quiet cmake -S /usr/src/googletest -B "${deps_dir}/build/googletest-${arch}" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="${source_dir}/cmake/toolchains/mingw-w64-${arch}.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="${prefix}" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  quiet cmake --build "${deps_dir}/build/googletest-${arch}" -j "${jobs}"
  quiet cmake --install "${deps_dir}/build/googletest-${arch}"
  touch "${stamp}"
}

for arch in "${archs[@]}"; do
  case "${arch}" in
    x86_64 | i686) ;;
    *) echo "build-windows-deps: unknown architecture '${arch}' (x86_64 or i686)" >&2; exit 2 ;;
  esac
  build_jsoncpp "${arch}"
  build_googletest "${arch}"
done
