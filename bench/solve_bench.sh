#!/bin/sh
# Sweep speed of fluxeq: a synthetic scene of 10^5 facets (50,000 polygons;
# POLYGONS to change it) with about 100 merged-table entries per facet
# (PER_FACET), 10^7 in all; reports the table entries, the time of one sweep
# of the band solver and the entries per second per sweep, then the time and
# peak resident memory (/usr/bin/time -v) of a whole fluxeq run with 10 sweeps
# of BANDS bands (default 8), once on one thread (CANOPY_THREADS=1) and once
# on THREADS threads (default: nproc), with the speed-up of the second; the
# console lines of the two runs must be identical. Last, the same whole run on
# one thread with the table read in chunks of CHUNK entries (default: a fifth
# of the table), as a run does whose table does not fit its chunk.
#
#   bench/solve_bench.sh [build dir]     (default: build-bench)
#   POLYGONS=5000 BANDS=4 THREADS=4 CHUNK=100000 bench/solve_bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
build=${1:-$root/build-bench}
polygons=${POLYGONS:-50000}
per_facet=${PER_FACET:-100}
bands=${BANDS:-8}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANOPY_BUILD_BENCH=ON >/dev/null
ninja -C "$build" fluxeq solve_gen solve_sweeps solve_run >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/solve_gen" "$polygons" "$per_facet" >/dev/null
"$build/bench/solve_sweeps" 10 | grep -E "^(table entries|seconds per sweep|entries per second)" | tee sweeps.txt
entries=$(awk '/^table entries:/ { print $3 }' sweeps.txt)

# whole run: inputs, source terms, 10 sweeps of every band (tolerance 0, never
# met), no products
"$build/bench/solve_gen" "$polygons" "$per_facet" "$bands" >/dev/null
sed -i "6s/.*/ 0.0 10\r/" ref.in
for threads in 1 "$(bench_threads)"; do
  CANOPY_THREADS=$threads /usr/bin/time -v "$build/apps/fluxeq" skip >stdout.txt 2>time.txt ||
    { echo "fluxeq failed:" >&2; tail -n 5 stdout.txt time.txt >&2; exit 1; }
  if [ "$threads" = 1 ]; then
    wall1=$(wall_seconds time.txt)
    cp stdout.txt one-stdout.txt
  fi
done
cmp -s stdout.txt one-stdout.txt || { echo "fluxeq: console lines differ between 1 and $threads threads" >&2; exit 1; }
wall=$(wall_seconds time.txt)
rss=$(peak_kb time.txt)
chunk=${CHUNK:-$((entries / 5))}
CANOPY_THREADS=1 /usr/bin/time -v "$build/bench/solve_run" "$chunk" skip >stdout.txt 2>time.txt ||
  { echo "fluxeq in chunks failed:" >&2; tail -n 5 stdout.txt time.txt >&2; exit 1; }
wall_chunks=$(wall_seconds time.txt)
echo "$wall $rss $bands $threads $wall1 $(speedup "$wall1" "$wall") $wall_chunks $chunk" | awk '{
  printf "whole run, 10 sweeps: %.2f s\n", $1
  printf "peak memory:          %.0f MB\n", $2 / 1024
  printf "bands:                %d\n", $3
  printf "threads:              %d\n", $4
  printf "whole run, 1 thread:  %.2f s\n", $5
  printf "speed-up:             %s\n", $6
  printf "whole run in chunks:  %.2f s (chunks of %d entries, 1 thread)\n", $7, $8
}'
