#!/usr/bin/env bash
# Runs every mode of scanopy, tabjoin and fluxeq on the bundled examples and
# keeps what each run writes, so that two builds can be compared byte for byte
# with tools/compare-outputs.sh (for example before and after a refactor):
#
#   bash tools/mode-outputs.sh BUILD_DIR OUT_DIR
#
# BUILD_DIR holds the programs in BUILD_DIR/apps (a CMake build directory of
# this repository); OUT_DIR must be absent or empty. The examples are taken
# from the repository that holds this script, so two builds of different
# trees run on the same inputs.
#
# Chains. Each chain runs in a fresh working directory under a temporary
# directory, seeded with the files of one example; its steps run one after
# another in the order the programs need (view factors, direct sun, emission,
# merge, solver, base tables, reflectance). Every view-factor chain uses a
# copy of "ref.in" with 12 directions; the pictures are 300 x 300 pixels
# (400 x 400 on the field).
#   canopy        finite view factors, "spec", tabjoin "^e" then tabjoin
#                 again (the same table, dumps deleted), fluxeq "vf",
#                 "bidir" (whole scene), "bidir single", "bidir mid" (sums
#                 of the polygons near the centre), "spec bidir",
#                 "bidir anis" with the soil model ("spara.in", letter c of
#                 "viewbidir.dat") and with the measured soil ("soil.brf",
#                 the letter switched to m in the working copy)
#   canopy-inf    "inf", "inf spec", tabjoin, fluxeq, "bidir inf"
#   canopy-para   the direction selector on the finite scene: "-para 3" and
#                 "-para 12" (the last direction, which writes "fileno.dat"),
#                 then a whole run with "case0" (no "fd.dat")
#   crowns        view factors, "spec", tabjoin, fluxeq "old vf", fluxeq,
#                 "bidir" before "base", "base", "bidir", "bidir gap",
#                 "bidir gapall", "leafs", "hom"
#   field         view factors, "spec", "emis", tabjoin, fluxeq, "bidir" and
#                 "bidir single" through the tiled driver (the field is
#                 200 m wide), "bidir gapall" (the whole-scene driver on the
#                 large scene); thermal bands, so "drt*.dat" and, from
#                 "sensor.in", "DBT*.dat"
#   field-piece   a partial-scene run: the south-west 100 m x 100 m of the
#                 field in a directory "piece" beside "0/poly.in" (the whole
#                 field), so that the far patches are drawn: view factors,
#                 "spec", "emis" (the field has "tc.in"), tabjoin, fluxeq,
#                 "bidir"
#   simple        view factors, "spec -sza 40", tabjoin, fluxeq "-sza 40",
#                 fluxeq "skip vf -sza 40" (solves, writes nothing)
# The working directories are named so that none ends in "0" (that name
# marks a whole-scene run) and only field-piece has a sibling "0".
#
# Output. OUT_DIR/<chain>-<nn>-<step>/ holds every file that the run created
# or rewrote (new, or with other content, modification time or inode than
# just before the run; the steps are far more than a clock tick apart, so a
# rewrite with the same content shows in its time), plus
#   command.txt   the chain, the command and any change made to the inputs
#                 just before it
#   stdout.txt, stderr.txt   the console, normalised (below)
#   status.txt    the exit status
#   removed.txt   the files of the working directory that the run deleted
#                 (only when it deleted any)
# and OUT_DIR/manifest.txt lists "sha256  path" of every file, sorted by path.
# scanopy runs on one thread unless CANOPY_THREADS is set: on several, its
# view-factor dumps, "fileno.dat" and the table's progress lines differ (the
# merged table and the other files do not).
#
# Normalised console lines (the only readings of the clock in the console):
#   - the local date and time, printed by the view-factor loops after the
#     direction number ("   1 Mon Dec 14 21:45:57 2026  82.0000") and by the
#     far-patch step ("    >>Mon Dec 14 21:45:57 2026"): the 24 characters
#     become "<date>";
#   - the processor times of the infinite view-factor loop ("addq= 0.01
#     list= 0 0.02"): every number becomes "<cpu>".
# No file the programs write holds a clock reading. The field-of-view
# sampling is seeded from the clock, so every view file here has a field of
# view below 1 degree (one sample per direction, no random draw).
#
# The 50 runs take well under two minutes. The script ends with status 1
# when a step ended with a status other than 0 (every step is expected to
# end normally; the outputs are kept all the same), and 2 on a usage error.
set -euo pipefail
export LC_ALL=C

