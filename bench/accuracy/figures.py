#!/usr/bin/env python3
"""The figures of docs/accuracy.md from the run directories of accuracy.sh.

    figures.py TABLE WORK

TABLE is one of canopy, brf, sunlit, direct, sky, sums, extrapolated, conservative,
directions, soiltiles, darksquare, box, azimuth; WORK the working directory
of accuracy.sh. Each table is printed from the runs found, so a partial set
of runs gives a partial table. Errors are in per cent of the reference value.

What is taken from the programs' files (tot = "ref.in" record 4, A = the
tile's horizontal area, the extent of the vertices in x and y):
- absorbed share of a polygon group: the sum over its polygons of (lit share
  x sunlit + (1 - lit share) x shaded value of "absorb.dat") x polygon area,
  over tot x A; the lit share is column 3 of "darea.dat" of side 1 plus that
  of side 2, at most 1;
- direct sun taken by the tile: the sum over the facets of "darea.dat"
  column 2 x area / cos(sun zenith), over A (1 in truth for an endless tile);
- sky light taken: the sum over the facets of the sky fraction of "fd.dat" x
  area, over A (1 in truth);
- scene BRF: "BRF.dat" over tot;
- view-factor sum of a leaf face: its sky fraction ("fd.dat") + its side's sum
  and the self-view share of "vfsum.dat";
- energy left unaccounted: 1 - (absorbed + leaving to the sky) / intercepted,
  where what leaves to the sky is the sum of the facets' mean radiosity
  ("radflux.dat", lit share as above) x sky fraction x area and what is
  intercepted the sum of the facets' source terms (direct sun by "darea.dat",
  sky light by "fd.dat").
The reference values come from the ray tracer's summary lines (mcref.log),
mcref_brf.txt and mcref_fd.txt.
"""

import glob
import math
import os
import re
import sys

SIZES = [1000, 2000, 4000, 8000]
SUNS = [0, 30, 60, 70]
BAND_NAMES = ["red", "near infrared", "albedo 0.99"]
TILE_AREA = 100.0  # m2, the canopy tile of scenes.py


# ---------------------------------------------------------------- reading

def records(path):
    with open(path) as f:
        return [line.split() for line in f]


def read_poly(path):
    """Corners of every polygon of a "poly.in" written by scenes.py."""
    rec = [r for r in records(path) if r]
    n = int(rec[2][0])
    polys, i = [], 3
    for _ in range(n):
        nl = int(rec[i][0])
        polys.append([tuple(float(x) for x in rec[i + 1 + k][:3]) for k in range(nl)])
        i += 1 + nl
    return polys


def area(p):
    def tri(a, b, c):
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        w = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        return 0.5 * math.sqrt(sum(x * x for x in w))
    return tri(p[0], p[1], p[2]) + (tri(p[0], p[2], p[3]) if len(p) == 4 else 0.0)


def tile_area(polys):
    xs = [v[0] for p in polys for v in p]
    ys = [v[1] for p in polys for v in p]
    return (max(xs) - min(xs)) * (max(ys) - min(ys))


def soil_flags(run):
    """Per polygon: its category's name in "cat.rt" begins with "soil"."""
    rec = [r for r in records(os.path.join(run, "cat.rt")) if r]
    mcat = int(rec[0][0])
    names = {int(rec[1 + i][0]): rec[1 + i][1].lower() for i in range(mcat)}
    n = int(rec[1 + mcat][0])
    cats = [int(x) for r in rec[2 + mcat:] for x in r][:n]
    return [names[c].startswith("soil") for c in cats]


def number(x):
    """A value of a fixed-format record; a field too narrow for its value holds asterisks."""
    return float("nan") if x.startswith("*") else float(x)


def facet_table(path, ncol, skip):
    """Rows of a facet file: {facet: [values after the first column]}."""
    out = {}
    for r in records(path)[skip:]:
        if len(r) == ncol:
            out[int(r[0])] = [number(x) for x in r[1:]]
    return out


