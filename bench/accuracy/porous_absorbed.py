#!/usr/bin/env python3
"""What porous objects absorb against their explicit scenes, band by band:
the figures of "Porous objects: absorbed radiation" in docs/accuracy.md.

    porous_absorbed.py run WORK [SIZE...]   the runs (a finished one is kept)
    porous_absorbed.py table WORK           the tables, from every run in WORK

For each scene, kind (finite, endless) and "-size" S:
  WORK/SCENE/KIND/size-S/porous         `scanopy [inf] -size S`, `tabjoin`,
                                        `scanopy [inf] spec -size S` and
                                        `scanopy emis` on the porous scene
  WORK/SCENE/KIND/size-S/porous-LABEL   a copy of it and `fluxeq` there
  WORK/SCENE/KIND/size-S/explicit       `scanopy [inf] leafs -size S` on the
                                        porous scene, its "poly_real.in" as
                                        "poly.in" here, and the same chain
                                        through `fluxeq`
The view-factor, solar-direct and emission runs of the porous scene are
made once, by the first label, and shared by every label: the labels
compare builds of `fluxeq` (LABEL=before with the build before a change,
LABEL=after with the one after it). The explicit scene holds solid polygons
only and is run once.

What a polygon absorbs in a band: its sunlit and shaded values of
"absorb.dat" weighted by its lit share (column 3 of "darea.dat", side 1 plus
side 2, at most 1, as `fluxeq` takes it), times its pixel total ("pint.dat",
side 1). An object's figure is that of its polygon in the porous scene over
the sum of its elements' in the explicit scene (element ranges as in
porous.py). The balance of a band: (what the polygons absorb + what leaves
the facets toward the sky) / what they intercept, summed over the polygons
with the pixel totals as areas; what leaves a facet is its mean radiosity
("radflux.dat", lit share as above) times its sky fraction ("fd.dat"), what
a polygon intercepts the sky light of its two facets (sky fraction x the
diffuse irradiance of "ref.in") and their direct sun ("darea.dat" column 2
x the direct irradiance / cos of the sun zenith). It is 1 in a band without
emission where the view factors, sky fraction and self-view share of every
facet add up to 1.

Scenes (SIZE defaults to 1000 2000; each finite and endless):
  crowns3  examples/crowns with a thermal band of 10000 nm ("optics.in"
           "wavelengths 660 860 10000", the optical values of the third
           band 0.05 / 0 for the stems and soil, 0.03 / 0.02 for the crowns),
           a "tc.in" of three categories, 24 directions, "ref.in" records 3
           and 4 "0.15 0.10 1.0" and "1000 800 6"
  crowns   examples/crowns as it stands (120 directions, two bands)
  stand    a 6 m tile: a textured crown (leaf area index 0.4, four discs)
           and a crown without discs (0.3) sharing volume, a trunk object
           rising from an understorey leaf layer (0.35) into the textured
           crown, four solid leaves of the textured crown's category;
           660 and 860 nm and a broad thermal band, 24 directions
  trunk-layer  the trunk object standing in a leaf layer of porous.py (the
           test TrunkObject.StandingInALeafLayerAsItsExplicitScene) with a
           broad thermal band and its temperatures, 24 directions

Environment: CANOPY_BIN, the directory of the three programs (default
build/apps of this repository); LABEL, the name of the porous scene's
`fluxeq` runs (default "model"); KINDS, "finite", "endless" or both (the
default); SCENES, a blank-separated choice of scenes.
"""

import math
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from porous import TRUNK_LAYER, crowns, element_ranges, fresh, headers  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
BAND_NAMES = {3: ["red", "near infrared", "thermal"], 2: ["red", "near infrared"]}


def with_records(text, records):
    """text with its records (1-based) replaced."""
    lines = text.splitlines()
    for k, v in records.items():
        lines[k - 1] = v
    return "\n".join(lines) + "\n"


def crowns3():
    files = crowns()
    files["optics.in"] = ("3 3 1.0\nwavelengths 660 860 10000\nstem\n0.20 0.35 0.05\n0 0 0\n"
                          "crown\n0.07 0.42 0.03\n0.06 0.40 0.02\nsoil\n0.12 0.25 0.05\n0 0 0\n")
    files["optics.cat"] = ("3 3 1.0\nreference_optics\nstem\n0.20 0.35 0.00\n0.00 0.00 0.00\n"
                           "crown\n0.07 0.42 0.00\n0.06 0.40 0.00\nsoil\n0.12 0.25 0.00\n0.00 0.00 0.00\n")
    files["tc.in"] = "3 1 1.0\ntemperatures\nstem\n30.0\n25.0\ncrown\n28.0\n24.0\nsoil\n40.0\n27.0\n"
    files["ref.in"] = with_records(files["ref.in"], {2: "24", 3: "0.15 0.10 1.0", 4: "1000 800 6"})
    return files


