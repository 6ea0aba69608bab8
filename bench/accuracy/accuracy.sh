#!/bin/sh
# The runs behind "Measured against a ray tracer" in docs/accuracy.md.
#
#   accuracy.sh WORK STAGE...
#
# WORK is a working directory (made when absent; scenes in WORK/scenes, runs of
# the programs in WORK/model, of the ray tracer in WORK/reference). Stages,
# cheapest first:
#
#   small             the 1 m soil tiles, the dark square (1000 to 8000), the box
#                     (1000 to 4000), the sun's azimuth at zenith 0 (300 and 1000),
#                     with the ray tracer on the dark square and the box
#   reference         the ray tracer on every canopy layout and sun
#   canopy SIZE...    the programs on every canopy layout, 120 directions
#   directions SIZE...  the same with 480 directions
#   sunlit            the ray tracer's share of the view that shows sunlit soil,
#                     layout 1 of each LAI, sun 70 (SUNLIT_SUNS)
#   tables            every table of figures.py
#
# Environment: SEEDS (layouts, default "1 2 3"), LAIS (default "1 3"), SUNS
# (default "0 30 60 70"), MCREF (the ray tracer's binary, for the small,
# reference and sunlit stages), CANOPY_BIN, CANOPY_THREADS and THREADS as for
# run_model.sh and run_reference.sh. A finished run is not run again, so a
# stage can be repeated after an interruption, or with more seeds.
# Example (each run's seconds per step are in its times.txt; README.md gives
# the commands behind docs/accuracy.md and their times):
#
#   MCREF=/path/to/mcref-build/mcref bench/accuracy/accuracy.sh acc small reference sunlit
#   bench/accuracy/accuracy.sh acc canopy 1000 2000 4000 8000
#   bench/accuracy/accuracy.sh acc directions 1000 2000 4000
#   bench/accuracy/accuracy.sh acc tables
set -eu
[ $# -ge 2 ] || { echo "usage: accuracy.sh WORK STAGE..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
shift
seeds=${SEEDS:-1 2 3}
lais=${LAIS:-1 3}
suns=${SUNS:-0 30 60 70}

scene() {  # scene NAME KIND ARGS...: write WORK/scenes/NAME once
  name=$1 kind=$2
  shift 2
  if [ ! -f "$work/scenes/$name/poly.in" ]; then
    python3 "$here/scenes.py" "$kind" "$work/scenes/$name" "$@" >/dev/null
  fi
}

canopies() {  # canopies SUFFIX DIRS: the canopy scenes of every LAI and seed
  for lai in $lais; do
    for seed in $seeds; do
      scene "canopy-lai$lai-seed$seed$1" canopy --lai "$lai" --seed "$seed" --dirs "$2"
      echo "canopy-lai$lai-seed$seed$1"
    done
  done
}

model() {  # model SCENE SIZE SUN...
  name=$1 size=$2
  shift 2
  echo "$(date +%T) model $name size $size" >&2
  "$here/run_model.sh" "$work/scenes/$name" "$work/model/$name/size-$size" "$size" "$@"
}

reference() {  # reference SCENE SUN...
  name=$1
  shift
  echo "$(date +%T) reference $name" >&2
  "$here/run_reference.sh" "$work/scenes/$name" "$work/reference/$name" "$@"
}

while [ $# -gt 0 ]; do
  stage=$1
  shift
  case $stage in
    small)
      scene soiltiles soiltiles
      scene soiltiles-finite soiltiles
      scene darksquare darksquare
      scene box box
      scene azimuth-lai1 canopy --lai 1 --seed 1
      scene azimuth-lai3 canopy --lai 3 --seed 1
      for size in 1000 2000 4000 8000; do
        model soiltiles "$size" 30
        MODE=finite model soiltiles-finite "$size" 30
        model darksquare "$size" 0
      done
      # at 8000 a face of the box passes the pixel total that single precision can count ("pint overflow")
      for size in 1000 2000 4000; do
        MODE=finite model box "$size" 30:30
      done
      for lai in 1 3; do
        model azimuth-lai$lai 300 0 0:45
        model azimuth-lai$lai 1000 0 0:45
      done
      reference darksquare 0
      MODE=finite reference box 30:30
      ;;
    reference)
      for name in $(canopies "" 120); do
        # shellcheck disable=SC2086
        reference "$name" $suns
      done
      ;;
    canopy | directions)
      suffix='' dirs=120
      [ "$stage" = directions ] && suffix=-dirs480 dirs=480
      sizes=
      while [ $# -gt 0 ] && [ "$1" -eq "$1" ] 2>/dev/null; do
        sizes="$sizes $1"
        shift
      done
      for size in $sizes; do
        for name in $(canopies "$suffix" "$dirs"); do
          # shellcheck disable=SC2086
          model "$name" "$size" $suns
        done
      done
      ;;
    sunlit)
      for lai in $lais; do
        scene "canopy-lai$lai-seed1-sunlit" canopy --lai "$lai" --seed 1 --sunlit-band
        # shellcheck disable=SC2086
        reference "canopy-lai$lai-seed1-sunlit" ${SUNLIT_SUNS:-70}
      done
      ;;
    tables)
      for t in canopy brf sunlit direct extrapolated conservative sky sums directions \
        soiltiles darksquare box azimuth; do
        echo "## $t"
        python3 "$here/figures.py" "$t" "$work"
        echo
      done
      ;;
    *)
      echo "accuracy.sh: unknown stage $stage" >&2
      exit 2
      ;;
  esac
done
