#!/usr/bin/env python3
"""Reference scenes of docs/accuracy.md, written as run directories.

    scenes.py canopy DIR --lai 3 --seed 1 [--dirs 120]
    scenes.py soiltiles DIR [--dirs 120]
    scenes.py darksquare DIR [--dirs 120]
    scenes.py box DIR [--dirs 120]

Each writes "poly.in", "optics.in", "optics.cat", "ref.in" and the view file
"viewbidir.dat" into DIR (made when absent). The same arguments give the same
files, byte for byte (Python's random module, seeded). The sun of "ref.in" is
zenith 0, azimuth 0; run_model.sh and run_reference.sh write each sun
(zenith and azimuth) into record 1 of their copy of "ref.in" before the runs
for that sun.

canopy: an endless canopy (run with "inf") on a 10 m x 10 m tile. Square solid
leaves 0.30 m wide, round(LAI x 100 / 0.09) of them (1111 at LAI 1, 3333 at
LAI 3). Each leaf's normal is uniform on the sphere (spherical leaf angles,
uniform azimuth, either face up), its rotation about the normal uniform; its
centre's height uniform in 0.3 to 2.3 m, its x and y uniform over the part of
the tile where the whole leaf lies inside the tile (the programs take the
tile from the extent of the vertices, so no leaf may cross its border). Soil:
one 10 m square at height 0, reflectance 0.2 in every band. Leaves may cut
through each other (both programs see the same plates). "poly_reference.in"
holds the same scene with the soil cut into 100 squares of 1 m, for the ray
tracer: it samples every polygon with the same number of rays, and one 100 m2
soil polygon would get as few as a 0.09 m2 leaf. Bands: 660 nm
(reflectance 0.10, transmittance 0.05), 860 nm (0.45, 0.45) and 900 nm (0.495,
0.495: single-scattering albedo 0.99); sky fraction 0.2 and total irradiance
1 in each band.

soiltiles: 10 m x 10 m of flat soil cut into 100 squares of 1 m (reflectance
0.2), the leaf bands of canopy (no leaves).

darksquare: an endless 1 m tile: soil of reflectance 0.2 and one 0.5 m square
(reflectance 0.001, transmittance 0, facing up) centred 0.5 m above it; sun
only (sky fraction 0), one band.

box: a finite scene, a closed opaque box 2 m x 2 m x 3 m (six faces, outer
side 1, reflectance 0.2), its floor at height 0; no soil. One band, sky
fraction 0.2.
"""

import argparse
import math
import os
import random

LEAF = 0.30  # leaf width, m
TILE = 10.0  # canopy tile, m
LAYER = (0.3, 2.3)  # height range of the leaf centres, m

# band wavelengths, nm; leaf reflectance and transmittance per band
BANDS = [660, 860, 900]
LEAF_RHO = [0.10, 0.45, 0.495]
LEAF_TAU = [0.05, 0.45, 0.495]
SOIL_RHO = 0.2

# The view file: nadir, 30, 45 and 60 degrees back (azimuth 0, toward the
# sun) and forward (azimuth 180) in the principal plane, 30 and 60 in the
# cross plane (azimuth 90). The hot spot is among them for suns at 0, 30, 45
# and 60 degrees. Field of view 0.5 degree: each direction is taken once.
VIEWS = [(0, 0), (30, 0), (45, 0), (60, 0), (30, 180), (45, 180), (60, 180), (30, 90), (60, 90)]


def fmt(x):
    s = "%.6f" % x
    return "0.000000" if s == "-0.000000" else s


def header(rho, tau):
    """The 14-value header of a solid polygon with 4 vertices (3 bands)."""
    rt = []
    for b in range(3):
        rt += [rho[min(b, len(rho) - 1)], tau[min(b, len(tau) - 1)]]
    return "4 1 " + " ".join("%g" % v for v in rt) + " 0 0 0 0 0 0"


