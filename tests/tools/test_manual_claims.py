"""Claims of the manual that can be held to the source tree without a run:
the direction limits of the view-factor runs, the threshold that the
solver takes for bands of large source terms, the direction counts of the
examples, the help lines of `scanopy` that the manual explains, the crowns
of examples/crowns that the solver sweeps as solid, the one place that
gives the build time, and plain words on the pages a user reads (what the
system does, in the user's terms: no routine of the code named there, no
phrase that describes another system)."""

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


def pages():
    """(name, text) of every page of the manual and of the two READMEs."""
    names = sorted(os.path.relpath(p, SOURCE) for p in glob.glob(os.path.join(SOURCE, "docs", "*.md")))
    return [(n, read(n)) for n in names + ["README.md", os.path.join("examples", "README.md")]]


def constant(path, name):
    """The value of `inline constexpr std::int32_t NAME = VALUE;` in a source file."""
    m = re.search(r"constexpr\s+std::int32_t\s+%s\s*=\s*(\d+)\s*;" % re.escape(name), read(path))
    if not m:
        raise AssertionError("%s: no constant %s" % (path, name))
    return int(m.group(1))


def routines():
    """Every routine name of the "Routines:" lists that open the files of src/."""
    names = set()
    for path in glob.glob(os.path.join(SOURCE, "src", "**", "*.[ch]pp"), recursive=True):
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for i, line in enumerate(lines):
            if not line.startswith("// Routines:"):
                continue
            names.update(re.findall(r"`([A-Za-z_][A-Za-z_0-9]*)`", line))
            # the list goes on over the comment lines that follow it
            for more in lines[i + 1:]:
                if not more.startswith("//") or not more[2:].strip() or "`" not in more:
                    break
                names.update(re.findall(r"`([A-Za-z_][A-Za-z_0-9]*)`", more))
    return names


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

# Phrases that describe another system than this one, or its past.
OTHER_SYSTEM = [
    r"\bolder (scan converters?|geometry|view|picture|routines?)\b", r"\bthe older \w+ routines\b",
    r"\bis still read\b", r"\bno such programs\b", r"\bthe shoot model it fed\b", r"\bthey ran the external\b",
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
        code = read("src", "solver", "band_solution.hpp")
        values = [re.search(r"constexpr\s+float\s+%s\s*=\s*([\d.]+)f\s*;" % name, code)
                  for name in ("lowering_mean", "lowered_tolerance")]
        self.assertTrue(all(values), "src/solver/band_solution.hpp: the switch of the threshold is not found")
        mean, eps = float(values[0].group(1)), float(values[1].group(1))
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

    def test_help_lines_of_scanopy_are_explained(self):
        help_text = read("src", "scanopy", "command_line.cpp")
        examples = re.findall(r'"\s*>> (scanopy\.exe [^"]*)"', help_text)
        self.assertTrue(examples, "src/scanopy/command_line.cpp: no example line of the help found")
        page = read("docs", "running.md")
        explained = re.findall(r'^\| "(scanopy\.exe [^"]*)" \|', page, re.M)
        self.assertEqual(sorted(explained), sorted(examples),
                         "docs/running.md: the table of the help's example lines differs from the help")
        # the help's own words for the modes, quoted in the paragraph before the table
        m = re.search(r"The help of `scanopy` names the modes in words of its own\.(.*?)\n\n", page, re.S)
        self.assertIsNotNone(m, "docs/running.md: the paragraph on the help's words is not found")
        phrases = [" ".join(q.split()) for q in re.findall(r'"([^"]+)"', m.group(1)) if q.split()[1:]]
        self.assertTrue(phrases)
        help_lines = re.findall(r'^\s*"([^"]*)",$', help_text, re.M)
        for q in phrases:
            self.assertTrue(any(q in line for line in help_lines),
                            "docs/running.md quotes \"%s\", which no help line holds" % q)

    def test_crowns_example_says_which_crowns_fluxeq_sweeps_as_solid(self):
        code = read("src", "solver", "band_solution.cpp")
        m = re.search(r"return pl > 0\.0f && pl < ([\d.]+)f;", code)
        self.assertIsNotNone(m, "src/solver/band_solution.cpp: the porous limit of the sweeps is not found")
        limit = float(m.group(1))
        records = [r.split() for r in read("examples", "crowns", "poly.in").splitlines()]
        headers = [h for h in records if len(h) == 14]
        crowns = sorted(float(h[8]) for h in headers if 0.1 <= float(h[8]) < 0.9)
        said = re.search(r"Only two of its crowns, of leaf area index ([\d.]+) and ([\d.]+), are porous in "
                         r"every step: `fluxeq` sweeps the crowns of ([\d.]+) and ([\d.]+) as solid",
                         " ".join(read("examples", "README.md").split()))
        self.assertIsNotNone(said, "examples/README.md: the crowns that fluxeq sweeps as solid are not named")
        porous, solid = [float(x) for x in said.groups()[:2]], [float(x) for x in said.groups()[2:]]
        self.assertEqual(porous, [c for c in crowns if c < limit], "crowns of examples/crowns: %s" % crowns)
        self.assertEqual(solid, [c for c in crowns if c >= limit], "crowns of examples/crowns: %s" % crowns)

    def test_the_build_time_is_stated_once(self):
        building = read("docs", "building.md")
        self.assertRegex(building, r"## Build time\n\nA clean configure and build[^#]*?about [\d.]+ minutes",
                         "docs/building.md: no build time")
        # the other places point to it instead of giving a figure of their own
        pointers = [
            (os.path.join("docs", "README.md"),
             r"\(\[building\.md\]\(building\.md#build-time\) gives the time\)"),
            (os.path.join("examples", "run-chain.sh"), r'docs/building\.md, \\"Build time\\"'),
        ]
        for path, pattern in pointers:
            text = read(path)
            self.assertRegex(text, pattern, "%s does not point to the build time of docs/building.md" % path)
            own = re.search(r"[^\n]*\bminutes?\b[^\n]*", text)
            self.assertIsNone(own, "%s states a build time of its own: %s" % (path, own and own.group(0)))

    def test_user_pages_name_no_routine(self):
        names = routines()
        self.assertIn("gap_alldir", names, "the routine lists of src/ were not found")
        for page, text in pages():
            if page == os.path.join("docs", "architecture.md"):
                continue  # the page for developers: there the names belong
            for n, line in enumerate(text.splitlines(), start=1):
                named = [w for w in re.findall(r"`([A-Za-z_][A-Za-z_0-9]*)`", line) if w in names]
                self.assertFalse(named, "%s line %d names routines %s: say what they do" % (page, n, named))

    def test_pages_describe_this_system(self):
        for page, text in pages():
            flat = " ".join(text.split()).lower()
            for phrase in OTHER_SYSTEM:
                m = re.search(phrase, flat)
                self.assertIsNone(m, "%s: \"%s\": say what the system does" % (page, m and m.group(0)))


if __name__ == "__main__":
    unittest.main()
