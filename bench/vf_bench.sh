#!/bin/sh
# Speed of scanopy's view-factor run of a finite scene: a synthetic scene of
# 10^4 polygons (POLYGONS to change it; soil under a canopy of small leaves)
# at the default resolution 5000 (SIZE), with DIRS directions (default 10).
# Reports the seconds per direction (from the clock stamps that the loop
# prints, so scene preparation and outputs are left out), the whole run's
# seconds and its peak resident memory (/usr/bin/time -v). WORDS adds
# command-line words: WORDS=inf times the infinite scene (replica search
# range 200 unless "-infsize" says otherwise; one clock stamp per direction,
# from its pair-counting projection).
#
#   bench/vf_bench.sh [build dir]     (default: build-bench)
#   POLYGONS=1000 WORDS=inf bench/vf_bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
build=${1:-$root/build-bench}
polygons=${POLYGONS:-10000}
dirs=${DIRS:-10}
size=${SIZE:-5000}
words=${WORDS:-}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANOPY_BUILD_BENCH=ON >/dev/null
ninja -C "$build" scanopy vf_gen >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
cd "$work/run"
"$build/bench/vf_gen" "$polygons" "$dirs"
/usr/bin/time -v "$build/apps/scanopy" $words -size "$size" >stdout.txt 2>time.txt || true
grep -q ">>Diffuse part done." stdout.txt || { echo "scanopy failed:" >&2; tail -n 5 stdout.txt time.txt >&2; exit 1; }
wall=$(wall_seconds time.txt)
rss=$(peak_kb time.txt)
# each projection prints the time once, before its second polygon: the
# first and the last direction's stamps span dirs - 1 directions
stamps=$(awk '/^ +1 [A-Z][a-z][a-z] / { print $3, $4, $5, $6 }' stdout.txt)
first=$(date -d "$(echo "$stamps" | head -1)" +%s)
last=$(date -d "$(echo "$stamps" | tail -1)" +%s)
echo "$polygons $dirs $size $wall $rss $first $last" | awk -v words="$words" '{
  if (words != "") printf "words:                 %s\n", words
  printf "polygons:              %d\n", $1
  printf "directions:            %d\n", $2
  printf "resolution:            %d\n", $3
  printf "seconds, whole run:    %.2f\n", $4
  if ($2 > 1) printf "seconds per direction: %.2f (clock stamps of the loop, 1 s resolution over %d directions)\n", ($7 - $6) / ($2 - 1), $2 - 1
  printf "peak memory:           %.0f MB\n", $5 / 1024
}'
