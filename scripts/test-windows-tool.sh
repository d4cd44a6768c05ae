#!/bin/bash
# Runs the qvapkg tool for Windows under Wine as a user runs it, every path a
# Windows one (backslashes, a drive letter, spaces, names in Latin, Cyrillic,
# Greek and CJK letters, beyond any one ANSI code page):
# create; build of an app with a TypeScript page and an npm import; pack,
# list, extract, export; keygen, sign, verify; serve answering on loopback,
# with the package installed under the local application-data folder as the
# library resolves it and removed at Ctrl-C; serve --watch building again
# after a change.  Cases that Wine cannot show are skipped, saying so.
# Usage: test-windows-tool.sh QVAPKG.EXE ESBUILD.EXE VERSION WINEPREFIX
# (QVAPKG.EXE with qvapkg.dll beside it, as the npm package lays them out).
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 QVAPKG.EXE ESBUILD.EXE VERSION WINEPREFIX" >&2
  exit 2
fi
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="$(realpath "$1")"
esbuild="$(realpath "$2")"
version="$3"
export WINEPREFIX="$(realpath -m "$4")"
export WINEDEBUG=-all

passed=0
failed=0
skipped=0
log() { echo "test-windows-tool: $*"; }
pass() { passed=$((passed + 1)); log "ok: $*"; }
flunk() { failed=$((failed + 1)); log "FAILED: $*"; }
skip() { skipped=$((skipped + 1)); log "skipped: $*"; }
check() {
  local what="$1"
  shift
  if "$@"; then pass "${what}"; else flunk "${what}"; fi
}

# The tool under Wine, with the Windows esbuild as its bundler.
qvapkg() {
  QVAPKG_ESBUILD="${esbuild_windows}" "${source_dir}/scripts/wine-run.sh" "${WINEPREFIX}" "${tool}" "$@"
}
unix_path() { winepath -u "$1" 2>/dev/null; }
refuses() { ! "$@" >/dev/null 2>&1; }
quietly() { "$@" >/dev/null 2>&1; }

# Makes the prefix, then keeps one wineserver for the whole run.
"${source_dir}/scripts/wine-run.sh" "${WINEPREFIX}" cmd /c exit >/dev/null 2>&1
wineserver -w
wineserver -p
servers=()
cleanup() {
  local pid
  for pid in "${servers[@]}"; do kill "${pid}" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# A folder of the prefix's C: drive whose name has a space and letters of
# several scripts, named anew each run.  No ANSI code page holds them all:
# they reach the file system only because the tool's manifest makes its
# narrow strings UTF-8 and it turns them into paths as such.
LC_ALL=C.UTF-8
export LC_ALL
work_windows="C:\\users\\Public\\qvapkg tést мир $$"
work="$(unix_path "${work_windows}")"
mkdir -p "${work}"
logs="$(mktemp -d)"
# The bundler from a folder of such a name too, as under a user's profile.
esbuild_windows="${work_windows}\\tools инструменты 工具\\esbuild.exe"
mkdir -p "$(dirname "$(unix_path "${esbuild_windows}")")"
cp "${esbuild}" "$(unix_path "${esbuild_windows}")"

check "--version is ${version}" test "$(qvapkg --version | tr -d '\r')" = "qvapkg ${version}"

app_windows="${work_windows}\\my app é Ελληνικά 应用"
app="$(unix_path "${app_windows}")"
elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }
started="$(date +%s.%N)"
qvapkg create "${app_windows}" >"${logs}/create" 2>&1 || true
create_time="$(elapsed "${started}")"
check "create writes the starter app at a Windows path" test -f "${app}/app.json" -a -f "${app}/pages/notes/notes.qvml"
check "create names the folder in UTF-8 and quotes it in the command to run next" \
  grep -qF "qvapkg serve --watch \"${app_windows}\"" "${logs}/create"

# A TypeScript page importing a package of the app's node_modules.
rm "${app}/pages/about/about.js"
mkdir -p "${app}/node_modules/greeting"
cat >"${app}/node_modules/greeting/package.json" <<'EOF'
{ "name": "greeting", "version": "1.0.0", "main": "index.js" }
EOF
cat >"${app}/node_modules/greeting/index.js" <<'EOF'
exports.greet = (name) => 'greeting from node_modules, ' + name;
EOF
cat >"${app}/pages/about/about.ts" <<'EOF'
import { greet } from 'greeting';

interface AboutData { greeting: string; launches: number }

const initial: AboutData = { greeting: greet('first version'), launches: 0 };
Page({ data: initial });
EOF

package_windows="${work_windows}\\out dir ü 出力\\пакет 包.qvapkg"
package="$(unix_path "${package_windows}")"
mkdir -p "$(dirname "${package}")"
started="$(date +%s.%N)"
if qvapkg build "${app_windows}" -o "${package_windows}" >"${logs}/build" 2>&1; then
  build_time="$(elapsed "${started}")"
  pass "build of a TypeScript page with an npm import"
else
  flunk "build of a TypeScript page with an npm import: $(cat "${logs}/build")"
fi

qvapkg list "${package_windows}" >"${logs}/list" 2>&1 || true
check "list names the bundled service script" grep -q "app-service.js" "${logs}/list"

