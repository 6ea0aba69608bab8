#!/bin/sh
# Speed of scanopy's base mode: a scene of soil and two leaf layers of two
# categories at the default resolution 5000 (SIZE), with DIRS view
# directions (default 50). The base mode draws per category one sun picture
# and one view picture per direction, each classified pixel by pixel. Reports
# the seconds per direction and category (the run with DIRS directions less a
# run with none, divided by 2 x DIRS), the whole run's seconds and its peak
# resident memory (/usr/bin/time -v).
#
#   bench/base_bench.sh [build dir]     (default: build-bench)
#   DIRS=10 SIZE=2000 bench/base_bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
build=${1:-$root/build-bench}
dirs=${DIRS:-50}
size=${SIZE:-5000}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANOPY_BUILD_BENCH=ON >/dev/null
ninja -C "$build" scanopy >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat >poly.in <<'SCENE'
10.0
10.0
3
4 1 0.10 0.00 0.25 0.00 0.0 0.0 0 0 0 0 0 0
0 0 0
10 0 0
10 10 0
0 10 0
4 1 0.08 0.05 0.45 0.45 0.0 0.0 0.5 1 0.8 1.5 5 0.1
2 2 1
4 2 1
4 4 1
2 4 1
4 1 0.06 0.04 0.40 0.40 0.0 0.0 0.7 1 0.8 1.0 3 0.1
6 6 2
8 6 2
8 8 2
6 8 2
SCENE
optics='3 2 1.0
LABEL
soil
0.10 0.25
0.00 0.00
leaf
0.08 0.45
0.05 0.45
leaf2
0.06 0.40
0.04 0.40'
echo "$optics" | sed 's/LABEL/wl 660 860/' >optics.in
echo "$optics" | sed 's/LABEL/reference/' >optics.cat
printf '30.0 120.0\n10\n0.2 0.3\n1000 800\n1.0\n0.0001 200\n0\n0\n0\n0\n1.5\n10\n' >ref.in


timed_run() {
  view_file "$1" 7 >viewbidir.dat
  rm -f cat.rt
  /usr/bin/time -v "$build/apps/scanopy" base -size "$size" >stdout.txt 2>time.txt || true
  grep -q "leaf_view\*.dat done" time.txt || { echo "scanopy failed:" >&2; tail -n 5 stdout.txt time.txt >&2; exit 1; }
  wall=$(wall_seconds time.txt)
  rss=$(peak_kb time.txt)
  echo "$wall $rss"
}

none=$(timed_run 0)
full=$(timed_run "$dirs")
echo "$none $full $dirs $size" | awk '{
  printf "categories:            2\n"
  printf "directions:            %d\n", $5
  printf "resolution:            %d\n", $6
  printf "seconds, whole run:    %.2f (%.2f without directions)\n", $3, $1
  if ($5 > 0) printf "seconds per direction: %.3f (per category)\n", ($3 - $1) / (2 * $5)
  printf "peak memory:           %.0f MB\n", $4 / 1024
}'
