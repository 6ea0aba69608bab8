#!/usr/bin/env bash
# Compares two output directories of tools/mode-outputs.sh (for example the
# outputs of one build before a change and of another after it) file by file:
#
#   bash tools/compare-outputs.sh A B
#
# Prints one line per file that differs ("differs: <case>/<file>") or that
# only one side holds ("only in A: ...", "only in B: ..."), then a summary.
# manifest.txt is left out (it differs exactly when a listed file does).
# Exit status: 0 when every file is byte-identical, 1 when any differs,
# 2 on a usage error.
set -euo pipefail
export LC_ALL=C

if [ "$#" -ne 2 ] || [ ! -d "$1" ] || [ ! -d "$2" ]; then
  echo "usage: bash tools/compare-outputs.sh A B   (two output directories of tools/mode-outputs.sh)" >&2
  exit 2
fi
a="$1"
b="$2"

# "<sha256>  <path>" of every file but manifest.txt, sorted by path.
hashes() { (cd "$1" && find . -type f ! -path ./manifest.txt -printf '%P\0' | sort -z | xargs -0 -r sha256sum); }

# The hashes of both sides merged by path: "A" or "B" then the line.
report="$(cat <(hashes "$a" | sed 's/^/A /') <(hashes "$b" | sed 's/^/B /') | awk '
  {
    side = $1; hash = $2; path = substr($0, 69)  # after "A ", 64 hex digits and two blanks
    if (side == "A") { ha[path] = hash } else { hb[path] = hash }
    if (!(path in seen)) { seen[path] = 1; order[++n] = path }
  }
  END {
    for (i = 1; i <= n; ++i) {
      p = order[i]
      if (!(p in hb)) print "only in A: " p
      else if (!(p in ha)) print "only in B: " p
      else if (ha[p] != hb[p]) print "differs: " p
      else ++same
    }
    print "= " same + 0
  }')"

same="${report##*= }"
differ="$(echo "$report" | grep -c -v '^= ' || true)"
echo "$report" | grep -v '^= ' | sort || true
if [ "$differ" -gt 0 ]; then
  echo "$differ file(s) differ, $same identical"
  exit 1
fi
echo "all $same files identical"
