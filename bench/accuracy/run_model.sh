#!/bin/sh
# The chain of the programs on one reference scene at one resolution, for
# several suns:
#
#   run_model.sh SCENE RUN SIZE SUN...
#
# SCENE is a directory written by scenes.py; RUN is made and receives the
# inputs, the view factors (scanopy [inf] -size SIZE, tabjoin) and, per SUN
# ("zenith" or "zenith:azimuth", degrees), a directory RUN/sun-Z[-A] with the
# products of scanopy spec, fluxeq vf and scanopy bidir for that sun (record 1
# of "ref.in" set to the sun before the three runs). The view factors do not
# depend on the sun, so one view-factor run serves every sun.
#
# Environment: CANOPY_BIN, the directory of scanopy, tabjoin and fluxeq
# (default: build/apps of this repository); MODE=inf (default) or finite;
# CANOPY_THREADS as for the programs (the results do not depend on it).
# A finished step is not run again (RUN/vf.done, RUN/sun-*/done), so an
# interrupted run goes on where it stopped. Seconds per step go to RUN/times.txt.
set -eu
[ $# -ge 4 ] || { echo "usage: run_model.sh SCENE RUN SIZE SUN..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bin=${CANOPY_BIN:-$here/../../build/apps}
bin=$(cd "$bin" && pwd)
scene=$(cd "$1" && pwd)
run=$2
size=$3
shift 3
case ${MODE:-inf} in
  inf) inf=inf ;;
  finite) inf= ;;
  *) echo "MODE must be inf or finite" >&2; exit 2 ;;
esac

now() { date +%s.%N; }
# step NAME LOG COMMAND...: run one program, its console into LOG, its time into times.txt
step() {
  name=$1 log=$2
  shift 2
  t0=$(now)
  if ! "$@" >"$log" 2>&1; then
    echo "run_model.sh: $name failed in $(pwd) (see $log)" >&2
    tail -3 "$log" >&2
    exit 1
  fi
  echo "$name $(echo "$(now) $t0" | awk '{printf "%.2f", $1 - $2}')" >>"$run/times.txt"
}

mkdir -p "$run"
run=$(cd "$run" && pwd)
cd "$run"
if [ ! -f vf.done ]; then
  cp "$scene/poly.in" "$scene/optics.in" "$scene/optics.cat" "$scene/ref.in" "$scene/viewbidir.dat" .
  : >times.txt
  # shellcheck disable=SC2086
  step view-factors view-factors.log "$bin/scanopy" $inf -size "$size"
  step merge merge.log "$bin/tabjoin"
  touch vf.done
fi

for sun in "$@"; do
  zen=${sun%%:*}
  azi=0
  case $sun in *:*) azi=${sun#*:} ;; esac
  out=sun-$(echo "$sun" | tr : -)
  [ -f "$out/done" ] && continue
  mkdir -p "$out"
  awk -v z="$zen" -v a="$azi" 'NR == 1 { print z, a; next } { print }' ref.in >ref.in.new
  mv ref.in.new ref.in
  # shellcheck disable=SC2086
  step "sun-$sun" "$out/sun.log" "$bin/scanopy" $inf spec -size "$size"
  step "solve-$sun" "$out/solve.log" "$bin/fluxeq" vf
  # shellcheck disable=SC2086
  step "reflectance-$sun" "$out/reflectance.log" "$bin/scanopy" bidir $inf -size "$size"
  cp darea.dat absorb.dat absorbv.dat radflux.dat BRF.dat vfsum.dat fari*.dat "$out/"
  rm -f s0.raw s1.raw sub0.raw
  touch "$out/done"
done