def ref_in(path):
    rec = [r for r in records(path) if r]
    return float(rec[0][0]), float(rec[0][1]), [float(x) for x in rec[3]], [float(x) for x in rec[2]]


def sweeps(log):
    with open(log) as f:
        return [int(m) for m in re.findall(r"done use\s+(\d+)\s+iterations", f.read())]


class Model:
    """Figures of one sun of one model run (RUN/sun-*)."""

    def __init__(self, run, sun_dir):
        self.sun_dir = sun_dir
        polys = read_poly(os.path.join(run, "poly.in"))
        self.n = n = len(polys)
        self.areas = [area(p) for p in polys]
        self.tile = tile_area(polys)
        self.soil = soil_flags(run)
        zen, tot, sky = self._sun(run, sun_dir)
        self.tot, self.skyl = tot, sky
        nb = len(tot)
        self.nb = nb
        cz = math.cos(math.radians(zen))
        darea = facet_table(os.path.join(sun_dir, "darea.dat"), 7, 4)
        self.lit = [min(1.0, darea[k + 1][1] + darea[n + k + 1][1]) for k in range(n)]
        self.direct = sum(darea[f][0] * self.areas[(f - 1) % n] for f in darea) / cz / self.tile
        self.direct_leaves = sum(darea[f][0] * self.areas[(f - 1) % n] for f in darea
                                 if not self.soil[(f - 1) % n]) / cz / self.tile
        absorb = [[float(x) for x in r[1:]] for r in records(os.path.join(sun_dir, "absorb.dat"))[2:] if r]
        self.absorbed = {"canopy": [0.0] * nb, "soil": [0.0] * nb}
        for k, row in enumerate(absorb):
            group = "soil" if self.soil[k] else "canopy"
            for b in range(nb):
                mean = self.lit[k] * row[2 * b] + (1 - self.lit[k]) * row[2 * b + 1]
                self.absorbed[group][b] += mean * self.areas[k] / (tot[b] * self.tile)
        rec = [r for r in records(os.path.join(sun_dir, "BRF.dat"))[2:] if r and r[0] != "Albedo="]
        self.brf = [((float(r[0]), float(r[1])), [float(r[2 + b]) / tot[b] for b in range(nb)]) for r in rec]
        fd = facet_table(os.path.join(run, "fd.dat"), 4, 4)
        self.fd = {f: v[0] for f, v in fd.items()}
        self.sky = sum(self.fd[f] * self.areas[(f - 1) % n] for f in self.fd) / self.tile
        self.sky_leaves = sum(self.fd[f] * self.areas[(f - 1) % n] for f in self.fd
                              if not self.soil[(f - 1) % n]) / self.tile
        self.sweeps = sweeps(os.path.join(sun_dir, "solve.log"))
        # energy balance per band: the facets' sources against what is absorbed and leaves to the sky
        rad = [[float(x) for x in r[1:]] for r in records(os.path.join(sun_dir, "radflux.dat"))[2:] if r]
        self.unaccounted = []
        for b in range(nb):
            edir, edif = (1 - sky[b]) * tot[b], sky[b] * tot[b]
            inter = esc = 0.0
            for f in range(1, 2 * n + 1):
                k = (f - 1) % n
                side = 0 if f <= n else 1
                row = rad[2 * k + side]
                mean = self.lit[k] * row[b] + (1 - self.lit[k]) * row[nb + b]
                inter += self.areas[k] * (edir * darea[f][0] / cz + edif * self.fd[f])
                esc += self.areas[k] * mean * self.fd[f]
            absd = (self.absorbed["canopy"][b] + self.absorbed["soil"][b]) * tot[b] * self.tile
            self.unaccounted.append(1 - (absd + esc) / inter)

    @staticmethod
    def _sun(run, sun_dir):
        """The sun zenith of the directory's name, the totals and sky fractions of "ref.in"."""
        zen = float(os.path.basename(sun_dir).split("-")[1])
        _, _, tot, sky = ref_in(os.path.join(run, "ref.in"))
        return zen, tot, sky

    def sums(self):
        """Sky fraction + view-factor sum + self-view share of every leaf face."""
        rows = records(os.path.join(self.sun_dir, "vfsum.dat"))[1:]
        vfs = {int(r[0]): [float(x) for x in r[1:]] for r in rows if len(r) == 4}
        out = []
        for k in range(self.n):
            if self.soil[k]:
                continue
            for side in (0, 1):
                f = k + 1 + side * self.n
                out.append(self.fd[f] + vfs[k + 1][side] + vfs[k + 1][2])
        return out


