"""tools/check-layers: the include layering of the sources, on the real tree and
on small temporary trees that break one rule each."""

import sys

sys.dont_write_bytecode = True

import os  # noqa: E402
import unittest  # noqa: E402

from tooltest import SOURCE, TOOLS, run, tempdir  # noqa: E402

CHECK = os.path.join(TOOLS, "check-layers")

# A tree that keeps every rule: raster uses porous and foundation, the
# folder's library links only what its row allows, and apps reach the top.
GOOD = {
    "src/foundation/textio.hpp": "#pragma once\n",
    "src/foundation/CMakeLists.txt": "add_library(foundation STATIC textio.cpp)\n",
    "src/foundation/textio.cpp": '#include "foundation/textio.hpp"\n',
    "src/state/shared_state.hpp": '#pragma once\n#include "foundation/textio.hpp"\n',
    "src/porous/elements.hpp": '#pragma once\n#include "state/shared_state.hpp"\n',
    "src/raster/images.hpp": "#pragma once\n",
    "src/raster/pair_scan.hpp": '#pragma once\n#include "raster/images.hpp"\n#include "porous/elements.hpp"\n',
    "src/raster/pair_scan.cpp": '#include "raster/pair_scan.hpp"\n#include "scan_walk.hpp"\n',
    "src/raster/scan_walk.hpp": "#pragma once\n",
    "src/raster/CMakeLists.txt": "# links porous\nadd_library(raster STATIC pair_scan.cpp)\n"
                                 "target_link_libraries(raster PUBLIC porous state foundation canopy_flags)\n",
    "src/scanopy/CMakeLists.txt": "add_library(scanopy_lib STATIC run.cpp)\n",
    "apps/scanopy.cpp": '#include "foundation/textio.hpp"\nint main() { return 0; }\n',
    "apps/CMakeLists.txt": "add_executable(scanopy scanopy.cpp)\ntarget_link_libraries(scanopy PRIVATE scanopy_lib)\n",
}


def make_tree(test, changes):
    root = tempdir(test)
    files = dict(GOOD)
    files.update(changes)
    for rel, text in files.items():
        if text is None:
            continue
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    return root


def check(root):
    status, out, err = run([sys.executable, CHECK, root], root, check=False)
    return status, out + err


class CheckLayers(unittest.TestCase):
    def test_real_tree_keeps_its_layers(self):
        status, said = check(SOURCE)
        self.assertEqual(status, 0, said)
        self.assertIn("no cycle", said)

    def test_good_tree_passes(self):
        status, said = check(make_tree(self, {}))
        self.assertEqual(status, 0, said)

    def test_each_broken_rule_is_named_with_file_and_include(self):
        cases = [
            ("upward include",
             {"src/porous/elements.hpp": '#pragma once\n#include "raster/images.hpp"\n'},
             ['src/porous/elements.hpp:2: #include "raster/images.hpp": porous may not use raster']),
            ("ground floor includes a program folder",
             {"src/foundation/textio.cpp": '#include "scanopy/run.hpp"\n', "src/scanopy/run.hpp": "\n"},
             ['src/foundation/textio.cpp:1: #include "scanopy/run.hpp": foundation may not use scanopy']),
            ("app reaching a folder off its row",
             {"apps/scanopy.cpp": '#include "raster/images.hpp"\n'},
             ['apps/scanopy.cpp:1: #include "raster/images.hpp": apps may not use raster']),
            ("include of no file",
             {"src/raster/images.hpp": '#pragma once\n#include "raster/gone.hpp"\n'},
             ['src/raster/images.hpp:2: #include "raster/gone.hpp": no such file']),
            ("folder without a row",
             {"src/newthing/a.hpp": "#pragma once\n"},
             ["src/newthing: a folder without a row"]),
            ("link off the row",
             {"src/porous/CMakeLists.txt": "add_library(porous STATIC a.cpp)\n"
                                           "target_link_libraries(porous PUBLIC raster state foundation)\n"},
             ["src/porous/CMakeLists.txt: porous links raster: porous may not use raster"]),
            ("cycle of two files within one folder",
             {"src/raster/images.hpp": '#pragma once\n#include "raster/pair_scan.hpp"\n'},
             ['include cycle: src/raster/images.hpp:2: #include "raster/pair_scan.hpp" -> '
              'src/raster/pair_scan.hpp:2: #include "raster/images.hpp"']),
            ("cycle through a bare include",
             {"src/raster/scan_walk.hpp": '#pragma once\n#include "pair_scan.hpp"\n',
              "src/raster/pair_scan.hpp": '#pragma once\n#include "scan_walk.hpp"\n'},
             ["include cycle: src/raster/pair_scan.hpp:2", 'src/raster/scan_walk.hpp:2: #include "pair_scan.hpp"']),
            ("file including itself",
             {"src/state/shared_state.hpp": '#pragma once\n#include "state/shared_state.hpp"\n'},
             ['include cycle: src/state/shared_state.hpp:2: #include "state/shared_state.hpp"']),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                status, said = check(make_tree(self, changes))
                self.assertEqual(status, 1, said)
                for text in expected:
                    self.assertIn(text, said)
                self.assertNotIn("no cycle", said)

    def test_commented_include_and_comment_in_cmake_are_ignored(self):
        root = make_tree(self, {
            "src/porous/elements.hpp": '#pragma once\n// #include "raster/images.hpp"\n',
            "src/porous/CMakeLists.txt": "add_library(porous STATIC a.cpp)\n"
                                         "target_link_libraries(porous PUBLIC state # not raster\n foundation)\n",
        })
        status, said = check(root)
        self.assertEqual(status, 0, said)


if __name__ == "__main__":
    unittest.main()