def write_poly(path, polys, dx, dy):
    """polys: list of (header, [corner, ...]); corners (x, y, z)."""
    lines = [fmt(dx), fmt(dy), str(len(polys))]
    for head, corners in polys:
        lines.append(head)
        lines += [" ".join(fmt(c) for c in v) for v in corners]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_optics(d, cats, bands):
    """cats: list of (name, rho per band, tau per band), in the order of the
    files per category; bands: wavelengths."""
    nb = len(bands)
    rec = ["%d %d 1.0" % (len(cats), nb), "wavelengths " + " ".join(str(w) for w in bands)]
    for name, rho, tau in cats:
        rec += [name, " ".join("%g" % v for v in rho[:nb]), " ".join("%g" % v for v in tau[:nb])]
    with open(os.path.join(d, "optics.in"), "w") as f:
        f.write("\n".join(rec) + "\n")
    rec[1] = "reference_optics"
    with open(os.path.join(d, "optics.cat"), "w") as f:
        f.write("\n".join(rec) + "\n")


def write_ref(d, dirs, sky, nb):
    rec = ["0.0 0.0", str(dirs), " ".join(["%g" % sky] * nb), " ".join(["1.0"] * nb),
           "1.0", "1e-7 1000", "0", "0", "0", "0", "1.5", "10"]
    with open(os.path.join(d, "ref.in"), "w") as f:
        f.write("\n".join(rec) + "\n")


def write_views(d, views):
    rec = ["0.5 0.0 c", str(len(views))] + ["%.1f %.1f" % v for v in views]
    with open(os.path.join(d, "viewbidir.dat"), "w") as f:
        f.write("\n".join(rec) + "\n")


def square(c, u, v, h):
    """Corners of the square centred at c with half-width h along the unit
    vectors u and v, counter-clockwise about u x v."""
    return [tuple(c[i] + h * (a * u[i] + b * v[i]) for i in range(3))
            for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1))]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def leaf(rng):
    """One leaf: corners of a 0.30 m square of random orientation and position."""
    nz = rng.uniform(-1.0, 1.0)  # spherical: the normal's z uniform
    phi = rng.uniform(0.0, 2 * math.pi)  # azimuth of the normal
    psi = rng.uniform(0.0, 2 * math.pi)  # rotation about the normal
    s = math.sqrt(max(0.0, 1 - nz * nz))
    n = (s * math.cos(phi), s * math.sin(phi), nz)
    a = (1.0, 0.0, 0.0) if abs(n[0]) < 0.9 else (0.0, 1.0, 0.0)
    u0 = cross(a, n)
    ln = math.sqrt(sum(x * x for x in u0))
    u0 = tuple(x / ln for x in u0)
    v0 = cross(n, u0)  # u0 x v0 = n
    u = tuple(math.cos(psi) * u0[i] + math.sin(psi) * v0[i] for i in range(3))
    v = tuple(-math.sin(psi) * u0[i] + math.cos(psi) * v0[i] for i in range(3))
    h = LEAF / 2
    ext = [h * (abs(u[i]) + abs(v[i])) for i in range(3)]  # half-extent along x, y, z
    c = (rng.uniform(ext[0], TILE - ext[0]), rng.uniform(ext[1], TILE - ext[1]), rng.uniform(*LAYER))
    return square(c, u, v, h)


def soil_squares(side, count):
    """The soil of a tile of count x count squares of the given side."""
    return [(header([SOIL_RHO], [0.0]),
             [(i * side, j * side, 0), ((i + 1) * side, j * side, 0),
              ((i + 1) * side, (j + 1) * side, 0), (i * side, (j + 1) * side, 0)])
            for j in range(count) for i in range(count)]


