// Texts of the scene and settings files of scanopy for tests: "poly.in"
// from a list of polygons of two categories (soil and leaf), the matching
// "optics.in" and "optics.cat", and "ref.in" with an optional pixel-mapping
// override.
#pragma once

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace support {

using point = std::array<float, 3>;  // x, y, z, m

// One polygon of a test scene; solid soil unless said otherwise.
struct test_poly {
  std::vector<point> v;  // 3 or 4 corners
  bool leaf = false;      // optics of the "leaf" category instead of "soil"
  float plai = 0.0f;      // porous attributes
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

// Writes a file of the current directory.
inline void put(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

inline std::string optics_cat_two() {
  std::string cat = optics_two;
  cat.replace(cat.find("wl 660 860"), 10, "reference");
  return cat;
}

}  // namespace support
