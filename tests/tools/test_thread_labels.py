"""The label "threads" of the test executables whose tests run work on
several threads: the ThreadSanitizer pass of .ci/run builds the target
thread_tests and runs `ctest -L threads`, so an executable that loses the
label (declared without THREADS, or the label no longer reaching its tests)
would leave the pass silently.

A test source runs work on several threads when it
- starts threads itself: std::thread, std::jthread, std::async, or the
  worker runner (workers::for_each, for_each_in_order, touch_pages);
- hands a run a thread count that may be above one: CANOPY_THREADS set
  (support::scoped_env, setenv) to a whole number above 1 or to a value the
  test computes; a name bound by a loop over a braced list of texts counts by
  those texts, so a loop over refused values such as "abc" or "0" does not;
- or sets the thread count of a run's options or state (`.threads = n`, n
  not 1).
Every canopy_test(<name> ...) of tests/**/CMakeLists.txt with such a source
must be declared THREADS, and, in the build, each of its tests must carry
the label."""

import sys

sys.dont_write_bytecode = True

import json  # noqa: E402
import os  # noqa: E402
import re  # noqa: E402
import subprocess  # noqa: E402
import unittest  # noqa: E402

from tooltest import SOURCE, tempdir  # noqa: E402

CTEST = os.environ.get("CANOPY_CTEST")
BUILD = os.environ.get("CANOPY_BUILD")