def model(run, sun):
    d = os.path.join(run, "sun-%s" % sun)
    if not os.path.isfile(os.path.join(d, "done")):
        return None
    return Model(run, d)


class Reference:
    def __init__(self, d):
        self.absorbed = {"canopy": [], "soil": []}
        self.albedo, self.intercepted = [], []
        with open(os.path.join(d, "mcref.log")) as f:
            for line in f:
                t = line.split()
                if t and t[0] == "band":
                    v = dict(zip(t[2::2], t[3::2]))
                    self.absorbed["canopy"].append(float(v["absorbed_canopy"]))
                    self.absorbed["soil"].append(float(v["absorbed_soil"]))
                    self.albedo.append(float(v["albedo"]))
                    self.intercepted.append(float(v["intercepted"]))
        self.brf = []
        p = os.path.join(d, "mcref_brf.txt")
        if os.path.isfile(p):
            for r in records(p):
                if r and not r[0].startswith("#"):
                    nb = len(self.albedo)
                    self.brf.append(((float(r[0]), float(r[1])), [float(x) for x in r[2:2 + nb]],
                                     float(r[2 + nb + 2]), float(r[2 + nb + 3])))
        # per facet: fd, sun factor, lit fraction, fd_down, lost, polygon, side, area, geometric fd
        self.facets = {}
        for r in records(os.path.join(d, "mcref_fd.txt")):
            if r and not r[0].startswith("#"):
                self.facets[int(r[0])] = [float(x) for x in r[1:]]
        self.soil = {}
        for r in records(os.path.join(d, "mcref_abs.txt")):
            if r and not r[0].startswith("#"):
                self.soil[int(r[0])] = r[2] == "1"

    def sky_leaves(self, tile):
        return sum(v[7] * v[0] for v in self.facets.values() if not self.soil[int(v[5])]) / tile

    def direct(self, zen, tile):
        return sum(v[7] * v[1] for v in self.facets.values()) / math.cos(math.radians(zen)) / tile


def reference(work, scene, sun):
    d = os.path.join(work, "reference", scene, "sun-%s" % sun)
    return Reference(d) if os.path.isfile(os.path.join(d, "done")) else None


def err(m, r):
    return 100.0 * (m - r) / r


def spread(values):
    return max(values) - min(values) if values else 0.0


def seeds_of(work, lai, suffix=""):
    found = glob.glob(os.path.join(work, "model", "canopy-lai%d-seed*%s" % (lai, suffix)))
    out = []
    for p in found:
        m = re.match(r"canopy-lai\d+-seed(\d+)%s$" % re.escape(suffix), os.path.basename(p))
        if m:
            out.append(int(m.group(1)))
    return sorted(out)


def cell(values, digits=1):
    """Mean of the layouts and, with several, their spread in brackets."""
    if not values:
        return "-"
    mean = sum(values) / len(values)
    s = ("%+." + str(digits) + "f") % mean
    if len(values) > 1:
        s += (" (%." + str(digits) + "f)") % spread(values)
    return s


# ---------------------------------------------------------------- tables