def canopy(d, lai, seed, dirs, sunlit_band=False):
    rng = random.Random(seed)
    n = round(lai * TILE * TILE / (LEAF * LEAF))
    leaves = [(header(LEAF_RHO, LEAF_TAU), leaf(rng)) for _ in range(n)]
    write_poly(os.path.join(d, "poly.in"), soil_squares(TILE, 1) + leaves, TILE, TILE)
    write_poly(os.path.join(d, "poly_reference.in"), soil_squares(1.0, 10) + leaves, TILE, TILE)
    if not sunlit_band:
        write_optics(d, [("soil", [SOIL_RHO] * 3, [0.0] * 3), ("leaf", LEAF_RHO, LEAF_TAU)], BANDS)
        write_ref(d, dirs, 0.2, len(BANDS))
    else:
        # a fourth band of black leaves over a white soil under the sun alone: its scene BRF is the share
        # of the view that shows sunlit soil (for the ray tracer; the programs leave black polygons out
        # of their averages, their share is in "fariNN.dat")
        cats = [("soil", [SOIL_RHO] * 3 + [1.0], [0.0] * 4), ("leaf", LEAF_RHO + [0.0], LEAF_TAU + [0.0])]
        write_optics(d, cats, BANDS + [940])
        write_ref(d, dirs, 0.2, len(BANDS) + 1)
        with open(os.path.join(d, "ref.in")) as f:
            rec = f.read().split("\n")
        rec[2] = "0.2 0.2 0.2 0"
        with open(os.path.join(d, "ref.in"), "w") as f:
            f.write("\n".join(rec))
    write_views(d, VIEWS)


def soiltiles(d, dirs):
    write_poly(os.path.join(d, "poly.in"), soil_squares(1.0, 10), TILE, TILE)
    write_optics(d, [("soil", [SOIL_RHO] * 3, [0.0] * 3)], BANDS)
    write_ref(d, dirs, 0.2, len(BANDS))
    write_views(d, VIEWS)


def darksquare(d, dirs):
    dark = [(0.25, 0.25, 0.5), (0.75, 0.25, 0.5), (0.75, 0.75, 0.5), (0.25, 0.75, 0.5)]
    polys = soil_squares(1.0, 1) + [(header([0.001], [0.0]), dark)]
    write_poly(os.path.join(d, "poly.in"), polys, 1.0, 1.0)
    write_optics(d, [("soil", [SOIL_RHO], [0.0]), ("square", [0.001], [0.0])], BANDS[:1])
    write_ref(d, dirs, 0.0, 1)
    write_views(d, [(0, 0), (30, 0), (30, 90), (60, 0)])


def box(d, dirs):
    x0, x1, y0, y1, z0, z1 = 4.0, 6.0, 4.0, 6.0, 0.0, 3.0
    faces = [  # outward normals (side 1 outside)
        [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],  # roof
        [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)],  # floor
        [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],  # south, -y
        [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)],  # east, +x
        [(x1, y1, z0), (x0, y1, z0), (x0, y1, z1), (x1, y1, z1)],  # north, +y
        [(x0, y1, z0), (x0, y0, z0), (x0, y0, z1), (x0, y1, z1)],  # west, -x
    ]
    polys = [(header([SOIL_RHO], [0.0]), f) for f in faces]
    write_poly(os.path.join(d, "poly.in"), polys, 2.0, 2.0)
    write_optics(d, [("wall", [SOIL_RHO], [0.0])], BANDS[:1])
    write_ref(d, dirs, 0.2, 1)
    write_views(d, VIEWS)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("kind", choices=["canopy", "soiltiles", "darksquare", "box"])
    p.add_argument("dir")
    p.add_argument("--lai", type=float, default=1.0)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--dirs", type=int, default=120, help="view-factor directions (ref.in record 2)")
    p.add_argument("--sunlit-band", action="store_true",
                   help="canopy: a fourth band whose scene BRF is the share of the view showing sunlit soil")
    a = p.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    if a.kind == "canopy":
        canopy(a.dir, a.lai, a.seed, a.dirs, a.sunlit_band)
    elif a.kind == "soiltiles":
        soiltiles(a.dir, a.dirs)
    elif a.kind == "darksquare":
        darksquare(a.dir, a.dirs)
    else:
        box(a.dir, a.dirs)


if __name__ == "__main__":
    main()
