#!/usr/bin/env python3
"""The direct sun of porous objects against their explicit scenes and the ray
tracer: the figures of "Porous objects" in docs/accuracy.md.

    porous.py run WORK [SIZE...]    the runs (a finished one is kept)
    porous.py table WORK            the tables, from every run in WORK

A porous object (crown, leaf layer, trunk object) stands for elements that a
run lists but never writes out; `scanopy leafs` writes them as solid
quadrilaterals ("poly_real.in"), which the ray tracer, a tracer of solid
plates, can take. For each scene and "-size" S the runs are:
  WORK/SCENE/LABEL/size-S      `scanopy [inf] spec -size S` on the porous
                               scene: the object means of "subdarea.dat"
  WORK/SCENE/explicit/size-S   `scanopy [inf] leafs -size S` there, its
                               "poly_real.in" as "poly.in" of a directory of
                               its own, `scanopy [inf] spec -size S` on it and
                               the ray tracer on it (`--infinite 1000
                               --period-from-file` for the endless scenes)
An object's figure is the mean over its elements of their direct-sun factors
of both sides: the object mean of "subdarea.dat" (porous scene), columns 2 of
"darea.dat" of side 1 and side 2 of each element polygon (explicit scene),
the ray tracer's sun factors of both sides (mcref_fd.txt). The elements of
"poly_real.in" follow "poly.in": a copied solid polygon, or the elements of
a porous one, as many as its record of "subdarea.dat" counts. A second
table gives, per trunk object, the share of its mean that the inner side of
its faces takes (sun entering the open top of the prism): in the porous
scene the faces turned away from the sun, in the explicit scene the side of
each face that looks into the prism.

Scenes (written here; SIZE defaults to the sizes of each):
  crowns        examples/crowns as it stands, finite; 300 1000 2000 4000
  trunk-crown   a trunk object 2 m tall under a crown without texture discs
                (leaf area index 0.45) on a 4 m tile, finite, sun at zenith 20,
                azimuth 60; 1000 2000 4000
  trunk-azA     the trunk of tests/e2e/test_physics.cpp (a hexagonal prism
                1.2 m tall around a disc of 0.1 m) on an endless 4 m tile, sun
                at zenith 35 and azimuth A = 0, 60, 180, 181; 2000
  trunk-layer   a trunk object 2 m tall standing in a porous leaf layer (leaf
                area index 0.4, 3 m square, 0.7 m thick from 2 cm) on an
                endless 6 m tile, sun at zenith 45, azimuth 135 (the test
                TrunkObject.StandingInALeafLayerAsItsExplicitScene); 1000 2000
                4000
  layer         the leaf layer of tests/scanopy/test_solar_direct.cpp (four
                5 m squares, leaf area index 0.8, 10 cm leaves, spherical leaf
                angles, 1.5 m thick from 1 m) on an endless 10 m tile, sun at
                zenith 40; 2000 4000

Environment: CANOPY_BIN, the directory of scanopy (default build/apps of this
repository); LABEL, the name of the porous scene's runs (default "model"):
run once with the build before a change and LABEL=before, once after with
LABEL=after, and the table shows both; MCREF, the ray tracer's binary
(bench/accuracy/README.md); THREADS, its threads (default 4); RAYS, its rays
per facet (default 20000).
"""

import math
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

SETTINGS = "0.0 0.0\n1.0 1.0\n1.0\n0.0001 200\n0.0\n0.0\n0.0\n0\n1.5\n10.0\n"

