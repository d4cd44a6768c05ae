#!/usr/bin/env bash
# Times `qvapkg export` with hyperfine on the demo package and on a package
# of 4,000 entries, each against a reference in the same run: copying the
# folder that export writes (the same bytes, without asking the library or
# compressing).  The ratio is the cost of the export over writing its bytes;
# the last line of each is export's own size report.  Uses the release build
# (QVAPKG_PRESET picks another); results go to build/<preset>/bench-export.
# Usage: bench/export_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${QVAPKG_PRESET:-release}
build=build/$preset
[ -f "$build/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
cmake --build "$build" -j 4 --target qvapkg_command qvapkg qvapkg_demo_package >/dev/null
tool=$PWD/$build/tools/qvapkg
out=$PWD/$build/bench-export
rm -rf "$out"
mkdir -p "$out"

# 4,000 entries: mostly scripts and styles of a few KB, some binary images,
# in 40 folders, as a large mini-app would hold them.
python3 - "$out/large-src" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(4000)
words = ["view", "page", "data", "item", "list", "text", "button", "color", "size", "state"]
for i in range(4000):
    folder = os.path.join(root, "pages", f"p{i % 40}")
    os.makedirs(folder, exist_ok=True)
    kind = i % 10
    if kind == 9:
        name, body = f"f{i}.png", os.urandom(random.randint(500, 4000))
    else:
        ext = "css" if kind < 3 else "js"
        lines = [f"var {random.choice(words)}{j} = '{random.choice(words)}-{i}-{j}';" for j in range(random.randint(20, 80))]
        name, body = f"f{i}.{ext}", ("\n".join(lines) + "\n").encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(body)
PY
"$tool" pack "$out/large-src" -o "$out/large.qvapkg" >/dev/null
cp "$build/examples/demo.qvapkg" "$out/demo.qvapkg"

for name in demo large; do
  # The reference copies an export made once before the timing.
  "$tool" export "$out/$name.qvapkg" "$out/$name-reference" >/dev/null
  hyperfine --warmup 1 --runs 5 --style basic \
    --export-markdown "$out/$name.md" \
    --prepare "rm -rf '$out/$name-export' '$out/$name-copy'" \
    -n "copy the export's files ($name)" "cp -r '$out/$name-reference' '$out/$name-copy'" \
    -n "qvapkg export ($name)" "'$tool' export '$out/$name.qvapkg' '$out/$name-export'"
  "$tool" export "$out/$name.qvapkg" "$out/$name-sizes" | tail -1
  rm -rf "$out/$name-sizes"
done
echo "Tables: $out/demo.md, $out/large.md"
