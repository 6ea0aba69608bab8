#!/bin/sh
# The whole chain on a generated endless canopy: `scanopy inf` (view factors),
# `tabjoin`, `scanopy inf spec` (direct sun) and `fluxeq`, on the vf_gen scene
# of POLYGONS polygons (default 10^5) with DIRS view-factor directions
# (default 100) at resolution SIZE (default 5000), once on one thread
# (CANOPY_THREADS=1) and once on THREADS threads (default: nproc). Checks
# that the two runs give the same files (dumps, "fileno.dat" and
# "removed.txt" aside, which the threads may cut otherwise) and prints, per stage and for the chain, the
# seconds of both runs, the speed-up and the seconds per direction as a
# multiple of one clear of the id and depth images (bench/clear_time).
#
#   bench/chain_bench.sh [build dir]     (default: build-bench)
#   POLYGONS=10000 DIRS=32 bench/chain_bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
build=${1:-$root/build-bench}
polygons=${POLYGONS:-100000}
dirs=${DIRS:-100}
size=${SIZE:-5000}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANOPY_BUILD_BENCH=ON >/dev/null
ninja -C "$build" scanopy tabjoin fluxeq vf_gen clear_time >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(bench_threads)
clear=$("$build/bench/clear_time" "$size")

# chain <threads> <folder>: runs the four stages, one line of seconds in <folder>/times
chain() {
  mkdir "$2"
  (
    cd "$2"
    "$build/bench/vf_gen" "$polygons" "$dirs" >/dev/null
    export CANOPY_THREADS="$1"
    line=""
    for stage in "scanopy inf -size $size" "tabjoin" "scanopy inf spec -size $size" "fluxeq"; do
      set -- $stage
      prog=$1
      shift
      /usr/bin/time -v "$build/apps/$prog" "$@" >"$prog.stdout" 2>time.txt ||
        { echo "$stage failed:" >&2; tail -n 5 "$prog.stdout" time.txt >&2; exit 1; }
      line="$line $(wall_seconds time.txt)"
    done
    echo "$line" >times
    # what the threads may cut otherwise: the dumps (the merged table is
    # table<k>.000), "fileno.dat" and tabjoin's list of removed entries
    for f in table1.* table2.*; do
      case "$f" in *.000) ;; *) rm -f "$f" ;; esac
    done
    rm -f fileno.dat removed.txt time.txt ./*.stdout
  )
}

chain 1 "$work/one"
chain "$threads" "$work/many"
diff -rq "$work/one" "$work/many" | grep -v "times" >&2 && { echo "the two runs give different files" >&2; exit 1; }

echo "$dirs $clear $threads $(cat "$work/one/times") $(cat "$work/many/times")" | awk -v polygons="$polygons" -v size="$size" '{
  dirs = $1; clear = $2; threads = $3
  split("scanopy inf|tabjoin|scanopy inf spec|fluxeq", name, "|")
  printf "%d polygons, %d directions, resolution %d, one clear %.4f s\n", polygons, dirs, size, clear
  printf "%-18s %10s %10s %8s %22s\n", "stage", "1 thread", threads " threads", "speed-up", "clears/direction (N)"
  for (i = 1; i <= 4; i++) {
    a = $(3 + i); b = $(7 + i); ta += a; tb += b
    printf "%-18s %10.2f %10.2f %8.2f %22.1f\n", name[i], a, b, (b > 0 ? a / b : 0), b / dirs / clear
  }
  printf "%-18s %10.2f %10.2f %8.2f %22.1f\n", "chain", ta, tb, (tb > 0 ? ta / tb : 0), tb / dirs / clear
}'
