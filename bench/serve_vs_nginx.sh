#!/bin/sh
# qvapkg serve against nginx on the same files, measured with wrk: 1 KB,
# 100 KB and 4 MB files and a view page, each at 16, 64 and 256
# connections, first with the whole machine, then with both servers
# confined to the same 4 CPUs (nginx with 4 workers, wrk on the other CPUs).
# Each cell runs serve, nginx, serve, nginx (A B A B), so that a change in
# the machine's load falls on both; it prints each run's requests/s and p99
# latency beside nginx's of the same round, the ratios' range, and the
# time-outs.  Every answer of every run is checked, byte for byte, against
# the file it must be; a wrong answer fails the benchmark.
#
#   bench/serve_vs_nginx.sh [SECONDS]
#
# QVAPKG_BUILD_DIR picks the build (default build/release).  SECONDS is the
# length of each wrk run (default 10); a short run (1) only checks that the
# benchmark works.  Both servers listen on loopback, on free ports; nginx
# runs with a configuration written here: sendfile on, access log off.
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
for needed in wrk:wrk nginx:nginx-light python3:python3 taskset:util-linux curl:curl cmp:diffutils; do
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
stop_servers() {
  if [ -n "$serve_pid" ]; then kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true; fi
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  serve_pid=""
  nginx_pid=""
}
finish() {
  stop_servers
  rm -rf "$work"
}
trap finish EXIT INT TERM

# The files, as a package for serve and as a folder for nginx.
mkdir -p "$work/files/pages/index" "$work/nginx/logs"
# nginx started by root serves from worker processes of an unprivileged user.
chmod 755 "$work" "$work/files" "$work/files/pages" "$work/files/pages/index"
head -c 1024 /dev/urandom > "$work/files/small.bin"
head -c 102400 /dev/urandom > "$work/files/medium.bin"
head -c 4194304 /dev/urandom > "$work/files/large.bin"
echo '{"pages":["pages/index/index"]}' > "$work/files/app-config.json"
# A page as a compiled app has one: its markup, and a page-frame script of
# some size that every view page carries.
echo '<view class="index">index</view><script>document.head.appendChild(x);</script>' \
  > "$work/files/pages/index/index.html"
python3 -c '
import random, sys
random.seed(7)
pieces = ["function __e(a){return a&&a.__esModule?a:{default:a}}\n",
          "var _n=__e(require(\"./x.js\"));", "_n.__route__={path:\"pages/a\"};",
          "if(_.isObject(o)){o[\"_k\"]=[1,2,{v:3}]}", "window.__cfg__=window.__cfg__||{};\n"]
out = []
size = 0
while size < 200000:
    piece = random.choice(pieces)
    out.append(piece)
    size += len(piece)
sys.stdout.write("".join(out))' > "$work/files/page-frame.qvjs"
"$tool" pack "$work/files" -o "$work/bench.qvapkg" >/dev/null
view_path=app/pages/index/index.qvml

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() {  # URL
  tries=0
  until curl -sf -o /dev/null --max-time 1 "$1"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "serve_vs_nginx: $1 does not answer" >&2
      cat "$work/serve.err" "$work/nginx/logs/error.log" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
}

cpus=$(nproc)
confined_cpus=0-3
wrk_cpus=4-$((cpus - 1))
[ "$cpus" -lt 6 ] && wrk_cpus=0-$((cpus - 1))

start_servers() {  # WORKERS (auto or a count) [CPU_LIST]
  workers=$1
  pin=""
  [ $# -gt 1 ] && pin="taskset -c $2"
  serve_port=$(free_port)
  $pin "$tool" serve "$work/bench.qvapkg" --port "$serve_port" --data-dir "$work/data-$serve_port" \
    >"$work/serve.out" 2>"$work/serve.err" &
  serve_pid=$!
  nginx_port=$(free_port)
  cat > "$work/nginx/nginx.conf" <<CONF
worker_processes $workers;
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
  types { application/octet-stream bin; text/html html; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/files;
  }
}
CONF
  $pin "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  wait_for "http://127.0.0.1:$serve_port/small.bin"
  wait_for "http://127.0.0.1:$nginx_port/small.bin"
}

