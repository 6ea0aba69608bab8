#!/usr/bin/env bash
# Runs every command sequence of docs/running.md on the bundled examples and
# checks what each one produced, so that the manual cannot drift from the
# programs:
#
#   bash examples/run-manual.sh BIN_DIR [SIZE]
#
# BIN_DIR holds scanopy, tabjoin and fluxeq (build/apps of a CMake build);
# SIZE is the resolution of the runs (250 by default); CANOPY_MANUAL_JOBS
# sequences run side by side (4 by default). The sequences are the
# fenced blocks marked `bash` in docs/running.md, each preceded by a line
# "<!-- run: NAME -->". Each one runs, as it stands, with bash -e in an empty
# directory of its own, with the variables of the manual's set-up:
#   CANOPY    this repository (its tools)
#   EXAMPLES  a copy of examples/ whose "ref.in" files ask for 12 directions
#   SIZE      the resolution
#   PATH      BIN_DIR first
# Then the check of that NAME (below) looks at the products: each must exist,
# and one sanity value of it must hold. A `bash` block without a run line, a
# run line without a check, or a check without its block is an error too.
#
# Last, every file that docs/outputs.md names must be one that these runs
# write (or an input they hold): in a copy of the thermal sequence's
# directory (times kept) the words that no sequence uses run as well,
# `fluxeq vf`, `scanopy bidir single` and a reflectance run with another
# view file, "views_nadir.dat", then a solve that fails (`fluxeq vf` with a
# sweep limit of 1 in "ref.in" record 6), which leaves its mark beside its
# files. A name with a number, or with a placeholder
# ("NN", "<cc>", "<n>", "ddd", "**"), stands for the files of its pattern.
# The names the page gives as written by no run, or as existing only while a
# run goes on, must not be there; nor may a working copy ("*.tmp",
# "*.part") be left. In another copy of that directory, a reflectance run
# that stops on an input must change no file but "cat.rt", "pnorm.dat" and
# "pcenter.dat" (docs/reference.md, "Stopped and repeated runs").
#
# The script ends with status 0 when every sequence ran and passed its check,
# 1 otherwise (each failure named), 2 on a usage error.
set -euo pipefail
export LC_ALL=C

[ "$#" -ge 1 ] && [ -x "$1/scanopy" ] || {
  echo "usage: bash examples/run-manual.sh BIN_DIR [SIZE]   (BIN_DIR holds scanopy, tabjoin, fluxeq)" >&2
  exit 2
}
bin="$(cd "$1" && pwd)"
size="${2:-250}"
top="$(cd "$(dirname "$0")/.." && pwd)"
manual="$top/docs/running.md"

