// Synthetic scene for bench/vf_bench.sh: a 20 m x 20 m soil of 10 x 10
// quadrilaterals under a canopy of small triangular leaves between 0.5 m and
// 3 m, n polygons in all, with "optics.in", "optics.cat", "leaf_lad.in" and
// a "ref.in" asking for `directions` view-factor directions.
//
//   vf_gen <polygons> <directions>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/random.hpp"
#include "foundation/textio.hpp"

namespace {

constexpr int soil_cells = 10;  // soil quadrilaterals per side
constexpr float side = 20.0f;   // scene side, m
constexpr float leaf = 0.12f;   // leaf size, m

std::string xyz(float x, float y, float z) { return (textio::list() << x << y << z).str(); }

void optics_file(const std::string& name) {
  textio::writer w(name);
  for (const char* line : {" 2 2 1.0", " wavelengths 660 860", " soil", " 0.10 0.25", " 0.00 0.00", " leaf",
                           " 0.08 0.45", " 0.05 0.45"})
    w.record(line);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vf_gen <polygons> <directions>\n");
    return 2;
  }
  const std::int32_t n = std::atoi(argv[1]);
  const std::int32_t dirs = std::atoi(argv[2]);
  if (n <= soil_cells * soil_cells) {
    std::fprintf(stderr, "vf_gen: more than %d polygons needed\n", soil_cells * soil_cells);
    return 2;
  }

  textio::writer poly("poly.in");
  poly.record(textio::list() << side);
  poly.record(textio::list() << side);
  poly.record(textio::list() << n);
  const float cell = side / soil_cells;
  for (int i = 0; i < soil_cells; ++i) {
    for (int j = 0; j < soil_cells; ++j) {
      const float x = i * cell, y = j * cell;
      poly.record(" 4 1 0.10 0.0 0.25 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0");
      poly.record(xyz(x, y, 0.0f));
      poly.record(xyz(x + cell, y, 0.0f));
      poly.record(xyz(x + cell, y + cell, 0.0f));
      poly.record(xyz(x, y + cell, 0.0f));
    }
  }
  // leaves: random centres, inclinations and azimuths, reproducible
  rng::uniform g;
  for (std::int32_t k = soil_cells * soil_cells + 1; k <= n; ++k) {
    const float cx = 1.0f + (side - 2.0f) * rng::ranf(g), cy = 1.0f + (side - 2.0f) * rng::ranf(g);
    const float cz = 0.5f + 2.5f * rng::ranf(g);
    const float tilt = 1.2f * rng::ranf(g), turn = 6.2831853f * rng::ranf(g);
    poly.record(" 3 1 0.08 0.05 0.45 0.45 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0");
    for (int c = 0; c < 3; ++c) {
      const float a = turn + 2.0943951f * c;
      const float u = leaf * std::cos(a), v = leaf * std::sin(a);
      // the corner circle tilted about the leaf's own x axis
      poly.record(xyz(cx + u, cy + v * std::cos(tilt), cz + v * std::sin(tilt)));
    }
  }
  poly.close();

  optics_file("optics.in");
  optics_file("optics.cat");
  {
    textio::writer lad("leaf_lad.in");
    lad.record(" 2 18 1.0");
    lad.record(" leaf_angle_distributions");
    for (const char* name : {" soil", " leaf"}) {
      lad.record(name);
      lad.record(" 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1");
    }
  }
  {
    textio::writer ref("ref.in");
    ref.record(" 30.0 120.0");
    ref.record(textio::list() << dirs);
    for (const char* line :
         {" 0.2 0.3", " 1000.0 800.0", " 1.0", " 0.0001 200", " 0.0", " 0.0", " 0.0", " 0", " 1.5", " 10.0"})
      ref.record(line);
  }
  return 0;
}