extracted_windows="${work_windows}\\extracted ß Ωμέγα"
extracted="$(unix_path "${extracted_windows}")"
qvapkg extract "${package_windows}" "${extracted_windows}" >"${logs}/extract" 2>&1 || true
check "extract writes the bundle, with the TypeScript page and the npm import" \
  grep -q "greeting from node_modules" "${extracted}/app-service.js"

repacked_windows="${work_windows}\\repacked ещё раз.qvapkg"
qvapkg pack "${extracted_windows}" -o "${repacked_windows}" >"${logs}/pack" 2>&1 || true
check "pack of the extracted folder gives the same package" \
  cmp -s "${package}" "$(unix_path "${repacked_windows}")"

site_windows="${work_windows}\\site ø サイト"
qvapkg export "${package_windows}" "${site_windows}" >"${logs}/export" 2>&1 || true
check "export writes the site with its compressed siblings" \
  test -f "$(unix_path "${site_windows}")/site/index.html" -a -f "$(unix_path "${site_windows}")/site/index.html.br"

key_windows="${work_windows}\\keys 鍵\\signing é ключ.pem"
mkdir -p "$(dirname "$(unix_path "${key_windows}")")"
qvapkg keygen "${key_windows}" >"${logs}/keygen" 2>&1 || true
qvapkg sign "${package_windows}" --key "${key_windows}" >"${logs}/sign" 2>&1 || true
pubkey_windows="${work_windows}\\keys 鍵\\signing é ключ.pub.pem"
check "keygen and sign write the key pair and the signature" \
  test -f "$(unix_path "${pubkey_windows}")" -a -f "${package}.sig"
check "verify accepts the signed package" quietly qvapkg verify "${package_windows}" --pubkey "${pubkey_windows}"
cp "${package}" "${package}.changed"
printf 'x' >>"${package}.changed"
cp "${package}.sig" "${package}.changed.sig"
check "verify refuses a changed package" \
  refuses qvapkg verify "${package_windows}.changed" --pubkey "${pubkey_windows}"

# Starts a server in the background; waits for the line naming its URL.
start_server() {
  local output="$1"
  shift
  qvapkg "$@" >"${output}" 2>&1 &
  servers+=($!)
  server_pid=$!
  local waited=0
  until grep -qaE 'http://127\.0\.0\.1:[0-9]+/' "${output}"; do
    if ! kill -0 "${server_pid}" 2>/dev/null || [ "${waited}" -ge 600 ]; then
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  server_url="$(grep -aoE 'http://127\.0\.0\.1:[0-9]+/' "${output}" | head -1)"
}

first_answer() { curl -sS --max-time 10 -o /dev/null -w '%{http_code}' "$1"; }

started="$(date +%s.%N)"
# The package's file name is no key, so it is served under one of its own.
if start_server "${logs}/serve" serve "${package_windows}" --key app-u --port 0; then
  check "serve answers / on loopback" test "$(first_answer "${server_url}")" = 200
  log "create ${create_time} s + first build ${build_time:-?} s + serve's first answer $(elapsed "${started}") s under Wine"
  folder="$(grep -a '^Packages in ' "${logs}/serve" | sed -e 's/^Packages in //' -e 's/\r$//')"
  local_app_data="$("${source_dir}/scripts/wine-run.sh" "${WINEPREFIX}" cmd /c echo %LOCALAPPDATA% | tr -d '\r')"
  installed="$(unix_path "${folder}")/app-u"
  check "the package is installed under %LOCALAPPDATA%\\Varnock\\Tarnwick\\User Data\\Default\\tessle" \
    test "${folder}" = "${local_app_data}\\Varnock\\Tarnwick\\User Data\\Default\\tessle\\" -a -f "${installed}"
  kill -INT "${server_pid}"
  stopped=0
  for _ in $(seq 100); do
    kill -0 "${server_pid}" 2>/dev/null || { stopped=1; break; }
    sleep 0.1
  done
  if [ "${stopped}" = 1 ]; then
    check "serve removes what it installed when it stops" test ! -e "${installed}"
  else
    skip "serve's stop at Ctrl-C: Wine handed no console Ctrl-C to the tool"
    kill "${server_pid}" 2>/dev/null || true
  fi
else
  flunk "serve did not start: $(cat "${logs}/serve")"
fi

if start_server "${logs}/watch" serve --watch "${app_windows}" --port 0; then
  script_url="${server_url}app-service.js"
  check "serve --watch serves the built TypeScript page" \
    bash -c 'curl -sS --max-time 10 "$1" | grep -q "first version"' _ "${script_url}"
  sed -i 's/first version/second version/' "${app}/pages/about/about.ts"
  rebuilt=0
  for _ in $(seq 300); do
    if curl -sS --max-time 10 "${script_url}" 2>/dev/null | grep -q "second version"; then
      rebuilt=1
      break
    fi
    sleep 0.1
  done
  check "serve --watch builds again after a change" test "${rebuilt}" = 1
  kill -INT "${server_pid}" 2>/dev/null || true
else
  flunk "serve --watch did not start: $(cat "${logs}/watch")"
fi

# Wine's CreateSymbolicLinkW reports success without making a link, and it
# shows a host symbolic link as the file it points to, so the tool's refusal
# of links out of a source folder cannot be seen here.
skip "a source folder's symbolic link to a file outside it: Wine makes and reports no symbolic links"

rm -rf "${work}" "${logs}"
echo "${passed} passed, ${failed} failed, ${skipped} skipped"
[ "${failed}" -eq 0 ]
