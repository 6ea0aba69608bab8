// Scenes for the scene-preparation tests: writers of the input files and the
// run sequence of scanopy up to the vertex and edge sharing, in process, in
// the current (scratch) directory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scanopy/command_line.hpp"
#include "scanopy/sizing.hpp"
#include "scene/scene_reader.hpp"
#include "scene/shared_vertices.hpp"
#include "state/shared_state.hpp"
#include "support/scene_text.hpp"
#include "support/scratch.hpp"

namespace testing_scanopy {

using state::point3;

using support::optics_two;
using support::poly_in;
using support::put;
using support::ref_in;
using support::test_poly;

// Writes "poly.in", "optics.in", "optics.cat" (leaving any "cat.rt" as it is) and "ref.in".
inline void put_scene(const std::vector<test_poly>& polys, const std::string& ref = ref_in()) {
  put("poly.in", poly_in(polys));
  put("optics.in", optics_two);
  put("optics.cat", support::optics_cat_two());
  put("ref.in", ref);
}

// The shared state after steps 1 to 12 of a run (command line, sizes,
// allocation, clearing, scene reader, pixel mapping, shared vertices and edges).
struct prepared {
  std::unique_ptr<state::sharedef> s = std::make_unique<state::sharedef>();
  scanopy::switches sw;
  scanopy::run_sizes z;
  std::int32_t jj = 0, npoly = 0;
  float dx = 0, dy = 0, a = 0, b = 0, c = 0, d = 0, delx = 0, dely = 0;
  std::array<float, 4> smin{1e7f, 1e7f, 1e7f, 1e7f};
  std::array<float, 4> smax{-1e7f, -1e7f, -1e7f, -1e7f};

  explicit prepared(const std::vector<std::string>& words) {
    const support::outcome o = support::run([&] {
      scanopy::start_values(sw, *s);
      scanopy::parse_words(words, sw, *s);
      z = scanopy::read_sizes(*s, sw.loadb);
      scanopy::allocate_all(*s, z);
      scanopy::clear_all(*s, z);
      npoly = z.n;
      scene::getpol(*s, "poly.in", jj, npoly, dx, dy, z.maxpoint, smin, smax);
      scene::map_and_share(*s, z.maxpoint, jj, npoly, z.maxhash, a, b, c, d, delx, dely, dx, dy, smin, smax);
    });
    if (o.end) ADD_FAILURE() << "the front end ended the run: " << o.end->message << "\n" << o.out;
  }
};

}  // namespace testing_scanopy
