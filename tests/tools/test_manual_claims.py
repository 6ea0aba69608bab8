"""Claims of the manual that can be held to the source tree without a run:
the direction limits of the view-factor runs, the threshold that the
solver takes for bands of large source terms, and the direction counts of
the examples."""

import sys

sys.dont_write_bytecode = True

import glob  # noqa: E402
import os  # noqa: E402
import re  # noqa: E402
import unittest  # noqa: E402

from tooltest import SOURCE  # noqa: E402


def read(*parts):
    with open(os.path.join(SOURCE, *parts), encoding="utf-8") as f:
        return f.read()


def constant(path, name):
    """The value of `inline constexpr std::int32_t NAME = VALUE;` in a source file."""
    m = re.search(r"constexpr\s+std::int32_t\s+%s\s*=\s*(\d+)\s*;" % re.escape(name), read(path))
    if not m:
        raise AssertionError("%s: no constant %s" % (path, name))
    return int(m.group(1))


# Where the manual states the largest direction count of a view-factor run:
# page, and a pattern whose groups are the limit of a finite scene and that
# of the infinite scene ("inf").
DIRECTION_LIMITS = [
    ("docs/inputs.md", r"\| 2 \| nn \|[^|]*?1 to (\d+) for a finite scene, 1 to (\d+) for the infinite scene"),
    ("docs/limits.md", r"(\d+) view-factor directions of a finite scene and (\d+)\s+of the infinite scene"),
    ("docs/messages.md", r'\| "number of dir\. too large" \| [^|]*?more than (\d+) directions, or more than (\d+) '
     r'with "inf"'),
]

# Where the manual states the threshold of bands of large source terms: page,
# and a pattern with the groups "mean" (the mean source term above which it
# applies) and "eps" (the threshold).
LARGE_SOURCE_THRESHOLD = [
    ("docs/inputs.md", r"mean source term \(over all facets[^)]*\) exceeds (?P<mean>[\d.]+) is solved to "
     r"(?P<eps>[\d.]+) instead"),
    ("docs/messages.md", r'\| "\s*>>modify eps=" (?P<eps>[\d.]+) \| the mean source term of the band \(over all '
     r"facets\) exceeds (?P<mean>[\d.]+),"),
    ("docs/reference.md", r"or (?P<eps>[\d.]+)\s+from the first band whose mean source term exceeds (?P<mean>[\d.]+)"),
]


class ManualClaims(unittest.TestCase):
    def test_direction_limits_are_those_of_the_code(self):
        finite = constant(os.path.join("src", "viewfactors", "direction_loop.hpp"), "max_directions")
        infinite = constant(os.path.join("src", "viewfactors", "infinite_scene.hpp"), "maxdir")
        for page, pattern in DIRECTION_LIMITS:
            m = re.search(pattern, read(page), re.S)
            self.assertIsNotNone(m, "%s: the statement of the direction limits is not found (pattern %r)"
                                 % (page, pattern))
            self.assertEqual((int(m.group(1)), int(m.group(2))), (finite, infinite),
                             "%s states %s directions at most (finite, infinite); the runs take %d and %d"
                             % (page, m.groups(), finite, infinite))

    def test_threshold_of_large_source_terms_is_that_of_the_code(self):
        code = read("src", "solver", "band_solution.cpp")
        m = re.search(r"if \(start\.meansol > ([\d.]+)f\) \{\s*eps = ([\d.]+)f;", code)
        self.assertIsNotNone(m, "src/solver/band_solution.cpp: the switch of the threshold is not found")
        mean, eps = float(m.group(1)), float(m.group(2))
        for page, pattern in LARGE_SOURCE_THRESHOLD:
            found = re.search(pattern, " ".join(read(page).split()))
            self.assertIsNotNone(found, "%s: the threshold of large source terms is not found (pattern %r)"
                                 % (page, pattern))
            self.assertEqual((float(found.group("mean")), float(found.group("eps"))), (mean, eps),
                             "%s: a mean source term above %s gives %s; the solver switches above %g to %g"
                             % (page, found.group("mean"), found.group("eps"), mean, eps))

    def test_direction_counts_of_the_examples(self):
        counts = {}
        for ref in sorted(glob.glob(os.path.join(SOURCE, "examples", "*", "ref.in"))):
            with open(ref, encoding="latin-1") as f:
                counts[os.path.basename(os.path.dirname(ref))] = int(f.read().splitlines()[1].split()[0])
        m = re.search(r'record 2 of "ref\.in" \((\d+) in the examples, (\d+) in `examples/(\w+)`\)',
                      " ".join(read("docs", "running.md").split()))
        self.assertIsNotNone(m, "docs/running.md: the direction count of the examples is not stated")
        usual, other, folder = int(m.group(1)), int(m.group(2)), m.group(3)
        self.assertEqual(counts.get(folder), other, "examples/%s asks for %s directions" % (folder, counts.get(folder)))
        rest = {name: c for name, c in counts.items() if name != folder}
        self.assertEqual(set(rest.values()), {usual}, "direction counts of the other examples: %s" % rest)


if __name__ == "__main__":
    unittest.main()
