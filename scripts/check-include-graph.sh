#!/usr/bin/env bash
# Checks that the folders of a source tree include each other one way only:
# prints the graph of folders (one "from -> to" line per pair) and fails,
# naming the folders of the loop, when some folder reaches itself again.
# A folder is the first component below the tree; "folder/..." in an
# #include "..." line names the folder it reaches.
# Usage: scripts/check-include-graph.sh [TREE]   (default: src)
set -euo pipefail

tree="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"
if [ ! -d "${tree}" ]; then
  echo "check-include-graph: ${tree} is not a folder" >&2
  exit 2
fi

folders=$(find "${tree}" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
edges=$(
  find "${tree}" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) |
    while IFS= read -r file; do
      from="${file#"${tree}"/}"
      from="${from%%/*}"
      sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*".*$/\1/p' "${file}" |
        while IFS= read -r to; do
          if [ "${to}" != "${from}" ] && grep -qxF "${to}" <<<"${folders}"; then
            echo "${from} ${to}"
          fi
        done
    done | sort -u
)

if [ -n "${edges}" ]; then
  awk '{ print $1 " -> " $2 }' <<<"${edges}"
fi
# tsort names the members of every loop it finds and fails.
if ! loops=$(tsort <<<"${edges}" 2>&1 >/dev/null) || [ -n "${loops}" ]; then
  echo "check-include-graph: the folders of ${tree} include each other in a loop:" >&2
  sed -n 's/^tsort: //p' <<<"${loops}" >&2
  exit 1
fi
echo "check-include-graph: no loop between the folders of ${tree}"