usage() {
  echo "usage: bash tools/mode-outputs.sh BUILD_DIR OUT_DIR" >&2
  exit 2
}
if [ "$#" -ne 2 ] || [ ! -d "$1" ]; then usage; fi
top="$(cd "$(dirname "$0")/.." && pwd)"
examples="$top/examples"
bin="$(cd "$1" && pwd)/apps"
for p in scanopy tabjoin fluxeq; do
  [ -x "$bin/$p" ] || { echo "no program $bin/$p" >&2; exit 2; }
done
mkdir -p "$2"
out="$(cd "$2" && pwd)"
[ -z "$(ls -A "$out")" ] || { echo "$out is not empty" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/mode-outputs.XXXXXX")"
trap 'rm -rf "$work"' EXIT
started=$SECONDS
failed=()
cases=0

# new_chain NAME EXAMPLE [DIR]: a fresh working directory $work/NAME (or
# $work/NAME/DIR) holding the files of an example.
chain=""
wd=""
step_no=0
new_chain() {
  chain="$1"
  wd="$work/$1${3:+/$3}"
  step_no=0
  mkdir -p "$wd"
  cp "$examples/$2"/* "$wd"/
}

# Record 2 of "ref.in" (the direction count of the view-factor modes) set to
# n; the rest of the record, a CR included, stays.
set_directions() {
  sed -i -E "2s/^[[:space:]]*[0-9]+/$1/" "$wd/ref.in"
}

# Two lines per file of the working directory, sorted: the name (names may
# hold blanks, as "fd 3.dat"), a tab, then size, modification time and inode
# on one line and the content hash on the other.
snapshot() {
  (
    cd "$wd"
    find . -maxdepth 1 -type f -printf '%P\t%s %T@ %i\n'
    find . -maxdepth 1 -type f -printf '%P\0' | xargs -0 -r sha256sum | awk '{ printf "%s\t%s\n", substr($0, 67), $1 }'
  ) | sort
}

normalise() {
  sed -E \
    -e 's/(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/<date>/g' \
    -e '/addq=/ s/[-+]?[0-9][-+0-9.eE]*/<cpu>/g'
}

# step NAME [NOTE] -- PROGRAM WORDS...: runs one program in the chain's
# working directory and keeps what it wrote in OUT_DIR/<chain>-<nn>-NAME.
step() {
  local name="$1" note=""
  shift
  if [ "$1" != "--" ]; then
    note="$1"
    shift
  fi
  shift
  step_no=$((step_no + 1))
  local case_dir
  case_dir="$out/$(printf '%s-%02d-%s' "$chain" "$step_no" "$name")"
  mkdir -p "$case_dir"
  {
    echo "chain: $chain (working directory $(basename "$wd"))"
    [ -z "$note" ] || echo "inputs: $note"
    echo "command: $*"
  } >"$case_dir/command.txt"

  local before after rc=0
  before="$(snapshot)"
  local prog="$1"
  shift
  # scanopy on one thread (unless CANOPY_THREADS says otherwise): its view-factor
  # runs on several threads cut and number the pair-table dumps differently
  local threads="${CANOPY_THREADS:-}"
  [ "$prog" != scanopy ] || threads="${CANOPY_THREADS:-1}"
  (cd "$wd" && CANOPY_THREADS="$threads" "$bin/$prog" "$@" </dev/null >"$case_dir/stdout.raw" 2>"$case_dir/stderr.raw") || rc=$?
  after="$(snapshot)"

  normalise <"$case_dir/stdout.raw" >"$case_dir/stdout.txt"
  normalise <"$case_dir/stderr.raw" >"$case_dir/stderr.txt"
  rm "$case_dir/stdout.raw" "$case_dir/stderr.raw"
  echo "$rc" >"$case_dir/status.txt"

  # written: a file with a line of the later snapshot that the earlier one lacks
  comm -13 <(echo "$before") <(echo "$after") | cut -f1 | uniq | (cd "$wd" && xargs -d '\n' -r cp -t "$case_dir" --)
  local removed
  removed="$(comm -23 <(echo "$before" | cut -f1 | uniq) <(echo "$after" | cut -f1 | uniq))"
  [ -z "$removed" ] || echo "$removed" >"$case_dir/removed.txt"

  cases=$((cases + 1))
  if [ "$rc" -ne 0 ]; then failed+=("$(basename "$case_dir") (status $rc)"); fi
}

size=300
big=400

new_chain canopy canopy
set_directions 12
step viewfactors -- scanopy -size $size
step spec -- scanopy spec -size $size
step tabjoin-keep -- tabjoin ^e
step tabjoin -- tabjoin
step fluxeq-vf -- fluxeq vf
step bidir -- scanopy bidir -size $size
step bidir-single -- scanopy bidir single -size $size
step bidir-mid -- scanopy bidir mid -size $size
step spec-bidir -- scanopy spec bidir -size $size
step bidir-anis-model -- scanopy bidir anis -size $size
sed -i -E '1s/c(\r?)$/m\1/' "$wd/viewbidir.dat"
step bidir-anis-measured "viewbidir.dat record 1 ends in m (soil.brf)" -- scanopy bidir anis -size $size

new_chain canopy-inf canopy
set_directions 12
step viewfactors-inf -- scanopy inf -size $size
step spec-inf -- scanopy inf spec -size $size
step tabjoin -- tabjoin
step fluxeq -- fluxeq
step bidir-inf -- scanopy bidir inf -size $size

new_chain canopy-para canopy
set_directions 12
step para-3 -- scanopy -para 3 -size $size
step para-12 -- scanopy -para 12 -size $size
step case0 -- scanopy case0 -size $size

new_chain crowns crowns
set_directions 12
step viewfactors -- scanopy -size $size
step spec -- scanopy spec -size $size
step tabjoin -- tabjoin
step fluxeq-old-vf -- fluxeq old vf
step fluxeq -- fluxeq
step bidir-before-base -- scanopy bidir -size $size
step base -- scanopy base -size $size
step bidir -- scanopy bidir -size $size
step bidir-gap -- scanopy bidir gap -size $size
step bidir-gapall -- scanopy bidir gapall -size $size
step leafs -- scanopy leafs -size $size
step hom -- scanopy hom -size $size

new_chain field field
set_directions 12
step viewfactors -- scanopy -size $big
step spec -- scanopy spec -size $big
step emis -- scanopy emis -size $big
step tabjoin -- tabjoin
step fluxeq -- fluxeq
step bidir-tiled -- scanopy bidir -size $big
step bidir-tiled-single -- scanopy bidir single -size $big
step bidir-gapall -- scanopy bidir gapall -size $big

# The piece: the polygons of the field whose vertices all lie in
# 0..100 m x 0..100 m, in the "poly.in" layout (CR LF kept).
new_chain field-piece field piece
mkdir -p "$work/field-piece/0"
mv "$wd/poly.in" "$work/field-piece/0/poly.in"
awk -v lo=0 -v hi=100 '
  { sub(/\r$/, "") }
  NR <= 3 { next }
  left == 0 { header = $0; left = $1; inside = 1; n = 0; next }
  {
    verts[++n] = $0
    if ($1 < lo || $1 > hi || $2 < lo || $2 > hi) inside = 0
    if (--left == 0 && inside) {
      kept = kept header "\r\n"
      for (i = 1; i <= n; ++i) kept = kept verts[i] "\r\n"
      ++count
    }
  }
  END { printf "%s\r\n%s\r\n%d\r\n%s", hi - lo, hi - lo, count, kept }
' "$work/field-piece/0/poly.in" >"$wd/poly.in"
set_directions 12
step viewfactors -- scanopy -size $size
step spec -- scanopy spec -size $size
step emis -- scanopy emis -size $size
step tabjoin -- tabjoin
step fluxeq -- fluxeq
step bidir -- scanopy bidir -size $size

new_chain simple simple
set_directions 12
step viewfactors -- scanopy -size $size
step spec-sza -- scanopy spec -sza 40 -size $size
step tabjoin -- tabjoin
step fluxeq-sza -- fluxeq -sza 40
step fluxeq-skip -- fluxeq skip vf -sza 40

(cd "$out" && find . -type f ! -name manifest.txt -printf '%P\0' | sort -z | xargs -0 -r sha256sum) >"$out/manifest.txt"

echo "$cases runs in $((SECONDS - started)) s; outputs in $out"
if [ "${#failed[@]}" -gt 0 ]; then
  printf 'ended with a status other than 0: %s\n' "${failed[@]}" >&2
  exit 1
fi
