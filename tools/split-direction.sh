#!/usr/bin/env bash
# Computes one direction of a split view-factor run of a finite scene:
#
#   bash tools/split-direction.sh SCENE RUNS K [WORDS...]
#
# SCENE is a directory holding the scene's input files (as examples/canopy);
# RUNS is the directory that collects the runs; K is the direction number, 1 to
# the direction count nn of "ref.in" record 2. The script copies the files of
# SCENE (with their times) into a fresh directory RUNS/direction-KKK.run (the
# number with at least three digits; any earlier directory of that name is
# removed first) and runs there
#
#   scanopy -para K WORDS...  > view-factors.log 2>&1
#
# WORDS are the further words of the run, typically "-size N"; every direction
# of a scene must use the same ones. "inf" cannot be given: an infinite scene
# cannot be split by direction. The console stays in "view-factors.log" beside
# the run's files: tools/gather-split reads the resolution, the direction and
# the end of the run from it. Before scanopy starts, the script records what
# it was given in "split-direction.args" of the run directory: SCENE and RUNS
# as absolute paths (links resolved, so that they name the same directories
# from wherever the gather runs), K and the WORDS, one to a line:
#
#   # what tools/split-direction.sh was given (tools/gather-split reads it)
#   scene /home/me/study/scene
#   runs /home/me/study/runs
#   direction 7
#   word -size
#   word 150
#   end
#
# tools/gather-split compares each run with the present files of SCENE, and
# names the whole command line of each direction to run again; it copies
# the record nowhere. A path or word that holds a line break cannot be
# recorded so, and the record is then left out (the gather names what it can
# tell without it). Once all nn directions have run,
#
#   tools/gather-split OUT $(seq -f 'RUNS/direction-%03g.run' 1 nn)
#
# brings them together in OUT, where tabjoin and fluxeq follow.
#
# For a partial scene (a piece whose whole scene lies in "0/poly.in"), RUNS is
# the directory that holds "0": every run directory is then its sibling, and no
# run directory name ends in "0", which would mark the whole-scene run.
#
# scanopy is taken from the PATH. The script ends with scanopy's status (the
# last lines of the console shown on standard error when it is not 0), or 2 on
# a usage error.
set -euo pipefail

usage() {
  echo "usage: bash tools/split-direction.sh SCENE RUNS K [WORDS...]   (K = direction number, 1..nn)" >&2
  exit 2
}
[ "$#" -ge 3 ] || usage
scene="$1"
runs="$2"
k="$3"
shift 3
[[ "$k" =~ ^[1-9][0-9]*$ ]] || usage
[ -f "$scene/poly.in" ] || { echo "split-direction: no \"poly.in\" in $scene" >&2; exit 2; }
for word in "$@"; do
  [ "$word" != "inf" ] || { echo "split-direction: an infinite scene cannot be split by direction" >&2; exit 2; }
done
command -v scanopy >/dev/null || {
  echo "split-direction: scanopy is not on the PATH (add the folder of the built programs)" >&2
  exit 2
}

mkdir -p "$runs"
dir="$runs/$(printf 'direction-%03d.run' "$k")"
rm -rf "$dir"
mkdir "$dir"
# the record of an earlier split that SCENE may hold is not this run's
record=split-direction.args
find "$scene" -maxdepth 1 -type f ! -name "$record" -exec cp -p -t "$dir" {} +

# what this run was given, for tools/gather-split, written before scanopy
# starts so that a run killed on its way is named by the gather all the same
# (the "/" after the path keeps a line break at its end, which the command
# substitution would drop, and is taken off again)
scene_path=$(CDPATH='' cd -- "$scene" && pwd -P && echo /)
scene_path=${scene_path%$'\n/'}
runs_path=$(CDPATH='' cd -- "$runs" && pwd -P && echo /)
runs_path=${runs_path%$'\n/'}
lines=("# what tools/split-direction.sh was given (tools/gather-split reads it)"
       "scene $scene_path" "runs $runs_path" "direction $k")
for word in "$@"; do
  lines+=("word $word")
done
lines+=("end")
recordable=1
for line in "${lines[@]}"; do
  [[ "$line" != *$'\n'* ]] || recordable=0
done
if [ "$recordable" -eq 1 ]; then
  printf '%s\n' "${lines[@]}" >"$dir/$record"
fi

cd "$dir"
status=0
scanopy -para "$k" "$@" </dev/null >view-factors.log 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "split-direction: direction $k ended with status $status ($dir/view-factors.log):" >&2
  tail -n 3 view-factors.log >&2
fi
exit "$status"