TRUNK_CROWN = {
    "poly.in": "4.0\n4.0\n3\n"
    "4 1 0.12 0.00 0.25 0.00 0.05 0.00 0 0 0 0 0 0\n0.0 0.0 0.0\n4.0 0.0 0.0\n4.0 4.0 0.0\n0.0 4.0 0.0\n"
    "4 1 0.20 0.00 0.35 0.00 0.06 0.00 0.05 0 0.1 2.0 200.0 0\n"
    "1.7 1.7 0.01\n2.3 1.7 0.01\n2.3 2.3 0.01\n1.7 2.3 0.01\n"
    "4 1 0.08 0.06 0.46 0.42 0.02 0.00 0.45 1 1.5 1.0 10.0 0\n"
    "0.5 0.5 2.0\n3.5 0.5 2.0\n3.5 3.5 2.0\n0.5 3.5 2.0\n",
    "texture.in": "2\nsoil\n0 1.0 1.0\ntrunk\n1 0.6 0.6\n0.3 0.3 0.12\n",
    "optics.in": "3 2 1.0\nw 670 860\nsoil\n0.12 0.25\n0.00 0.00\ntrunk\n0.20 0.35\n0.00 0.00\n"
    "crown\n0.08 0.46\n0.06 0.42\n",
    "optics.cat": "3 2 1.0\nc\nsoil\n0.12 0.25 0.05\n0.00 0.00 0.00\ntrunk\n0.20 0.35 0.06\n0.00 0.00 0.00\n"
    "crown\n0.08 0.46 0.02\n0.06 0.42 0.00\n",
    "leaf_lad.in": "3 18 1.0\nl\nsoil\n18*1\ntrunk\n18*1\ncrown\n18*1\n",
    "ref.in": "20.0 60.0\n12\n" + SETTINGS,
}

LAYER_BLOCKS = "soil\n0.10 0.22\n0 0\nstem\n0.18 0.32\n0 0\nunder\n0.08 0.48\n0.06 0.44\n"

TRUNK_LAYER = {
    "poly.in": "6.0\n6.0\n3\n"
    "4 1 0.10 0.00 0.22 0.00 0 0 0 0 0 0 0 0.0\n0 0 0\n6 0 0\n6 6 0\n0 6 0\n"
    "4 1 0.18 0.00 0.32 0.00 0 0 0.05 0 0.12 2.0 200 0.0\n"
    "2.8 2.8 0.01\n3.2 2.8 0.01\n3.2 3.2 0.01\n2.8 3.2 0.01\n"
    "4 1 0.08 0.06 0.48 0.44 0 0 0.40 1 1.0 0.7 5 0.0\n"
    "1.5 1.5 0.02\n4.5 1.5 0.02\n4.5 4.5 0.02\n1.5 4.5 0.02\n",
    "texture.in": "3\nsoil\n0 1 1\nstem\n1 0.4 0.4\n0.2 0.2 0.12\nunder\n0 1 1\n",
    "optics.in": "3 2 1.0\nwl 660 860\n" + LAYER_BLOCKS,
    "optics.cat": "3 2 1.0\nc\n" + LAYER_BLOCKS,
    "leaf_lad.in": "3 18 1.0\nl\nsoil\n18*1\nstem\n18*1\nunder\n18*1\n",
    "ref.in": "45.0 135.0\n12\n0.15 0.10\n1 1\n1.0\n0.0001 200\n0\n0\n0\n0\n1.5\n10\n",
}

TRUNK_BLOCKS = "soil\n0.12 0.25\n0.00 0.00\nstem\n0.20 0.35\n0.00 0.00\n"


def trunk(azimuth):
    return {
        "poly.in": "4.0\n4.0\n2\n"
        "4 1 0.12 0.00 0.25 0.00 0.05 0.00 0.00 0 0.00 0.00 0.0 0.0\n0 0 0\n4 0 0\n4 4 0\n0 4 0\n"
        "4 1 0.20 0.00 0.35 0.00 0.06 0.00 0.05 0 0.10 1.20 120.0 0.0\n"
        "1.7 1.7 0.01\n2.3 1.7 0.01\n2.3 2.3 0.01\n1.7 2.3 0.01\n",
        "texture.in": "2\nsoil\n0 1.0 1.0\nstem\n1 0.6 0.6\n0.3 0.3 0.10\n",
        "optics.in": "2 2 1.0\nwavelengths 660 860\n" + TRUNK_BLOCKS,
        "optics.cat": "2 2 1.0\ntrunk and soil\n" + TRUNK_BLOCKS,
        "ref.in": "35.0 %s\n12\n" % azimuth + SETTINGS,
    }


