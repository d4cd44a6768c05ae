#!/bin/bash
# Makes the npm packages of qvapkg, each staged in build/npm/stage/<folder>
# and packed by npm pack into build/npm/*.tgz:
#   qvapkg             the launcher (npm/qvapkg), with esbuild as a dependency
#                      and the platform packages as optional dependencies;
#   @qvapkg/linux-x64  the tool and libqvapkg.so of the npm-linux-x64 preset,
#                      with the one library a base Debian 12 lacks (jsoncpp);
#   @qvapkg/win32-x64  qvapkg.exe and qvapkg.dll of the windows preset.
# The platform packages carry the licence texts of what they link.  Every
# package takes the tool's --version.  Builds what is missing first (the
# Windows dependencies through scripts/build-windows-deps.sh).
# Usage: scripts/make-npm-packages.sh
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${source_dir}/build/npm"
stage="${out}/stage"
jobs="${JOBS:-6}"
cd "${source_dir}"

log() { echo "make-npm-packages: $*"; }
fail() { echo "make-npm-packages: $*" >&2; exit 1; }

# Runs a command with its output kept back unless it fails.
quiet() {
  local output
  if ! output="$("$@" 2>&1)"; then
    printf '%s\n' "${output}" >&2
    return 1
  fi
}

# What a Debian 12 system without the build's -dev packages has: glibc and
# the C++ runtime (every Debian has libstdc++6: apt needs it).
linux_system_libraries=" libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 ld-linux-x86-64.so.2 libstdc++.so.6 libgcc_s.so.1 "
# Windows' own DLLs that qvapkg.exe and qvapkg.dll may import.
windows_system_dlls=" advapi32.dll crypt32.dll iphlpapi.dll kernel32.dll msvcrt.dll mswsock.dll shell32.dll user32.dll ws2_32.dll "

build_preset() {
  local preset="$1"
  log "building ${preset}"
  quiet cmake --preset "${preset}" || fail "cmake --preset ${preset} failed"
  quiet cmake --build "build/${preset}" -j "${jobs}" --target qvapkg_command ||
    fail "the tool of preset ${preset} did not build"
}

# Copies a Debian copyright file, which holds the licence texts of a
# package, into a platform package's licenses folder.
add_licence() {
  local package_folder="$1" name="$2" file="$3"
  [ -f "${file}" ] || fail "${file}, the licence of ${name}, is missing"
  mkdir -p "${package_folder}/licenses"
  cp "${file}" "${package_folder}/licenses/${name}.txt"
}

# Writes package.json of a staged package from its template, with the version
# (and, for the launcher, its platform packages at that version).
write_manifest() {
  local template="$1" target="$2"
  shift 2
  node - "${template}" "${target}" "${version}" "$@" <<'EOF'
const fs = require('node:fs');
const [template, target, version, ...platforms] = process.argv.slice(2);
const fields = JSON.parse(fs.readFileSync(template, 'utf8'));
const manifest = { name: fields.name, version, ...fields };
if (platforms.length > 0) {
  manifest.optionalDependencies = Object.fromEntries(platforms.map((name) => [name, version]));
}
fs.writeFileSync(target, JSON.stringify(manifest, null, 2) + '\n', { flag: 'wx' });
EOF
}

stage_linux() {
  local folder="${stage}/linux-x64" file needed soname jsoncpp loaded
  mkdir -p "${folder}/bin" "${folder}/lib"
  strip --strip-unneeded -o "${folder}/bin/qvapkg" build/npm-linux-x64/tools/qvapkg
  strip --strip-unneeded -o "${folder}/lib/libqvapkg.so" build/npm-linux-x64/src/libqvapkg.so
  # Debian's jsoncpp, under the name the two ask for.
  read -r soname jsoncpp < <(ldd build/npm-linux-x64/src/libqvapkg.so |
    awk '$1 ~ /^libjsoncpp\.so/ { print $1, $3 }')
  [ -f "${jsoncpp:-}" ] || fail "cannot tell which libjsoncpp libqvapkg.so loads"
  cp "${jsoncpp}" "${folder}/lib/${soname}"
  # Every library the two need is the system's or shipped beside them, and
  # each shipped one is the copy that loads.
  for file in "${folder}/bin/qvapkg" "${folder}/lib/libqvapkg.so"; do
    for needed in $(readelf -d "${file}" | awk '/\(NEEDED\)/ { gsub(/[][]/, "", $5); print $5 }'); do
      if [[ "${linux_system_libraries}" != *" ${needed} "* && ! -f "${folder}/lib/${needed}" ]]; then
        fail "${file} needs ${needed}, which a base Debian lacks and the package does not ship"
      fi
    done
    if ldd "${file}" | grep -q 'not found'; then
      fail "$(ldd "${file}")"$'\n'"${file} does not find every library it needs"
    fi
    loaded="$(ldd "${file}" | awk '$1 ~ /^libjsoncpp/ { print $3 }')"
    if [ "$(realpath "${loaded}")" != "${folder}/lib/${soname}" ]; then
      fail "${file} loads jsoncpp from outside its package: its RUNPATH is not \$ORIGIN/../lib"
    fi
  done
  add_licence "${folder}" jsoncpp /usr/share/doc/libjsoncpp-dev/copyright
  add_licence "${folder}" openssl /usr/share/doc/libssl-dev/copyright
  add_licence "${folder}" brotli /usr/share/doc/libbrotli-dev/copyright
  add_licence "${folder}" zlib /usr/share/doc/zlib1g-dev/copyright
  add_licence "${folder}" boost /usr/share/doc/libboost1.74-dev/copyright
  add_licence "${folder}" cli11 /usr/share/doc/libcli11-dev/copyright
  write_manifest npm/linux-x64/package.json "${folder}/package.json"
}

