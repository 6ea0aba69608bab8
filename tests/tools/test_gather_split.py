"""tools/gather-split: the direction-selector runs of a finite scene, each in its
own directory (tools/split-direction.sh), gathered and merged as one run."""

import sys

sys.dont_write_bytecode = True

import contextlib  # noqa: E402
import importlib.machinery  # noqa: E402
import importlib.util  # noqa: E402
import io  # noqa: E402
import os  # noqa: E402
import re  # noqa: E402
import shlex  # noqa: E402
import shutil  # noqa: E402
import struct  # noqa: E402
import subprocess  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402
from unittest import mock  # noqa: E402

from tooltest import (BIN, SOURCE, TOOLS, class_tempdir, copy_example, env, numbers, program,  # noqa: E402
                      run, set_directions, tempdir)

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


def commands_of(err):
    """The command lines that a refusal names to run, each split into words."""
    return [shlex.split(line) for line in err.splitlines() if line.startswith("  bash ")]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def load_tool(path=GATHER):
    """The tool as a module, to run it in this process."""
    loader = importlib.machinery.SourceFileLoader("gather_split", path)
    spec = importlib.util.spec_from_loader("gather_split", loader)
    tool = importlib.util.module_from_spec(spec)
    loader.exec_module(tool)
    return tool


def gather_here(tool, out, runs):
    """The tool run in this process: (status, stdout, stderr). An exception
    that the tool lets through (a traceback on the command line) fails the
    test that calls it."""
    said, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(said), contextlib.redirect_stderr(err):
        status = tool.main(["gather-split", out] + list(runs))
    return status, said.getvalue(), err.getvalue()


# Changes that damage one file of a run directory.
def set_field(name, record, field, word):
    """Blank-separated field `field` (from 0) of record `record` (from 1) replaced."""
    def change(d):
        path = os.path.join(d, name)
        recs = read(path).split(b"\r\n")
        fields = recs[record - 1].split()
        fields[field] = word.encode()
        recs[record - 1] = b"  ".join(fields)
        write(path, b"\r\n".join(recs))
    return change


def set_count(polygon, word):
    """The self-view count of a polygon in "vfsc.dat" (i9,1x) replaced."""
    def change(d):
        path = os.path.join(d, "vfsc.dat")
        data = bytearray(read(path))
        at = 10 * (polygon - 1)
        data[at:at + 9] = ("%9s" % word).encode()
        write(path, bytes(data))
    return change


def set_entry(table, entry, value):
    """Entry `entry` (from 1) of the dump file "table<table>.001" replaced."""
    def change(d):
        path = os.path.join(d, "table%d.001" % table)
        data = bytearray(read(path))
        data[4 * (entry - 1):4 * entry] = struct.pack("<i", value)
        write(path, bytes(data))
    return change


def keep_records(name, n):
    """Only the first n records of a file kept."""
    def change(d):
        path = os.path.join(d, name)
        write(path, b"".join(rec + b"\r\n" for rec in read(path).split(b"\r\n")[:n]))
    return change


def log_edited(old, new):
    """A text of the console "view-factors.log" replaced."""
    def change(d):
        path = os.path.join(d, "view-factors.log")
        data = read(path)
        assert old.encode() in data, old
        write(path, data.replace(old.encode(), new.encode(), 1))
    return change


def timed(names, ref="poly.in", seconds=0):
    """Files given the time of another file of the run, moved by `seconds`."""
    def change(d):
        then = os.stat(os.path.join(d, ref)).st_mtime_ns + seconds * 10 ** 9
        for name in names:
            os.utime(os.path.join(d, name), ns=(then, then))
    return change


def tree(top):
    """Every file and link under a directory: its contents or target."""
    found = {}
    for where, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(where, name)
            if os.path.islink(path):
                found[path] = "-> " + os.readlink(path)
            elif os.path.isfile(path):
                found[path] = read(path)
            else:
                found[path] = "directory"
    return found


def emptied(name):
    return lambda d: write(os.path.join(d, name), b"")


def removed(name):
    return lambda d: os.remove(os.path.join(d, name))


def one_digit_changed(name):
    """The first digit of a file changed: the run read another file of that name."""
    def change(d):
        path = os.path.join(d, name)
        data = bytearray(read(path))
        at = next(i for i, c in enumerate(data) if chr(c).isdigit())
        data[at] = ord("1") if data[at] != ord("1") else ord("2")
        write(path, bytes(data))
    return change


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


class RunsOfSimple:
    """Four direction runs of examples/simple (6 polygons) at resolution 100."""

    @classmethod
    def setUpClass(cls):
        cls.top = class_tempdir(cls)
        cls.scene = copy_example("simple", os.path.join(cls.top, "scene"), directions=4)
        cls.runs = split_runs(cls.scene, os.path.join(cls.top, "runs"), 4, "-size", "100")
        cls.tool = load_tool()

    def damaged(self, top, changes3=(), changes4=(), every=()):
        """The four runs, those of directions 3 and 4 copied and changed, and
        every run copied and changed by `every`."""
        runs = list(self.runs)
        for k, changes in ((1, every), (2, every), (3, list(every) + list(changes3)),
                           (4, list(every) + list(changes4))):
            if changes:
                runs[k - 1] = os.path.join(top, "direction-%03d.run" % k)
                shutil.copytree(self.runs[k - 1], runs[k - 1])
                for change in changes:
                    change(runs[k - 1])
        return runs