def without_comments(text):
    """C++ text with its comments blanked, string literals kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def argument(text, at):
    """The argument expression that starts at text[at], up to the comma or
    closing parenthesis that ends it."""
    depth, i = 0, at
    while i < len(text):
        c = text[i]
        if c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == "," and depth == 0:
            break
        i += 1
    return text[at:i].strip()


def several(value):
    """True when a literal text is a thread count above one."""
    return value.isdigit() and int(value) > 1


def thread_count_may_exceed_one(expr, code):
    literal = re.fullmatch(r'"([^"\\]*)"', expr)
    if literal:
        return several(literal.group(1))
    name = re.fullmatch(r"[A-Za-z_]\w*", expr)
    if name:
        loops = re.findall(r"for\s*\(\s*(?:const\s+)?(?:char\s*\*|auto|std::string)\s*&?\s*" + expr +
                           r"\s*:\s*\{([^}]*)\}\s*\)", code)
        if loops:
            texts = [t for loop in loops for t in re.findall(r'"([^"\\]*)"', loop)]
            return any(several(t) for t in texts)
    return True  # computed in the test: any count


def reasons(text):
    """Why a test source runs work on several threads; empty when it does not."""
    code = without_comments(text)
    found = []
    for m in re.finditer(r"\bstd::(thread|jthread|async)\b", code):
        found.append("std::" + m.group(1))
    for m in re.finditer(r"\bworkers::(for_each_in_order|for_each|touch_pages)\s*\(", code):
        found.append("workers::" + m.group(1))
    for m in re.finditer(r'"CANOPY_THREADS"\s*,', code):
        expr = argument(code, m.end())
        if thread_count_may_exceed_one(expr, code):
            found.append("CANOPY_THREADS = " + expr)
    for m in re.finditer(r"\.threads\s*=(?!=)", code):
        expr = argument(code, m.end()).split(";")[0].strip()
        if expr != "1":
            found.append(".threads = " + expr)
    return sorted(set(found))


def declarations(root):
    """Every canopy_test(...) of tests/**/CMakeLists.txt: (name, THREADS given,
    source paths)."""
    found = []
    for folder, _, files in os.walk(os.path.join(root, "tests")):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt")) as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for m in re.finditer(r"\bcanopy_test\s*\(([^)]*)\)", text):
            words = m.group(1).split()
            if not words:
                continue
            name, rest = words[0], words[1:]
            sources, section = [], None
            for w in rest:
                if w in ("THREADS", "SLOW", "SOURCES", "LIBS"):
                    section = w
                elif section == "SOURCES":
                    sources.append(os.path.join(folder, w))
            found.append((name, "THREADS" in rest, sources))
    return found


def read(path):
    with open(path) as f:
        return f.read()


def unlabelled(root):
    """Lines naming each executable that runs work on several threads but is
    not declared THREADS, with the source and what it does."""
    problems = []
    for name, threads, sources in declarations(root):
        if threads:
            continue
        for path in sources:
            why = reasons(read(path))
            if why:
                problems.append("%s: %s runs work on several threads (%s), but %s is not declared "
                                "canopy_test(%s THREADS ...)" % (name, os.path.relpath(path, root),
                                                                 ", ".join(why), name, name))
    return problems


def threads_executables(root):
    result = set()
    for name, threads, sources in declarations(root):
        if threads or any(reasons(read(p)) for p in sources):
            result.add(name)
    return result


class ThreadLabels(unittest.TestCase):
    def test_every_executable_of_thread_tests_is_declared_threads(self):
        self.assertEqual(unlabelled(SOURCE), [])
        # the criterion finds the thread tests at all
        found = [n for n, threads, sources in declarations(SOURCE)
                 if any(reasons(read(p)) for p in sources)]
        self.assertIn("viewfactors_thread_tests", found)
        self.assertIn("e2e_parallel_runs", found)

    def test_every_test_of_them_carries_the_label_in_the_build(self):
        if not CTEST or not BUILD:
            self.skipTest("CANOPY_CTEST and CANOPY_BUILD name the build")
        p = subprocess.run([CTEST, "--test-dir", BUILD, "--show-only=json-v1"],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        labels = {}  # executable -> [labels of each of its tests]
        for t in json.loads(p.stdout)["tests"]:
            command = t.get("command") or []
            if not command:
                continue
            exe = os.path.basename(command[0])
            tl = []
            for prop in t.get("properties", []):
                if prop.get("name") == "LABELS":
                    tl = prop.get("value", [])
            labels.setdefault(exe, []).append("threads" in tl)
        for name in sorted(threads_executables(SOURCE)):
            with self.subTest(executable=name):
                self.assertIn(name, labels, "no test of %s in the build" % name)
                self.assertTrue(all(labels[name]), "tests of %s without the label threads" % name)

    def test_the_criterion(self):
        cases = [
            ("a thread started", "std::thread t([] {});", True),
            ("an async task", "auto f = std::async(std::launch::async, work);", True),
            ("the worker runner", "workers::for_each(n, 4, body);", True),
            ("items in order", "workers::for_each_in_order(n, threads, body);", True),
            ("several threads by the environment",
             'const support::scoped_env env("CANOPY_THREADS", "4");', True),
            ("a count computed in the test",
             'scoped_env("CANOPY_THREADS", std::to_string(n).c_str())', True),
            ("a count handed in",
             'void run(const char* threads) { scoped_env e("CANOPY_THREADS", threads); }', True),
            ("a loop over counts",
             'for (const char* n : {"1", "3"}) { scoped_env e("CANOPY_THREADS", n); }', True),
            ("a run's own thread count", "opt.threads = nthreads;", True),
            ("one thread by the environment",
             'const support::scoped_env one_thread("CANOPY_THREADS", "1");', False),
            ("refused values",
             'for (const char* value : {"abc", "0", "-3"}) {\n'
             '  scoped_env env("CANOPY_THREADS", value);\n}', False),
            ("a run's thread count of one", "sd.threads = 1;", False),
            ("named in a comment or a text only",
             '// CANOPY_THREADS = 4, std::thread\n'
             'const char* help = "CANOPY_THREADS=4 (environment)";', False),
            ("a comparison", "EXPECT_TRUE(sd.threads == 4);", False),
        ]
        for what, text, want in cases:
            with self.subTest(what):
                self.assertEqual(bool(reasons(text)), want, reasons(text))

    def test_a_lost_label_is_named(self):
        root = tempdir(self)
        folder = os.path.join(root, "tests", "viewfactors")
        os.makedirs(folder)
        with open(os.path.join(folder, "test_loop.cpp"), "w") as f:
            f.write('#include "support/env.hpp"\n'
                    'TEST(Loop, OneThread) { const support::scoped_env e("CANOPY_THREADS", "1"); }\n')
        with open(os.path.join(folder, "test_parallel.cpp"), "w") as f:
            f.write('TEST(Parallel, Same) { const support::scoped_env e("CANOPY_THREADS", "4"); }\n')
        cmake = ("canopy_test(viewfactors_tests\n  SOURCES\n    test_loop.cpp\n  LIBS viewfactors)\n"
                 "# the directions side by side\n"
                 "canopy_test(viewfactors_thread_tests %s\n  SOURCES\n    test_parallel.cpp\n"
                 "  LIBS viewfactors)\n")
        with open(os.path.join(folder, "CMakeLists.txt"), "w") as f:
            f.write(cmake % "THREADS")
        self.assertEqual(unlabelled(root), [])
        with open(os.path.join(folder, "CMakeLists.txt"), "w") as f:
            f.write(cmake % "")
        self.assertEqual(unlabelled(root), [
            "viewfactors_thread_tests: tests/viewfactors/test_parallel.cpp runs work on several threads "
            "(CANOPY_THREADS = \"4\"), but viewfactors_thread_tests is not declared "
            "canopy_test(viewfactors_thread_tests THREADS ...)"])
        # a thread test moved into an executable without the label
        with open(os.path.join(folder, "CMakeLists.txt"), "w") as f:
            f.write("canopy_test(viewfactors_tests\n  SOURCES\n    test_loop.cpp\n    test_parallel.cpp\n"
                    "  LIBS viewfactors)\n")
        self.assertEqual(len(unlabelled(root)), 1)
        self.assertIn("viewfactors_tests: tests/viewfactors/test_parallel.cpp", unlabelled(root)[0])


if __name__ == "__main__":
    unittest.main()
