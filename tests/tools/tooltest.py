"""Shared set-up of the tests of the user tools: where the programs, the
tools and the examples are, and running a program in a working directory."""

import os
import shutil
import subprocess
import tempfile

SOURCE = os.environ.get("CANOPY_SOURCE", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BIN = os.environ.get("CANOPY_BIN", os.path.join(SOURCE, "build", "apps"))
TOOLS = os.path.join(SOURCE, "tools")
EXAMPLES = os.path.join(SOURCE, "examples")


def env():
    """The environment of a run: the programs under test first on the PATH."""
    e = dict(os.environ)
    e["PATH"] = BIN + os.pathsep + e.get("PATH", "")
    return e


def run(args, cwd, check=True):
    """Runs a command in cwd; returns (status, stdout, stderr)."""
    p = subprocess.run(args, cwd=cwd, env=env(), stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if check and p.returncode != 0:
        raise AssertionError("%s in %s ended with status %d:\n%s\n%s"
                             % (" ".join(args), cwd, p.returncode, p.stdout[-2000:], p.stderr[-2000:]))
    return p.returncode, p.stdout, p.stderr


def program(name, cwd, *words, log=None):
    """Runs one of the three programs in cwd, its console kept in log when given."""
    status, out, err = run([os.path.join(BIN, name)] + list(words), cwd)
    if log:
        with open(os.path.join(cwd, log), "w") as f:
            f.write(out + err)
    return out


def copy_example(name, dest, directions=None):
    """A working directory holding the files of an example; "ref.in" record 2
    (the direction count) set to `directions` when given."""
    os.makedirs(dest, exist_ok=True)
    for f in os.listdir(os.path.join(EXAMPLES, name)):
        shutil.copy2(os.path.join(EXAMPLES, name, f), dest)
    if directions is not None:
        set_directions(dest, directions)
    return dest


def set_directions(dest, n):
    path = os.path.join(dest, "ref.in")
    with open(path, "rb") as f:
        recs = f.read().split(b"\n")
    rest = recs[1].lstrip().split(None, 1)
    recs[1] = (str(n).encode() + (b" " + rest[1] if len(rest) > 1 else b"\r"))
    with open(path, "wb") as f:
        f.write(b"\n".join(recs))


def tempdir(test):
    d = tempfile.mkdtemp(prefix="canopy-tools-")
    test.addCleanup(shutil.rmtree, d, True)
    return d


def class_tempdir(cls):
    d = tempfile.mkdtemp(prefix="canopy-tools-")
    cls.addClassCleanup(shutil.rmtree, d, True)
    return d


def numbers(path):
    """Every number of a text file, in order, for comparisons within rounding."""
    out = []
    with open(path, encoding="latin-1") as f:
        for word in f.read().split():
            try:
                out.append(float(word))
            except ValueError:
                pass
    return out
