#!/usr/bin/env bash
# The README's promise on a new machine: makes a fresh Debian root with
# debootstrap (the base system, git and ca-certificates, with this machine's
# release, apt sources and settings, CA store and npm settings, so that it
# reaches the same registries), clones this checkout's HEAD into it and runs
# there, each under a time limit and in this order:
#   serve      scripts/serve-example.sh until the URL it prints answers "/"
#              with 200 and HTML, then stopped by its process id;
#   first-app  the commands of the README's "Your first mini-app", as written;
#   test       scripts/test.sh, without this step.
# Before them, install-deps.sh run by a user without sudo must refuse and
# say why; after them, git status must find nothing that .gitignore misses.
# That is done with deb822 apt sources only; then serve runs once more in a
# second root ("sources-list") that has a one-line /etc/apt/sources.list
# beside them, as cloud images have.  Each command's exit status and time
# are reported, and the roots are removed whatever happens.
#
# Needs root (debootstrap, chroot, mounts).  QVAPKG_SKIP_FRESH_MACHINE=1
# leaves the step out; without it, a machine where the step cannot run fails
# it.  QVAPKG_FRESH_STEPS picks some of "serve first-app test sources-list"
# (default: all).  QVAPKG_FRESH_CACHE is the folder that keeps the
# debootstrap base and the apt and npm downloads between runs (default
# /var/cache/qvapkg-fresh-root).  JOBS caps the parallel build jobs in the
# root.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${source_dir}"

say() { echo "test-fresh-machine: $*"; }
fail() { echo "test-fresh-machine: $*" >&2; exit 1; }

if [ "${QVAPKG_SKIP_FRESH_MACHINE:-}" = 1 ]; then
  say "left out (QVAPKG_SKIP_FRESH_MACHINE=1)"
  exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "needs root for debootstrap, chroot and mounts; run it (or scripts/test.sh) as root, or set QVAPKG_SKIP_FRESH_MACHINE=1 to leave this step out"
if [ "$(uname -s)" != Linux ] || [ ! -r /etc/os-release ] || ! command -v dpkg >/dev/null 2>&1; then
  fail "runs on a Debian machine only; set QVAPKG_SKIP_FRESH_MACHINE=1 to leave this step out"
fi

steps=${QVAPKG_FRESH_STEPS:-serve first-app test sources-list}
for step in ${steps}; do
  case ${step} in
    serve | first-app | test | sources-list) ;;
    *) fail "QVAPKG_FRESH_STEPS names \"${step}\"; the steps are serve, first-app, test and sources-list" ;;
  esac
done
wants() { [[ " ${steps} " == *" $1 "* ]]; }
cache=${QVAPKG_FRESH_CACHE:-/var/cache/qvapkg-fresh-root}
logs="${source_dir}/build/fresh-machine"
# Minutes each command may take in a root; the first one there installs
# the build's packages and builds, test.sh builds and runs everything.
limit_serve=20 limit_test=50 limit_first_app=20

scripts/install-deps.sh debootstrap debian-archive-keyring \
  || fail "cannot install debootstrap (see above); set QVAPKG_SKIP_FRESH_MACHINE=1 to leave this step out"

codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
[ -n "${codename}" ] || fail "/etc/os-release names no release"
arch="$(dpkg --print-architecture)"
# shellcheck source=scripts/apt-entries.sh
source scripts/apt-entries.sh
read -r mirror _suite keyring _components < <(apt_binary_entries "${codename}" | awk -v c="${codename}" '$2 == c') || true
[ -n "${mirror:-}" ] || fail "no apt source of this machine names ${codename}; debootstrap needs one"

mkdir -p "${cache}/roots" "${cache}/apt-archives/partial" "${cache}/npm" "${logs}"
chmod 700 "${cache}"
# A root holds what test.sh installs (compilers, Wine, Chromium) and every
# build it makes; running out of disk half-way would fail far from here.
needed_gib=4
wants test && needed_gib=12
free_gib=$(df --output=avail -B1G "${cache}" | tail -n 1 | tr -d ' ')
[ "${free_gib}" -ge "${needed_gib}" ] \
  || fail "${cache} has ${free_gib} GiB free; a root for these steps needs about ${needed_gib} GiB: free some, or set QVAPKG_FRESH_CACHE to a folder on a larger disk"
