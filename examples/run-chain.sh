#!/usr/bin/env bash
# Builds the three programs (only them: no tests, no benchmarks, so no
# GoogleTest is needed) in build-programs and runs the whole chain on a bundled
# example scene in a fresh working directory build-programs/example-run:
#   scanopy inf       view factors of the infinite scene (pair dumps, fd.dat, pint.dat, vfsc.dat)
#   scanopy inf spec  direct sun (darea.dat, subdarea.dat, the sun pictures)
#   scanopy emis      thermal emission (emis.dat), where the scene gives temperatures (tc.in)
#   tabjoin           the dumps merged into table1.000, table2.000, vfnum.dat
#   fluxeq            radiosities and absorbed radiation
# The first step that fails ends the script with that step's status.
#
#   bash examples/run-chain.sh [scene] [resolution]   (default: canopy 1000)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
scene="${1:-canopy}"
size="${2:-1000}"
[ -f "$top/examples/$scene/poly.in" ] || { echo "no example scene \"$scene\" in $top/examples" >&2; exit 2; }

build="$top/build-programs"
echo "-- building scanopy, tabjoin and fluxeq in $build (docs/building.md, \"Build time\", says how long the first build takes)"
cmake -S "$top" -B "$build" -G Ninja -DCANOPY_BUILD_TESTS=OFF -DCANOPY_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target scanopy tabjoin fluxeq
bin="$build/apps"
echo "-- programs built in $bin"

run="$build/example-run"
rm -rf "$run" && mkdir -p "$run" && cp "$top/examples/$scene"/* "$run"/ && cd "$run"

step() {
  local log="$1"
  shift
  echo "-- $* (console in $log)"
  local rc=0
  "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "step failed with status $rc: $*" >&2
    tail -5 "$log" >&2
    exit "$rc"
  fi
}
step view-factors.log "$bin/scanopy" inf -size "$size"
step direct-sun.log "$bin/scanopy" inf spec -size "$size"
# thermal bands beside temperatures are solved with their emission
if [ -f tc.in ]; then step emission.log "$bin/scanopy" emis; fi
step merge.log "$bin/tabjoin"
step solve.log "$bin/fluxeq"

n=$(awk 'NR == 3 { print $1 }' poly.in)
nb=$(awk 'NR == 1 { print $2 }' optics.in)
cat <<EOF

The chain ran on examples/$scene ($n polygons, $nb bands, resolution $size).
Results in $run:
  absorb.dat        absorbed radiation of every polygon per band, per unit of polygon
                    area (the irradiance units of ref.in), sunlit and shaded part
  absorbv.dat       per band, the share of the incident radiation that the vegetation
                    (every polygon but the soil) absorbs
  radflux.dat       radiosity of every facet (two rows per polygon: side 1, side 2),
                    sunlit part for bands 1..$nb, then shaded part
  selfflux.dat      the same with single scattering only
  specularflux.dat, scatterflux.dat   direct-sun and multiple-scattering shares
  fd.dat, darea.dat sky fraction and direct-sun factor of every facet

Absorbed share of the incident radiation by the vegetation, per band:
EOF
awk 'NR > 1 { printf "  band %s: %.4f\n", $1, $2 }' absorbv.dat
