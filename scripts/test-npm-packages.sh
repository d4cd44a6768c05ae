#!/bin/bash
# Proves the npm packages offline: makes them (scripts/make-npm-packages.sh),
# installs them from their tarballs into a fresh folder with no network, and
#   - on Linux runs create, build, serve (answering "/" on loopback), keygen,
#     sign and verify through `npx qvapkg`;
#   - installs the layout npm makes on Windows (npm's --os win32 --cpu x64)
#     and runs that package's qvapkg.exe, with the esbuild.exe the launcher
#     would hand it, through scripts/test-windows-tool.sh under Wine.
# esbuild is a registry package: it comes from npm's cache, which this
# script fills first (the one step that may use the registry; a filled cache
# needs none).  The installs then run with --offline, and inside a network
# namespace of their own when this user may make one.
# Usage: scripts/test-npm-packages.sh
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${source_dir}/build/npm"
cd "${source_dir}"

log() { echo "test-npm-packages: $*"; }
fail() { echo "test-npm-packages: $*" >&2; exit 1; }

scripts/make-npm-packages.sh
version="$(node -p 'require(process.argv[1]).version' "${out}/stage/qvapkg/package.json")"
esbuild_version="$(node -p 'require("./npm/qvapkg/package.json").dependencies.esbuild')"
launcher="${out}/qvapkg-${version}.tgz"
linux_tarball="${out}/qvapkg-linux-x64-${version}.tgz"
windows_tarball="${out}/qvapkg-win32-x64-${version}.tgz"

log "esbuild ${esbuild_version} into npm's cache"
npm cache add --prefer-offline "esbuild@${esbuild_version}" \
  "@esbuild/linux-x64@${esbuild_version}" "@esbuild/win32-x64@${esbuild_version}" >/dev/null ||
  fail "npm could not put esbuild ${esbuild_version} into its cache: the first run needs the npm registry"

# Without network: a namespace of its own with only a loopback, when that
# can be had; --offline in any case.
if unshare --net --map-root-user true 2>/dev/null; then
  offline=(unshare --net --map-root-user sh -c 'ip link set lo up 2>/dev/null || true; exec "$@"' offline)
  log "installing and running in a network namespace with only a loopback"
else
  offline=()
  log "cannot make a network namespace here: relying on npm's --offline alone"
fi
npm_offline=(npm --offline --no-audit --no-fund --loglevel=error)

# Fresh folders, left in place after the run: build/npm/try-windows holds
# the Windows layout that scripts/test-windows.sh uses again.

passed=0
failed=0
pass() { passed=$((passed + 1)); log "ok: $*"; }
flunk() { failed=$((failed + 1)); log "FAILED: $*"; }

# Linux: the two tarballs by path, as a user's project would add them.
linux="${out}/try-linux"
rm -rf "${linux}"
mkdir -p "${linux}"
echo '{ "name": "try-qvapkg", "private": true }' >"${linux}/package.json"
(cd "${linux}" && "${offline[@]}" "${npm_offline[@]}" install --save-dev "${launcher}" "${linux_tarball}" >/dev/null) ||
  fail "npm could not install the Linux packages offline"
[ ! -e "${linux}/node_modules/@qvapkg/win32-x64" ] && pass "npm installs the Linux package and leaves the Windows one out" ||
  flunk "npm installed the Windows package on Linux"