work="$(mktemp -d "${TMPDIR:-/tmp}/run-manual.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/examples"
cp -r "$top/examples"/. "$work/examples"/
for ref in "$work"/examples/*/ref.in; do
  sed -i -E '2s/^[[:space:]]*[0-9]+/12/' "$ref"
done

# The sanity checks, one per sequence, in Python: "check NAME DIR" looks at
# the sequence's working directory DIR.
checks=$(
  cat <<'EOF'
import glob, math, os, sys

name, top = sys.argv[1], sys.argv[2]


def fail(msg):
    print("check %s: %s" % (name, msg))
    sys.exit(1)


def path(*parts):
    p = os.path.join(top, *parts)
    if not os.path.exists(p):
        fail("%s was not written" % os.path.join(*parts))
    return p


def text(*parts):
    with open(path(*parts), encoding="latin-1") as f:
        return f.read()


def rows(*parts, skip):
    return [line.split() for line in text(*parts).splitlines()[skip:] if line.strip()]


def scene(d):
    """Per polygon of poly.in: its header values and vertices; and the tile's ground area."""
    recs = [r.split() for r in text(d, "poly.in").splitlines()]
    dx, dy, n = float(recs[0][0]), float(recs[1][0]), int(recs[2][0])
    i, polys = 3, []
    for _ in range(n):
        header = recs[i]
        nl = int(header[0])
        polys.append((header, [tuple(map(float, r[:3])) for r in recs[i + 1:i + 1 + nl]]))
        i += 1 + nl
    return dx * dy, polys


def polygons(d):
    """Polygon areas of poly.in and the tile's ground area."""
    ground, polys = scene(d)

    def tri(a, b, c):
        u = [b[j] - a[j] for j in range(3)]
        w = [c[j] - a[j] for j in range(3)]
        x, y, z = u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]
        return 0.5 * math.sqrt(x * x + y * y + z * z)

    return ground, [tri(v[0], v[1], v[2]) + (tri(v[0], v[2], v[3]) if len(v) == 4 else 0.0) for _, v in polys]


def sky_fractions(d):
    fd = [float(r[1]) for r in rows(d, "fd.dat", skip=4) if len(r) == 4]
    if not fd or not all(0.0 <= f <= 1.0 for f in fd):
        fail("a sky fraction of %s/fd.dat is outside 0..1" % d)
    return fd


def view_factors(d):
    for f in ("fileno.dat", "pint.dat", "vfsc.dat", "table1.000", "table2.000", "vfnum.dat"):
        path(d, f)
    fd = sky_fractions(d)
    if not 0.3 < fd[0] <= 1.0:
        fail("the first soil polygon of %s sees %.3f of the sky" % (d, fd[0]))


def irradiance(d):
    return [float(x) for x in text(d, "ref.in").splitlines()[3].split()]


def absorbed_and_leaving(d):
    """Per band: what the polygons absorb plus what leaves them toward the sky,
    each polygon's sunlit and shaded values weighted by its lit share."""
    _, area = polygons(d)
    n = len(area)
    fd = sky_fractions(d)
    lit = [float(r[2]) for r in rows(d, "darea.dat", skip=4) if len(r) == 7]
    ab = rows(d, "absorb.dat", skip=2)
    rad = rows(d, "radflux.dat", skip=2)
    nb = len(irradiance(d))
    out = []
    for b in range(nb):
        absorbed = escaped = 0.0
        for p in range(n):
            perc = min(1.0, lit[p] + lit[n + p])
            absorbed += ((1 - perc) * float(ab[p][2 + 2 * b]) + perc * float(ab[p][1 + 2 * b])) * area[p]
            for side in (0, 1):
                r = rad[2 * p + side]
                mean = perc * float(r[1 + b]) + (1 - perc) * float(r[1 + nb + b])
                escaped += mean * area[p] * fd[side * n + p]
        out.append(absorbed + escaped)
    return out


def energy_balance(d):
    """(absorbed + leaving toward the sky) / irradiance on the tile, per band."""
    ground, _ = polygons(d)
    total = irradiance(d)
    return [g / (t * ground) for g, t in zip(absorbed_and_leaving(d), total)]


def soil_polygons(d):
    """Per polygon of cat.rt: whether its category's name begins with "soil"."""
    recs = [r.split() for r in text(d, "cat.rt").splitlines() if r.strip()]
    m = int(recs[0][0])
    soil = {int(r[0]) for r in recs[1:1 + m] if r[1].startswith("soil")}
    n = int(recs[1 + m][0])
    cats = [int(c) for r in recs[2 + m:] for c in r][:n]
    return [c in soil for c in cats]


def thermal_balance(d):
    """Per band of sky light only that holds emission: (absorbed + leaving toward the
    sky) / (sky light on the facets + emission), the emission counted without the
    lower faces of the soil, then with them."""
    _, area = polygons(d)
    n = len(area)
    fd = sky_fractions(d)
    lit = [float(r[2]) for r in rows(d, "darea.dat", skip=4) if len(r) == 7]
    em = rows(d, "emis.dat", skip=4)
    soil = soil_polygons(d)
    total = irradiance(d)
    sky = [float(x) for x in text(d, "ref.in").splitlines()[2].split()]
    nb = len(total)
    gains = absorbed_and_leaving(d)
    out = []
    for b in range(nb):
        sums = dict(sky=0.0, emitted=0.0, lower=0.0)
        for p in range(n):
            perc = min(1.0, lit[p] + lit[n + p])
            for side in (0, 1):
                k = side * n + p
                sums["sky"] += total[b] * fd[k] * area[p]
                e = (perc * float(em[k][1 + b]) + (1 - perc) * float(em[k][1 + nb + b])) * area[p]
                sums["emitted"] += e
                if side == 1 and soil[p]:
                    sums["lower"] += e
        if sky[b] == 1.0 and sums["emitted"] > 0:
            gained = gains[b]
            out.append((b + 1, gained / (sums["sky"] + sums["emitted"] - sums["lower"]),
                        gained / (sums["sky"] + sums["emitted"])))
    return out


def absorbed_shares(d):
    shares = [float(r[1]) for r in rows(d, "absorbv.dat", skip=1)]
    if not shares or not all(0.0 < s < 1.0 for s in shares):
        fail("%s/absorbv.dat: absorbed shares %s are not between 0 and 1" % (d, shares))
    return shares


def brf(d, name="BRF.dat"):
    """The rows of the scene BRF file: per direction the values of each band."""
    lines = text(d, name).splitlines()
    values = [[float(x) for x in line.split()[2:]] for line in lines[2:] if line.strip() and "Albedo" not in line]
    if not values:
        fail("%s/%s holds no direction" % (d, name))
    return values


if name == "view-factors-finite":
    view_factors("canopy-finite")
elif name == "view-factors-infinite":
    view_factors("canopy-infinite")
elif name == "direct-sun":
    lit = [float(r[2]) for r in rows("canopy-sun", "darea.dat", skip=4) if len(r) == 7]
    if not lit or not all(0.0 <= f <= 1.0 for f in lit):
        fail("a lit fraction of darea.dat is outside 0..1")
    path("canopy-sun", "s0.raw")
elif name == "copy":
    # the files of the copy have the times of the original, and fluxeq solved there
    for f in ("poly.in", "fd.dat", "vfnum.dat", "darea.dat"):
        if os.stat(path("soil-copy", f)).st_mtime_ns != os.stat(path("soil-run", f)).st_mtime_ns:
            fail("soil-copy/%s has not the time of soil-run/%s" % (f, f))
    path("soil-copy", "radflux.dat")
elif name == "radiosity":
    for b, e in enumerate(energy_balance("canopy-radiosity"), start=1):
        if not 0.9 < e < 1.02:
            fail("energy balance of band %d is %.3f" % (b, e))
    absorbed_shares("canopy-radiosity")
elif name == "soil-brf":
    # a flat Lambertian soil: BRF = reflectance times the irradiance, a few per
    # cent low at these resolutions (the border pixels of the direct sun)
    reflectance = [float(x) for x in text("soil-brf", "optics.in").splitlines()[3].split()]
    total = irradiance("soil-brf")
    for row in brf("soil-brf"):
        for b, v in enumerate(row):
            if abs(v / total[b] - reflectance[b]) > 0.05 * reflectance[b]:
                fail("band %d: BRF %.4g over irradiance %.4g is not the soil's %.3f" % (b + 1, v, total[b], reflectance[b]))
elif name == "anisotropic-soil":
    model, measured = brf("canopy-anis"), brf("canopy-anis", "BRFm.dat")
    total = irradiance("canopy-anis")
    for row in model + measured:
        if not all(0.01 < v / total[b] < 0.6 for b, v in enumerate(row)):
            fail("BRF row %s over the irradiance %s is not a reflectance" % (row, total))
    if model == measured:
        fail("the soil model and the measured soil give the same BRF")
elif name == "thermal":
    d = "field-thermal"
    path(d, "emis.dat")
    absorbed_shares(d)
    # docs/outputs.md: the emission of the soil's lower faces goes nowhere, so the
    # thermal bands balance without it (0.9992 to 0.9995 on this scene)
    balance = thermal_balance(d)
    if len(balance) != 4:
        fail("%d thermal bands of sky light with emission, the field has 4" % len(balance))
    for b, without, with_lower in balance:
        if not 0.997 < without < 1.003 or not with_lower < 0.7:
            fail("band %d: absorbed + leaving is %.3f of sky light + emission without the soil's lower faces, "
                 "%.3f with them" % (b, without, with_lower))
    brf(d)
    # brightness temperatures within a few degrees of the temperatures of tc.in
    temps = []
    for line in text(d, "tc.in").splitlines()[2:]:
        try:
            temps += [float(x) for x in line.split()]
        except ValueError:
            pass
    lo, hi = min(temps) - 5, max(temps) + 5
    for f in ("drt_multi.dat", "DBT1.dat", "DBT2.dat"):
        got = []
        for r in (line.split() for line in text(d, f).splitlines()):
            try:
                got += [float(r[i]) for i in range(3, len(r), 2)] if len(r) >= 4 and float(r[0]) >= 0 else []
            except ValueError:
                pass
        if not got or not all(lo <= t <= hi for t in got):
            fail("%s: brightness temperatures %s not within %.1f..%.1f C" % (f, got[:6], lo, hi))
elif name == "porous":
    d = "crowns"
    if not glob.glob(os.path.join(top, d, "leaf_view*.dat")):
        fail("no base-scene table leaf_view*.dat")
    total = irradiance(d)
    for row in brf(d):
        if not all(0.01 < v / total[b] < 0.6 for b, v in enumerate(row)):
            fail("BRF row %s over the irradiance %s is not a reflectance" % (row, total))
elif name == "derived-scenes":
    for d, derived in (("crowns-hom", "poly_HOM.in"), ("crowns-leafs", "poly_real.in")):
        path("crowns-derived", derived)
        absorbed_shares(d)
    # hom keeps the crowns: porous squares (a leaf area index from 0.1 up)
    crowns = [h for h, _ in scene("crowns-hom")[1] if 0.1 <= float(h[8]) < 0.9]
    if not crowns:
        fail("poly_HOM.in holds no crown")
elif name == "own-scene":
    d = "own-scene"
    for b, e in enumerate(energy_balance(d), start=1):
        if not 0.9 < e < 1.02:
            fail("energy balance of band %d is %.3f" % (b, e))
    absorbed_shares(d)
    # a few leaves over the soil: reflectance factors near the soil's 0.15, 0.30
    for row in brf(d):
        if not all(abs(v - r) < 0.1 * r for v, r in zip(row, (0.15, 0.30))):
            fail("BRF row %s is not near the soil's reflectance (0.15, 0.30)" % row)
elif name == "partial-scene":
    d = os.path.join("field-pieces", "sw")
    log = text(d, "view-factors.log")
    drawn = [int(l.split()[-2].replace("far", "")) for l in log.splitlines() if "block_far done with" in l]
    if not drawn or max(drawn) == 0:
        fail("no far patch was drawn (%s)" % drawn)
    view_factors(d)
    brf(d)
elif name == "split":
    d = os.path.join("canopy-split", "gathered")
    view_factors(d)
    absorbed_shares(d)
    if "dump set" not in text("canopy-split", "gather.log"):
        fail("gather.log does not report the gathered sets")
else:
    print("no check for the sequence %s" % name)
    sys.exit(2)
EOF
)

# The files that docs/outputs.md names, against those in the directories of
# the runs: "outputs PAGE DIR..." (see the head of this script).
outputs_check=$(
  cat <<'EOF'
import os, re, sys

page, dirs = sys.argv[1], sys.argv[2:]
# names the page gives as written by no run, or as existing only during one
absent = {"lad.dat", "xlad.dat", "zbin.dat", "table3.000", "temp1.001", "tempx...", "tempy..."}
fragments = {"ir.dat"}  # a part of a name: its characters from the 10th on
placeholders = [("NN", "[0-9]{2}"), ("<cc>", "[0-9]{2}"), ("<n>", "[0-9]+"), ("ddd", "[0-9]{3,}"),
                ("**", "[0-9 *]{2}"), ("sN.raw", "s[0-9]+[.]raw"), ("subN.raw", "sub[0-9]+[.]raw")]

present = set()
for d in dirs:
    for root, _, files in os.walk(d):
        present.update(files)

with open(page, encoding="utf-8") as f:
    text = f.read().replace("&lt;", "<").replace("&gt;", ">")
named = sorted({n for n in re.findall(r'"([^" ]+)"', text) if "." in n and not n.startswith(".")})

def pattern(name):
    """The name as a regular expression: placeholders, then digit runs, general."""
    out, i = "", 0
    while i < len(name):
        for word, rx in placeholders:
            if name.startswith(word, i) and (word not in ("sN.raw", "subN.raw") or i == 0):
                out += rx
                i += len(word)
                break
        else:
            if name[i].isdigit():
                j = i
                while j < len(name) and name[j].isdigit():
                    j += 1
                out += "[0-9]+"
                i = j
            else:
                out += re.escape(name[i])
                i += 1
    return re.compile(out + "$")

failed = []
for name in named:
    if name in fragments:
        continue
    if name in absent:
        prefix = name[:-3] if name.endswith("...") else None
        if (prefix and any(p.startswith(prefix) for p in present)) or name in present:
            failed.append('"%s" is there, while the page says no run leaves it' % name)
        continue
    if name in present or any(pattern(name).match(p) for p in present):
        continue
    failed.append('"%s" is written by none of the runs' % name)
for f in sorted(present):
    if f.endswith(".tmp") or f.endswith(".part"):
        failed.append('the working copy "%s" was left' % f)
for name in sorted(absent | fragments):
    if '"%s"' % name not in text:
        failed.append('"%s" is no longer named by the page: drop it from the check' % name)
for f in failed:
    print("check outputs: docs/outputs.md: " + f)
print("%d file names of docs/outputs.md checked" % len(named))
sys.exit(1 if failed else 0)
EOF
)

# The sequences: NAME, then the block's lines, then a line holding only "\0".
extract() {
  awk '
    /^<!-- run: [a-z0-9-]+ -->$/ { name = $3; next }
    /^```bash$/ {
      if (name == "") { print "docs/running.md line " NR ": a bash block without a run line" > "/dev/stderr"; exit 3 }
      inside = 1; print name; next
    }
    /^```/ && inside { inside = 0; name = ""; print "\\0"; next }
    inside { print }
  ' "$manual" >"$work/sequences.txt"
}
extract || { echo "docs/running.md: the sequences cannot be read" >&2; exit 1; }

# run_sequence NAME BLOCK: runs one sequence and its check; the report
# ("ok ..." or "FAIL ...") goes to $work/NAME.report, the verdict to
# $work/NAME.status (0 passed, 1 commands failed, 2 check failed).
run_sequence() {
  local name="$1" block="$2" dir="$work/$1" t0=$SECONDS status=0
  mkdir "$dir"
  {
    if (cd "$dir" && CANOPY="$top" EXAMPLES="$work/examples" SIZE="$size" PATH="$bin:$PATH" \
        bash -e -u -o pipefail -c "$block" </dev/null >"$work/$name.out" 2>&1); then
      if python3 -c "$checks" "$name" "$dir"; then
        echo "ok    $name ($((SECONDS - t0)) s)"
      else
        status=2
      fi
    else
      echo "FAIL  $name: the commands ended with status $?; last lines:"
      tail -n 5 "$work/$name.out"
      for log in "$dir"/*.log "$dir"/*/*.log "$dir"/*/*/*.log; do
        [ -f "$log" ] || continue
        echo "  ${log#"$dir"/}:"
        tail -n 2 "$log" | sed 's/^/    /'
      done
      status=1
    fi
  } >"$work/$name.report" 2>&1
  echo "$status" >"$work/$name.status"
}