# One run at a time: the roots and caches below are this run's.
exec {lock}>"${cache}/lock"
flock -w 3600 "${lock}" || fail "another run holds ${cache}/lock for an hour; is it stuck?"

root=""
step_pid=""
# Processes whose root is ROOT, by id: what a step left running there.
processes_in() {
  local proc pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [ "$(readlink "${proc}/root" 2>/dev/null)" = "$1" ] && echo "${pid}"
  done
  return 0
}
# Every mount a step makes lives in a mount namespace of its own, so it goes
# when the step's processes go: ending them is what frees the root.
remove_root() {  # ROOT
  local target=$1 pids
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    pids=$(processes_in "${target}")
    [ -n "${pids}" ] || break
    # shellcheck disable=SC2086
    kill -KILL ${pids} 2>/dev/null || true
    sleep 0.5
  done
  if grep -qF " ${target}/" /proc/mounts; then
    echo "test-fresh-machine: ${target} still has mounts; left in place, unmount and remove it by hand" >&2
    return 1
  fi
  rm -rf --one-file-system "${target}"
}
cleanup() {
  [ -n "${step_pid}" ] && kill -TERM "${step_pid}" 2>/dev/null
  [ -n "${root}" ] && remove_root "${root}"
  return 0
}
trap cleanup EXIT
trap 'echo "test-fresh-machine: interrupted" >&2; exit 130' INT TERM HUP

# Roots of an earlier run that was killed outright; the lock says no run
# uses them now.
for stale in "${cache}"/roots/*/; do
  [ -d "${stale}" ] && remove_root "${stale%/}"
done

# The base system, made once and kept as a tarball; its name carries what
# it was made from.
base_key=$(printf '%s\n' "${codename}" "${arch}" "${mirror}" minbase git,ca-certificates | sha256sum | cut -c1-12)
base="${cache}/base-${codename}-${arch}-${base_key}.tar"
if [ ! -s "${base}" ]; then
  say "making the ${codename} base system with debootstrap (once; kept in ${base})"
  fresh=$(mktemp -d "${cache}/roots/debootstrap.XXXXXX")
  root=${fresh}
  keyring_option=()
  [ "${keyring:-}" != - ] && [ -n "${keyring:-}" ] && keyring_option=(--keyring="${keyring}")
  SECONDS=0
  # In a mount namespace of its own, so that the mounts it makes in the
  # root go with it, however it ends.
  if ! unshare --mount --propagation private -- \
      debootstrap --variant=minbase --include=git,ca-certificates \
      --cache-dir="${cache}/apt-archives" "${keyring_option[@]}" \
      "${codename}" "${fresh}" "${mirror}" >"${logs}/debootstrap.log" 2>&1; then
    tail -n 30 "${logs}/debootstrap.log" >&2
    fail "debootstrap ${codename} from ${mirror} failed (whole log: ${logs}/debootstrap.log)"
  fi
  # mktemp made the folder for its owner alone; a root's / is open to all.
  chmod 755 "${fresh}"
  tar -C "${fresh}" -cf "${base}.new" . || fail "cannot write ${base}.new"
  mv "${base}.new" "${base}"
  remove_root "${fresh}"
  root=""
  say "base system made in ${SECONDS} s"
fi

# This machine's configuration files, copied into a root so that it reaches
# the same registries the same way: apt's sources (LAYOUT deb822: these
# only; one-line: with a one-line sources.list beside them) and settings,
# the CA store, npm's settings.  The project's own apt entries stay out.
configure_root() {  # ROOT LAYOUT
  local target=$1 layout=$2 file
  rm -f "${target}/etc/apt/sources.list"
  for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "${file}" ] || continue
    case ${file##*/} in qvapkg-*) continue ;; esac
    cp "${file}" "${target}/etc/apt/sources.list.d/"
  done
  if [ "${layout}" = one-line ]; then
    echo "deb ${mirror} ${codename} main" >"${target}/etc/apt/sources.list"
  fi
  cp -a /etc/apt/apt.conf.d/. "${target}/etc/apt/apt.conf.d/"
  cp -a /etc/apt/trusted.gpg.d/. "${target}/etc/apt/trusted.gpg.d/" 2>/dev/null || true
  cp /etc/resolv.conf "${target}/etc/resolv.conf" 2>/dev/null || true
  mkdir -p "${target}/usr/local/share/ca-certificates"
  cp -a /usr/local/share/ca-certificates/. "${target}/usr/local/share/ca-certificates/"
  cp /etc/ssl/certs/ca-certificates.crt "${target}/etc/ssl/certs/ca-certificates.crt"
  for file in /etc/npmrc /usr/etc/npmrc; do
    [ -f "${file}" ] && mkdir -p "${target}${file%/*}" && cp "${file}" "${target}${file}"
  done
  [ -f "${HOME}/.npmrc" ] && cp "${HOME}/.npmrc" "${target}/root/.npmrc"
  if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "${NODE_EXTRA_CA_CERTS}" ] \
      && [ ! -e "${target}${NODE_EXTRA_CA_CERTS}" ]; then
    mkdir -p "${target}$(dirname "${NODE_EXTRA_CA_CERTS}")"
    cp "${NODE_EXTRA_CA_CERTS}" "${target}${NODE_EXTRA_CA_CERTS}"
  fi
  mkdir -p "${target}/root/.npm"
}

