"""The example files that the manual shows ("Example (`examples/DIR/FILE`...)"
followed by a fenced block) must be those of examples/: a whole file as it
stands, or an excerpt whose parts, separated by "...", are runs of
consecutive records of the file in the file's order."""

import sys

sys.dont_write_bytecode = True

import glob  # noqa: E402
import os  # noqa: E402
import re  # noqa: E402
import unittest  # noqa: E402

from tooltest import SOURCE  # noqa: E402

EXAMPLE = re.compile(r"Example \(`(examples/[^`]+)`")


def shown_examples(path):
    """(line number, example file, records of the block) of every example
    block of a manual page."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found, pending, i = [], None, 0
    while i < len(lines):
        line = lines[i]
        m = EXAMPLE.search(line)
        if m:
            pending = (i + 1, m.group(1))
        elif line.startswith("#"):
            pending = None
        elif line.startswith("```") and pending:
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            found.append((pending[0], pending[1], lines[i + 1:j]))
            pending, i = None, j
        i += 1
    return found


def parts(records):
    """The runs of records between the "..." lines of a block."""
    runs, run = [], []
    for r in records:
        if r.strip() == "...":
            runs.append(run)
            run = []
        else:
            run.append(r.strip())
    runs.append(run)
    return [r for r in runs if r]


def mismatch(shown, actual):
    """None when the block shows the file (whole, or in excerpts); else why not."""
    actual = [r.strip() for r in actual]
    runs = parts(shown)
    if len(runs) == 1 and not any(r.strip() == "..." for r in shown):
        if runs[0] != actual:
            for k, (a, b) in enumerate(zip(runs[0], actual), start=1):
                if a != b:
                    return "record %d shows %r, the file holds %r" % (k, a, b)
            return "the block shows %d records, the file holds %d" % (len(runs[0]), len(actual))
        return None
    at = 0
    for run in runs:
        k = next((k for k in range(at, len(actual) - len(run) + 1) if actual[k:k + len(run)] == run), None)
        if k is None:
            return "the excerpt beginning %r is not a run of the file's records after record %d" % (run[0], at)
        at = k + len(run)
    return None


class ManualExamples(unittest.TestCase):
    def test_mismatch_finds_a_changed_record_and_accepts_excerpts(self):
        actual = ["3 1.0", "title", "a", "1 2", "b", "3 4"]
        self.assertIsNone(mismatch(actual, actual))
        self.assertIsNone(mismatch(["3 1.0", "title", "...", "b", "3 4"], actual))
        self.assertIn("record 4", mismatch(["3 1.0", "title", "a", "1 5", "b", "3 4"], actual))
        self.assertIn("shows 2 records", mismatch(["3 1.0", "title"], actual))
        # the parts of an excerpt must keep the file's order
        self.assertIsNotNone(mismatch(["b", "3 4", "...", "a", "1 2"], actual))

    def test_every_example_block_shows_its_file(self):
        pages = sorted(glob.glob(os.path.join(SOURCE, "docs", "*.md"))) + [os.path.join(SOURCE, "examples", "README.md")]
        seen = []
        for page in pages:
            for line, name, records in shown_examples(page):
                where = "%s line %d (%s)" % (os.path.relpath(page, SOURCE), line, name)
                seen.append(where)
                path = os.path.join(SOURCE, name)
                self.assertTrue(os.path.isfile(path), where + ": no such file")
                with open(path, encoding="latin-1") as f:
                    why = mismatch(records, f.read().splitlines())
                self.assertIsNone(why, where + ": " + str(why))
        # the pages show example files; none found means the pattern went stale
        self.assertTrue(seen, "no \"Example (`examples/...`\" block found in docs/")


if __name__ == "__main__":
    unittest.main()
