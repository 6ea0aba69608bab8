#!/bin/sh
# Merge speed of tabjoin on synthetic dumps of 10^8 entries (ENTRIES to
# change it), once on the in-memory path (50,000 polygons: capacity
# 202,500,000 entries) and once on the disk path (49,999 polygons: capacity
# 60,000,000 entries, batches spilled and merged in rounds). Reports the
# dump entries merged per second, the peak resident memory, and for
# comparison the time to read the dumps once. POLYGONS makes it one run on a
# scene of that many polygons instead, on whichever path its capacity gives.
# Each merge runs twice on the same dumps, on one thread (CANOPY_THREADS=1)
# and on THREADS threads (default: nproc): the seconds, rate and memory are
# those of the second run, then the threads used and the speed-up against
# the first; the two merged tables must be byte-identical.
#
#   bench/merge_bench.sh [build dir]     (default: build-bench)
#   POLYGONS=10000 ENTRIES=10000000 THREADS=4 bench/merge_bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
build=${1:-$root/build-bench}
entries=${ENTRIES:-100000000}
dumps=${DUMPS:-50}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANOPY_BUILD_BENCH=ON >/dev/null
ninja -C "$build" tabjoin merge_gen >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs="memory:50000 disk:49999"
if [ -n "${POLYGONS:-}" ]; then runs="run:$POLYGONS"; fi

for run in $runs; do
  set -- $(echo "$run" | tr : ' ')
  mkdir "$work/$1"
  cd "$work/$1"
  "$build/bench/merge_gen" "$2" "$entries" "$dumps" >/dev/null
  t0=$(date +%s.%N)
  cat table?.0* >/dev/null
  t1=$(date +%s.%N)
  # the dumps are kept ("^e") for the second run
  for threads in 1 "$(bench_threads)"; do
    CANOPY_THREADS=$threads /usr/bin/time -v "$build/apps/tabjoin" ^e >stdout.txt 2>time.txt
    grep -q "Merging done." time.txt || { echo "tabjoin failed:" >&2; tail -n 5 stdout.txt time.txt >&2; exit 1; }
    if [ "$threads" = 1 ]; then
      wall1=$(wall_seconds time.txt)
      for f in table1.000 table2.000 vfnum.dat; do cp "$f" "one-$f"; done
    fi
  done
  for f in table1.000 table2.000 vfnum.dat; do
    cmp -s "$f" "one-$f" || { echo "tabjoin: $f differs between 1 and $threads threads" >&2; exit 1; }
  done
  # the path actually taken (few entries fit in memory on either scene)
  path=in-memory
  if grep -q "FINAL MERGE" stdout.txt; then path=disk; fi
  wall=$(wall_seconds time.txt)
  rss=$(peak_kb time.txt)
  echo "$path $entries $wall $rss $t0 $t1 $threads $wall1 $(speedup "$wall1" "$wall")" | awk '{
    printf "%-10s dump entries:        %d\n", $1, $2
    printf "%-10s seconds:             %.2f\n", $1, $3
    printf "%-10s entries per second:  %.3e\n", $1, $2 / $3
    printf "%-10s peak memory:         %.0f MB\n", $1, $4 / 1024
    printf "%-10s reading the dumps:   %.2f s (page cache)\n", $1, $6 - $5
    printf "%-10s threads:             %d\n", $1, $7
    printf "%-10s seconds, 1 thread:   %.2f\n", $1, $8
    printf "%-10s speed-up:            %s\n", $1, $9
  }'
  cd "$work"
  rm -rf "$work/$1"
done
