"""tools/rawpic.py on the pictures that a solar-direct run saves."""

import sys

sys.dont_write_bytecode = True

import os  # noqa: E402
import shutil  # noqa: E402
import struct  # noqa: E402
import unittest  # noqa: E402

from tooltest import TOOLS, class_tempdir, copy_example, program, run, tempdir  # noqa: E402

RAWPIC = os.path.join(TOOLS, "rawpic.py")
SIZE = 120


def listing(text):
    return {int(v): int(n) for v, n in (line.split() for line in text.splitlines())}


class RawPictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = class_tempdir(cls)
        cls.wd = copy_example("simple", os.path.join(cls.top, "sun"))
        program("scanopy", cls.wd, "spec", "-size", str(SIZE))

    def rawpic(self, *args, check=True):
        return run([sys.executable, RAWPIC] + list(args), self.wd, check=check)

    def test_sun_picture_ids_and_pgm(self):
        _, out, _ = self.rawpic("s0.raw", str(SIZE), str(SIZE))
        counts = listing(out)
        self.assertEqual(sum(counts.values()), SIZE * SIZE)
        # six polygons, seen from either side, and the empty border
        self.assertTrue(all(abs(v) <= 6 for v in counts), counts)
        self.assertGreater(len([v for v in counts if v != 0]), 4)
        # the counts are those of the file
        with open(os.path.join(self.wd, "s0.raw"), "rb") as f:
            ids = struct.unpack("<%di" % (SIZE * SIZE), f.read())
        self.assertEqual(counts, {v: ids.count(v) for v in set(ids)})

        with open(os.path.join(self.wd, "s0.pgm"), "rb") as f:
            pgm = f.read()
        header = b"P5\n%d %d\n255\n" % (SIZE, SIZE)
        self.assertTrue(pgm.startswith(header))
        grey = pgm[len(header):]
        self.assertEqual(len(grey), SIZE * SIZE)
        # row SIZE of the file is the top row of the picture; 0 is black
        top_row = ids[(SIZE - 1) * SIZE:]
        self.assertEqual([g == 0 for g in grey[:SIZE]], [v == 0 for v in top_row])
        self.assertEqual(len(set(grey)), len(counts))

    def test_element_codes_and_named_output(self):
        out_pgm = os.path.join(tempdir(self), "codes.pgm")
        _, out, _ = self.rawpic("sub0.raw", str(SIZE), str(SIZE), out_pgm)
        self.assertEqual(sum(listing(out).values()), SIZE * SIZE)
        self.assertEqual(os.path.getsize(out_pgm), len(b"P5\n%d %d\n255\n" % (SIZE, SIZE)) + SIZE * SIZE)
        # a file of another name needs its kind
        shutil.copy(os.path.join(self.wd, "sub0.raw"), os.path.join(self.wd, "codes.bin"))
        status, _, err = self.rawpic("codes.bin", str(SIZE), str(SIZE), check=False)
        self.assertEqual(status, 2)
        self.assertIn("give --int32 or --int16", err)
        _, flagged, _ = self.rawpic("--int16", "codes.bin", str(SIZE), str(SIZE))
        self.assertEqual(flagged, out)

    def test_size_that_does_not_fit(self):
        status, _, err = self.rawpic("s0.raw", str(SIZE + 1), str(SIZE), check=False)
        self.assertEqual(status, 1)
        self.assertIn("a square picture of this size is %d x %d" % (SIZE, SIZE), err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