new_root() {  # LAYOUT
  root=$(mktemp -d "${cache}/roots/root.XXXXXX")
  tar -C "${root}" -xf "${base}"
  # A base made before its / was opened up brings mktemp's mode along.
  chmod 755 "${root}"
  configure_root "${root}" "$1"
  # What this machine has downloaded already, linked in so that apt in the
  # root need not fetch it again; apt only ever replaces these files.
  find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -type f \
    -exec cp -ln -t "${cache}/apt-archives/" {} + 2>/dev/null || true
  git clone -q "${source_dir}" "${root}/root/qvapkg"
}

# The environment of a newcomer's shell, with this machine's settings for
# reaching the registries.
root_environment=(HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM=dumb
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
for name in $(compgen -e); do
  case ${name} in
    NODE_EXTRA_CA_CERTS | [Nn][Pp][Mm]_[Cc][Oo][Nn][Ff][Ii][Gg]_* | http_proxy | https_proxy | no_proxy | \
      HTTP_PROXY | HTTPS_PROXY | NO_PROXY | CI | JOBS)
      root_environment+=("${name}=${!name}") ;;
  esac
done

# The command line that runs COMMAND (bash) as root in the root, in
# /root/qvapkg, in a mount namespace of its own with the /proc, /sys, /dev,
# /dev/pts and /dev/shm that browsers and Wine need, and the shared apt and
# npm caches; unshare and chroot exec, so its process is the command's.
root_command() {  # COMMAND [VAR=VALUE...]
  local command=$1
  shift
  command_line=(unshare --mount --propagation private -- /bin/bash -c '
    set -e
    root=$1 cache=$2
    shift 2
    mount -t proc proc "${root}/proc"
    mount --rbind /sys "${root}/sys"
    mount --rbind /dev "${root}/dev"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "${root}/dev/shm"
    mount --bind "${cache}/apt-archives" "${root}/var/cache/apt/archives"
    mount --bind "${cache}/npm" "${root}/root/.npm"
    exec chroot "${root}" /usr/bin/env -i "$@"'
    in-root "${root}" "${cache}" "${root_environment[@]}" "$@"
    /bin/bash -c "cd /root/qvapkg && ${command}")
}

# Starts COMMAND in the root under a time limit, in the background so that
# Ctrl-C stops it at once; step_pid is its process id.
start_step() {  # MINUTES LOG COMMAND [VAR=VALUE...]
  local minutes=$1 log=$2
  shift 2
  root_command "$@"
  timeout --kill-after=30 "$((minutes * 60))" "${command_line[@]}" >"${log}" 2>&1 &
  step_pid=$!
}
# Waits for the step; step_status is its exit status (124: out of time).
finish_step() {
  step_status=0
  wait "${step_pid}" || step_status=$?
  step_pid=""
}

# A Python check run on this side and in the root: the URL answers "/" with
# 200 and an HTML page.
page_check='
import sys, urllib.request
with urllib.request.urlopen(sys.argv[1], timeout=10) as reply:
    body = reply.read(65536).lower()
    ok = reply.status == 200 and reply.headers.get_content_type() == "text/html" \
        and (b"<html" in body or b"<!doctype html" in body)