def square(x0, y0, x1, y1, z):
    return "%g %g %g\n%g %g %g\n%g %g %g\n%g %g %g\n" % (x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z)


# optical values of the headers: red, near infrared and broad thermal band (rho, tau each)
STAND_HEADERS = {
    "soil": "0.12 0.00 0.25 0.00 0.05 0.00",
    "stem": "0.20 0.00 0.35 0.00 0.06 0.00",
    "crown": "0.07 0.06 0.42 0.40 0.03 0.02",
    "crownb": "0.09 0.05 0.46 0.43 0.02 0.01",
    "under": "0.08 0.06 0.48 0.44 0.03 0.01",
}


def stand():
    def header(cat, nl, rest):
        return "%d 1 %s %s\n" % (nl, STAND_HEADERS[cat], rest)

    polys = [
        header("soil", 4, "0 0 0 0 0 0.0") + square(0, 0, 6, 6, 0),
        # understorey leaf layer, 0.6 m thick
        header("under", 4, "0.35 1 1.0 0.6 8 0.0") + square(1.0, 1.0, 5.0, 5.0, 0.02),
        # trunk object 2 m tall, through the layer into the textured crown
        header("stem", 4, "0.05 0 0.1 2.0 200 0.0") + square(1.7, 1.7, 2.3, 2.3, 0.01),
        # textured crown, 1.2 m thick from 1.5 m
        header("crown", 4, "0.40 1 1.5 1.2 10 0.0") + square(0.5, 0.5, 3.5, 3.5, 1.5),
        # crown without discs sharing the textured crown's volume
        header("crownb", 4, "0.30 1 1.2 1.0 10 0.0") + square(2.5, 2.5, 5.0, 5.0, 2.0),
    ]
    # four solid leaves of the textured crown's category beside it
    for x, y, z in ((4.4, 0.8, 1.0), (5.0, 1.2, 1.3), (4.6, 1.6, 1.1), (5.2, 0.6, 1.5)):
        polys.append(header("crown", 4, "0 0 0 0 0 0.0") +
                     "%g %g %g\n%g %g %g\n%g %g %g\n%g %g %g\n" % (
                         x, y, z, x + 0.3, y, z + 0.1, x + 0.3, y + 0.3, z + 0.15, x, y + 0.3, z + 0.05))
    order = ["soil", "stem", "crown", "crownb", "under"]  # optics.cat, texture.in, tc.in, leaf_lad.in
    cat = "".join("%s\n%s\n%s\n" % (c, " ".join(STAND_HEADERS[c].split()[0::2]),
                                    " ".join(STAND_HEADERS[c].split()[1::2])) for c in order)
    return {
        "poly.in": "6.0\n6.0\n%d\n" % len(polys) + "".join(polys),
        "optics.in": "5 3 1.0\nwavelengths 660 860 -1\n" + cat,
        "optics.cat": "5 3 1.0\nreference\n" + cat,
        "texture.in": "5\nsoil\n0 1 1\nstem\n1 0.6 0.6\n0.3 0.3 0.1\n"
                      "crown\n4 3.0 3.0\n0.8 0.8 0.6\n2.2 0.8 0.6\n0.8 2.2 0.6\n2.2 2.2 0.6\n"
                      "crownb\n0 1 1\nunder\n0 1 1\n",
        "leaf_lad.in": "5 18 1.0\nl\n" + "".join("%s\n18*1\n" % c for c in order),
        "tc.in": "5 1 1.0\ntemperatures\nsoil\n40.0\n27.0\nstem\n30.0\n25.0\ncrown\n29.0\n25.0\n"
                 "crownb\n29.0\n25.0\nunder\n27.0\n24.0\n",
        "ref.in": "35.0 150.0\n24\n0.15 0.10 1.0\n1000 800 400\n1.0\n0.0001 200\n0.0\n0.0\n0.0\n0\n1.5\n10.0\n",
    }


