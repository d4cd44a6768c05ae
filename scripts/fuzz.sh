#!/usr/bin/env bash
# Fuzzes one target for the given number of seconds and adds what it finds to
# the target's corpus: new inputs merged into fuzz/corpus/TARGET, crashing
# inputs copied there as crash-* (the corpus regression test then fails until
# the fault is fixed).
#   scripts/fuzz.sh TARGET SECONDS [extra libFuzzer flags]
# TARGET is one of the folders of fuzz/corpus, such as parse_package.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer flags]" >&2
  echo "targets: $(ls fuzz/corpus | tr '\n' ' ')" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
corpus="fuzz/corpus/$target"
if [ ! -d "$corpus" ]; then
  echo "no corpus folder $corpus: unknown target $target" >&2
  exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${target}_fuzzer"
fuzzer="build/fuzz/fuzz/${target}_fuzzer"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new" "$work/artifacts"

dict=()
[ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")

status=0
"$fuzzer" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$@" \
  "$work/new" "$corpus" || status=$?

# Keep only the new inputs that add coverage.
if ! "$fuzzer" -merge=1 "$corpus" "$work/new" >"$work/merge.log" 2>&1; then
  cat "$work/merge.log" >&2
  echo "merging the new inputs into $corpus failed" >&2
  exit 1
fi

found=0
for artifact in "$work"/artifacts/*; do
  [ -e "$artifact" ] || continue
  cp "$artifact" "$corpus/"
  echo "finding: $corpus/$(basename "$artifact")"
  found=1
done
if [ "$found" -eq 1 ] || [ "$status" -ne 0 ]; then
  echo "the fuzzer stopped on a finding (exit $status)" >&2
  exit 1
fi
