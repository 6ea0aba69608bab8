"""tools/gather-split: the direction-selector runs of a finite scene, each in its
own directory (tools/split-direction.sh), gathered and merged as one run."""

import sys

sys.dont_write_bytecode = True

import importlib.machinery  # noqa: E402
import importlib.util  # noqa: E402
import os  # noqa: E402
import shutil  # noqa: E402
import unittest  # noqa: E402

from tooltest import (BIN, TOOLS, class_tempdir, copy_example, numbers, program, run,  # noqa: E402
                      set_directions, tempdir)

SIZE = "200"
GATHER = os.path.join(TOOLS, "gather-split")
SPLIT = os.path.join(TOOLS, "split-direction.sh")

# Two horizontal 1 m squares, one on the ground and one 2 m up and 1.5 m
# beside it: of the six directions (all at 45 degrees zenith) only the one at
# azimuth 0 sees one square over the other, so five runs find no pair.
TWO_SQUARES = """4.0\r
1.0\r
2\r
4 1 0.10 0.0 0.25 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\r
0.0 0.0 0.0\r
1.0 0.0 0.0\r
1.0 1.0 0.0\r
0.0 1.0 0.0\r
4 1 0.08 0.05 0.45 0.45 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\r
2.5 0.0 2.0\r
3.5 0.0 2.0\r
3.5 1.0 2.0\r
2.5 1.0 2.0\r
"""


def split_runs(scene, runs, nn, *words):
    for k in range(1, nn + 1):
        run(["bash", SPLIT, scene, runs, str(k)] + list(words), os.path.dirname(runs))
    return [os.path.join(runs, "direction-%03d.run" % k) for k in range(1, nn + 1)]


def read(path):
    with open(path, "rb") as f:
        return f.read()


class GatherMatchesSingleRun(unittest.TestCase):
    def split_and_single(self, scene, nn):
        """A single view-factor run and the gathered split runs of the same scene."""
        top = tempdir(self)
        single = os.path.join(top, "single")
        shutil.copytree(scene, single)
        program("scanopy", single, "-size", SIZE)
        runs = split_runs(scene, os.path.join(top, "runs"), nn, "-size", SIZE)
        out = os.path.join(top, "gathered")
        status, said, _ = run([GATHER, out] + runs, top)
        return single, out, said

    def assert_same_merge(self, single, out):
        for name in ("pint.dat", "vfsc.dat"):
            self.assertEqual(read(os.path.join(single, name)), read(os.path.join(out, name)), name)
        for d in (single, out):
            program("tabjoin", d)
        for name in ("table1.000", "table2.000", "vfnum.dat"):
            self.assertEqual(read(os.path.join(single, name)), read(os.path.join(out, name)), name)

    def assert_close(self, single, out, name, rel):
        a, b = numbers(os.path.join(single, name)), numbers(os.path.join(out, name))
        self.assertEqual(len(a), len(b), name)
        for i, (x, y) in enumerate(zip(a, b)):
            self.assertLessEqual(abs(x - y), rel * max(abs(x), abs(y)) + 1e-30,
                                 "%s: value %d, %g against %g" % (name, i + 1, x, y))

    def test_canopy_gathered_is_the_single_run(self):
        # 484 polygons, facets undrawn in some directions (the stand-in totals)
        top = tempdir(self)
        scene = copy_example("canopy", os.path.join(top, "scene"), directions=6)
        single, out, said = self.split_and_single(scene, 6)
        self.assertIn("6 dump set(s)", said)
        self.assertNotIn("note:", said)
        self.assertEqual(read(os.path.join(out, "fileno.dat")).split(), [b"6"])
        # sky fractions within the rounding of the runs' 8 printed digits
        self.assert_close(single, out, "fd.dat", 2e-7)
        self.assert_same_merge(single, out)

        # the derived files stay as new as their inputs, so scanopy keeps them
        for derived in ("cat.rt", "pnorm.dat", "pcenter.dat"):
            self.assertGreaterEqual(os.path.getmtime(os.path.join(out, derived)),
                                    os.path.getmtime(os.path.join(out, "poly.in")), derived)
        console = {}
        for d in (single, out):
            console[d] = program("scanopy", d, "spec", "-size", SIZE)
            program("fluxeq", d)
        self.assertNotIn("older than", console[out])
        self.assertEqual(read(os.path.join(single, "darea.dat")), read(os.path.join(out, "darea.dat")))
        # the solver's products within the rounding of their 6 printed digits
        for name in ("radflux.dat", "absorb.dat", "absorbv.dat"):
            self.assert_close(single, out, name, 2e-5)

    def test_empty_pair_tables_are_left_out(self):
        top = tempdir(self)
        cases = [  # polygons of "poly.in", dump sets gathered, placeholders left out
            (TWO_SQUARES, 1, 5),
            # both squares on the ground find no pair in any direction: one
            # placeholder stays, as a single run writes it
            (TWO_SQUARES.replace(" 2.0\r", " 0.0\r"), 1, 5),
        ]
        for i, (poly, sets, left_out) in enumerate(cases):
            with self.subTest(case=i):
                scene = copy_example("simple", os.path.join(top, "scene%d" % i), directions=6)
                with open(os.path.join(scene, "poly.in"), "w", newline="") as f:
                    f.write(poly)
                single, out, said = self.split_and_single(scene, 6)
                self.assertIn("%d dump set(s)" % sets, said)
                if sets == 1 and i == 0:
                    self.assertIn("%d empty pair table(s) left out" % left_out, said)
                self.assertEqual(read(os.path.join(out, "fileno.dat")).split(), [str(sets).encode()])
                self.assertFalse(os.path.exists(os.path.join(out, "table1.%03d" % (sets + 1))))
                self.assert_close(single, out, "fd.dat", 2e-7)
                self.assert_same_merge(single, out)


