#!/bin/sh
# The ray tracer on one reference scene, for several suns:
#
#   run_reference.sh SCENE RUN SUN...
#
# SCENE is a directory written by scenes.py. Per SUN ("zenith" or
# "zenith:azimuth", degrees) the run directory RUN/sun-Z[-A] receives the
# scene ("poly_reference.in" as "poly.in" when the scene has one), "optics.in",
# "optics.cat", the view file and "ref.in" with the sun in record 1, and the
# ray tracer's outputs: mcref_fd.txt, mcref_abs.txt, mcref_rad.txt,
# mcref_brf.txt (endless scenes), its summary lines in mcref.log and its timing
# line in mcref.err.
#
# Environment: MCREF, the ray tracer's binary (required; bench/accuracy/README.md
# says how to build it); MODE=inf (default: --infinite 1000, BRF of the view
# file with BRF_RAYS rays per direction, default 4000000) or finite; RAYS, rays
# per facet (default 20000); THREADS (default 4). A finished sun
# (RUN/sun-*/done) is not run again.
set -eu
[ $# -ge 3 ] || { echo "usage: run_reference.sh SCENE RUN SUN..." >&2; exit 2; }
if [ -z "${MCREF:-}" ] || [ ! -x "$MCREF" ]; then
  echo "run_reference.sh: set MCREF to the ray tracer's binary" >&2
  exit 2
fi
scene=$(cd "$1" && pwd)
run=$2
shift 2
mkdir -p "$run"
run=$(cd "$run" && pwd)
case ${MODE:-inf} in
  inf) opts="--infinite 1000 --brf viewbidir.dat --brf-rays ${BRF_RAYS:-4000000}" ;;
  finite) opts= ;;
  *) echo "MODE must be inf or finite" >&2; exit 2 ;;
esac
for sun in "$@"; do
  zen=${sun%%:*}
  azi=0
  case $sun in *:*) azi=${sun#*:} ;; esac
  out=$run/sun-$(echo "$sun" | tr : -)
  [ -f "$out/done" ] && continue
  mkdir -p "$out"
  poly=$scene/poly.in
  [ -f "$scene/poly_reference.in" ] && poly=$scene/poly_reference.in
  cp "$poly" "$out/poly.in"
  cp "$scene/optics.in" "$scene/optics.cat" "$scene/viewbidir.dat" "$out/"
  awk -v z="$zen" -v a="$azi" 'NR == 1 { print z, a; next } { print }' "$scene/ref.in" >"$out/ref.in"
  t0=$(date +%s.%N)
  # shellcheck disable=SC2086
  if ! (cd "$out" && "$MCREF" --rays "${RAYS:-20000}" --threads "${THREADS:-4}" --no-vf-file $opts \
    >mcref.log 2>mcref.err); then
    echo "run_reference.sh: the ray tracer failed in $out" >&2
    cat "$out/mcref.err" >&2
    exit 1
  fi
  echo "reference-$sun $(echo "$(date +%s.%N) $t0" | awk '{printf "%.2f", $1 - $2}')" >>"$run/times.txt"
  touch "$out/done"
done