def layer():
    soil = " 1 0.10 0.0 0.25 0.0 0.0 0.0 0 1 0.8 1.5 0 0.1\n"
    leaf = " 1 0.08 0.05 0.45 0.45 0.0 0.0 0.8 1 0.8 1.5 10 0.1\n"
    poly = "10.0\n10.0\n5\n4" + soil + "0 0 0\n10 0 0\n10 10 0\n0 10 0\n"
    for x in (0, 5):
        for y in (0, 5):
            poly += "4" + leaf
            poly += "".join("%d %d 1\n" % c for c in ((x, y), (x + 5, y), (x + 5, y + 5), (x, y + 5)))
    optics = "2 2 1.0\nwl 660 860\nsoil\n0.10 0.25\n0.00 0.00\nleaf\n0.08 0.45\n0.05 0.45\n"
    return {
        "poly.in": poly,
        "optics.in": optics,
        "optics.cat": optics.replace("wl 660 860", "reference"),
        "ref.in": "40.0 0.0\n200\n0.2 0.3\n1000 800\n1.0\n0.0001 200\n0\n0\n0\n0\n1.5\n10\n",
    }


def crowns():
    src = os.path.join(REPO, "examples", "crowns")
    files = {}
    for name in ("poly.in", "optics.in", "optics.cat", "leaf_lad.in", "ref.in", "texture.in"):
        with open(os.path.join(src, name)) as f:
            files[name] = f.read()
    return files


# name: (files, endless, sizes)
SCENES = {
    "crowns": (crowns, False, (300, 1000, 2000, 4000)),
    "trunk-crown": (lambda: TRUNK_CROWN, False, (1000, 2000, 4000)),
    "trunk-layer": (lambda: TRUNK_LAYER, True, (1000, 2000, 4000)),
    "layer": (layer, True, (2000, 4000)),
}
for _az in ("0", "60", "180", "181"):
    SCENES["trunk-az" + _az] = ((lambda a: lambda: trunk(a + ".0"))(_az), True, (2000,))


def run(cmd, cwd, log):
    with open(os.path.join(cwd, log), "w") as out:
        r = subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        sys.exit("porous.py: %s ended with status %d in %s (see %s)" % (" ".join(cmd), r.returncode, cwd, log))


def fresh(path, files):
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)
    for name, text in files.items():
        with open(os.path.join(path, name), "w") as f:
            f.write(text)


def scanopy():
    b = os.environ.get("CANOPY_BIN", os.path.join(REPO, "build", "apps"))
    return os.path.join(os.path.abspath(b), "scanopy")


def words(endless, mode, size):
    return (["inf"] if endless else []) + [mode, "-size", str(size)]


def run_scene(work, name, sizes):
    make, endless, default_sizes = SCENES[name]
    label = os.environ.get("LABEL", "model")
    for size in sizes or default_sizes:
        # the porous scene
        porous = os.path.join(work, name, label, "size-%d" % size)
        if not os.path.exists(os.path.join(porous, "done")):
            fresh(porous, make())
            run([scanopy()] + words(endless, "spec", size), porous, "spec.log")
            open(os.path.join(porous, "done"), "w").close()
        # its explicit scene, by the programs and by the ray tracer
        explicit = os.path.join(work, name, "explicit", "size-%d" % size)
        if not os.path.exists(os.path.join(explicit, "done")):
            listing = explicit + "-leafs"
            fresh(listing, make())
            run([scanopy()] + words(endless, "leafs", size), listing, "leafs.log")
            files = {k: v for k, v in make().items() if k in ("optics.in", "optics.cat", "ref.in")}
            with open(os.path.join(listing, "poly_real.in")) as f:
                files["poly.in"] = f.read()
            fresh(explicit, files)
            run([scanopy()] + words(endless, "spec", size), explicit, "spec.log")
            # the tracer's categories from optics.cat, as the programs file them
            os.remove(os.path.join(explicit, "cat.rt"))
            mcref = os.environ.get("MCREF")
            if not mcref:
                sys.exit("porous.py: set MCREF to the ray tracer's binary")
            opts = ["--infinite", "1000", "--period-from-file"] if endless else []
            run([mcref, "--rays", os.environ.get("RAYS", "20000"), "--threads", os.environ.get("THREADS", "4"),
                 "--no-vf-file"] + opts, explicit, "mcref.log")
            open(os.path.join(explicit, "done"), "w").close()