stage_windows() {
  local folder="${stage}/win32-x64" file dll deps_src="build/windows-deps/src"
  mkdir -p "${folder}/bin"
  x86_64-w64-mingw32-strip --strip-unneeded -o "${folder}/bin/qvapkg.exe" build/windows/tools/qvapkg.exe
  x86_64-w64-mingw32-strip --strip-unneeded -o "${folder}/bin/qvapkg.dll" build/windows/src/qvapkg.dll
  for file in "${folder}/bin/qvapkg.exe" "${folder}/bin/qvapkg.dll"; do
    for dll in $(x86_64-w64-mingw32-objdump -p "${file}" | awk '/DLL Name:/ { print tolower($3) }'); do
      [[ "${windows_system_dlls}" == *" ${dll} "* ]] ||
        fail "${file} imports ${dll}, which is not one of Windows' own DLLs"
    done
  done
  add_licence "${folder}" jsoncpp "$(ls -d "${deps_src}"/libjsoncpp-*/debian/copyright | tail -1)"
  add_licence "${folder}" openssl "$(ls -d "${deps_src}"/openssl-*/debian/copyright | tail -1)"
  add_licence "${folder}" brotli "$(ls -d "${deps_src}"/brotli-*/debian/copyright | tail -1)"
  add_licence "${folder}" zlib /usr/share/doc/libz-mingw-w64-dev/copyright
  add_licence "${folder}" boost /usr/share/doc/libboost1.74-dev/copyright
  add_licence "${folder}" cli11 /usr/share/doc/libcli11-dev/copyright
  # libstdc++, libgcc and winpthreads are linked in.
  add_licence "${folder}" gcc-runtime /usr/share/doc/gcc-mingw-w64-base/copyright
  add_licence "${folder}" mingw-w64-runtime /usr/share/doc/mingw-w64-common/copyright
  write_manifest npm/win32-x64/package.json "${folder}/package.json"
}

stage_launcher() {
  local folder="${stage}/qvapkg"
  mkdir -p "${folder}"
  cp -r npm/qvapkg/bin npm/qvapkg/lib npm/qvapkg/README.md "${folder}/"
  write_manifest npm/qvapkg/package.json "${folder}/package.json" \
    "$(node -p 'require("./npm/linux-x64/package.json").name')" \
    "$(node -p 'require("./npm/win32-x64/package.json").name')"
}

command -v npm >/dev/null || fail "npm is missing: install Node.js with npm"
JOBS="${jobs}" scripts/build-windows-deps.sh x86_64
build_preset npm-linux-x64
build_preset windows

version="$(build/npm-linux-x64/tools/qvapkg --version | awk '$1 == "qvapkg" { print $2 }')"
[[ "${version}" =~ ^[0-9]+\.[0-9]+\.[0-9]+ ]] ||
  fail "the tool's --version gave \"${version}\", which is no package version"
log "version ${version}"

rm -rf "${stage}"
mkdir -p "${stage}"
rm -f "${out}"/*.tgz
stage_linux
stage_windows
stage_launcher
for folder in linux-x64 win32-x64 qvapkg; do
  tarball="$(cd "${out}" && npm pack --silent "${stage}/${folder}" | tail -1)"
  [ -f "${out}/${tarball}" ] || fail "npm pack made no tarball of ${stage}/${folder}"
  log "${out}/${tarball}: $(du -k "${out}/${tarball}" | cut -f1) KiB packed, $(du -sk "${stage}/${folder}" | cut -f1) KiB unpacked"
done