class GatherRefuses(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = class_tempdir(cls)
        cls.scene = copy_example("simple", os.path.join(cls.top, "scene"), directions=4)
        cls.runs = split_runs(cls.scene, os.path.join(cls.top, "runs"), 4, "-size", "100")

    def variant(self, name, change, k=3, words=("-size", "100")):
        """Direction k run again on a changed copy of the scene."""
        scene = os.path.join(self.top, name + "-scene")
        if not os.path.exists(scene):
            shutil.copytree(self.scene, scene)
            change(scene)
            runs = os.path.join(self.top, name)
            run(["bash", SPLIT, scene, runs, str(k)] + list(words), self.top)
        return os.path.join(self.top, name, "direction-%03d.run" % k)

    def refused(self, runs, expect, out=None):
        out = out or os.path.join(tempdir(self), "gathered")
        status, said, err = run([GATHER, out] + runs, self.top, check=False)
        self.assertEqual(status, 1, err)
        self.assertIn(expect, err)
        self.assertFalse(os.path.exists(out) and os.listdir(out), "gather-split wrote into %s" % out)

    def test_refusals(self):
        r = self.runs

        def edit(name, old, new):
            def change(scene):
                path = os.path.join(scene, name)
                with open(path, "rb") as f:
                    data = f.read()
                with open(path, "wb") as f:
                    f.write(data.replace(old, new, 1))
            return change

        resized = self.variant("resized", lambda scene: None, words=("-size", "120"))
        other_sun = self.variant("sun", edit("ref.in", b"30.0 120.0", b"40.0 120.0"))
        other_scene = self.variant("scene2", edit("poly.in", b"2.0 2.0 1.0", b"2.0 2.0 1.3"))
        more_dirs = self.variant("count", lambda scene: set_directions(scene, 5))
        cases = [  # runs given, what the refusal says
            (r[:3], "direction 4 is missing"),
            ([r[0], r[1], r[1], r[3]], "both computed direction 2"),
            ([r[1], r[0], r[2], r[3]], "give the runs in direction order"),
            ([r[0], r[1], resized, r[3]], "resolution 120"),
            ([r[0], r[1], other_sun, r[3]], "\"ref.in\" differs"),
            ([r[0], r[1], other_scene, r[3]], "\"poly.in\" differs"),
            ([r[0], r[1], more_dirs, r[3]], "5 directions"),
            ([r[0], r[1], os.path.join(self.top, "nowhere"), r[3]], "no such directory"),
        ]
        for runs, expect in cases:
            with self.subTest(expect=expect):
                self.refused(runs, expect)

    def test_incomplete_runs_and_a_used_output_directory(self):
        top = tempdir(self)
        broken = {}
        for name, change in (
                ("unfinished", lambda d: self.truncate_log(d)),
                ("no-log", lambda d: os.remove(os.path.join(d, "view-factors.log"))),
                ("case0", lambda d: os.remove(os.path.join(d, "fd 3.dat")))):
            d = os.path.join(top, name)
            shutil.copytree(self.runs[2], d)
            change(d)
            broken[name] = d
        r = self.runs
        for name, expect in (("unfinished", "did not finish"), ("no-log", "no console log"),
                             ("case0", "no \"fd 3.dat\"")):
            with self.subTest(name=name):
                self.refused([r[0], r[1], broken[name], r[3]], expect)
        used = os.path.join(top, "used")
        os.makedirs(used)
        with open(os.path.join(used, "radflux.dat"), "w") as f:
            f.write("earlier\n")
        status, _, err = run([GATHER, used] + r, top, check=False)
        self.assertEqual(status, 1)
        self.assertIn("not an empty directory", err)
        self.assertEqual(os.listdir(used), ["radflux.dat"])

    @staticmethod
    def truncate_log(d):
        path = os.path.join(d, "view-factors.log")
        with open(path) as f:
            lines = f.readlines()
        with open(path, "w") as f:
            f.writelines(lines[:len(lines) // 2])


class GatherFormats(unittest.TestCase):
    """The names and number fields that the tool writes as scanopy does."""

    @classmethod
    def setUpClass(cls):
        loader = importlib.machinery.SourceFileLoader("gather_split", GATHER)
        spec = importlib.util.spec_from_loader("gather_split", loader)
        cls.tool = importlib.util.module_from_spec(spec)
        loader.exec_module(cls.tool)

    def test_fd_file_names_and_exponent_fields(self):
        for k, name in ((1, "fd 1.dat"), (7, "fd 7.dat"), (12, "fd12.dat"), (99, "fd99.dat"), (100, "fd**.dat"),
                        (2000, "fd**.dat")):
            self.assertEqual(self.tool.fd_name(k), name)
        # e16.8 as in "fd.dat" and "pint.dat"
        for v, text in ((0.0, "  0.00000000E+00"), (5058.0, "  0.50580000E+04"), (1.0, "  0.10000000E+01"),
                        (0.77421904, "  0.77421904E+00"), (0.072289154, "  0.72289154E-01"),
                        (1.5e-12, "  0.15000000E-11")):
            self.assertEqual(self.tool.fmt_e(v, 16, 8), text)


class SplitDirectionScript(unittest.TestCase):
    def test_refuses_the_infinite_scene(self):
        top = tempdir(self)
        scene = copy_example("simple", os.path.join(top, "scene"), directions=4)
        status, _, err = run(["bash", SPLIT, scene, os.path.join(top, "runs"), "2", "inf"], top, check=False)
        self.assertEqual(status, 2)
        self.assertIn("infinite scene cannot be split", err)
        # scanopy itself stops a selector run of the infinite scene
        status, out, err = run([os.path.join(BIN, "scanopy"), "inf", "-para", "2",
                                "-size", "100"], scene, check=False)
        self.assertEqual(status, 1)
        self.assertIn("an infinite scene cannot be split by direction", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
