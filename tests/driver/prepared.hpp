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

#include "driver/cmdline.hpp"
#include "driver/getpol.hpp"
#include "driver/sharing.hpp"
#include "driver/sizing.hpp"
#include "foundation/sharedef.hpp"
#include "support/scratch.hpp"

namespace testing_driver {

using state::point3;

// One polygon of a test scene; solid soil unless said otherwise.
struct test_poly {
  std::vector<point3> v;   // 3 or 4 corners
  bool leaf = false;       // optics of the "leaf" category instead of "soil"
  float plai = 0.0f;       // porous attributes
  float plsize = 0.0f;
};

inline std::string poly_in(const std::vector<test_poly>& polys) {
  std::ostringstream o;
  o << "10.0\n10.0\n" << polys.size() << "\n";
  for (const auto& p : polys) {
    o << p.v.size() << (p.leaf ? " 1 0.08 0.05 0.45 0.45 0.0 0.0 " : " 1 0.10 0.0 0.25 0.0 0.0 0.0 ") << p.plai
      << " 1 0.8 1.5 " << p.plsize << " 0.1\n";
    for (const auto& c : p.v) o << c[0] << " " << c[1] << " " << c[2] << "\n";
  }
  return o.str();
}

inline const char* optics_two = "2 2 1.0\nwl 660 860\nsoil\n0.10 0.25\n0.00 0.00\nleaf\n0.08 0.45\n0.05 0.45\n";

// "ref.in" with the mapping override xa (scale), xb, xd (offsets) in records 7 to 9.
inline std::string ref_in(float xa = 0.0f, float xb = 0.0f, float xd = 0.0f) {
  std::ostringstream o;
  o << "45.0 120.0\n200\n0.2 0.3\n1000 800\n1.0\n0.0001 200\n" << xa << "\n" << xb << "\n" << xd << "\n0\n1.5\n10\n";
  return o.str();
}

inline void put(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// Writes "poly.in", "optics.in", "optics.cat" (leaving any "cat.rt" as it is) and "ref.in".
inline void put_scene(const std::vector<test_poly>& polys, const std::string& ref = ref_in()) {
  put("poly.in", poly_in(polys));
  put("optics.in", optics_two);
  std::string cat = optics_two;
  cat.replace(cat.find("wl 660 860"), 10, "reference");
  put("optics.cat", cat);
  put("ref.in", ref);
}

// The shared state after steps 1 to 12 of a run (command line, sizes,
// allocation, clearing, scene reader, pixel mapping, shared vertices and edges).
struct prepared {
  std::unique_ptr<state::sharedef> s = std::make_unique<state::sharedef>();
  driver::switches sw;
  driver::run_sizes z;
  std::int32_t jj = 0, npoly = 0;
  float dx = 0, dy = 0, a = 0, b = 0, c = 0, d = 0, delx = 0, dely = 0;
  std::array<float, 4> smin{1e7f, 1e7f, 1e7f, 1e7f};
  std::array<float, 4> smax{-1e7f, -1e7f, -1e7f, -1e7f};

  explicit prepared(const std::vector<std::string>& words) {
    const support::outcome o = support::run([&] {
      driver::start_values(sw, *s);
      driver::parse_words(words, sw, *s);
      z = driver::read_sizes(*s, sw.loadb);
      driver::allocate_all(*s, z);
      driver::clear_all(*s, z);
      npoly = z.n;
      driver::getpol(*s, "poly.in", jj, npoly, dx, dy, z.maxpoint, smin, smax);
      driver::map_and_share(*s, z.maxpoint, jj, npoly, z.maxhash, a, b, c, d, delx, dely, dx, dy, smin, smax);
    });
    if (o.end) ADD_FAILURE() << "the front end ended the run: " << o.end->message << "\n" << o.out;
  }
};

}  // namespace testing_driver