sys.exit(0 if ok else 1)'

# The first address a server's output offers on this machine's loopback
# (serve --watch names the app's own origin, http://APP.localhost:PORT/,
# first, and 127.0.0.1 after it): the check sends traffic nowhere else.
served_url='served_url() {  # LOG
  grep -o "http://[^ ]*" "$1" \
    | grep -E "^http://(127\.0\.0\.1|localhost|\[::1\]):[0-9]+/\$" | head -n 1 || true
}'
eval "${served_url}"

results=()
passed=0 failed=0
# A command's outcome: its exit status and time, and whether that is what
# was wanted (VERDICT passed or failed).
record() {  # LAYOUT NAME STATUS SECONDS LOG VERDICT
  results+=("$(printf '%-9s %-44s exit %3s %6s s  %-6s %s' "$1" "$2" "$3" "$4" "$6" "$5")")
  if [ "$6" = passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    say "$1: $2 failed (exit $3 after $4 s); the end of ${5}:"
    tail -n 40 "$5" >&2 || true
  fi
}
verdict() { [ "$1" = 0 ] && echo passed || echo failed; }

# serve: scripts/serve-example.sh until its URL answers, then stopped.
step_serve() {  # LAYOUT
  local layout=$1 log="${logs}/$1-serve.log" url="" answered=failed
  SECONDS=0
  start_step "${limit_serve}" "${log}" "exec scripts/serve-example.sh"
  while kill -0 "${step_pid}" 2>/dev/null; do
    url=$(served_url "${log}")
    if [ -n "${url}" ] && python3 -c "${page_check}" "${url}" 2>/dev/null; then
      break
    fi
    sleep 1
  done
  if kill -0 "${step_pid}" 2>/dev/null; then
    say "${layout}: ${url} answered \"/\" with 200 and HTML after ${SECONDS} s; stopping process ${step_pid}"
    kill -TERM "${step_pid}"
    finish_step
    # Ending when asked to is right; 143 is that TERM, passed on.
    case ${step_status} in 0 | 143) answered=passed ;; esac
  else
    finish_step
    echo "test-fresh-machine: scripts/serve-example.sh ended before its URL answered" >>"${log}"
  fi
  record "${layout}" "scripts/serve-example.sh (until / answers)" "${step_status}" "${SECONDS}" "${log}" "${answered}"
}

step_test() {  # LAYOUT
  local log="${logs}/$1-test.log"
  SECONDS=0
  start_step "${limit_test}" "${log}" "scripts/test.sh" QVAPKG_SKIP_FRESH_MACHINE=1
  finish_step
  record "$1" "scripts/test.sh" "${step_status}" "${SECONDS}" "${log}" "$(verdict "${step_status}")"
}

