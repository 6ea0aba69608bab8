#!/usr/bin/env python3
"""Shows a raw picture of scanopy as a grey picture and lists what it holds.

    python3 tools/rawpic.py [--int16 | --int32] FILE WIDTH HEIGHT [OUT.pgm]

FILE is a picture that scanopy saved for inspection:
- "sN.raw" (the sun picture "s0.raw" of a solar-direct run, the first view of
  a reflectance run, the base mode's "s0.raw" and "s1.raw"): signed 32-bit
  little-endian polygon ids, +k where side 1 of polygon k faces the direction,
  -k where side 2 does, 0 where no polygon is;
- "subN.raw": signed 16-bit little-endian element codes of the same picture
  (the sub-leaf, trunk face or soil cell of a porous polygon under each pixel).
The kind is taken from the name; --int16 or --int32 sets it for a file of
another name. Neither file has a header: it holds HEIGHT rows (row 1 first) of
WIDTH values (column 1 first); row 0 and column 0 of the picture are never
drawn and not written. WIDTH and HEIGHT are the run's resolution, the "-size"
value (5000 when not given), so the file holds 4 (or 2) x WIDTH x HEIGHT bytes.

The tool prints one line per distinct value, "value pixels", in increasing
order, and writes OUT.pgm (FILE with ".pgm" in place of ".raw" when not given):
a binary PGM picture that most image viewers open, with 0 black and the other
values on grey levels 64 to 255 in increasing order of value, row HEIGHT at
the top, so that the picture's y axis points up.

Standard library only. Exit status 0, 1 when the file cannot be read or its
size does not fit WIDTH and HEIGHT, 2 on a usage error.
"""

import array
import collections
import os
import re
import sys


def kind_of(path, flag):
    if flag:
        return flag
    name = os.path.basename(path)
    if re.fullmatch(r"sub[0-9]+\.raw", name):
        return "int16"
    if re.fullmatch(r"s[0-9]+\.raw", name):
        return "int32"
    return None


def main(argv):
    args = argv[1:]
    if args and args[0] in ("-h", "--help"):
        print(__doc__)
        return 0
    flag = None
    if args and args[0] in ("--int16", "--int32"):
        flag = args.pop(0)[2:]
    if len(args) not in (3, 4) or not args[1].isdigit() or not args[2].isdigit():
        print("usage: python3 tools/rawpic.py [--int16 | --int32] FILE WIDTH HEIGHT [OUT.pgm]", file=sys.stderr)
        return 2
    path, width, height = args[0], int(args[1]), int(args[2])
    out = args[3] if len(args) == 4 else os.path.splitext(path)[0] + ".pgm"
    kind = kind_of(path, flag)
    if kind is None:
        print("rawpic: %s is neither sN.raw nor subN.raw; give --int32 or --int16" % path, file=sys.stderr)
        return 2
    if width < 1 or height < 1:
        print("rawpic: WIDTH and HEIGHT must be at least 1", file=sys.stderr)
        return 2

    values = array.array("i" if kind == "int32" else "h")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        print("rawpic: %s" % e, file=sys.stderr)
        return 1
    expected = values.itemsize * width * height
    if len(data) != expected:
        side = int(round((len(data) / values.itemsize) ** 0.5))
        hint = ""
        if side * side * values.itemsize == len(data):
            hint = "; a square picture of this size is %d x %d (the run's -size)" % (side, side)
        print("rawpic: %s holds %d bytes, not %d x %d x %d = %d%s"
              % (path, len(data), values.itemsize, width, height, expected, hint), file=sys.stderr)
        return 1
    values.frombytes(data)
    if sys.byteorder != "little":
        values.byteswap()

    counts = collections.Counter(values)

    # grey level of each value: 0 black, the others spread over 64..255
    others = sorted(v for v in counts if v != 0)
    level = {0: 0}
    for rank, v in enumerate(others):
        level[v] = 64 + (rank * 191) // max(1, len(others) - 1)
    table = bytes(level[v] for v in values)
    rows = [table[y * width:(y + 1) * width] for y in range(height - 1, -1, -1)]
    try:
        with open(out, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (width, height))
            f.write(b"".join(rows))
    except OSError as e:
        print("rawpic: %s" % e, file=sys.stderr)
        return 1
    for v in sorted(counts):
        print("%d %d" % (v, counts[v]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