def table_canopy(work):
    """Absorption errors per LAI, quantity and sun, at every size (mean over
    the layouts, their spread in brackets)."""
    print("| quantity | LAI | sun | " + " | ".join(str(s) for s in SIZES) + " | layouts |")
    print("|---|---|---|" + "---|" * (len(SIZES) + 1))
    for lai in (1, 3):
        seeds = seeds_of(work, lai)
        for group, band in (("canopy", 0), ("canopy", 1), ("canopy", 2), ("soil", 0), ("soil", 1)):
            for sun in SUNS:
                cells, used = [], set()
                for size in SIZES:
                    vals = []
                    for s in seeds:
                        scene = "canopy-lai%d-seed%d" % (lai, s)
                        m = model(os.path.join(work, "model", scene, "size-%d" % size), sun)
                        r = reference(work, scene, sun)
                        if m and r:
                            vals.append(err(m.absorbed[group][band], r.absorbed[group][band]))
                            used.add(s)
                    cells.append(cell(vals))
                if any(c != "-" for c in cells):
                    print("| %s absorption, %s | %d | %d | %s | %s |" % (
                        group, BAND_NAMES[band], lai, sun, " | ".join(cells),
                        ",".join(map(str, sorted(used)))))


def table_brf(work):
    """Scene BRF: per band, size, LAI and sun the largest error over the
    view directions (signed), and the per-direction errors at 8000."""
    print("| band | LAI | sun | " + " | ".join(str(s) for s in SIZES) + " |")
    print("|---|---|---|" + "---|" * len(SIZES))
    for band in (0, 1):
        for lai in (1, 3):
            for sun in SUNS:
                cells = []
                for size in SIZES:
                    worst = []
                    for s in seeds_of(work, lai):
                        scene = "canopy-lai%d-seed%d" % (lai, s)
                        m = model(os.path.join(work, "model", scene, "size-%d" % size), sun)
                        r = reference(work, scene, sun)
                        if m and r and r.brf:
                            e = [err(mv[1][band], rv[1][band]) for mv, rv in zip(m.brf, r.brf)]
                            worst.append(max(e, key=abs))
                    cells.append("%+.1f to %+.1f" % (min(worst), max(worst)) if worst else "-")
                if any(c != "-" for c in cells):
                    print("| %s | %d | %d | %s |" % (BAND_NAMES[band], lai, sun, " | ".join(cells)))
    print()
    print("Per direction (zenith/azimuth), layout 1, errors at each size:")
    for lai in (1, 3):
        for sun in SUNS:
            scene = "canopy-lai%d-seed1" % lai
            r = reference(work, scene, sun)
            if not r or not r.brf:
                continue
            for band in (0, 1):
                rows = []
                for size in SIZES:
                    m = model(os.path.join(work, "model", scene, "size-%d" % size), sun)
                    if m:
                        rows.append("%d: " % size + " ".join("%+.1f" % err(mv[1][band], rv[1][band])
                                                          for mv, rv in zip(m.brf, r.brf)))
                print("LAI %d sun %d %s ref %s" % (lai, sun, BAND_NAMES[band],
                                                   " ".join("%.4f" % rv[1][band] for rv in r.brf)))
                print("  directions " + " ".join("%g/%g" % rv[0] for rv in r.brf))
                for row in rows:
                    print("  " + row)


def table_sunlit(work):
    """The share of the view that shows sunlit soil: the programs' "fari01.dat"
    (the soil is category 1) against the fourth band of the ray tracer's run
    on the scene with the sunlit band (layout 1)."""
    print("| LAI | sun | view | reference | " + " | ".join(str(s) for s in SIZES) + " |")
    print("|---|---|---|---|" + "---|" * len(SIZES))
    for lai in (1, 3):
        for sun in SUNS:
            r = reference(work, "canopy-lai%d-seed1-sunlit" % lai, sun)
            if not r:
                continue
            cols = {}
            for size in SIZES:
                p = os.path.join(work, "model", "canopy-lai%d-seed1" % lai, "size-%d" % size,
                                 "sun-%d" % sun, "fari01.dat")
                if os.path.isfile(p):
                    cols[size] = [float(x[2]) for x in records(p)[2:] if len(x) == 4]
            for i, (view, vals, _, _) in enumerate(r.brf):
                shown = ["%.4f (%+.1f %%)" % (cols[s][i], err(cols[s][i], vals[3])) if s in cols else "-"
                         for s in SIZES]
                print("| %d | %d | %g/%g | %.4f | %s |" % (lai, sun, view[0], view[1], vals[3],
                                                          " | ".join(shown)))


