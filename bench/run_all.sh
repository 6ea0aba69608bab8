#!/bin/sh
# The whole benchmark suite in one table: builds in Release mode, then times
# solid scan conversion, pair-counting scan conversion and pair-table
# insertion (Google Benchmark programs), the view-factor run of scanopy
# (bench/vf_bench.sh), the tabjoin merge (bench/merge_bench.sh) and the
# fluxeq sweeps (bench/solve_bench.sh) on generated scenes of 10^3, 10^4 and
# 10^5 polygons at resolution 5000, then the tiled reflectance driver
# (bench/tiled_bench.sh) on a 1 km scene of the largest size, and prints one
# row per stage and size:
# wall seconds, peak resident memory (/usr/bin/time -v) and the stage's rate.
#
#   bench/run_all.sh [build dir]      (default: build-bench)
#   QUICK=1 bench/run_all.sh          smallest scene only (smoke test)
#
# DIRS sets the view-factor directions (default 50). The merge reads 1000
# dump entries per polygon, the solver sweeps a table of about 100 entries
# per facet (two facets per polygon).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
dirs=${DIRS:-50}
size=5000  # resolution; the largest run peaks near 2.5 GB
sizes="1000 10000 100000"
if [ "${QUICK:-0}" = 1 ]; then sizes=1000; fi
[ -x /usr/bin/time ] || { echo "run_all.sh needs /usr/bin/time (GNU time)" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANOPY_BUILD_BENCH=ON >/dev/null
ninja -C "$build" >/dev/null
build=$(cd "$build" && pwd)
for prog in solid_scan_bench pair_scan_bench; do
  [ -x "$build/bench/$prog" ] || { echo "$prog not built (Google Benchmark missing?)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows="$work/rows.txt"
: >"$rows"

# row <stage> <size> <wall s> <peak MB> <rate>
row() { printf '%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$5" >>"$rows"; }

# Value after the label "$1" in the file "$2" (first number on the line).
field() { grep -F "$1" "$2" | head -1 | sed "s/^.*$1//" | awk '{ print $1 }'; }

# Runs a Google Benchmark program on one case (exact name) under
# /usr/bin/time -v; leaves the CSV line in $work/gb.csv (header first) and the
# peak memory in MB in $peak.
gbench() {
  /usr/bin/time -v "$build/bench/$1" --benchmark_filter="^$2\$" --benchmark_format=csv \
    >"$work/gb.out" 2>"$work/gb.time" || { echo "$1 failed:" >&2; tail -n 5 "$work/gb.out" "$work/gb.time" >&2; exit 1; }
  grep -E '^(name,|"BM_)' "$work/gb.out" >"$work/gb.csv"
  [ "$(wc -l <"$work/gb.csv")" -eq 2 ] || { echo "$1: no result for $2" >&2; exit 1; }
  peak=$(grep "Maximum resident set size" "$work/gb.time" | awk '{ printf "%.0f", $NF / 1024 }')
}

# Column "$1" of the benchmark line in $work/gb.csv.
col() {
  awk -F, -v c="$1" 'NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); if (h == c) k = i } }
                      NR == 2 { print $k }' "$work/gb.csv"
}

# Real time of one iteration in seconds.
seconds() {
  awk -v t="$(col real_time)" -v u="$(col time_unit)" 'BEGIN {
    f = u == "ns" ? 1e-9 : u == "us" ? 1e-6 : u == "ms" ? 1e-3 : 1
    printf "%.4f", t * f }'
}

for n in $sizes; do
  echo "== $n polygons" >&2

  echo "   solid scan conversion" >&2
  gbench solid_scan_bench "BM_SolidProjection/$n"
  row "solid scan, 1 projection" "$n poly" "$(seconds)" "$peak" \
    "$(awk -v a="$(col pixels/s)" -v b="$(col polygons/s)" 'BEGIN { printf "%.2e px/s, %.2e poly/s", a, b }')"

  echo "   pair-counting scan conversion" >&2
  gbench pair_scan_bench "BM_PairCountingProjection/$size/$n/40"
  row "pair scan, 1 projection" "$n poly" "$(seconds)" "$peak" \
    "$(awk -v a="$(col px/s)" -v p="$(col pairs)" 'BEGIN { printf "%.2e px/s, %d pairs", a, p }')"

  echo "   scanopy view factors" >&2
  POLYGONS=$n DIRS=$dirs SIZE=$size sh "$root/bench/vf_bench.sh" "$build" >"$work/vf.txt"
  row "scanopy view factors, $dirs dirs" "$n poly" "$(field 'seconds, whole run:' "$work/vf.txt")" \
    "$(field 'peak memory:' "$work/vf.txt")" "$(field 'seconds per direction:' "$work/vf.txt") s/direction"

  echo "   tabjoin merge" >&2
  entries=$((n * 1000))
  POLYGONS=$n ENTRIES=$entries sh "$root/bench/merge_bench.sh" "$build" >"$work/merge.txt"
  path=$(awk 'NR == 1 { print $1 }' "$work/merge.txt")
  row "tabjoin merge ($path)" "$entries entries" "$(field 'seconds:' "$work/merge.txt")" \
    "$(field 'peak memory:' "$work/merge.txt")" \
    "$(field 'entries per second:' "$work/merge.txt") entries/s, $(field 'threads:' "$work/merge.txt") threads: x$(field 'speed-up:' "$work/merge.txt") vs 1"

  echo "   fluxeq sweeps" >&2
  POLYGONS=$n sh "$root/bench/solve_bench.sh" "$build" >"$work/solve.txt"
  row "fluxeq, $(field 'bands:' "$work/solve.txt") bands x 10 sweeps" "$(field 'table entries:' "$work/solve.txt") entries" \
    "$(field 'whole run, 10 sweeps:' "$work/solve.txt")" "$(field 'peak memory:' "$work/solve.txt")" \
    "$(field 'entries per second:' "$work/solve.txt") entries/s, $(field 'seconds per sweep:' "$work/solve.txt") s/sweep, $(field 'threads:' "$work/solve.txt") threads: x$(field 'speed-up:' "$work/solve.txt") vs 1"
done

# the tiled reflectance driver on a 1 km scene of the largest size
echo "== tiled reflectance driver" >&2
n=${sizes##* }
POLYGONS=$n DIRS=3 SIZE=$size sh "$root/bench/tiled_bench.sh" "$build" >"$work/tiled.txt"
row "scanopy tiled bidir, 3 dirs, 4 squares" "$n poly" "$(field 'seconds, whole run:' "$work/tiled.txt")" \
  "$(field 'peak memory:' "$work/tiled.txt")" "$(field 'seconds per direction and square:' "$work/tiled.txt") s/direction/square"

# pair-table insertion does not depend on the scene: once
echo "== pair-table insertion" >&2
gbench pair_scan_bench BM_Addq
row "pair table insertion, 65536 pairs" "1e7 capacity" "$(seconds)" "$peak" \
  "$(awk -v a="$(col items_per_second)" 'BEGIN { printf "%.2e pairs/s", a }')"

echo
echo "canopyrad benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), nproc $(nproc), resolution $size"
awk -F'|' '
  BEGIN { printf "%-36s %-18s %9s %8s  %s\n", "stage", "size", "wall s", "peak MB", "rate"
          printf "%-36s %-18s %9s %8s  %s\n", "-----", "----", "------", "-------", "----" }
  { printf "%-36s %-18s %9s %8s  %s\n", $1, $2, $3, $4, $5 }' "$rows"
echo
echo "wall s: one projection (scan rows), one batch (insertion row), the whole program run (others)"
echo "s/direction: from scanopy's clock stamps, whole seconds over $((dirs - 1)) directions (coarse when small)"