class GatherRefuses(RunsOfSimple, unittest.TestCase):

    def variant(self, name, change, k=3, words=("-size", "100")):
        """Direction k run again on a changed copy of the scene."""
        scene = os.path.join(self.top, name + "-scene")
        if not os.path.exists(scene):
            shutil.copytree(self.scene, scene)
            change(scene)
            runs = os.path.join(self.top, name)
            run(["bash", SPLIT, scene, runs, str(k)] + list(words), self.top)
        return os.path.join(self.top, name, "direction-%03d.run" % k)

    def refused(self, runs, expect, again, out=None):
        out = out or os.path.join(tempdir(self), "gathered")
        status, said, err = gather_here(self.tool, out, runs)
        self.assertEqual(status, 1, err)
        self.assertIn(expect, err)
        self.assert_again(err, runs, again)
        self.assertFalse(os.path.exists(out) and os.listdir(out), "gather-split wrote into %s" % out)
        self.assertFalse(os.path.exists(out + ".tmp"), "gather-split left its working directory")
        return err

    def assert_again(self, err, runs, again):
        """The refusal names the directions `again` to run again, each once:
        tools/split-direction.sh on the scene with the words of the split,
        writing the directory given at that place (its own, or, for one not
        named as the script names it, the directory of the split's runs)."""
        commands = commands_of(err)
        self.assertEqual([words[4] for words in commands], [str(k) for k in again], err)
        for words in commands:
            k = int(words[4])
            self.assertEqual(words[:2], ["bash", os.path.join(os.path.realpath(TOOLS), "split-direction.sh")])
            self.assertEqual(os.path.realpath(words[2]), os.path.realpath(self.scene))
            self.assertEqual(words[5:], ["-size", "100"])
            written = os.path.join(words[3], "direction-%03d.run" % k)
            if k > len(runs):
                # a direction beyond the runs given: made among the split's runs
                self.assertEqual(os.path.dirname(os.path.realpath(written)), os.path.join(self.top, "runs"))
                continue
            given = runs[k - 1]
            if os.path.basename(given) == os.path.basename(written):
                self.assertEqual(os.path.realpath(written), os.path.realpath(given))
            else:
                self.assertEqual(os.path.dirname(os.path.realpath(written)), os.path.join(self.top, "runs"))
                self.assertIn("give %s to the gather in place of %s" % (written, given), err)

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
        out = os.path.join(tempdir(self), "gathered")
        tool = os.path.realpath(GATHER)
        runs_dir = os.path.join(self.top, "runs")
        cases = [  # runs given, what the refusal says, the directions it names to run again
            # fewer runs than the scene's directions: the missing ones run,
            # then the gather of them all, the runs' directory written once
            # where it holds them all, else each run spelled out
            (r[:3], "direction 4 is missing (the runs must be directions 1..4)\nrun these directions again from this "
             "directory, then this gather of the 4 directions that the scene's \"ref.in\" counts now (3 runs were "
             "given):\n  bash %s %s %s 4 -size 100\n  %s %s $(seq -f '%s/direction-%%03g.run' 1 4)\n"
             % (os.path.join(os.path.realpath(TOOLS), "split-direction.sh"), self.scene, runs_dir, tool, out,
                runs_dir), [4]),
            ([r[0], r[1], other_scene], "\n  %s %s %s %s %s %s\n"
             % (tool, out, r[0], r[1], other_scene, os.path.join(runs_dir, "direction-004.run")), [3, 4]),
            # more runs than the scene's directions: the gather of those alone
            (r + [r[3]], "stands at place 5; give the runs in direction order\nrun this gather from this directory, of the 4 directions that "
             "the scene's \"ref.in\" counts now (5 runs were given):\n  %s %s $(seq -f '%s/direction-%%03g.run' 1 4)\n"
             % (tool, out, runs_dir), []),
            # the runs given are not those of directions 1..nn in order:
            # the gather's command is to be mended, no run
            ([r[0], r[1], r[1], r[3]], "both computed direction 2", []),
            ([r[1], r[0], r[2], r[3]], "give the runs in direction order", []),
            ([r[0], r[1], resized, r[3]], "resolution 120, but %s ran at 100" % r[0], [3]),
            ([r[0], r[1], other_sun, r[3]],
             "%s: \"ref.in\" differs from that of the scene (%s)" % (other_sun, os.path.join(self.scene, "ref.in")),
             [3]),
            ([r[0], r[1], other_scene, r[3]], "\"poly.in\" differs from that of the scene", [3]),
            ([r[0], r[1], more_dirs, r[3]], "5 directions", [3]),
            ([r[0], r[1], os.path.join(self.top, "nowhere"), r[3]], "no such directory", [3]),
        ]
        for runs, expect, again in cases:
            with self.subTest(expect=expect):
                self.refused(runs, expect, again, out)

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
                self.refused([r[0], r[1], broken[name], r[3]], expect, [3])
        used = os.path.join(top, "used")
        os.makedirs(used)
        with open(os.path.join(used, "radflux.dat"), "w") as f:
            f.write("earlier\n")
        # refused at once, before any run is read: also beside runs that
        # would be refused later, or not at all
        damaged = self.damaged(top, [set_count(2, "-1")])
        for runs in (r, [r[0], r[1], broken["unfinished"], r[3]], [r[0], os.path.join(top, "nowhere")], damaged):
            with self.subTest(runs=runs):
                status, _, err = run([GATHER, used] + runs, top, check=False)
                self.assertEqual(status, 1)
                self.assertEqual(err, "gather-split: %s exists and is not an empty directory: gather into another "
                                 "directory, or move or remove it\n" % used)
                self.assertEqual(os.listdir(used), ["radflux.dat"])
                self.assertFalse(os.path.exists(used + ".tmp"))

    def test_a_run_with_another_input_file(self):
        # every file that a view-factor run reads or derives must be that of
        # the first run: a run of another leaf angle file, texture or soil
        # made other pairs and sky fractions
        compared = ("poly.in", "ref.in", "optics.in", "optics.cat", "leaf_lad.in", "cat.rt", "pnorm.dat",
                    "pcenter.dat")
        absent = ("shoot.in", "soilhigh.in", "texture.in", "leaf_clump.in")  # not in examples/simple
        cases = [([one_digit_changed(name)], "\"%s\" differs" % name) for name in compared]
        cases += [([lambda d, name=name: write(os.path.join(d, name), b"1\r\n")], "\"%s\" is present" % name)
                  for name in absent]
        cases += [([removed("leaf_lad.in")], "\"leaf_lad.in\" is missing")]
        for changes, expect in cases:
            with self.subTest(expect=expect):
                self.refused(self.damaged(tempdir(self), changes), expect, [3])

    def test_damaged_files_of_a_run(self):
        # the files of the run of direction 3 (and 4), damaged one way each:
        # each is refused naming the run, the file and the record or entry,
        # and nothing is written (never a traceback)
        fd = "fd 3.dat"
        # each row: what is damaged, the changes of runs 3 and 4, what the
        # refusal says and, where given, the changes of every run and the
        # directions named to run again (else direction 3)
        cases = [
            ("empty dump", [emptied("table1.001"), emptied("table2.001"), emptied("table3.001")], (),
             "direction-003.run: its dump \"table1.001\", \"table2.001\", \"table3.001\" holds no entry"),
            ("negative pixel count", [set_entry(3, 2, -1)], (),
             "direction-003.run: \"table3.001\": the pixel count -1 of entry 2 is out of range (at least 0)"),
            ("polygon id 0", [set_entry(1, 1, 0)], (),
             "\"table1.001\": the polygon id 0 of entry 1 is out of range (-6 to -1 or 1 to 6)"),
            ("polygon id beyond the count", [set_entry(2, 2, 7)], (), "\"table2.001\": the polygon id 7 of entry 2"),
            ("side-2 id beyond the count", [set_entry(2, 2, -7)], (), "\"table2.001\": the polygon id -7 of entry 2"),
            ("sky fraction nan", [set_field(fd, 5, 1, "nan")], (),
             "direction-003.run: \"fd 3.dat\": the sky fraction nan in record 5 is out of range (0 to 1)"),
            ("sky fraction inf", [set_field(fd, 6, 1, "inf")], (), "the sky fraction inf in record 6"),
            ("sky fraction above 1", [set_field(fd, 5, 1, "0.10000010E+01")], (),
             "the sky fraction 0.10000010E+01 in record 5"),
            ("negative sky fraction", [set_field(fd, 12, 1, "-0.1E+00")], (), "the sky fraction -0.1E+00 in record 12"),
            ("sky fraction not a number", [set_field(fd, 5, 1, "0.9x")], (),
             "\"fd 3.dat\": the sky fraction \"0.9x\" in record 5 is not a number"),
            ("pixel total nan", [set_field(fd, 5, 2, "nan"), set_field("pint.dat", 5, 1, "nan")], (),
             "\"fd 3.dat\": the pixel total nan in record 5 is out of range (at least 0, finite)"),
            ("pixel total inf", [set_field(fd, 7, 2, "inf"), set_field("pint.dat", 7, 1, "inf")], (),
             "\"fd 3.dat\": the pixel total inf in record 7"),
            ("pixel total beyond single precision", [set_field(fd, 5, 2, "0.1E+40")], (),
             "\"fd 3.dat\": the pixel total 0.1E+40 in record 5"),
            ("negative pixel total", [set_field(fd, 8, 2, "-0.16E+04"), set_field("pint.dat", 8, 1, "-0.16E+04")],
             (), "\"fd 3.dat\": the pixel total -0.16E+04 in record 8"),
            ("pixel total nan in pint.dat", [set_field("pint.dat", 6, 1, "nan")], (),
             "\"pint.dat\": the pixel total nan in record 6 is out of range (at least 0, finite)"),
            ("pixel totals whose sum is beyond single precision",
             [set_field(fd, 5, 2, "0.3E+39"), set_field("pint.dat", 5, 1, "0.3E+39")],
             [set_field("fd 4.dat", 5, 2, "0.3E+39"), set_field("pint.dat", 5, 1, "0.3E+39")],
             "direction-004.run: \"fd 4.dat\": the pixel total of facet 1 in record 5 takes the gathered total "
             "beyond single precision", (), [4]),
            ("facet number not a number", [set_field(fd, 5, 0, "x")], (), "record 5 is not the row of facet 1"),
            ("row of another polygon", [set_field(fd, 11, 3, "7")], (), "record 11 is not the row of facet 7"),
            ("fd file of another polygon count", [set_field(fd, 2, 0, "5")], (),
             "\"fd 3.dat\": record 2 does not count 6 polygons"),
            ("fd file cut short", [keep_records(fd, 10)], (), "10 records, 16 expected"),
            ("negative polygon count", [set_field("pint.dat", 2, 0, "-6")], (),
             "\"pint.dat\": the polygon count -6 in record 2 is out of range (at least 1)"),
            ("polygon count 0", [set_field("pint.dat", 2, 0, "0")], (), "the polygon count 0 in record 2"),
            ("polygon count not a number", [set_field("pint.dat", 2, 0, "six")], (),
             "\"pint.dat\" has no polygon count in record 2"),
            ("no pint.dat", [removed("pint.dat")], (), "direction-003.run: no \"pint.dat\""),
            ("no vfsc.dat", [removed("vfsc.dat")], (), "direction-003.run: no \"vfsc.dat\""),
            ("negative self-view count", [set_count(2, "-5")], (),
             "\"vfsc.dat\": the self-view count -5 of polygon 2 in record 1 is out of range (0 to 999999999)"),
            ("self-view count -1", [set_count(4, "-1")], (), "the self-view count -1 of polygon 4 in record 1"),
            ("self-view count beyond its 9 characters", [set_count(3, "1000000000")], (),
             "the self-view count 1000000000 of polygon 3 in record 1 is out of range"),
            ("self-view count nan", [set_count(2, "nan")], (),
             "direction-003.run: \"vfsc.dat\": the self-view count \"nan\" of polygon 2 in record 1 is not a whole "
             "number"),
            ("self-view count with decimals", [set_count(6, "1.5")], (), "the self-view count \"1.5\" of polygon 6"),
            ("self-view count with a digit separator", [set_count(1, "1_0")], (),
             "the self-view count \"1_0\" of polygon 1"),
            ("vfsc.dat cut short", [keep_records("vfsc.dat", 0)], (),
             "direction-003.run: \"vfsc.dat\": record 1 holds 0 self-view counts, but \"pint.dat\" counts 6 "
             "polygons (one count per polygon)\n"),
            ("a self-view count split in two", [set_count(2, "1 2")], (), "record 1 holds 7 self-view counts"),
            ("a self-view count more", [set_field("vfsc.dat", 1, 5, "0  0")], (), "record 1 holds 7 self-view counts"),
            ("a self-view count less", [set_count(6, "")], (), "record 1 holds 5 self-view counts"),
            ("values after record 1", [lambda d: write(os.path.join(d, "vfsc.dat"),
                                                      read(os.path.join(d, "vfsc.dat")) + b"        7\r\n")], (),
             "direction-003.run: \"vfsc.dat\": record 3 holds values after the self-view counts of record 1"),
        ]
        # counts that would size the gather's tables: checked against what
        # the files hold before anything is allocated (never a MemoryError)
        whole_split = [  # what is damaged in every run, what the refusal says, the directions named
            ("polygon count beyond the records", [set_field("pint.dat", 2, 0, "99999999999")],
             "direction-001.run: \"pint.dat\": the polygon count 99999999999 in record 2 is more than its 16 "
             "records hold", [1, 2, 3, 4]),
            ("polygon count beyond any index", [set_field("pint.dat", 2, 0, "99999999999999999999")],
             "the polygon count 99999999999999999999 in record 2 is more than its 16 records hold", [1, 2, 3, 4]),
            ("direction count beyond the scene's", [log_edited("will compute   4 directions",
                                                               "will compute 99999999999 directions")],
             "direction-004.run: 99999999999 directions, but the scene's \"ref.in\" (%s) counts 4"
             % os.path.join(self.scene, "ref.in"), [1, 2, 3, 4]),
            # without the scene, the runs are held to the count of the first
            ("direction count beyond the runs given", [log_edited("will compute   4 directions",
                                                                  "will compute 99999999999 directions"),
                                                       removed("split-direction.args")],
             "direction 5 is missing (the runs must be directions 1..99999999999)", []),
        ]
        cases += [(what, (), (), expect, every, again) for what, every, expect, again in whole_split]
        for what, changes3, changes4, expect, *rest in cases:
            every, again = rest if rest else ((), [3])
            with self.subTest(what=what):
                self.refused(self.damaged(tempdir(self), changes3, changes4, every), expect, again)

    def test_files_older_than_their_scene(self):
        # a file of a run made before its "poly.in" (or "cat.rt" before
        # "optics.cat") was made for an earlier scene; copied into OUT with a
        # fresh time it would pass tabjoin's and fluxeq's age checks
        made = ["table1.001", "table2.001", "table3.001", "fd 3.dat", "pint.dat", "vfsc.dat", "cat.rt",
                "pnorm.dat", "pcenter.dat"]
        cases = [(name, "poly.in", timed([name], "poly.in", -1)) for name in made]
        cases += [("cat.rt", "optics.cat", timed(["optics.cat"], "cat.rt", 1))]
        for name, source, change in cases:
            with self.subTest(name=name, source=source):
                self.refused(self.damaged(tempdir(self), [change]),
                             "direction-003.run: \"%s\" is older than \"%s\"\n%s\n"
                             % (name, source, self.tool.COPY_LINE), [3])
        # the scene of every run touched (as a copy that did not keep the
        # times leaves it): one refusal names every older file of every run,
        # and each direction once
        runs = self.damaged(tempdir(self), every=[timed(["poly.in"], "table1.001", 1)])
        err = self.refused(runs, "is older than", [1, 2, 3, 4])
        for k, run_dir in enumerate(runs, start=1):
            for name in ("table1.001", "table2.001", "table3.001", "fd %d.dat" % k, "pint.dat", "vfsc.dat",
                         "cat.rt", "pnorm.dat", "pcenter.dat"):
                self.assertIn("%s: \"%s\" is older than \"poly.in\"\n" % (run_dir, name), err)
        self.assertEqual(err.count("is older than"), 4 * 9, err)
        self.assertIn("\n%s\nrun these directions again from this directory, then this gather again:\n  bash "
                      % self.tool.COPY_LINE, err)
        self.assertNotIn("touch", err)
        # every scene file that the run reads is a source of its files, and
        # through "cat.rt" so is "optics.cat"
        for name in ("leaf_lad.in", "optics.cat"):
            with self.subTest(source=name):
                self.refused(self.damaged(tempdir(self), [timed([name], "table1.001", 1)]),
                             "direction-003.run: \"table1.001\" is older than \"%s\"\n" % name, [3])
        # a file the gather reads, source or file of the run, dated in the
        # future past the 2 s lead of a file server's clock is named as such
        def future(names, seconds):
            def change(d):
                later = time.time_ns() + seconds * 10 ** 9
                for name in names:
                    os.utime(os.path.join(d, name), ns=(later, later))
            return change

        for names, seconds in ((["poly.in"], 3600), (["poly.in"], 100), (["poly.in", "pint.dat"], 200)):
            with self.subTest(future=names, seconds=seconds):
                self.refused(self.damaged(tempdir(self), [future(names, seconds)]),
                             "direction-003.run: \"%s\" is dated in the future: set its time to the present "
                             "(or correct the clock)\n%s\n" % (names[-1], self.tool.COPY_LINE), [3])
        # the scene's own file dated in the future: the direction run again
        # would copy it with its time, so it is named first
        scene = os.path.join(os.path.realpath(tempdir(self)), "scene")
        shutil.copytree(self.scene, scene)
        future(["poly.in"], 3600)(scene)

        def split_from(d):
            path = os.path.join(d, self.tool.SPLIT_RECORD)
            write(path, read(path).replace(("scene %s\n" % os.path.realpath(self.scene)).encode(), ("scene %s\n" % scene).encode()))
        runs = self.damaged(tempdir(self), [future(["poly.in"], 3600)], every=[split_from])
        status, _, err = gather_here(self.tool, os.path.join(tempdir(self), "gathered"), runs)
        self.assertEqual(status, 1, err)
        self.assertIn("%s\n%s is dated in the future: set its time to the present (or correct the clock) first, as "
                      "the directions run again copy it\nrun these directions again" % (self.tool.COPY_LINE,
                                                                                          os.path.join(scene, "poly.in")),
                      err)
        # "cat.rt" by its own time too (edited after the run): every file of
        # the run made from it is named, the normals and centres are not
        runs = self.damaged(tempdir(self), [timed(["cat.rt"], "table1.001", 1)])
        err = self.refused(runs, "", [3])
        self.assertTrue(err.startswith("gather-split: " + "".join(
            "%s: \"%s\" is older than \"cat.rt\"\n" % (runs[2], name) for name in made[:6])
            + self.tool.COPY_LINE + "\nrun these"), err)
        # a scene file that the runs read gone from every run: held to the
        # scene, which still has it, each run lacks it
        runs = self.damaged(tempdir(self), every=[removed("leaf_lad.in")])
        err = self.refused(runs, "", [1, 2, 3, 4])
        self.assertTrue(err.startswith("gather-split: " + "".join(
            "%s: \"leaf_lad.in\" is missing, unlike in the scene (%s)\n"
            % (run_dir, os.path.join(self.scene, "leaf_lad.in")) for run_dir in runs)), err)
        # the same runs split by an earlier tools/split-direction.sh, which
        # recorded nothing: their view-factor records list it as read, and
        # the scene's directory is named for the user to give
        for run_dir in runs:
            os.remove(os.path.join(run_dir, self.tool.SPLIT_RECORD))
        out = os.path.join(tempdir(self), "gathered")
        status, _, err = gather_here(self.tool, out, runs)
        self.assertEqual(status, 1, err)
        script = os.path.join(os.path.realpath(TOOLS), "split-direction.sh")
        self.assertEqual(err, "gather-split: " + "".join(
            "%s: its view factors were made with \"leaf_lad.in\", which is gone\n" % run_dir for run_dir in runs)
            + "run these directions again from this directory, SCENE being the directory of the scene's files "
            "(the runs hold no record of it: they were split by an earlier tools/split-direction.sh), then this "
            "gather again:\n" + "".join("  bash %s SCENE %s %d -size 100\n" % (script, os.path.dirname(run_dir), k)
                                  for k, run_dir in enumerate(runs, start=1)))
        self.assertFalse(os.path.exists(out))
        # a run made without a scene file that is there now and that the
        # other runs read (put back by a move, with its earlier time)
        def unread(name):
            def change(d):
                path = os.path.join(d, "runwords.dat")
                with open(path) as f:
                    text = f.read()
                with open(path, "w") as f:
                    f.write(text.replace("[%s]" % name, "[]"))
            return change

        runs = self.damaged(tempdir(self), [unread("leaf_lad.in")])
        err = self.refused(runs, "", [3])
        self.assertTrue(err.startswith("gather-split: %s: its view factors were made without \"leaf_lad.in\", which "
                                       "is there now\nrun these" % runs[2]), err)
        # equal times pass, as in tabjoin and fluxeq
        out = os.path.join(tempdir(self), "gathered")
        status, _, err = gather_here(self.tool, out, self.damaged(tempdir(self), [timed(made)]))
        self.assertEqual(status, 0, err)

    def test_what_is_not_a_file_stops_the_gather_at_once(self):
        # anything but a plain file under a name that the gather reads, in a
        # run or in the scene's directory, is neither read nor taken for an
        # absent file: the gather stops naming it, before anything is
        # written, and never waits on a FIFO
        def put(what):
            def change(path):
                if os.path.lexists(path):
                    os.remove(path)
                if what == "not a plain file":
                    os.mkfifo(path)
                elif what == "a directory":
                    os.mkdir(path)
                elif what == "a link to nothing":
                    os.symlink("nowhere", path)
                else:
                    os.symlink(os.path.basename(path), path)  # a link loop
            return change

        cases = [  # where (a direction, or the scene), the name, what stands there
            (4, self.tool.SPLIT_RECORD, "not a plain file"),
            ("scene", "ref.in", "not a plain file"),
            ("scene", "poly.in", "not a plain file"),
            ("scene", "texture.in", "not a plain file"),
            ("scene", "leaf_clump.in", "not a plain file"),
            ("scene", "optics.cat", "a link to nothing"),
            ("scene", "cat.rt", "a directory"),
            (3, "view-factors.log", "not a plain file"),
            (3, "fd 3.dat", "a directory"),
            (3, "pint.dat", "not a plain file"),
            (3, "vfsc.dat", "a link loop"),
            (3, "table2.001", "not a plain file"),
            (3, "runwords.dat", "a link to nothing"),
            (3, "pcenter.dat", "not a plain file"),
            (1, "shoot.in", "not a plain file"),
        ]
        for where, name, what in cases:
            with self.subTest(where=where, name=name, what=what):
                top = os.path.realpath(tempdir(self))
                scene = os.path.join(top, "scene")
                shutil.copytree(self.scene, scene)

                def split_from(d):
                    path = os.path.join(d, self.tool.SPLIT_RECORD)
                    write(path, read(path).replace(("scene %s\n" % os.path.realpath(self.scene)).encode(),
                                                   ("scene %s\n" % scene).encode()))
                runs = self.damaged(top, every=[split_from])
                path = os.path.join(scene if where == "scene" else runs[where - 1], name)
                put(what)(path)
                out = os.path.join(top, "gathered")
                p = subprocess.run([GATHER, out] + runs, cwd=top, env=env(), stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, timeout=30)
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertEqual(p.stderr, "gather-split: %s is %s, where a file of that name is read: move it "
                                 "away, or put the file in its place\n" % (os.path.relpath(path, top), what))
                self.assertFalse(os.path.lexists(out))
                self.assertFalse(os.path.lexists(out + ".tmp"))

    @staticmethod
    def truncate_log(d):
        path = os.path.join(d, "view-factors.log")
        with open(path) as f:
            lines = f.readlines()
        with open(path, "w") as f:
            f.writelines(lines[:len(lines) // 2])


class GatherAdviceFollowed(unittest.TestCase):
    """A refusal names, for every direction that must run again, the whole
    command line of tools/split-direction.sh, once; run as written from the
    gather's directory, they let the gather pass, and OUT holds what the
    gather of a fresh split of the scene holds."""

    NN = 4
    WORDS = ["-size", "100"]

    def start(self):
        # the tools as the user runs them, "tools/gather-split" from the
        # directory that holds the scene and the runs, with the header of the
        # source tree that states the direction limit
        self.top = tempdir(self)
        os.makedirs(os.path.join(self.top, "tools"))
        for name in ("gather-split", "split-direction.sh"):
            shutil.copy2(os.path.join(TOOLS, name), os.path.join(self.top, "tools", name))
        limit = os.path.join("src", "viewfactors", "direction_loop.hpp")
        os.makedirs(os.path.join(self.top, os.path.dirname(limit)))
        shutil.copy2(os.path.join(SOURCE, limit), os.path.join(self.top, limit))

    def split(self, scene, k, runs="runs", path=None):
        """tools/split-direction.sh for direction k, from the top directory;
        with `path`, the scanopy of that directory first on the PATH."""
        e = env()
        if path:
            e["PATH"] = path + os.pathsep + e["PATH"]
        return subprocess.run(["bash", "tools/split-direction.sh", scene, runs, str(k)] + self.WORDS, cwd=self.top,
                              env=e, stdin=subprocess.DEVNULL, capture_output=True, text=True).returncode

    def gather(self, out, runs, where):
        """tools/gather-split run from `where` (below the top directory)."""
        cwd = os.path.join(self.top, where)
        tool = os.path.relpath(os.path.join(self.top, "tools", "gather-split"), cwd)
        given = [os.path.relpath(os.path.join(self.top, r), cwd) for r in runs]
        return run([tool, os.path.relpath(os.path.join(self.top, out), cwd)] + given, cwd, check=False)

    def killing_scanopy(self):
        """A directory whose scanopy is killed while it runs: the real one,
        its console cut after 40 lines (it dies on the closed pipe, its
        files left as they are), then killed."""
        d = os.path.join(self.top, "killing")
        os.makedirs(d, exist_ok=True)
        path = os.path.join(d, "scanopy")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n'%s' \"$@\" | head -n 40\nkill -KILL $$\n" % os.path.join(BIN, "scanopy"))
        os.chmod(path, 0o755)
        return d

    def test_the_named_directions_mend_the_gather(self):
        def edit(name):
            def step(t):
                path = os.path.join(t.scene_dir, name)
                write(path, read(path).replace(b"2.0 2.0 1.0", b"2.0 2.0 1.3", 1))
            return step

        def rerun(*directions):
            return lambda t: [t.assertEqual(t.split(t.scene, k), 0) for k in directions]

        def killed(k):
            return lambda t: t.assertEqual(t.split(t.scene, k, path=t.killing_scanopy()), 137)

        def moved_out(name):
            return lambda t: os.rename(os.path.join(t.scene_dir, name), os.path.join(t.top, name))

        def moved_back(name):
            return lambda t: os.rename(os.path.join(t.top, name), os.path.join(t.scene_dir, name))

        def touched(k, name):
            return lambda t: os.utime(os.path.join(t.top, "runs", "direction-%03d.run" % k, name))

        def removed_run(k):
            return lambda t: shutil.rmtree(os.path.join(t.top, "runs", "direction-%03d.run" % k))

        def map_edited(t):
            # the category of the last polygon changed by hand in the map that the runs made
            made = read(os.path.join(t.top, "runs", "direction-001.run", "cat.rt"))
            self.assertIn(b" 2 2 2 2\r\n", made)
            write(os.path.join(t.scene_dir, "cat.rt"), made.replace(b" 2 2 2 2\r\n", b" 2 2 2 1\r\n"))

        def map_older_than(name):
            def step(t):
                then = os.stat(os.path.join(t.scene_dir, name)).st_mtime_ns - 10 ** 9
                os.utime(os.path.join(t.scene_dir, "cat.rt"), ns=(then, then))
            return step

        def directions(n):
            return lambda t: set_directions(t.scene_dir, n)

        def unrecorded(t):
            # as runs split by an earlier tools/split-direction.sh
            for k in range(1, t.NN + 1):
                os.remove(os.path.join(t.top, "runs", "direction-%03d.run" % k, "split-direction.args"))

        nn = list(range(1, self.NN + 1))
        cases = [  # what happens after the split, the steps, the scene's directory, where the gather runs,
            # the directions named to run again, a line of the refusal ({top} the top directory, links resolved)
            # and, where the scene's count of directions changed, that count (the gather of them all is named)
            ("the scene's direction count lowered", [directions(3)], "scene", ".", [1, 2, 3],
             "runs/direction-004.run: direction 4 is not one of 1..3", 3),
            ("the scene's direction count raised", [directions(6)], "scene", "work", list(range(1, 7)),
             "direction 5 is missing (the runs must be directions 1..6)", 6),
            ("a direction killed while it ran", [killed(3)], "scene", ".", [3],
             "runs/direction-003.run: the view-factor run did not finish"),
            ("the scene edited, two directions run again", [edit("poly.in"), rerun(2, 3)], "my scene", ".", [1, 4],
             "runs/direction-001.run: \"poly.in\" differs from that of the scene (my scene/poly.in)"),
            ("a scene file gone, one direction run again", [moved_out("leaf_lad.in"), rerun(2)], "scene", ".",
             [1, 3, 4], "runs/direction-004.run: \"leaf_lad.in\" is present, unlike in the scene "
             "(no scene/leaf_lad.in)"),
            ("a scene file back, one direction run again",
             [moved_out("leaf_lad.in"), rerun(*nn), moved_back("leaf_lad.in"), rerun(3)], "scene", ".", [1, 2, 4],
             "runs/direction-002.run: \"leaf_lad.in\" is missing, unlike in the scene (scene/leaf_lad.in)"),
            # a map of the scene that a run reads as it stands is the scene's;
            # one older than its sources is made again by every run
            ("the scene's category map edited", [map_edited], "scene", ".", nn,
             "runs/direction-004.run: \"cat.rt\" differs from that of the scene (scene/cat.rt)"),
            ("the scene's category map older than its sources, a direction killed",
             [map_edited, map_older_than("optics.cat"), killed(3)], "scene", ".", [3],
             "runs/direction-003.run: the view-factor run did not finish"),
            ("a scene file of one run touched", [touched(2, "poly.in")], "scene", ".", [2],
             "runs/direction-002.run: \"pcenter.dat\" is older than \"poly.in\""),
            ("the scene edited, a direction run again and one killed", [edit("poly.in"), rerun(1), killed(2)],
             "scene", ".", [2, 3, 4], "runs/direction-003.run: \"poly.in\" differs from that of the scene"),
            ("a run directory removed", [removed_run(4)], "scene", ".", [4],
             "runs/direction-004.run: no such directory"),
            ("gathered from another directory", [edit("poly.in"), rerun(1, 2, 4)], "scene", "work", [3],
             "../runs/direction-003.run: \"poly.in\" differs from that of the scene ({top}/scene/poly.in)"),
            ("a direction killed, runs of an earlier split", [killed(3), unrecorded], "scene", ".", [3],
             "SCENE being the directory of the scene's files (the runs hold no record of it"),
        ]

        def contents(d):
            return {p[len(d):]: v for p, v in tree(d).items()}

        fresh = {}
        for what, steps, scene, where, again, line, *count in cases:
            count = count[0] if count else self.NN
            with self.subTest(what=what):
                self.start()
                self.scene, self.scene_dir = scene, os.path.join(self.top, scene)
                copy_example("simple", self.scene_dir, directions=self.NN)
                os.makedirs(os.path.join(self.top, where), exist_ok=True)
                for k in nn:
                    self.assertEqual(self.split(scene, k), 0)
                for step in steps:
                    step(self)
                runs = ["runs/direction-%03d.run" % k for k in nn]
                status, _, err = self.gather("gathered", runs, where)
                self.assertEqual(status, 1, err)
                self.assertIn(line.replace("{top}", os.path.realpath(self.top)), err)
                # the whole command of each direction named, once, as it runs from there
                cwd = os.path.join(self.top, where)
                tools = os.path.relpath(os.path.join(self.top, "tools"), cwd)
                runs_dir = os.path.relpath(os.path.join(self.top, "runs"), cwd)
                named_scene = "SCENE" if "SCENE" in line else (
                    shlex.quote(scene) if where == "." else os.path.realpath(self.scene_dir))
                commands = [c for c in err.splitlines() if c.startswith("  bash ")]
                self.assertEqual(commands, ["  bash %s/split-direction.sh %s %s %d %s"
                                            % (tools, named_scene, runs_dir, k, " ".join(self.WORDS)) for k in again])
                # the gather of the scene's directions, when they are others than the runs given
                gathers = [c for c in err.splitlines()[err.splitlines().index(commands[-1]) + 1:]]
                self.assertEqual(gathers, [] if count == self.NN else [
                    "  %s/gather-split %s $(seq -f '%s/direction-%%03g.run' 1 %d)"
                    % (tools, os.path.relpath(os.path.join(self.top, "gathered"), cwd), runs_dir, count)])
                self.assertFalse(os.path.exists(os.path.join(self.top, "gathered")))
                for command in commands:
                    command = command.replace("SCENE", scene)
                    status, said, err = run(["sh", "-c", command], cwd, check=False)
                    self.assertEqual(status, 0, command + "\n" + said + err)
                if gathers:
                    status, _, err = run(["sh", "-c", gathers[0]], cwd, check=False)
                else:
                    status, _, err = self.gather("gathered", runs, where)
                self.assertEqual(status, 0, err)
                # as the gather of a fresh split of the scene (made once for each scene)
                gathered = os.path.join(self.top, "gathered")
                self.assertNotIn("split-direction.args", os.listdir(gathered))
                # (the times too: they decide whether a run reads the scene's map or makes it again)
                key = tuple(sorted((name, read(os.path.join(self.scene_dir, name)),
                                    os.stat(os.path.join(self.scene_dir, name)).st_mtime_ns)
                                   for name in os.listdir(self.scene_dir)))
                if key not in fresh:
                    for k in range(1, count + 1):
                        self.assertEqual(self.split(scene, k, runs="fresh"), 0)
                    status, _, err = self.gather("fresh-gathered", ["fresh/direction-%03d.run" % k
                                                                    for k in range(1, count + 1)], ".")
                    self.assertEqual(status, 0, err)
                    fresh[key] = contents(os.path.join(self.top, "fresh-gathered"))
                self.assertEqual(contents(gathered), fresh[key])


class GatherAccepts(RunsOfSimple, unittest.TestCase):
    """Files that differ from what a run writes but read as tabjoin and fluxeq
    read them."""

    def gathered(self, runs):
        out = os.path.join(tempdir(self), "gathered")
        status, _, err = gather_here(self.tool, out, runs)
        self.assertEqual(status, 0, err)
        return out

    def test_selfview_counts_are_read_word_by_word(self):
        # record 1 of "vfsc.dat" with a blank added at its start, or after its
        # first count, holds the same counts, as fluxeq reads them
        counts = [set_count(1, "12"), set_count(2, "123456789"), set_count(6, "7")]
        top = tempdir(self)

        def blank_added(at):
            def change(d):
                path = os.path.join(d, "vfsc.dat")
                data = read(path)
                write(path, data[:at] + b" " + data[at:])
            return change
        plain = self.gathered(self.damaged(os.path.join(top, "plain"), counts))
        self.assertEqual(read(os.path.join(plain, "vfsc.dat")).split(b"\r\n")[0].split(),
                         [b"12", b"123456789", b"0", b"0", b"0", b"7"])
        for at in (0, 9):
            with self.subTest(blank_added_at=at):
                runs = self.damaged(os.path.join(top, "shifted%d" % at), counts + [blank_added(at)])
                out = self.gathered(runs)
                self.assertEqual(read(os.path.join(out, "vfsc.dat")), read(os.path.join(plain, "vfsc.dat")))

    def test_a_pixel_count_of_0_is_kept_as_tabjoin_keeps_it(self):
        # tabjoin merges a dump entry of 0 pixels (it stops on one below 0)
        runs = self.damaged(tempdir(self), [set_entry(3, 1, 0)])
        out = self.gathered(runs)
        for t in (1, 2, 3):
            self.assertEqual(read(os.path.join(out, "table%d.003" % t)), read(os.path.join(runs[2], "table%d.001" % t)))
        self.assertIn(" merging done.", program("tabjoin", out))
        self.assertTrue(os.path.isfile(os.path.join(out, "vfnum.dat")))


def chain_table():
    """The rows of the table of src/chain/chain_files.cpp between its
    marker lines: each file (or family) and the files it is made from. A row
    ending in drawn_scene or read_scene is made from the scene files of
    chain_files.hpp (scene_files), the first with the whole scene of a piece
    ("../0/poly.in") after them."""
    chain = os.path.join(SOURCE, "src", "chain")
    with open(os.path.join(chain, "chain_files.hpp"), encoding="utf-8") as f:
        header = f.read()
    scene = tuple(re.findall(r'"([^"]*)"', re.search(r"scene_files = \{([^{}]*)\}", header).group(1)))
    whole = re.search(r'whole_scene = "([^"]*)"', header).group(1)
    named = {"drawn_scene": scene + (whole,), "read_scene": scene}
    with open(os.path.join(chain, "chain_files.cpp"), encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("// chain table begin"):text.index("// chain table end")]
    rows = {m.group(1): tuple(re.findall(r'"([^"]*)"', m.group(2)))
            for m in re.finditer(r'\{\s*"([^"]*)"[^{}]*\{([^{}]*)\}[^{}]*\}', table)}
    for m in re.finditer(r'\{\s*"([^"]*)"[^{}]*?,\s*(drawn_scene|read_scene)\s*\}', table):
        rows[m.group(1)] = named[m.group(2)]
    return rows


class SceneOfFollowsTheChainTable(unittest.TestCase):
    """The tool's copy of what each file of a run is made from is that of the
    programs."""

    def test_each_file_is_made_from_what_the_programs_check(self):
        rows = chain_table()
        self.assertEqual(rows.get("cat.rt"), ("poly.in", "optics.cat"), rows)  # the table was read
        self.assertEqual(rows.get("vfnum.dat"), ("poly.in", "table<t>.<nnn>", "fileno.dat", "pnorm.dat",
                                                 "pcenter.dat", "fd.dat", "pint.dat", "vfsc.dat"), rows)
        tool = load_tool()
        # every file of a run that the gather checks
        self.assertEqual(set(tool.SCENE_OF),
                         {"table<t>.<nnn>", "fd.dat", "pint.dat", "vfsc.dat"} | set(tool.DERIVED))
        for name, sources in tool.SCENE_OF.items():
            self.assertEqual(sources, rows.get(name), name)


class SceneCountReadAsScanopyReadsIt(unittest.TestCase):
    """The direction count that the gather takes from the scene's "ref.in"
    is the one scanopy computes, or none where scanopy computes no
    direction of the scene."""

    def test_direction_count_of_the_scene(self):
        tool = load_tool()
        scene = copy_example("simple", os.path.join(tempdir(self), "scene"))
        with open(os.path.join(scene, "ref.in"), "rb") as f:
            rest = f.read().split(b"\n", 2)[2]
        cases = [  # the records before record 3 of "ref.in", the count read
            (["30.0 120.0", "7"], 7),
            (["30.0, 120.0 / the sun", "7 / directions"], 7),
            (["2*30.0", "7"], 7),
            (["30.0 120.0", "", "7"], 7),
            (["30.0 120.0", "7*3"], 3),
            (["30.0 120.0", "2000"], 2000),
            (["30.0 120.0", "2001"], None),
            (["30.0 120.0", "0"], None),
            (["30.0 120.0", "7.0"], None),
            (["30.0 120.0", ",7"], None),
        ]
        for head, count in cases:
            with self.subTest(head=head):
                write(os.path.join(scene, "ref.in"), "".join(r + "\r\n" for r in head).encode() + rest)
                status, said, _ = run([os.path.join(BIN, "scanopy"), "-para", "1", "-size", "50"], scene,
                                      check=False)
                computed = re.search(r"will compute\s+(\d+) directions", said)
                self.assertEqual(int(computed.group(1)) if status == 0 else None, count, said[-500:])
                self.assertEqual(tool.scene_directions(scene), count)

    def test_limit_is_that_of_the_source_tree_beside_the_tool(self):
        # the tool in a tree whose direction loop computes at most 7 directions
        top = tempdir(self)
        os.makedirs(os.path.join(top, "tools"))
        shutil.copy2(GATHER, os.path.join(top, "tools", "gather-split"))
        header = os.path.join(top, "src", "viewfactors", "direction_loop.hpp")
        os.makedirs(os.path.dirname(header))
        with open(os.path.join(SOURCE, "src", "viewfactors", "direction_loop.hpp"), encoding="utf-8") as f:
            text = f.read()
        write(header, re.sub(r"(max_directions\s*=\s*)\d+", r"\g<1>7", text).encode())
        tool = load_tool(os.path.join(top, "tools", "gather-split"))
        scene = copy_example("simple", os.path.join(top, "scene"))
        with open(os.path.join(scene, "ref.in"), "rb") as f:
            rest = f.read().split(b"\n", 2)[2]
        for count, read in ((7, 7), (8, None)):
            with self.subTest(count=count):
                write(os.path.join(scene, "ref.in"), ("30.0 120.0\r\n%d\r\n" % count).encode() + rest)
                self.assertEqual(tool.scene_directions(scene), read)


class GatherWritesOut(RunsOfSimple, unittest.TestCase):
    """OUT receives the whole set or nothing, and no product of another run;
    "fileno.dat" comes last."""

    def assert_complete(self, out):
        self.assertEqual(read(os.path.join(out, "fileno.dat")).split(), [b"4"])
        for name in ("poly.in", "pcenter.dat", "table3.004", "fd.dat", "pint.dat", "vfsc.dat"):
            self.assertTrue(os.path.isfile(os.path.join(out, name)), name)
        self.assertFalse(os.path.exists(os.path.join(out, self.tool.MARKER)), "the marker reached OUT")
        # the record of the view-factor run of the last direction, alone
        self.assertEqual(read(os.path.join(out, "runwords.dat")).split(b"\r\n"),
                         [b" view-factors finite [leaf_lad.in] scanopy -para 4 -size 100", b""])
        self.assertFalse(os.path.exists(out + ".tmp"), "the working directory stayed")

    def test_products_of_other_runs_stay_out(self):
        # the directions split from a scene directory that holds a whole chain
        # of the endless scene: OUT holds what a gather of a directory of the
        # scene's files holds, the view factors of the split runs and their
        # record, and none of the chain's products or records; the runs
        # after the gather make them anew, on the finite scene
        top = tempdir(self)
        scene = copy_example("simple", os.path.join(top, "scene"), directions=4)
        write(os.path.join(scene, "tc.in"), b"2 1 1.0\ntemperatures\nsoil\n35\n22\nleaf\n30\n25\n")
        for words in (("scanopy", "inf", "-size", "100"), ("scanopy", "inf", "spec", "-size", "100"),
                      ("scanopy", "emis"), ("tabjoin",), ("fluxeq",),
                      ("scanopy", "inf", "bidir", "-size", "100"), ("scanopy", "base", "-size", "100"),
                      ("scanopy", "leafs", "-size", "100")):
            program(words[0], scene, *words[1:])
        for name in ("darea.dat", "emis.dat", "radflux.dat", "BRF.dat", "brf01.dat", "poly_real.in"):
            self.assertTrue(os.path.isfile(os.path.join(scene, name)), name)
        # the mark that a later fluxeq leaves when its solve fails stays out too
        write(os.path.join(scene, "fluxfail.dat"),
              b"band 1: not converged within the sweep limit of ref.in record 6: raise the sweep limit there\r\n")
        # files of the user's beside them stay: the marks of "subview.dat",
        # which the base run reads and never writes, and a note whose name
        # only begins as a scene BRF file does
        write(os.path.join(scene, "subview.dat"), b" 1 2\r\n 1 -1\r\n")
        write(os.path.join(scene, "BRF_notes.txt"), b"notes\n")
        runs = split_runs(scene, os.path.join(top, "runs"), 4, "-size", "100")
        out = os.path.join(top, "gathered")
        status, _, err = gather_here(self.tool, out, runs)
        self.assertEqual(status, 0, err)
        clean = os.path.join(top, "clean")
        status, _, err = gather_here(self.tool, clean, self.runs)
        self.assertEqual(status, 0, err)
        self.assertEqual(sorted(os.listdir(out)), sorted(os.listdir(clean) + ["tc.in", "subview.dat", "BRF_notes.txt"]))
        for name in os.listdir(clean):
            self.assertEqual(read(os.path.join(out, name)), read(os.path.join(clean, name)), name)
        # no direct sun: fluxeq names its run, and the chain goes on as after
        # a single view-factor run, to the radiosities of the clean gather
        program("tabjoin", out)
        status, _, err = run([os.path.join(BIN, "fluxeq")], out, check=False)
        self.assertEqual(status, 255, err)
        self.assertIn("darea.dat is written by", err)
        for d in (out, clean):
            if d == clean:
                program("tabjoin", d)
            program("scanopy", d, "spec", "-size", "100")
            program("fluxeq", d)
        self.assertEqual(read(os.path.join(out, "radflux.dat")), read(os.path.join(clean, "radflux.dat")))
        program("scanopy", out, "bidir", "-size", "100")

    def test_out_is_made_with_the_directories_above_it(self):
        # a refusal or an error removes again the directories that the gather
        # made above OUT, and only those: one that stood there already stays,
        # with what it holds
        top = tempdir(self)
        os.makedirs(os.path.join(top, "kept"))
        write(os.path.join(top, "kept", "notes.txt"), b"mine\n")
        before = tree(top)
        bad = self.damaged(tempdir(self), [set_field("fd 3.dat", 5, 1, "nan")])
        copyfile = shutil.copyfile

        def full_disk(src, dst, **kw):
            if os.path.basename(dst) == "table1.002":
                raise OSError(28, "No space left on device")
            return copyfile(src, dst, **kw)
        for where in ("not/yet/gathered", "kept/not/gathered"):
            for what, runs, failure, expect in (
                    ("refused", bad, None, "is out of range"),
                    ("failing while it writes", self.runs, full_disk, "No space left on device")):
                with self.subTest(out=where, gather=what):
                    out = os.path.join(top, *where.split("/"))
                    with mock.patch.object(self.tool.shutil, "copyfile", failure or copyfile):
                        status, _, err = gather_here(self.tool, out, runs)
                    self.assertEqual(status, 1, err)
                    self.assertIn(expect, err)
                    self.assertEqual(tree(top), before)
        out = os.path.join(top, "not", "yet", "gathered")
        status, _, err = gather_here(self.tool, out, self.runs)
        self.assertEqual(status, 0, err)
        self.assert_complete(out)

    def test_what_is_not_the_gathers_own_stays(self):
        # an OUT.tmp that no gather left, and a run directory that is OUT,
        # OUT.tmp or inside one of them: refused before anything is written
        # or removed, every file as it was
        def notes(d):
            os.makedirs(d)
            write(os.path.join(d, "my-notes.txt"), b"keep me\n")

        def run_copy(d):
            shutil.copytree(self.runs[0], d)

        def marked_with_run(d):
            run_copy(os.path.join(d, "direction-001.run"))
            write(os.path.join(d, self.tool.MARKER), b"")

        def linked_notes(d):
            notes(d + "-notes")
            os.symlink(d + "-notes", d)

        def linked_empty(d):
            os.makedirs(d + "-empty")
            os.symlink(os.path.basename(d) + "-empty", d)
        r = self.runs
        inner = "direction-001.run"
        cases = [  # what stands at OUT.tmp, at OUT, the runs given (of OUT), what the refusal says
            ("notes in OUT.tmp", notes, None, lambda out: r, "gathered.tmp exists and is not the working directory "
             "of an earlier gather (it lacks \".gather-split-working\", which a gather writes there first)"),
            ("a file OUT.tmp", lambda d: write(d, b"mine\n"), None, lambda out: r,
             "gathered.tmp exists and is not the"),
            ("OUT.tmp a link to notes", linked_notes, None, lambda out: r, "gathered.tmp exists and is not the"),
            ("the first run is OUT.tmp", run_copy, None, lambda out: [out + ".tmp"] + r[1:],
             "gathered.tmp: a run directory cannot be, or lie inside, the working directory"),
            ("a run inside a leftover OUT.tmp", marked_with_run, None,
             lambda out: [os.path.join(out + ".tmp", inner)] + r[1:],
             "direction-001.run: a run directory cannot be, or lie inside, the working directory"),
            ("the first run is OUT", None, run_copy, lambda out: [out] + r[1:],
             "gathered: a run directory cannot be, or lie inside, the output directory"),
            ("a run inside OUT", None, lambda d: run_copy(os.path.join(d, inner)),
             lambda out: [os.path.join(out, inner)] + r[1:],
             "direction-001.run: a run directory cannot be, or lie inside, the output directory"),
            # the set is renamed onto OUT, which cannot replace a link
            ("OUT a link to an empty directory", None, linked_empty, lambda out: r,
             "gathered is a symbolic link (to gathered-empty): the gathered set is renamed onto OUT and cannot "
             "take the place of a link; give the directory itself, or another directory"),
            ("OUT a link to nothing", None, lambda d: os.symlink("nowhere", d), lambda out: r,
             "gathered is a symbolic link (to nowhere)"),
        ]
        for what, at_work, at_out, runs_of, expect in cases:
            with self.subTest(what=what):
                top = tempdir(self)
                out = os.path.join(top, "gathered")
                if at_work:
                    at_work(out + ".tmp")
                if at_out:
                    at_out(out)
                runs = runs_of(out)
                before = tree(top)
                status, _, err = gather_here(self.tool, out, runs)
                self.assertEqual(status, 1, err)
                self.assertIn(expect, err)
                self.assertEqual(tree(top), before)

        # a link given as "OUT/" is a link all the same, and it is refused at
        # once: before runs that would be refused later are read
        top = tempdir(self)
        out = os.path.join(top, "gathered")
        linked_empty(out)
        before = tree(top)
        for runs in (r, r[:3], self.damaged(tempdir(self), [set_field("fd 3.dat", 5, 1, "nan")])):
            with self.subTest(given=out + os.sep, runs=len(runs)):
                status, _, err = gather_here(self.tool, out + os.sep, runs)
                self.assertEqual(status, 1, err)
                self.assertIn("gathered/ is a symbolic link (to gathered-empty)", err)
                self.assertEqual(tree(top), before)

    def test_an_out_inside_a_run_directory_is_refused(self):
        # the gathered set would be written among the files of a run: OUT
        # inside any run directory, at any depth and also through a link, is
        # refused before anything is written, naming OUT and the run
        top = tempdir(self)
        r = list(self.runs)
        runs = [os.path.join(top, "direction-%03d.run" % k) for k in (1, 2, 3, 4)]
        for k in range(4):
            shutil.copytree(r[k], runs[k])
        os.symlink(runs[2], os.path.join(top, "third"))
        os.makedirs(os.path.join(runs[1], "empty"))
        cases = (  # OUT, the run named
            (os.path.join(runs[0], "gathered"), runs[0]),
            (os.path.join(runs[3], "a", "b", "gathered"), runs[3]),
            (os.path.join(top, "third", "gathered"), runs[2]),
            (os.path.join(runs[1], "empty"), runs[1]),
        )
        before = tree(top)
        for out, inside in cases:
            with self.subTest(out=out):
                status, _, err = gather_here(self.tool, out, runs)
                self.assertEqual(status, 1, err)
                self.assertEqual(err, "gather-split: %s lies inside the run directory %s: the gathered set would be "
                                 "written among the files of a run; gather into a directory outside every run\n"
                                 % (out, inside))
                self.assertEqual(tree(top), before)

    def test_a_failed_gather_leaves_out_as_it_was(self):
        top = tempdir(self)
        bad = self.damaged(top, [set_field("fd 3.dat", 5, 1, "nan")])
        out = os.path.join(top, "gathered")
        status, _, err = gather_here(self.tool, out, bad)
        self.assertEqual(status, 1, err)
        self.assertFalse(os.path.exists(out) or os.path.exists(out + ".tmp"))
        # the gather of the mended runs into the same OUT, over the working
        # directory that a killed gather left: its marker says so
        os.makedirs(os.path.join(out + ".tmp", "table1.001"))
        write(os.path.join(out + ".tmp", self.tool.MARKER), b"")
        write(os.path.join(out + ".tmp", "fd.dat"), b"half")
        status, said, err = gather_here(self.tool, out, self.runs)
        self.assertEqual(status, 0, err)
        self.assert_complete(out)
        # and over one killed before it wrote its marker, still empty
        out = os.path.join(top, "again")
        os.makedirs(out + ".tmp")
        status, said, err = gather_here(self.tool, out, self.runs)
        self.assertEqual(status, 0, err)
        self.assert_complete(out)

        # a failure while writing (a full disk; memory or a number that no
        # check caught) removes what was written, and an empty OUT given
        # stays empty; the next gather fills it
        copyfile = shutil.copyfile
        for failure, expect in ((OSError(28, "No space left on device"), "No space left on device"),
                                (MemoryError(), "gather-split: out of memory while gathering"),
                                (OverflowError("int too large"), "gather-split: a number too large to handle")):
            with self.subTest(failure=expect):
                out = os.path.join(tempdir(self), "empty")
                os.makedirs(out)
                calls = []

                def failing(src, dst, **kw):
                    calls.append(dst)
                    if len(calls) == 8:
                        raise failure
                    return copyfile(src, dst, **kw)
                with mock.patch.object(self.tool.shutil, "copyfile", failing):
                    status, _, err = gather_here(self.tool, out, self.runs)
                self.assertEqual(status, 1)
                self.assertIn(expect, err)
                self.assertEqual(os.listdir(out), [])
                self.assertFalse(os.path.exists(out + ".tmp"))
                status, _, err = gather_here(self.tool, out + os.sep, self.runs)
                self.assertEqual(status, 0, err)
                self.assert_complete(out)

    def test_fileno_is_written_last(self):
        # "fileno.dat" present means a complete set: when it is opened for
        # writing, every other file of the set is there in its final length
        top = tempdir(self)
        out = os.path.join(top, "gathered")
        seen = {}

        def watching_open(path, mode="r", *args, **kw):
            if "w" in mode and os.path.basename(path) == "fileno.dat":
                where = os.path.dirname(path)
                seen.update({n: os.path.getsize(os.path.join(where, n)) for n in os.listdir(where)})
            return open(path, mode, *args, **kw)
        with mock.patch.object(self.tool, "open", watching_open, create=True):
            status, _, err = gather_here(self.tool, out, self.runs)
        self.assertEqual(status, 0, err)
        whole = {n: os.path.getsize(os.path.join(out, n)) for n in os.listdir(out) if n != "fileno.dat"}
        seen.pop(self.tool.MARKER)  # the working directory's own, removed from OUT after the rename
        self.assertEqual(seen, whole)


class GatherStopsAndRaces(RunsOfSimple, unittest.TestCase):
    """A gather killed at any moment leaves nothing that the next one refuses;
    a second gather into the same OUT is refused while the first is at work."""

    KILLED = 137

    def killed_at(self, step, out, disk_full=False):
        """The gather run in a child process that dies, as on a kill (no clean-up
        of any kind), just before its step-th change of the file system (the
        copies of the run files are not counted: a kill among them leaves what
        a kill just before or after them leaves, with some of them); with
        disk_full, its fourth copy fails as on a full disk. The child's exit
        status: KILLED when it died there."""
        pid = os.fork()
        if pid == 0:
            try:
                done = [0]

                def deadly(change, counts=lambda *a, **kw: True):
                    def wrapped(*a, **kw):
                        if counts(*a, **kw):
                            done[0] += 1
                            if done[0] == step:
                                os._exit(self.KILLED)
                        return change(*a, **kw)
                    return wrapped
                for name in ("mkdir", "remove", "unlink", "rmdir", "replace", "rename", "write"):
                    setattr(os, name, deadly(getattr(os, name)))
                os.open = deadly(os.open, lambda path, flags, *a, **kw: flags & os.O_CREAT)
                self.tool.open = deadly(open, lambda path, mode="r", *a, **kw: "r" not in mode)
                copies, copyfile = [], shutil.copyfile

                def copy(*a, **kw):
                    copies.append(None)
                    if disk_full and len(copies) == 4:
                        raise OSError(28, "No space left on device")
                    return copyfile(*a, **kw)
                shutil.copyfile = copy
                status, _, _ = gather_here(self.tool, out, self.runs)
                os._exit(status)
            except BaseException:
                os._exit(99)
        _, status = os.waitpid(pid, 0)
        code = os.waitstatus_to_exitcode(status)
        self.assertIn(code, (1 if disk_full else 0, self.KILLED))
        return code

    def test_a_gather_killed_at_any_step_is_followed_by_one_that_succeeds(self):
        whole = os.path.join(tempdir(self), "whole")
        status, _, err = gather_here(self.tool, whole, self.runs)
        self.assertEqual(status, 0, err)

        def left_in(name):
            # part of a set, with the marker of the gather that wrote it
            def make(out):
                os.makedirs(os.path.join(out + name, "table1.001"))
                for part in ("poly.in", "table2.001", self.tool.MARKER):
                    write(os.path.join(out + name, part), b"half")
            return make
        starts = [  # what the killed gather found, whether its disk fills up while it writes
            ("nothing", lambda out: None, False),
            ("OUT.tmp of a gather killed while writing", left_in(".tmp"), False),
            ("OUT of a gather killed after its rename", left_in(""), False),
            # killed while it removes what it wrote
            ("nothing", lambda out: None, True),
        ]
        for what, make, disk_full in starts:
            step = 0
            while True:
                step += 1
                with self.subTest(found=what, disk_full=disk_full, killed_before_change=step):
                    top = tempdir(self)
                    out = os.path.join(top, "gathered")
                    make(out)
                    code = self.killed_at(step, out, disk_full)
                    if code != 0:
                        status, _, err = gather_here(self.tool, out, self.runs)
                        self.assertEqual(status, 0, err)
                    self.assertEqual(sorted(os.listdir(top)), ["gathered"])
                    self.assertEqual({p[len(out):]: v for p, v in tree(out).items()},
                                     {p[len(whole):]: v for p, v in tree(whole).items()})
                if code != self.KILLED:
                    break
            # at least the working directory and its marker, then the text
            # files, the rename and the marker's removal or the clean-up
            self.assertGreater(step, 5, what)

    def test_a_second_gather_into_the_same_out_is_refused_while_the_first_works(self):
        top = tempdir(self)
        out = os.path.join(top, "gathered")
        points = [  # where the first gather stands: the call that starts the second
            ("reading the runs", self.tool, "read_selfview", lambda *a: True),
            ("writing the set", shutil, "copyfile", lambda *a, **kw: True),
            ("renaming the set onto OUT", os, "replace", lambda *a: True),
            ("removing the marker from OUT", os, "remove",
             lambda path, *a: path == os.path.join(os.path.abspath(out), self.tool.MARKER)),
        ]
        for what, owner, name, starts in points:
            with self.subTest(first_gather=what):
                shutil.rmtree(out, ignore_errors=True)
                original = getattr(owner, name)
                second = []

                def meanwhile(*a, **kw):
                    if starts(*a, **kw) and not second:
                        second.append(None)
                        second[0] = gather_here(self.tool, out, self.runs)
                    return original(*a, **kw)
                with mock.patch.object(owner, name, meanwhile):
                    status, _, err = gather_here(self.tool, out, self.runs)
                self.assertEqual(status, 0, err)
                self.assertEqual(len(second), 1)
                status, said, err = second[0]
                self.assertEqual(status, 1, said)
                self.assertEqual(err, "gather-split: another gather is writing into %s at this moment: wait until it "
                                 "has ended, or gather into another directory\n" % out)
                self.assertEqual(sorted(os.listdir(top)), ["gathered"])
                self.assertFalse(os.path.exists(os.path.join(out, self.tool.MARKER)))
                self.assertEqual(read(os.path.join(out, "fileno.dat")).split(), [b"4"])

        # two processes at once: one gathers, the other says why it did not
        for attempt in range(3):
            with self.subTest(processes=attempt):
                out = os.path.join(tempdir(self), "gathered")
                both = [subprocess.Popen([GATHER, out] + self.runs, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, text=True) for _ in range(2)]
                ends = sorted((p.communicate()[1], p.returncode)[::-1] for p in both)
                self.assertEqual([status for status, _ in ends], [0, 1], ends)
                self.assertRegex(ends[1][1], r"^gather-split: (another gather is writing into|\S+ exists and is "
                                 r"not an empty directory)[^\n]*\n$")
                self.assertEqual(read(os.path.join(out, "fileno.dat")).split(), [b"4"])
                self.assertFalse(os.path.exists(out + ".tmp"))


class GatherFormats(unittest.TestCase):
    """The names and number fields that the tool writes as scanopy does."""

    @classmethod
    def setUpClass(cls):
        cls.tool = load_tool()

    def test_fd_file_names_and_exponent_fields(self):
        for k, name in ((1, "fd 1.dat"), (7, "fd 7.dat"), (12, "fd12.dat"), (99, "fd99.dat"), (100, "fd**.dat"),
                        (2000, "fd**.dat")):
            self.assertEqual(self.tool.fd_name(k), name)
        # e16.8 as in "fd.dat" and "pint.dat"
        for v, text in ((0.0, "  0.00000000E+00"), (5058.0, "  0.50580000E+04"), (1.0, "  0.10000000E+01"),
                        (0.77421904, "  0.77421904E+00"), (0.072289154, "  0.72289154E-01"),
                        (1.5e-12, "  0.15000000E-11")):
            self.assertEqual(self.tool.fmt_e(v, 16, 8), text)


class GatherHelp(unittest.TestCase):
    def test_help_ends_quietly_when_its_reader_stops(self):
        _, said, err = run([GATHER, "--help"], tempdir(self))
        self.assertTrue(said.startswith("Gathers the direction-selector runs"), said[:200])
        self.assertEqual(err, "")
        # an output that does not take the text: the reader has closed the
        # pipe before the text is written ("--help | head"), the output is
        # closed ("--help >&-") or full; the status stays 0 and nothing
        # reaches standard error
        def closed_pipe():
            reader, writer = os.pipe()
            os.close(reader)
            return writer

        outputs = (("a closed pipe", closed_pipe, None),
                   ("a closed output", lambda: subprocess.DEVNULL, lambda: os.close(1)),
                   ("a full device", lambda: os.open("/dev/full", os.O_WRONLY), None))
        for word in ("-h", "--help"):
            for what, open_output, in_child in outputs:
                if what == "a full device" and not os.path.exists("/dev/full"):
                    continue
                with self.subTest(word=word, output=what):
                    output = open_output()
                    try:
                        p = subprocess.run([GATHER, word], stdin=subprocess.DEVNULL, stdout=output,
                                           stderr=subprocess.PIPE, text=True, preexec_fn=in_child)
                    finally:
                        if isinstance(output, int) and output >= 0:
                            os.close(output)
                    self.assertEqual((p.returncode, p.stderr), (0, ""))


class SplitDirectionScript(unittest.TestCase):
    def test_records_what_it_was_given(self):
        # the directories as absolute paths without links, which name them
        # from wherever the gather runs; a path with a line break cannot be
        # recorded line by line, and no record is left (neither one that
        # the scene's directory holds from an earlier split)
        top = tempdir(self)
        real = os.path.realpath(top)
        copy_example("simple", os.path.join(top, "scene"), directions=4)
        os.symlink("scene", os.path.join(top, "linked"))
        odd = copy_example("simple", os.path.join(top, "line\nbreak"), directions=4)
        write(os.path.join(odd, "split-direction.args"), read(os.path.join(TOOLS, "split-direction.sh")))
        cases = [  # SCENE and RUNS as given, the record (None: no record)
            ("scene", "runs", "scene %s/scene\nruns %s/runs\n" % (real, real)),
            ("linked/", "./more/runs", "scene %s/scene\nruns %s/more/runs\n" % (real, real)),
            ("line\nbreak", "odd", None),
        ]
        for scene, runs, record in cases:
            with self.subTest(scene=scene, runs=runs):
                run(["bash", SPLIT, scene, runs, "2", "-size", "100"], top)
                path = os.path.join(top, runs, "direction-002.run", "split-direction.args")
                if record is None:
                    self.assertFalse(os.path.exists(path))
                    continue
                self.assertEqual(read(path).decode(), "# what tools/split-direction.sh was given (tools/gather-split "
                                 "reads it)\n" + record + "direction 2\nword -size\nword 100\nend\n")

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