def table_direct(work):
    """Direct sun taken by the endless tile (1 in truth): deficit in per cent."""
    print("| LAI | sun | " + " | ".join(str(s) for s in SIZES) + " | reference |")
    print("|---|---|" + "---|" * (len(SIZES) + 1))
    for lai in (1, 3):
        for sun in SUNS:
            cells = []
            for size in SIZES:
                vals = []
                for s in seeds_of(work, lai):
                    run = os.path.join(work, "model", "canopy-lai%d-seed%d" % (lai, s), "size-%d" % size)
                    m = model(run, sun)
                    if m:
                        vals.append(100 * (1 - m.direct))
                cells.append(cell(vals, 2))
            refs = []
            for s in seeds_of(work, lai):
                r = reference(work, "canopy-lai%d-seed%d" % (lai, s), sun)
                if r:
                    refs.append(100 * (1 - r.direct(sun, TILE_AREA)))
            if any(c != "-" for c in cells):
                print("| %d | %d | %s | %s |" % (lai, sun, " | ".join(cells), cell(refs, 2)))


def table_sky(work):
    """Sky light taken by the tile and by the leaves, 120 and 480 directions."""
    print("| LAI | directions | size | tile takes | leaves take | leaves vs reference, % |")
    print("|---|---|---|---|---|---|")
    for lai in (1, 3):
        for suffix, dirs in (("", 120), ("-dirs480", 480)):
            for size in SIZES:
                tiles, leaves, errs = [], [], []
                for s in seeds_of(work, lai, suffix):
                    m = model(os.path.join(work, "model", "canopy-lai%d-seed%d%s" % (lai, s, suffix),
                                           "size-%d" % size), 0)
                    r = reference(work, "canopy-lai%d-seed%d" % (lai, s), 0)
                    if m:
                        tiles.append(m.sky)
                        leaves.append(m.sky_leaves)
                        if r:
                            errs.append(err(m.sky_leaves, r.sky_leaves(m.tile)))
                if tiles:
                    print("| %d | %d | %d | %.4f | %.4f | %s |" % (lai, dirs, size, sum(tiles) / len(tiles),
                                                                 sum(leaves) / len(leaves), cell(errs, 2)))


def percentile(v, q):
    v = sorted(v)
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]


