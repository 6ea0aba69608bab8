#!/bin/sh
# Speed of scanopy's tiled reflectance driver: a generated scene of 1 km x
# 1 km (4 squares of 500 m) of POLYGONS polygons (default 10^5: a soil grid
# of 10 m quads and 1 m leaf quads at 1 to 10 m), DIRS view directions
# (default 3) at resolution SIZE (default 5000), on generated "darea.dat"
# and "radflux.dat" (no view-factor chain). Every direction draws a sun and
# a view picture of every square. Reports the seconds per direction and
# square (the run with DIRS directions less a run with none, divided by
# 4 x DIRS), the whole run's seconds and its peak resident memory
# (/usr/bin/time -v).
#
#   bench/tiled_bench.sh [build dir]     (default: build-bench)
#   DIRS=2 SIZE=2000 POLYGONS=20000 bench/tiled_bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
build=${1:-$root/build-bench}
dirs=${DIRS:-3}
size=${SIZE:-5000}
polygons=${POLYGONS:-100000}
[ -x /usr/bin/time ] || { echo "tiled_bench.sh needs /usr/bin/time (GNU time)" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANOPY_BUILD_BENCH=ON >/dev/null
ninja -C "$build" scanopy >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 100 x 100 soil quads of 10 m (below 2 x 10^4 polygons a square grid of
# at most half of them), the rest leaf quads of 1 m
awk -v n="$polygons" 'BEGIN {
  srand(1)
  print "1000.0"; print "1000.0"; print n
  soil = n < 20000 ? int(n / 2) : 10000
  side = int(sqrt(soil)); soil = side * side; w = 1000.0 / side
  for (i = 0; i < soil; i++) {
    x = (i % side) * w; y = int(i / side) * w
    print "4 1 0.10 0.00 0.25 0.00 0.0 0.0 0 0 0 0 0 0"
    printf "%.3f %.3f 0\n%.3f %.3f 0\n%.3f %.3f 0\n%.3f %.3f 0\n", x, y, x + w, y, x + w, y + w, x, y + w
  }
  for (i = soil; i < n; i++) {
    x = rand() * 999; y = rand() * 999; z = 1 + rand() * 9
    print "4 2 0.08 0.05 0.45 0.45 0.0 0.0 0 0 0 0 0 0"
    printf "%.3f %.3f %.3f\n%.3f %.3f %.3f\n%.3f %.3f %.3f\n%.3f %.3f %.3f\n", x, y, z, x + 1, y, z, x + 1, y + 1, z, x, y + 1, z
  }
}' >poly.in
optics='2 2 1.0
LABEL
soil
0.10 0.25
0.00 0.00
leaf
0.08 0.45
0.05 0.45'
echo "$optics" | sed 's/LABEL/wl 660 860/' >optics.in
echo "$optics" | sed 's/LABEL/reference/' >optics.cat
printf '2 18 1.0\nlad\nsoil\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\nleaf\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n' >leaf_lad.in
printf '30.0 120.0\n10\n0.2 0.3\n1000 800\n1.0\n0.0001 200\n0\n0\n0\n0\n1.5\n10\n' >ref.in
awk -v n="$polygons" 'BEGIN {
  print "darea"; print n; print "sun zenith = 30.0 ,azimuth = 120.0"; print "caption"
  for (i = 1; i <= 2 * n; i++) print i, 0.5, 0.9
}' >darea.dat
awk -v n="$polygons" 'BEGIN {
  print 2, "wvbands"; print "facet, lit, shd"
  for (i = 1; i <= n; i++) { print i, 10, 30, 2, 6; print i, 1, 2, 0.5, 1 }
}' >radflux.dat


timed_run() {
  view_file "$1" 23 >viewbidir.dat
  rm -f cat.rt
  /usr/bin/time -v "$build/apps/scanopy" bidir -size "$size" >stdout.txt 2>time.txt || true
  grep -q "BRF part done" stdout.txt || { echo "scanopy failed:" >&2; tail -n 5 stdout.txt time.txt >&2; exit 1; }
  wall=$(wall_seconds time.txt)
  rss=$(peak_kb time.txt)
  echo "$wall $rss"
}

none=$(timed_run 0)
full=$(timed_run "$dirs")
squares=$(grep -c "projecting into SUN direction" stdout.txt)
echo "$none $full $dirs $size $polygons $squares" | awk '{
  printf "polygons:              %d\n", $7
  printf "directions:            %d\n", $5
  printf "squares drawn:         %d\n", $8
  printf "resolution:            %d\n", $6
  printf "seconds, whole run:    %.2f (%.2f without directions)\n", $3, $1
  printf "seconds per direction and square: %.3f\n", ($3 - $1) / $8
  printf "peak memory:           %.0f MB\n", $4 / 1024
}'