# The sequences run side by side, $jobs at a time; each has its own directory.
jobs="${CANOPY_MANUAL_JOBS:-4}"
started=$SECONDS
failed=()
names=()
block=""
name=""
while IFS= read -r line; do
  if [ -z "$name" ]; then
    name="$line"
    block=""
    continue
  fi
  if [ "$line" != '\0' ]; then
    block+="$line"$'\n'
    continue
  fi
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_sequence "$name" "$block" &
  name=""
done <"$work/sequences.txt"
wait
count=${#names[@]}
for name in "${names[@]}"; do
  cat "$work/$name.report"
  case "$(cat "$work/$name.status" 2>/dev/null || echo 1)" in
    0) ;;
    2) failed+=("$name (check)") ;;
    *) failed+=("$name") ;;
  esac
done

# the file names of docs/outputs.md: the sequences' directories, and the words
# they leave out run in a copy of the thermal sequence's directory
extra="$work/outputs-words"
if [ "$(cat "$work/thermal.status" 2>/dev/null)" = 0 ]; then
  cp -a "$work/thermal/field-thermal" "$extra"
  if (cd "$extra" && PATH="$bin:$PATH" bash -e -c "
      fluxeq vf > solve-vf.log 2>&1
      scanopy bidir single -size $size > reflectance-single.log 2>&1
      cp viewbidir.dat views_nadir.dat
      scanopy bidir -file views_nadir.dat -size $size > reflectance-nadir.log 2>&1
      sed -i '6s/.*/0.0001 1/' ref.in
      if fluxeq vf > solve-failed.log 2>&1; then exit 1; fi" </dev/null); then
    dirs=()
    for name in "${names[@]}"; do dirs+=("$work/$name"); done
    python3 -c "$outputs_check" "$top/docs/outputs.md" "${dirs[@]}" "$extra" || failed+=("outputs (check)")
  else
    echo "FAIL  outputs: fluxeq vf, bidir single, bidir -file views_nadir.dat or a failed solve in $extra; last lines:"
    tail -n 2 "$extra"/*.log
    failed+=("outputs")
  fi
else
  failed+=("outputs (the thermal sequence failed)")
fi

# A reflectance run that stops on an input (a sun other than that of
# "darea.dat") changes no file but "cat.rt", "pnorm.dat" and "pcenter.dat",
# which it brings up to date first (docs/reference.md, "Stopped and repeated
# runs"): in a copy of the thermal sequence's directory without
# "pcenter.dat", the two are written and every other file stays as it was.
# Without "cat.rt" too, the map made again is newer than the files made from
# the earlier one, and the run stops on them, having written the three.
stopped="$work/stopped-run"
if [ "$(cat "$work/thermal.status" 2>/dev/null)" = 0 ]; then
  cp -a "$work/thermal/field-thermal" "$stopped"
  if ! python3 - "$stopped" "$bin/scanopy" "$size" <<'PY'
import os, subprocess, sys

top, scanopy, size = sys.argv[1:]


def files():
    return {f: (s.st_mtime_ns, s.st_size) for f in os.listdir(top) for s in [os.stat(os.path.join(top, f))]}


failed = []
for removed, stop, written in ((["pcenter.dat"], "darea.dat record 3 holds the sun", ["pcenter.dat", "pnorm.dat"]),
                               (["cat.rt", "pcenter.dat"], "darea.dat is older than cat.rt",
                                ["cat.rt", "pcenter.dat", "pnorm.dat"])):
    for name in removed:
        os.remove(os.path.join(top, name))
    before = files()
    run = subprocess.run([scanopy, "bidir", "-sza", "60", "-size", size], cwd=top, capture_output=True,
                         text=True)
    after = files()
    changed = sorted(f for f in set(before) | set(after) if before.get(f) != after.get(f))
    if run.returncode != 1 or stop not in run.stderr:
        failed.append("without %s: status %d, %r (%r was expected)"
                      % (" and ".join(removed), run.returncode, run.stderr, stop))
    if changed != written:
        failed.append("without %s: the files changed are %s, not %s alone"
                      % (" and ".join(removed), changed, " and ".join(written)))
for f in failed:
    print("check stopped-run: scanopy bidir -sza 60: " + f)
sys.exit(1 if failed else 0)
PY
  then
    failed+=("stopped-run (check)")
  fi
else
  failed+=("stopped-run (the thermal sequence failed)")
fi

# every check has its sequence
for want in view-factors-finite view-factors-infinite direct-sun radiosity soil-brf anisotropic-soil thermal \
  porous derived-scenes own-scene partial-scene split; do
  case " ${names[*]} " in
    *" $want "*) ;;
    *) failed+=("$want (no such sequence in docs/running.md)") ;;
  esac
done

echo "$count sequences of docs/running.md in $((SECONDS - started)) s at resolution $size"
if [ "${#failed[@]}" -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