# ---------------------------------------------------------------- reading

def subdarea(path):
    """{polygon: [object mean, element values...]} of "subdarea.dat"."""
    with open(path) as f:
        recs = [line.split() for line in f if line.strip()]
    return {int(recs[i][0]): [float(v) for v in recs[i + 1]] for i in range(0, len(recs), 2)}


def darea_sides(path):
    """{facet: column 2} of "darea.dat"."""
    with open(path) as f:
        rows = [line.split() for line in f.read().splitlines()[4:]]
    return {int(r[0]): float(r[1]) for r in rows if len(r) >= 7}


def mcref_sides(path):
    """{facet: sun factor} of the ray tracer's mcref_fd.txt."""
    with open(path) as f:
        rows = [line.split() for line in f if not line.startswith("#")]
    return {int(r[0]): float(r[2]) for r in rows}


def headers(path):
    """The header records of the polygons of a scene file, split."""
    with open(path) as f:
        recs = [r.split() for r in f.read().splitlines() if r.strip()]
    out, i = [], 3
    while i < len(recs):
        out.append((recs[i], recs[i + 1:i + 1 + int(recs[i][0])]))
        i += 1 + int(recs[i][0])
    return out


def element_ranges(porous_dir, explicit_dir):
    """{polygon: (first, last + 1)} of the element polygons of each porous
    object in the explicit scene, 1-based."""
    counts = {p: len(v) - 1 for p, v in subdarea(os.path.join(porous_dir, "subdarea.dat")).items()}
    first, ranges = 1, {}
    for p in range(1, len(headers(os.path.join(porous_dir, "poly.in"))) + 1):
        n = counts.get(p, 1)
        if p in counts:
            ranges[p] = (first, first + n)
        first += n
    if first - 1 != len(headers(os.path.join(explicit_dir, "poly.in"))):
        sys.exit("porous.py: the elements of %s do not match %s" % (porous_dir, explicit_dir))
    return ranges


def labels(work):
    found = set()
    for name in SCENES:
        d = os.path.join(work, name)
        if os.path.isdir(d):
            found.update(x for x in os.listdir(d) if x != "explicit")
    order = {"before": 0, "after": 1}
    return sorted(found, key=lambda x: (order.get(x, 2), x))


def compared(work):
    """Each porous object of every finished scene and size: (scene, size,
    polygon, kind, its records of "subdarea.dat" per label, the explicit
    scene's factors of side 1 and 2 of its elements, the ray tracer's)."""
    for name in SCENES:
        if not os.path.isdir(os.path.join(work, name, "explicit")):
            continue
        sizes = sorted(int(d[5:]) for d in os.listdir(os.path.join(work, name, "explicit"))
                       if d.startswith("size-") and not d.endswith("-leafs"))
        for size in sizes:
            explicit = os.path.join(work, name, "explicit", "size-%d" % size)
            runs = [os.path.join(work, name, lab, "size-%d" % size) for lab in labels(work)]
            runs = [r for r in runs if os.path.exists(os.path.join(r, "done"))]
            if not runs or not os.path.exists(os.path.join(explicit, "done")):
                continue
            n = len(headers(os.path.join(explicit, "poly.in")))
            model = darea_sides(os.path.join(explicit, "darea.dat"))
            ref = mcref_sides(os.path.join(explicit, "mcref_fd.txt"))
            records = [subdarea(os.path.join(r, "subdarea.dat")) for r in runs]
            polys = headers(os.path.join(runs[0], "poly.in"))
            elements = headers(os.path.join(explicit, "poly.in"))
            for p, (a, b) in sorted(element_ranges(runs[0], explicit).items()):
                kind = "trunk" if float(polys[p - 1][0][8]) < 0.1 else "crown"
                sides = {k: ((model[k], model[n + k]), (ref[k], ref[n + k])) for k in range(a, b)}
                yield name, size, p, kind, [r[p] for r in records], sides, [elements[k - 1][1] for k in range(a, b)]