cd "${linux}"
start="$(date +%s.%N)"
if "${offline[@]}" npx --offline qvapkg create my-app >/dev/null; then pass "npx qvapkg create"; else flunk "npx qvapkg create"; fi
if "${offline[@]}" npx --offline qvapkg build my-app -o my-app.qvapkg >/dev/null; then pass "npx qvapkg build"; else flunk "npx qvapkg build"; fi
# serve in the same namespace as the request that checks it, started
# through the launcher itself: npx does not pass a stop signal on to the
# program it runs, so the server would outlive the test.
answer="$("${offline[@]}" sh -c '
  node_modules/.bin/qvapkg serve my-app.qvapkg --port 0 >serve.log 2>&1 &
  server=$!
  for _ in $(seq 300); do
    url="$(grep -aoE "http://127\.0\.0\.1:[0-9]+/" serve.log | head -1)"
    [ -n "${url}" ] && break
    sleep 0.05
  done
  code="$(curl -sS --max-time 10 -o /dev/null -w "%{http_code}" "${url:-http://127.0.0.1:1/}" || true)"
  kill -TERM "${server}"
  wait "${server}" 2>/dev/null || true
  echo "${code}"')"
end="$(date +%s.%N)"
if [ "${answer}" = 200 ]; then pass "npx qvapkg serve answers / on loopback"; else flunk "npx qvapkg serve answered ${answer}: $(cat serve.log)"; fi
log "Linux: create + first build + first answer took $(awk -v a="${start}" -v b="${end}" 'BEGIN { printf "%.2f", b - a }') s"
if "${offline[@]}" npx --offline qvapkg keygen key.pem >/dev/null &&
   "${offline[@]}" npx --offline qvapkg sign my-app.qvapkg --key key.pem >/dev/null &&
   "${offline[@]}" npx --offline qvapkg verify my-app.qvapkg --pubkey key.pub.pem >/dev/null; then
  pass "npx qvapkg keygen, sign and verify"
else
  flunk "npx qvapkg keygen, sign and verify"
fi
tool_version="$("${offline[@]}" npx --offline qvapkg --version)"
[ "${tool_version}" = "qvapkg ${version}" ] && pass "the tool's version is the packages' ${version}" ||
  flunk "the tool says \"${tool_version}\", the packages ${version}"
cd "${source_dir}"

# Windows: the tree npm makes on a Windows machine, laid out here from the
# same tarballs: the launcher, its Windows package, and esbuild with its
# Windows package from npm's cache.  npm itself cannot make it on this
# machine in every version: Debian's (9.2) knows neither --os nor a file:
# override, and checks a dependency against this machine's platform.
windows="${out}/try-windows"
rm -rf "${windows}"
mkdir -p "${windows}/node_modules" "${out}/windows-tarballs"
(cd "${out}/windows-tarballs" && rm -f ./*.tgz &&
  "${offline[@]}" "${npm_offline[@]}" pack "esbuild@${esbuild_version}" "@esbuild/win32-x64@${esbuild_version}" >/dev/null) ||
  fail "npm could not take esbuild ${esbuild_version} and its Windows package from its cache"
unpack() {  # TARBALL PACKAGE
  mkdir -p "${windows}/node_modules/$2"
  tar -xzf "$1" -C "${windows}/node_modules/$2" --strip-components=1 ||
    fail "cannot unpack $1 into ${windows}/node_modules/$2"
}
unpack "${launcher}" qvapkg
unpack "${windows_tarball}" @qvapkg/win32-x64
unpack "${out}/windows-tarballs/esbuild-${esbuild_version}.tgz" esbuild
unpack "${out}/windows-tarballs/esbuild-win32-x64-${esbuild_version}.tgz" @esbuild/win32-x64
programs="$(node "${windows}/node_modules/qvapkg/lib/locate.js" win32 x64)" ||
  fail "the launcher finds no Windows tool in ${windows}/node_modules"
windows_tool="$(node -p 'JSON.parse(process.argv[1]).tool' "${programs}")"
windows_esbuild="$(node -p 'JSON.parse(process.argv[1]).esbuild' "${programs}")"
log "the Windows package's tool under Wine"
if "${offline[@]}" scripts/test-windows-tool.sh "${windows_tool}" "${windows_esbuild}" "${version}" \
     "${source_dir}/build/npm/wine-prefix"; then
  pass "the Windows package's tool under Wine"
else
  flunk "the Windows package's tool under Wine"
fi

echo "${passed} passed, ${failed} failed"
[ "${failed}" -eq 0 ]
