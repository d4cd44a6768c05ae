#!/bin/sh
# qvapkg serve against nginx on the same files, measured with wrk in one run:
# requests/s for 1 KB files at 16 connections, p99 latency for 1 KB files at
# 64 connections, requests/s for 4 MB files at 16 connections.  Each figure is
# printed beside nginx's and as a ratio to it.
#
#   bench/serve_vs_nginx.sh [SECONDS]
#
# QVAPKG_BUILD_DIR picks the build (default build/release).  SECONDS is the
# length of each wrk run (default 10); a short run (1) only checks that the
# benchmark works.  Both servers listen on loopback, on free ports; nginx
# runs with a configuration written here, access log off.
set -eu

cd "$(dirname "$0")/.."
seconds=${1:-10}
build=${QVAPKG_BUILD_DIR:-build/release}
tool="$build/tools/qvapkg"
if [ ! -x "$tool" ]; then
  echo "serve_vs_nginx: $tool is missing; build it: cmake --preset release && cmake --build --preset release" >&2
  exit 1
fi
# Each program with the Debian package that has it; scripts/install-deps.sh
# installs them all.
for needed in wrk:wrk nginx:nginx-light python3:python3; do
  program=${needed%%:*} package=${needed#*:}
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "serve_vs_nginx: $program is missing; install Debian's $package package with scripts/install-deps.sh (or: sudo apt-get install $package)" >&2
    exit 1
  fi
done
nginx=$(command -v nginx)

work=$(mktemp -d "${TMPDIR:-/tmp}/qvapkg-serve-bench-XXXXXX")
serve_pid=""
nginx_pid=""
finish() {
  [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null && wait "$serve_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT INT TERM

# The files, as a package for serve and as a folder for nginx.
mkdir -p "$work/files" "$work/nginx/logs"
# nginx started by root serves from worker processes of an unprivileged user.
chmod 755 "$work" "$work/files"
head -c 1024 /dev/urandom > "$work/files/small.bin"
head -c 4194304 /dev/urandom > "$work/files/large.bin"
echo '{"pages":["pages/index/index"]}' > "$work/files/app-config.json"
"$tool" pack "$work/files" -o "$work/bench.qvapkg" >/dev/null

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() {  # URL
  tries=0
  until python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=1)' "$1" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "serve_vs_nginx: $1 does not answer" >&2
      cat "$work/serve.err" "$work/nginx/logs/error.log" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
}

serve_port=$(free_port)
"$tool" serve "$work/bench.qvapkg" --port "$serve_port" --data-dir "$work/data" \
  >"$work/serve.out" 2>"$work/serve.err" &
serve_pid=$!

nginx_port=$(free_port)
cores=$(nproc)
cat > "$work/nginx/nginx.conf" <<EOF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { application/octet-stream bin; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/files;
  }
}
EOF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!

wait_for "http://127.0.0.1:$serve_port/small.bin"
wait_for "http://127.0.0.1:$nginx_port/small.bin"

threads=4
[ "$cores" -lt 8 ] && threads=2

# Prints "REQUESTS_PER_SECOND P99_MILLISECONDS" for one wrk run.
measure() {  # URL CONNECTIONS
  wrk -t"$threads" -c"$2" -d"${seconds}s" --latency "$1" | awk '
    function ms(text) {
      if (text ~ /us$/) return substr(text, 1, length(text) - 2) / 1000
      if (text ~ /ms$/) return substr(text, 1, length(text) - 2) + 0
      if (text ~ /s$/) return substr(text, 1, length(text) - 1) * 1000
      return text + 0
    }
    /^Requests\/sec:/ { rps = $2 }
    /^ +99%/ { p99 = ms($2) }
    END { printf "%.0f %.3f\n", rps, p99 }'
}

# serve and nginx in turn, twice, so that a change in the machine's load
# falls on both; the better of each server's two runs counts.
best() {  # URL CONNECTIONS FIELD(1 = requests/s, higher is better; 2 = p99, lower is better)
  first=$(measure "$1" "$2")
  second=$(measure "$1" "$2")
  printf '%s\n%s\n' "$first" "$second" | awk -v field="$3" '
    NR == 1 || (field == 1 && $1 > best[1]) || (field == 2 && $2 < best[2]) { best[1] = $1; best[2] = $2 }
    END { print best[field] }'
}

report() {  # LABEL PATH CONNECTIONS FIELD UNIT GOAL
  serve=$(best "http://127.0.0.1:$serve_port/$2" "$3" "$4")
  reference=$(best "http://127.0.0.1:$nginx_port/$2" "$3" "$4")
  awk -v label="$1" -v serve="$serve" -v ref="$reference" -v unit="$5" -v goal="$6" 'BEGIN {
    printf "%-34s serve %12s %-5s nginx %12s %-5s ratio %.2f (goal %s)\n",
      label, serve, unit, ref, unit, (ref > 0 ? serve / ref : 0), goal }'
}

echo "wrk: $threads threads, ${seconds} s per run; nginx: worker_processes auto on $cores cores"
report "1 KB files, 16 connections" small.bin 16 1 "req/s" ">= 1.0"
report "1 KB files, 64 connections, p99" small.bin 64 2 "ms" "<= 2.0"
report "4 MB files, 16 connections" large.bin 16 1 "req/s" ">= 0.8"