def table_sums(work):
    """Sky fraction + view factors + self-view of the leaf faces."""
    print("| LAI | directions | size | 1 % | 5 % | median | 95 % | 99 % | min | max | faces below 0.5 |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for lai in (1, 3):
        for suffix, dirs in (("", 120), ("-dirs480", 480)):
            for size in SIZES:
                run = os.path.join(work, "model", "canopy-lai%d-seed1%s" % (lai, suffix), "size-%d" % size)
                m = model(run, 0)
                if m:
                    v = m.sums()
                    qs = " | ".join("%.3f" % percentile(v, q) for q in (0.01, 0.05, 0.5, 0.95, 0.99))
                    print("| %d | %d | %d | %s | %.3f | %.3f | %d of %d |" % (
                        lai, dirs, size, qs, min(v), max(v), sum(1 for x in v if x < 0.5), len(v)))


def table_extrapolated(work):
    """2 f(8000) - f(4000) and 2 f(4000) - f(2000) against the reference."""
    print("| quantity | LAI | sun | f(8000) | 2f(4000)-f(2000) | 2f(8000)-f(4000) |")
    print("|---|---|---|---|---|---|")
    for lai in (1, 3):
        for group, band in (("canopy", 0), ("canopy", 1), ("canopy", 2), ("soil", 0), ("soil", 1)):
            for sun in SUNS:
                a, b, c = [], [], []
                for s in seeds_of(work, lai):
                    scene = "canopy-lai%d-seed%d" % (lai, s)
                    r = reference(work, scene, sun)
                    ms = {size: model(os.path.join(work, "model", scene, "size-%d" % size), sun)
                          for size in SIZES}
                    if not r:
                        continue
                    ref = r.absorbed[group][band]
                    f = {k: v.absorbed[group][band] for k, v in ms.items() if v}
                    if 8000 in f:
                        a.append(err(f[8000], ref))
                    if 4000 in f and 2000 in f:
                        b.append(err(2 * f[4000] - f[2000], ref))
                    if 8000 in f and 4000 in f:
                        c.append(err(2 * f[8000] - f[4000], ref))
                if a or b:
                    print("| %s, %s | %d | %d | %s | %s | %s |" % (
                        group, BAND_NAMES[band], lai, sun, cell(a), cell(b), cell(c)))


def table_conservative(work):
    """The near-conservative band: sweeps, error and the energy left
    unaccounted, per size."""
    print("| LAI | sun | size | sweeps (red, NIR, 0.99) per layout | canopy absorption error, 0.99 "
          "| unaccounted, 0.99 | NIR |")
    print("|---|---|---|---|---|---|---|")
    for lai in (1, 3):
        for sun in SUNS:
            for size in SIZES:
                sw, e, u, un = [], [], [], []
                for s in seeds_of(work, lai):
                    scene = "canopy-lai%d-seed%d" % (lai, s)
                    m = model(os.path.join(work, "model", scene, "size-%d" % size), sun)
                    r = reference(work, scene, sun)
                    if m:
                        sw.append("/".join(map(str, m.sweeps)))
                        u.append(100 * m.unaccounted[2])
                        un.append(100 * m.unaccounted[1])
                        if r:
                            e.append(err(m.absorbed["canopy"][2], r.absorbed["canopy"][2]))
                if sw:
                    print("| %d | %d | %d | %s | %s | %s | %s |" % (
                        lai, sun, size, " ".join(sw), cell(e), cell(u, 2), cell(un, 2)))


def table_directions(work):
    """120 against 480 directions: how far every figure moves (per cent of
    the 480-direction value)."""
    print("| LAI | sun | size | canopy red | canopy NIR | soil red | soil NIR | largest BRF move |")
    print("|---|---|---|---|---|---|---|---|")
    for lai in (1, 3):
        for sun in SUNS:
            for size in SIZES:
                rows = []
                for s in seeds_of(work, lai, "-dirs480"):
                    scene = "canopy-lai%d-seed%d" % (lai, s)
                    m4 = model(os.path.join(work, "model", scene + "-dirs480", "size-%d" % size), sun)
                    m1 = model(os.path.join(work, "model", scene, "size-%d" % size), sun)
                    if m4 and m1:
                        v = [err(m1.absorbed[g][b], m4.absorbed[g][b])
                             for g, b in (("canopy", 0), ("canopy", 1), ("soil", 0), ("soil", 1))]
                        moves = [err(a[1][b], c[1][b]) for a, c in zip(m1.brf, m4.brf) for b in (0, 1)]
                        v.append(max(moves, key=abs))
                        rows.append(v)
                if rows:
                    print("| %d | %d | %d | %s |" % (lai, sun, size, " | ".join(
                        cell([row[i] for row in rows], 2) for i in range(5))))


def table_soiltiles(work):
    print("| size | direct sun taken (finite) | deficit % | (inf) | deficit % |")
    print("|---|---|---|---|---|")
    for size in SIZES:
        vals = []
        for mode in ("soiltiles-finite", "soiltiles"):
            m = model(os.path.join(work, "model", mode, "size-%d" % size), 30)
            vals.append("%.4f | %.2f" % (m.direct, 100 * (1 - m.direct)) if m else "- | -")
        print("| %d | %s |" % (size, " | ".join(vals)))


def table_darksquare(work):
    r = reference(work, "darksquare", 0)
    dirs = [v[0] for v in (r.brf if r else [])]
    print("| size | " + " | ".join("%g/%g" % d for d in dirs) + " |")
    print("|---|" + "---|" * len(dirs))
    if not r:
        return
    print("| reference | " + " | ".join("%.4f" % v[1][0] for v in r.brf) + " |")
    for size in SIZES:
        m = model(os.path.join(work, "model", "darksquare", "size-%d" % size), 0)
        if m:
            shown = ["%.4f (%+.1f %%)" % (mv[1][0], err(mv[1][0], rv[1][0])) for mv, rv in zip(m.brf, r.brf)]
            print("| %d | %s |" % (size, " | ".join(shown)))


def table_box(work, sun="30-30"):
    """Per face: model sky fraction and direct-sun factor against the
    reference, outer (side 1) and inner (side 2) faces."""
    names = ["roof", "floor", "south", "east", "north", "west"]
    r = reference(work, "box", sun)
    print("| size | face | sky fraction outer (ref) | direct-sun factor outer (ref) | inner: sky fraction | "
          "inner: lit share |")
    print("|---|---|---|---|---|---|")
    for size in SIZES:
        run = os.path.join(work, "model", "box", "size-%d" % size)
        d = os.path.join(run, "sun-%s" % sun)
        if not os.path.isfile(os.path.join(d, "done")):
            continue
        fd = facet_table(os.path.join(run, "fd.dat"), 4, 4)
        darea = facet_table(os.path.join(d, "darea.dat"), 7, 4)
        for k, name in enumerate(names):
            ro = r.facets[k + 1] if r else None
            print("| %d | %s | %.4f (%s) | %.4f (%s) | %.4f | %.4f |" % (
                size, name, fd[k + 1][0], "%.4f" % ro[0] if ro else "-", darea[k + 1][0],
                "%.4f" % ro[1] if ro else "-", fd[k + 7][0], darea[k + 7][1]))


def table_azimuth(work):
    """Sun at zenith 0 under azimuths 0 and 45: direct sun taken by the
    leaves and by the soil, absorbed shares; the azimuth 45 row in per cent
    of the azimuth 0 row."""
    print("| scene | size | azimuth | direct, leaves | direct, soil | canopy red | canopy NIR | soil red "
          "| soil NIR |")
    print("|---|---|---|---|---|---|---|---|---|")
    for run in sorted(glob.glob(os.path.join(work, "model", "azimuth-*", "size-*"))):
        rows = []
        for sun in ("0", "0-45"):
            m = model(run, sun)
            if m:
                rows.append([m.direct_leaves, m.direct - m.direct_leaves, m.absorbed["canopy"][0],
                             m.absorbed["canopy"][1], m.absorbed["soil"][0], m.absorbed["soil"][1]])
        if len(rows) == 2:
            name = "%s | %s" % (os.path.basename(os.path.dirname(run)), os.path.basename(run)[5:])
            print("| %s | 0 | %s |" % (name, " | ".join("%.5f" % v for v in rows[0])))
            print("| %s | 45 | %s |" % (name, " | ".join("%.5f (%+.2f %%)" % (b, err(b, a))
                                                          for a, b in zip(rows[0], rows[1]))))


TABLES = {
    "canopy": table_canopy, "brf": table_brf, "sunlit": table_sunlit, "direct": table_direct,
    "extrapolated": table_extrapolated, "conservative": table_conservative, "sky": table_sky,
    "sums": table_sums, "directions": table_directions, "soiltiles": table_soiltiles,
    "darksquare": table_darksquare, "box": table_box, "azimuth": table_azimuth,
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in TABLES:
        sys.exit("usage: figures.py {%s} WORK" % ",".join(TABLES))
    TABLES[sys.argv[1]](sys.argv[2])


if __name__ == "__main__":
    main()