# first-app: the README's "Your first mini-app" from the tool built from
# source on, each command as it stands, in one shell; `qvapkg serve` runs
# until its URL answers, then is stopped.  The blocks before it take the
# tool from npm packages that a checkout has not published, so they are
# left out, and said to be.
step_first_app() {  # LAYOUT
  local log="${logs}/$1-first-app.log" script="${root}/root/first-app.sh"
  local blocks="${logs}/first-app-blocks.txt" commands="${logs}/first-app-commands.txt"
  : >"${log}"
  # Each command line with the number of its block.
  awk '
    /^## / { inside = ($0 == "## Your first mini-app") }
    inside && /^```/ { if (!open) count++; open = !open; next }
    inside && open && NF { print count "\t" $0 }' "${root}/root/qvapkg/README.md" >"${blocks}"
  awk -F '\t' '$2 == "scripts/install-deps.sh" && !first { first = $1 }
    { line[NR] = $0 } END { for (i = 1; i <= NR; i++) { split(line[i], f, "\t"); if (first && f[1] >= first) print f[2] } }' \
    "${blocks}" >"${commands}"
  if [ ! -s "${commands}" ]; then
    echo "test-fresh-machine: README.md has no block that starts with scripts/install-deps.sh under \"## Your first mini-app\"" >>"${log}"
    record "$1" "README: Your first mini-app" - 0 "${log}" failed
    return
  fi
  if [ "$(wc -l <"${blocks}")" -gt "$(wc -l <"${commands}")" ]; then
    say "$1: first-app leaves out the README's npm route (it installs packages that are not published from here):"
    awk -F '\t' '$2 == "scripts/install-deps.sh" { exit } { print "  " $2 }' "${blocks}"
  fi
  {
    echo 'set -euo pipefail'
    printf 'page_check=%q\n' "${page_check}"
    echo "${served_url}"
    cat <<'EOF'
serve_until_answers() {
  local log=/root/first-app-serve.log url status=0
  "$@" >"${log}" 2>&1 &
  local pid=$!
  for _ in $(seq 600); do
    url=$(served_url "${log}")
    if [ -n "${url}" ] && python3 -c "${page_check}" "${url}" 2>/dev/null; then
      echo "first-app: ${url} answered \"/\" with 200 and HTML; stopping process ${pid}"
      kill -TERM "${pid}"
      wait "${pid}" || status=$?
      cat "${log}"
      return "${status}"
    fi
    kill -0 "${pid}" 2>/dev/null || break
    sleep 1
  done
  cat "${log}"
  echo "first-app: $* did not answer with its app" >&2
  kill -TERM "${pid}" 2>/dev/null
  return 1
}
EOF
    while IFS= read -r line; do
      printf 'echo %q\n' "+ ${line}"
      case ${line} in
        "qvapkg serve "*) echo "serve_until_answers ${line}" ;;
        *) echo "${line}" ;;
      esac
    done <"${commands}"
  } >"${script}"
  SECONDS=0
  start_step "${limit_first_app}" "${log}" "bash /root/first-app.sh"
  finish_step
  record "$1" "README: Your first mini-app" "${step_status}" "${SECONDS}" "${log}" "$(verdict "${step_status}")"
}

# What the steps wrote inside the clone, .gitignore must cover.
step_clean_clone() {  # LAYOUT
  local log="${logs}/$1-clean-clone.log"
  SECONDS=0
  start_step 5 "${log}" 'left=$(git status --porcelain); [ -z "${left}" ] || { echo "the steps left files in the clone that .gitignore does not cover:"; echo "${left}"; exit 1; }'
  finish_step
  record "$1" "git status: nothing left outside .gitignore" "${step_status}" "${SECONDS}" "${log}" "$(verdict "${step_status}")"
}

# install-deps.sh by a user without sudo: it says what to do and stops
# before it changes anything.
step_no_sudo() {  # LAYOUT
  local log="${logs}/$1-no-sudo.log" status=0 refused=failed
  cp "${root}/root/qvapkg/scripts/install-deps.sh" "${root}/tmp/install-deps.sh"
  chmod 755 "${root}/tmp/install-deps.sh"
  SECONDS=0
  chroot --userspec=nobody:nogroup "${root}" \
    /usr/bin/env -i HOME=/tmp PATH=/usr/bin:/bin /bin/bash /tmp/install-deps.sh >"${log}" 2>&1 || status=$?
  if [ "${status}" != 0 ] && grep -q sudo "${log}" && ! grep -q '^E: \|^Installing' "${log}"; then
    refused=passed
  else
    echo "test-fresh-machine: expected a failure that names sudo, before apt-get runs" >>"${log}"
  fi
  record "$1" "install-deps.sh by a user without sudo refuses" "${status}" "${SECONDS}" "${log}" "${refused}"
}


say "${codename} ${arch} from ${mirror}; logs in ${logs}"
new_root deb822
step_no_sudo deb822
wants serve && step_serve deb822
# The first app before test.sh, so that it has what the README's own
# install step brings, and no more.
wants first-app && step_first_app deb822
wants test && step_test deb822
step_clean_clone deb822
remove_root "${root}"
root=""

if wants sources-list; then
  new_root one-line
  step_serve one-line
  step_clean_clone one-line
  remove_root "${root}"
  root=""
fi

say "in a fresh ${codename} root (deb822: sources in sources.list.d only; one-line: a one-line sources.list beside them):"
printf '  %s\n' "${results[@]}"
echo "test-fresh-machine: ${passed} passed, ${failed} failed"
[ "${failed}" = 0 ]