def trunk_layer():
    files = dict(TRUNK_LAYER)
    blocks = "soil\n0.10 0.22 0.05\n0 0 0\nstem\n0.18 0.32 0.06\n0 0 0\nunder\n0.08 0.48 0.03\n0.06 0.44 0.01\n"
    files["optics.in"] = "3 3 1.0\nwavelengths 660 860 -1\n" + blocks
    files["optics.cat"] = "3 3 1.0\nc\n" + blocks.replace(" 0.05\n", " 0.00\n").replace(" 0.06\n", " 0.00\n") \
        .replace(" 0.03\n", " 0.00\n").replace(" 0.01\n", " 0.00\n")
    files["tc.in"] = "3 1 1.0\ntemperatures\nsoil\n40.0\n27.0\nstem\n30.0\n25.0\nunder\n27.0\n24.0\n"
    files["ref.in"] = with_records(files["ref.in"], {2: "24", 3: "0.15 0.10 1.0", 4: "1000 800 400"})
    return files


SCENES = {"crowns3": crowns3, "crowns": crowns, "stand": stand, "trunk-layer": trunk_layer}
KINDS = ("finite", "endless")


def program(name):
    b = os.environ.get("CANOPY_BIN", os.path.join(REPO, "build", "apps"))
    return os.path.join(os.path.abspath(b), name)


def run(cmd, cwd, log):
    with open(os.path.join(cwd, log), "a") as out:
        out.write("$ %s\n" % " ".join(cmd))
        out.flush()
        r = subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        sys.exit("porous_absorbed.py: %s ended with status %d in %s (see %s)" % (" ".join(cmd), r.returncode, cwd,
                                                                                 log))


def chain(d, endless, size, solve=True):
    inf = ["inf"] if endless else []
    run([program("scanopy")] + inf + ["-size", str(size)], d, "chain.log")
    run([program("tabjoin")], d, "chain.log")
    run([program("scanopy")] + inf + ["spec", "-size", str(size)], d, "chain.log")
    if os.path.exists(os.path.join(d, "tc.in")):
        run([program("scanopy"), "emis"], d, "chain.log")
    if solve:
        run([program("fluxeq")], d, "chain.log")


def done(d):
    return os.path.exists(os.path.join(d, "done"))


def mark(d):
    open(os.path.join(d, "done"), "w").close()


def run_one(work, name, kind, size):
    make = SCENES[name]
    endless = kind == "endless"
    top = os.path.join(work, name, kind, "size-%d" % size)
    porous = os.path.join(top, "porous")
    if not done(porous):
        fresh(porous, make())
        chain(porous, endless, size, solve=False)
        mark(porous)
    solved = os.path.join(top, "porous-" + os.environ.get("LABEL", "model"))
    if not done(solved):
        if os.path.isdir(solved):
            shutil.rmtree(solved)
        shutil.copytree(porous, solved)  # times kept: the chain's age checks pass
        os.remove(os.path.join(solved, "done"))
        run([program("fluxeq")], solved, "chain.log")
        mark(solved)
    explicit = os.path.join(top, "explicit")
    if not done(explicit):
        listing = top + "/leafs"
        fresh(listing, make())
        run([program("scanopy")] + (["inf"] if endless else []) + ["leafs", "-size", str(size)], listing,
            "leafs.log")
        files = {k: v for k, v in make().items() if k not in ("poly.in", "texture.in")}
        with open(os.path.join(listing, "poly_real.in")) as f:
            files["poly.in"] = f.read()
        fresh(explicit, files)
        chain(explicit, endless, size)
        mark(explicit)


# ---------------------------------------------------------------- reading

def rows(path, skip):
    with open(path) as f:
        return [line.split() for line in f.read().splitlines()[skip:] if line.strip()]


def solved_polygons(d):
    """Per polygon: (pixel total, lit share, absorbed per band, [mean radiosity
    of side 1, of side 2] per band), and per facet its sky fraction and
    direct-sun factor."""
    fd = [r for r in rows(os.path.join(d, "fd.dat"), 4) if len(r) == 4]
    n = len(fd) // 2
    dar = [r for r in rows(os.path.join(d, "darea.dat"), 4) if len(r) == 7]
    ab = rows(os.path.join(d, "absorb.dat"), 2)
    rad = rows(os.path.join(d, "radflux.dat"), 2)
    nb = (len(ab[0]) - 1) // 2
    polys = []
    for p in range(n):
        pint = float(fd[p][2])
        perc = min(1.0, float(dar[p][2]) + float(dar[n + p][2]))
        absorbed = [((1 - perc) * float(ab[p][2 + 2 * b]) + perc * float(ab[p][1 + 2 * b])) * pint
                    for b in range(nb)]
        mean = [[perc * float(rad[2 * p + s][1 + b]) + (1 - perc) * float(rad[2 * p + s][1 + nb + b])
                 for s in (0, 1)] for b in range(nb)]
        polys.append((pint, perc, absorbed, mean))
    sky = [float(r[1]) for r in fd]
    sun = [float(r[1]) for r in dar]
    return polys, sky, sun, nb


