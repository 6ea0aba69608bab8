#!/bin/sh
# Sweep speed of fluxeq: a synthetic scene of 10^5 facets (50,000 polygons)
# with about 10^7 merged-table entries; reports the table entries, the time of
# one sweep of the band solver and the entries per second per sweep, then the
# time of a whole fluxeq run with 10 sweeps.
#
#   bench/solve_bench.sh [build dir]     (default: build-bench)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANOPY_BUILD_BENCH=ON >/dev/null
ninja -C "$build" fluxeq solve_gen solve_sweeps >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/solve_gen" 50000 100 >/dev/null
"$build/bench/solve_sweeps" 10 | grep -E "^(table entries|seconds per sweep|entries per second)"

# whole run: inputs, source terms, 10 sweeps (tolerance never met), no products
sed -i "6s/.*/ -1.0 10\r/" ref.in
t0=$(date +%s.%N)
"$build/apps/fluxeq" skip >/dev/null 2>&1
t1=$(date +%s.%N)
echo "$t0 $t1" | awk '{ printf "whole run, 10 sweeps: %.2f s\n", $2 - $1 }'