def table(work):
    print("| scene | \"-size\" | object | porous scene (%s) | explicit scene | ray tracer "
          "| porous scene against the ray tracer, per cent |" % "; ".join(labels(work)))
    print("|---|---|---|---|---|---|---|")
    for name, size, p, kind, records, sides, _ in compared(work):
        means = [r[0] for r in records]
        m = sum(sum(v[0]) for v in sides.values()) / len(sides)
        t = sum(sum(v[1]) for v in sides.values()) / len(sides)
        print("| %s | %d | %s %d | %s | %.4f | %.4f | %s |" % (
            name, size, kind, p, " / ".join("%.4f" % v for v in means), m, t,
            " / ".join("%+.1f" % (100.0 * (v - t) / t) for v in means)))


def inner_table(work):
    """The share of each trunk object's mean that the inner side of its
    faces takes (sun entering the open top of the prism): the faces turned
    away from the sun, whose outer side it cannot reach."""
    print()
    print("| scene | \"-size\" | trunk | inner faces' share of the mean, porous scene (%s) | explicit scene "
          "| ray tracer |" % "; ".join(labels(work)))
    print("|---|---|---|---|---|---|")
    for name, size, p, kind, records, sides, corners in compared(work):
        if kind != "trunk":
            continue
        zen, azi = (math.radians(float(v)) for v in SCENES[name][0]()["ref.in"].split()[:2])
        sun = (math.sin(zen) * math.cos(azi), math.sin(zen) * math.sin(azi))
        # six faces around each disc: outward, and whether side 1 faces outward
        away, outer1 = [], []
        for q in range(0, len(corners), 6):
            centres = [[sum(float(c[k]) for c in face) / len(face) for k in range(2)] for face in corners[q:q + 6]]
            axis = [sum(c[k] for c in centres) / 6.0 for k in range(2)]
            for face, c in zip(corners[q:q + 6], centres):
                v = [[float(x) for x in c3[:3]] for c3 in face]
                e1 = [v[1][k] - v[0][k] for k in range(3)]
                e2 = [v[2][k] - v[0][k] for k in range(3)]
                normal = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2])
                out = (c[0] - axis[0], c[1] - axis[1])
                away.append(out[0] * sun[0] + out[1] * sun[1] < 0.0)
                outer1.append(normal[0] * out[0] + normal[1] * out[1] > 0.0)
        shares = [sum(x for x, w in zip(r[1:], away) if w) / sum(r[1:]) for r in records]
        explicit_shares = []
        for which in (0, 1):
            pairs = [sides[k][which] for k in sorted(sides)]
            inner = sum(s2 if o else s1 for (s1, s2), o in zip(pairs, outer1))
            explicit_shares.append(inner / sum(s1 + s2 for s1, s2 in pairs))
        print("| %s | %d | %d | %s | %.3f | %.3f |" % (
            name, size, p, " / ".join("%.3f" % x for x in shares), explicit_shares[0], explicit_shares[1]))


def main(argv):
    if len(argv) < 3 or argv[1] not in ("run", "table"):
        sys.exit(__doc__)
    work = os.path.abspath(argv[2])
    if argv[1] == "table":
        table(work)
        inner_table(work)
        return
    sizes = [int(s) for s in argv[3:]]
    for name in SCENES:
        run_scene(work, name, sizes)


if __name__ == "__main__":
    main(sys.argv)