def balance(d):
    """Per band: (absorbed + leaving toward the sky) / intercepted."""
    polys, sky, sun, nb = solved_polygons(d)
    n = len(polys)
    ref = [r.split() for r in open(os.path.join(d, "ref.in")).read().splitlines()]
    coszn = abs(math.cos(math.radians(float(ref[0][0]))))
    share = [float(x) for x in ref[2]]
    total = [float(x) for x in ref[3]]
    out = []
    for b in range(nb):
        dif, dirn = share[b] * total[b], (1 - share[b]) * total[b] / coszn
        gain = inc = 0.0
        for p, (pint, _, absorbed, mean) in enumerate(polys):
            gain += absorbed[b] + (mean[b][0] * sky[p] + mean[b][1] * sky[n + p]) * pint
            inc += ((sky[p] + sky[n + p]) * dif + (sun[p] + sun[n + p]) * dirn) * pint
        out.append(gain / inc)
    return out


def objects(porous):
    """Porous polygons: (polygon, kind, plai)."""
    out = []
    for p, (h, _) in enumerate(headers(os.path.join(porous, "poly.in")), start=1):
        plai = float(h[8])
        if plai > 0.0:
            out.append((p, "trunk" if plai < 0.1 else "crown", plai))
    return out


def labels(top):
    found = [x[len("porous-"):] for x in os.listdir(top) if x.startswith("porous-") and done(os.path.join(top, x))]
    order = {"before": 0, "after": 1}
    return sorted(found, key=lambda x: (order.get(x, 2), x))


def finished(work):
    for name in SCENES:
        for kind in KINDS:
            base = os.path.join(work, name, kind)
            if not os.path.isdir(base):
                continue
            for size in sorted(int(x[5:]) for x in os.listdir(base) if x.startswith("size-")):
                top = os.path.join(base, "size-%d" % size)
                if done(os.path.join(top, "explicit")) and labels(top):
                    yield name, kind, size, top


def table(work):
    print("What each porous object absorbs over what its elements absorb in the explicit scene, per band")
    print()
    print("| scene | kind | \"-size\" | object | plai | bands | porous over explicit, per label |")
    print("|---|---|---|---|---|---|---|")
    for name, kind, size, top in finished(work):
        explicit = solved_polygons(os.path.join(top, "explicit"))[0]
        ranges = element_ranges(os.path.join(top, "porous"), os.path.join(top, "explicit"))
        solved = {lab: solved_polygons(os.path.join(top, "porous-" + lab)) for lab in labels(top)}
        for p, kind_of, plai in objects(os.path.join(top, "porous")):
            a, b = ranges[p]
            cells = []
            for lab, (polys, _, _, nb) in solved.items():
                ex = [sum(explicit[k - 1][2][band] for k in range(a, b)) for band in range(nb)]
                po = polys[p - 1][2]
                cells.append("%s: %s" % (lab, " / ".join("%.3f" % (po[band] / ex[band]) if ex[band] else "-"
                                                         for band in range(nb))))
            print("| %s | %s | %d | %s %d | %.2f | %s | %s |" % (
                name, kind, size, kind_of, p, plai, " / ".join(BAND_NAMES[nb]), "; ".join(cells)))
    print()
    print("Balance, (absorbed + leaving toward the sky) / intercepted, per band")
    print()
    print("| scene | kind | \"-size\" | run | balance per band |")
    print("|---|---|---|---|---|")
    for name, kind, size, top in finished(work):
        for run_name in ["porous-" + lab for lab in labels(top)] + ["explicit"]:
            print("| %s | %s | %d | %s | %s |" % (name, kind, size, run_name,
                                                  " / ".join("%.4f" % v for v in
                                                             balance(os.path.join(top, run_name)))))


def main(argv):
    if len(argv) < 3 or argv[1] not in ("run", "table"):
        sys.exit(__doc__)
    work = os.path.abspath(argv[2])
    if argv[1] == "table":
        table(work)
        return
    sizes = [int(s) for s in argv[3:]] or [1000, 2000]
    kinds = os.environ.get("KINDS", " ".join(KINDS)).split()
    names = os.environ.get("SCENES", " ".join(SCENES)).split()
    for size in sizes:
        for name in names:
            for kind in kinds:
                run_one(work, name, kind, size)


if __name__ == "__main__":
    main(sys.argv)
