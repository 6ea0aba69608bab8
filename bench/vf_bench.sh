#!/bin/sh
# Speed of scanopy's view-factor run of a finite scene: a synthetic scene of
# 10^4 polygons (POLYGONS to change it; soil under a canopy of small leaves)
# at the default resolution 5000 (SIZE), with DIRS directions (default 10).
# Runs it once with one direction and once with DIRS; seconds per direction
# are the difference over DIRS - 1 (scene preparation and outputs left out).
# Reports them with both runs' seconds and the peak resident memory
# (/usr/bin/time -v). WORDS adds command-line words: WORDS=inf times the
# infinite scene (replica search range 200 unless "-infsize" says otherwise).
#
#   bench/vf_bench.sh [build dir]     (default: build-bench)
#   POLYGONS=1000 WORDS=inf bench/vf_bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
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

# One run in a fresh directory with the given number of directions; prints
# its wall-clock seconds and peak resident memory (kB).
run() {
  rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
  "$build/bench/vf_gen" "$polygons" "$1"
  /usr/bin/time -v "$build/apps/scanopy" $words -size "$size" >stdout.txt 2>time.txt || true
  grep -q ">>Diffuse part done." stdout.txt || { echo "scanopy failed:" >&2; tail -5 stdout.txt time.txt >&2; exit 1; }
  wall=$(grep "Elapsed (wall clock)" time.txt | awk '{ print $NF }' | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(grep "Maximum resident set size" time.txt | awk '{ print $NF }')
  echo "$wall $rss"
  cd "$work"
}

# the run of one direction measures what every run spends besides the loop
one=$(run 1)
all=$(run "$dirs")
echo "$polygons $dirs $size $one $all" | awk -v words="$words" '{
  per = $2 > 1 ? ($6 - $4) / ($2 - 1) : $6
  if (words != "") printf "words:                 %s\n", words
  printf "polygons:              %d\n", $1
  printf "directions:            %d\n", $2
  printf "resolution:            %d\n", $3
  printf "seconds, 1 direction:  %.2f\n", $4
  printf "seconds, %d directions: %.2f\n", $2, $6
  printf "seconds per direction: %.2f\n", per
  printf "peak memory:           %.0f MB\n", $7 / 1024
}'