# The view page as serve answers it, served by nginx as a file: both send
# the same bytes.
start_servers auto
curl -sf -o "$work/files/view.html" "http://127.0.0.1:$serve_port/$view_path"
chmod 644 "$work/files"/*.bin "$work/files/view.html"
# Each answer as it must be, checked once by curl on both servers.
for file in small.bin medium.bin large.bin view.html; do
  serve_url="http://127.0.0.1:$serve_port/$file"
  [ "$file" = view.html ] && serve_url="http://127.0.0.1:$serve_port/$view_path"
  curl -sf -o "$work/check" "$serve_url" && cmp -s "$work/check" "$work/files/$file" || {
    echo "serve_vs_nginx: serve's answer for $file differs from the file" >&2; exit 1; }
  curl -sf -o "$work/check" "http://127.0.0.1:$nginx_port/$file" && cmp -s "$work/check" "$work/files/$file" || {
    echo "serve_vs_nginx: nginx's answer for $file differs from the file" >&2; exit 1; }
done
stop_servers

threads=4
[ "$cpus" -lt 8 ] && threads=2

# Checks every answer of a run.  Bodies up to a few hundred KB are compared
# whole with the file's bytes (Lua keeps one copy of each text, so the
# comparison is of the whole body).  wrk gathers a body for that by growing
# its buffer a read at a time, which for 4 MB takes longer than serving it,
# so a 4 MB run checks each answer's status and the bytes of the whole run
# instead: every answer but those cut off at the end is exactly one head and
# the file (whose bytes curl compared before the runs).  Prints the count of
# wrong answers and of time-outs after the figures.
cat > "$work/check.lua" <<'LUA'
expected = nil
wrong = 0
threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args)
  local file = assert(io.open(args[1], "rb"))
  expected = file:read("*a")
  file:close()
  answer_size = tonumber(args[2])
  if answer_size == 0 then
    response = function(status, headers, body)
      if status ~= 200 or body ~= expected then wrong = wrong + 1 end
    end
  end
end
function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do total = total + thread:get("wrong") end
  local size = tonumber(threads[1]:get("answer_size"))
  if size > 0 then
    -- Each answer has the size; the bytes beyond are answers cut off.
    local whole = summary.requests * size
    if summary.errors.status > 0 or summary.bytes < whole or
       summary.bytes >= whole + (summary.errors.timeout + connections) * size then
      total = total + math.max(summary.errors.status, 1)
    end
  end
  io.write(string.format("checked wrong %d timeouts %d\n", total, summary.errors.timeout))
end
LUA

# The size of an answer, head and body, as a server sends it for the URL.
answer_size() {  # URL
  curl -s -D - -o /dev/null "$1" | awk '{ size += length($0) + 1 } /^[Cc]ontent-[Ll]ength:/ { body = $2 + 0 } END { print size + body }'
}

# Prints "REQUESTS_PER_SECOND P99_MILLISECONDS TIMEOUTS" for one wrk run, or
# "wrong N" when an answer was wrong.
measure() {  # URL CONNECTIONS FILE
  wrk_pin=""
  [ "$confined" = yes ] && wrk_pin="taskset -c $wrk_cpus"
  whole_answer=0
  [ "$(wc -c < "$3")" -gt 1000000 ] && whole_answer=$(answer_size "$1")
  sed "s/^threads = {}$/threads = {}\nconnections = $2/" "$work/check.lua" > "$work/run.lua"
  $wrk_pin wrk -t"$threads" -c"$2" -d"${seconds}s" --latency -s "$work/run.lua" "$1" -- "$3" "$whole_answer" \
    > "$work/wrk.out" 2>&1 || true
  awk '
    function ms(text) {
      if (text ~ /us$/) return substr(text, 1, length(text) - 2) / 1000
      if (text ~ /ms$/) return substr(text, 1, length(text) - 2) + 0
      if (text ~ /s$/) return substr(text, 1, length(text) - 1) * 1000
      return text + 0
    }
    /^Requests\/sec:/ { rps = $2 }
    /^ +99%/ { p99 = ms($2) }
    /^checked wrong/ { wrong = $3; timeouts = $5; checked = 1 }
    END {
      if (!checked || wrong > 0 || rps == "") { print "wrong " (checked ? wrong : "unchecked"); exit }
      printf "%.0f %.3f %d\n", rps, p99, timeouts
    }' "$work/wrk.out"
}

failed=0
cell() {  # LABEL PATH CONNECTIONS FILE
  serve_url="http://127.0.0.1:$serve_port/$2"
  nginx_url="http://127.0.0.1:$nginx_port/$4"
  s1=$(measure "$serve_url" "$3" "$work/files/$4")
  n1=$(measure "$nginx_url" "$3" "$work/files/$4")
  s2=$(measure "$serve_url" "$3" "$work/files/$4")
  n2=$(measure "$nginx_url" "$3" "$work/files/$4")
  case "$s1 $n1 $s2 $n2" in
    *wrong*)
      echo "serve_vs_nginx: wrong answers for $1 ($3 connections): serve $s1 / $s2, nginx $n1 / $n2" >&2
      cat "$work/wrk.out" >&2
      failed=1
      return ;;
  esac
  printf '%s %s %s %s\n' "$s1" "$n1" "$s2" "$n2" | awk -v label="$1" -v c="$3" '{
    r1 = ($4 > 0 ? $1 / $4 : 0); r2 = ($10 > 0 ? $7 / $10 : 0)
    p1 = ($5 > 0 ? $2 / $5 : 0); p2 = ($11 > 0 ? $8 / $11 : 0)
    lo = (r1 < r2 ? r1 : r2); hi = (r1 < r2 ? r2 : r1)
    plo = (p1 < p2 ? p1 : p2); phi = (p1 < p2 ? p2 : p1)
    printf "%-10s %4d | %8d %8d | %8d %8d | %.2f-%.2f | %8.2f %8.2f | %8.2f %8.2f | %.2f-%.2f | %d/%d %d/%d\n",
      label, c, $1, $7, $4, $10, lo, hi, $2, $8, $5, $11, plo, phi, $3, $9, $6, $12 }'
}

table() {  # TITLE
  echo
  echo "$1"
  echo "uptime: $(uptime)"
  echo "size      conns |  serve req/s      |  nginx req/s      | ratio     |  serve p99 ms     |  nginx p99 ms     | p99 ratio | time-outs serve nginx"
  for connections in 16 64 256; do
    cell "1 KB" small.bin "$connections" small.bin
    cell "100 KB" medium.bin "$connections" medium.bin
    cell "4 MB" large.bin "$connections" large.bin
    cell "view page" "$view_path" "$connections" view.html
  done
}

echo "wrk: $threads threads, ${seconds} s per run, every answer checked; runs in the order serve, nginx, serve, nginx"
echo "machine: $cpus CPUs"
confined=no
start_servers auto
table "Whole machine (nginx: worker_processes auto; serve: one event loop per CPU, in use as its connections grow)"
stop_servers
confined=yes
start_servers 4 "$confined_cpus"
table "Both servers on CPUs $confined_cpus (nginx: 4 workers; wrk on CPUs $wrk_cpus)"
stop_servers
exit "$failed"
