#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "foundation/random.hpp"
#include "raster/point_rendering.hpp"
#include "scene.hpp"
#include "support/arrays.hpp"
#include "support/refusal.hpp"
#include "support/scratch.hpp"

using rastertest::porous_attr;
using rastertest::scene;

namespace {

constexpr float deg30 = 0.52359877f;

// A 40 x 40 picture at 10 pixels per metre, the scene centre on pixel (20, 20).
struct gap_scene : scene {
  gap_scene() : scene(40, 10.0f, 20.0f) {}

  struct result {
    std::int32_t jarea = -1;
    std::int32_t calls = 0;
    int nl = 0;
  };

  result crown(std::int32_t k, double gap, bool dovf = false, float zen = 0.0f, float azim = 0.0f) {
    result r;
    const std::int32_t before = ibase;
    raster::plotgapobj(s, zen, azim, r.nl, k, ibase, s.pic, n, maxhash, r.jarea, gap, dovf);
    r.calls = ibase - before;
    return r;
  }
  result trunk(std::int32_t k, bool dovf = false, float zen = 0.0f, float azim = 0.0f) {
    result r;
    const std::int32_t before = ibase;
    raster::plotgaptrunk(s, zen, azim, r.nl, k, ibase, s.pic, n, maxhash, r.jarea, 0.0, dovf);
    r.calls = ibase - before;
    return r;
  }

  // Texture discs of category 1, offsets from the polygon's lower-left corner.
  void discs(const std::vector<state::point3>& d, float period = 100.0f) {
    s.ntexture = 1;
    s.ntextures[1] = static_cast<std::int16_t>(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) s.texture[1][i + 1] = d[i];
    s.xytextures[1] = {period, period};
  }

  // Every pixel holding id k, with its code.
  std::vector<std::pair<std::pair<int, int>, int>> drawn(std::int32_t k) const {
    std::vector<std::pair<std::pair<int, int>, int>> out;
    for (int y = 0; y <= s.mypic; ++y)
      for (int x = 0; x <= s.mxpic; ++x)
        if (id(x, y) == k) out.push_back({{x, y}, code(x, y)});
    return out;
  }
};

// Crown attributes: L = 2, a layer 0.1 m high.
porous_attr crown_attr(std::int32_t ilad = 1) {
  porous_attr a;
  a.plai = 2.0f;
  a.ph = 0.1f;
  a.pr = 1.0f;
  a.ilad = ilad;
  return a;
}

}  // namespace

// The worked example: L = 2, A = 1 m^2 horizontal, gap 0.5, 10 pixels per
// metre, no discs: trunc(0.5 * 2 * 1 * 100) = 100 points of code 1, all over
// the square, all counted in crsubleaf row 1; the seed is the polygon's.
TEST(Plotgapobj, HundredPointCrown) {
  gap_scene g;
  porous_attr a = crown_attr();
  const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.0f, a);
  state::allocate_subleaf(g.s, 3000, g.n);
  const auto r = g.crown(k, 0.5);
  EXPECT_EQ(r.jarea, 100);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.nl, 4);
  EXPECT_EQ(g.s.crsubleaf(1, k), 100.0f);
  EXPECT_EQ(g.s.iseed, k + 100000);
  const auto px = g.drawn(k);
  EXPECT_GT(px.size(), 50u);  // some points share a pixel, most do not
  EXPECT_LE(px.size(), 100u);
  for (const auto& [xy, code] : px) {
    EXPECT_EQ(code, 1);
    EXPECT_GE(xy.first, 15);  // the square spans 0.5 m = 5 pixels about pixel 20
    EXPECT_LE(xy.first, 25);
    EXPECT_GE(xy.second, 15);
    EXPECT_LE(xy.second, 25);
  }
}

// A crown tilted 60 degrees (|n_z| = 0.5) of the same area draws half the
// points: the count is the projected leaf area seen from above.
TEST(Plotgapobj, TiltedCrownCountsItsHorizontalShare) {
  gap_scene g;
  const float c = 0.25f, s = 0.4330127f;  // half side times cos 60 and sin 60
  const std::int32_t k = g.add({{-c, -0.5f, -s}, {c, -0.5f, s}, {c, 0.5f, s}, {-c, 0.5f, -s}}, crown_attr());
  EXPECT_NEAR(std::fabs(g.s.pnorm[k][2]), 0.5f, 1e-6f);
  EXPECT_NEAR(g.crown(k, 0.5).jarea, 50, 1);
}

// The points depend on the polygon only: drawn again after other draws of
// the generator, they land on the same pixels at the same depths.
TEST(Plotgapobj, SamePointsEveryTime) {
  gap_scene g;
  porous_attr a = crown_attr();
  a.plai = 3.0f;
  g.add_square(0.0f, 0.0f, 0.0f, 1.0f);
  const std::int32_t k = g.add_square(0.2f, 0.0f, 0.3f, 1.2f, a);
  g.crown(k, 0.4, false, deg30, 1.0f);
  const auto pic = support::values_of(g.s.pic);
  const auto zb = support::values_of(g.s.zbuffer);
  g.clear();
  for (int i = 0; i < 7; ++i) rng::ranf(g.s.generator);
  g.crown(k, 0.4, false, deg30, 1.0f);
  EXPECT_EQ(support::values_of(g.s.pic), pic);
  EXPECT_EQ(support::values_of(g.s.zbuffer), zb);
}

// Depth test of crown points over a picture owned by polygon 2 at one
// depth: a point wins where it is nearer (farther in the reverse
// projection), and only a winning point over an owned pixel reports
// (-ics, owner). Every point inside the picture counts, winner or not. In
// image mode only a winning point leaves its code, its number while a
// reflectance run draws: the owner's codes stay where the crown lost.
TEST(Plotgapobj, DepthTestAndPairs) {
  struct depth_case {
    const char* what;
    std::int32_t owner;  // id filling the picture, 0 for none
    float owner_depth;   // points lie at depths 0 .. 0.1
    bool reverse;
    bool wins;
  } cases[] = {
      {"empty picture", 0, 5.0f, false, true},        {"owner farther", 2, -1.0f, false, true},
      {"owner nearer", 2, 5.0f, false, false},        {"reverse, owner farther", 2, -1.0f, true, false},
      {"reverse, owner nearer", 2, 5.0f, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gap_scene g;
    porous_attr a = crown_attr();
    const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.0f, a);
    g.add_square(0.0f, 0.0f, -3.0f, 4.0f);  // the owner
    std::fill(g.s.pic.begin(), g.s.pic.end(), c.owner);
    std::fill(g.s.zbuffer.begin(), g.s.zbuffer.end(), c.owner_depth);
    g.s.reverse_project = c.reverse;
    const auto r = g.crown(-k, 0.5, true);
    EXPECT_EQ(r.jarea, 100);
    const std::size_t taken = g.drawn(-k).size();
    if (c.wins) {
      EXPECT_GT(taken, 50u);
    } else {
      EXPECT_EQ(taken, 0u);
    }
    // the first point on each pixel of 2 reports (k, 2), the drawn id -k
    // reversed; later winners on that pixel meet the crown itself (a self view)
    std::map<std::pair<int, int>, int> want;
    if (c.wins && c.owner != 0) want[{k, c.owner}] = static_cast<int>(taken);
    EXPECT_EQ(g.pairs(), want);

    for (const std::int32_t isbrf : {0, 1}) {
      SCOPED_TRACE(isbrf);
      std::fill(g.s.pic.begin(), g.s.pic.end(), c.owner);
      std::fill(g.s.zbuffer.begin(), g.s.zbuffer.end(), c.owner_depth);
      std::fill(g.s.pic_sub.begin(), g.s.pic_sub.end(), std::int16_t{7});  // the owner's code
      g.s.isbrf = isbrf;
      g.crown(-k, 0.5);
      std::size_t coded = 0;
      for (int y = 0; y <= g.s.mypic; ++y)
        for (int x = 0; x <= g.s.mxpic; ++x) {
          const int code = g.code(x, y);
          if (g.id(x, y) != -k) {
            ASSERT_EQ(code, 7) << x << "," << y;
          } else if (isbrf == 0) {
            ASSERT_EQ(code, 1) << x << "," << y;
          } else {
            ASSERT_TRUE(code >= 1 && code <= 100) << x << "," << y << ": " << code;
            ++coded;
          }
        }
      if (isbrf == 1) EXPECT_EQ(coded, taken);
    }
  }
}

// Trunk points take their pixels whatever the depths and report (-ics,
// owner) at every owned pixel; over empty pixels they report nothing. The
// count per trunk is the projected cylinder, trunc(a * c * F / discs).
TEST(Plotgaptrunk, PointsTakeEveryPixelAndCountTheCylinder) {
  struct trunk_case {
    const char* what;
    float zen;
    std::int32_t owner;
    std::int32_t points;  // per trunk
  } cases[] = {
      // F = pi 0.2^2 = 0.12566 m^2 from the zenith; 100 pixels per m^2
      {"empty, zenith", 0.0f, 0, 12},
      {"nearer owner, zenith", 0.0f, 2, 12},
      // from 30 degrees: 2 h R sin 30 + pi R^2 cos 30 with h = 1 m: 0.2 + 0.10883
      {"nearer owner, 30 degrees", deg30, 2, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gap_scene g;
    porous_attr a;
    a.plai = 0.05f;
    a.ph = 1.0f;
    a.ilad = 1;
    const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.6f, a);
    g.add_square(0.0f, 0.0f, 3.0f, 4.0f);  // the owner
    g.discs({{0.5f, 0.5f, 0.2f}, {1.1f, 1.1f, 0.2f}});
    std::fill(g.s.pic.begin(), g.s.pic.end(), c.owner);
    std::fill(g.s.zbuffer.begin(), g.s.zbuffer.end(), 1000.0f);  // the owner nearer than any point
    state::allocate_subleaf(g.s, 3000, g.n);
    const auto r = g.trunk(k, true, c.zen, 0.3f);
    EXPECT_EQ(r.jarea, 2 * c.points);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(g.s.crsubleaf(1, k), static_cast<float>(c.points));
    EXPECT_EQ(g.s.crsubleaf(2, k), static_cast<float>(c.points));
    // every pixel of the owner that a point falls on reports once; later
    // points there meet the trunk object itself
    const std::size_t taken = g.drawn(k).size();
    EXPECT_GT(taken, 0u);
    std::map<std::pair<int, int>, int> want;
    if (c.owner != 0) want[{-k, c.owner}] = static_cast<int>(taken);
    EXPECT_EQ(g.pairs(), want);
    EXPECT_EQ(g.s.isc[k], 2 * c.points - static_cast<int>(taken));
    // the depth image is not touched
    EXPECT_TRUE(std::all_of(g.s.zbuffer.begin(), g.s.zbuffer.end(), [](float z) { return z == 1000.0f; }));
  }
}

// In image mode trunk points leave the trunk number in the sub-element image
// and report no pair.
TEST(Plotgaptrunk, ImageModeCodesAreTrunkNumbers) {
  gap_scene g;
  porous_attr a;
  a.plai = 0.05f;
  a.ph = 1.0f;
  const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.6f, a);
  g.discs({{0.3f, 0.3f, 0.2f}, {1.3f, 1.3f, 0.2f}});
  std::fill(g.s.pic.begin(), g.s.pic.end(), 7);
  g.trunk(k);
  std::set<int> codes;
  for (const auto& [xy, code] : g.drawn(k)) codes.insert(code);
  EXPECT_EQ(codes, (std::set<int>{1, 2}));
  EXPECT_TRUE(g.pairs().empty());
}

// A crown without discs far from the origin, whose points are drawn over a
// box reaching from 10000 m to it and all fall off it: the check that a run
// makes before it changes a file stops where the drawing stops, and passes a
// crown too small for a point at any G-function up to 1, which the drawing
// passes too, leaving the generator and its seed as they were.
TEST(Plotgapobj, CheckStopsWhereTheDrawingStops) {
  const std::string stop = "plotgapobj: no point falls inside polygon 1";
  const struct {
    const char* what;
    float side;   // m
    float scale;  // pixels per metre
    bool stops;
  } cases[] = {
      {"0.3 m at 10 pixels per metre: 18 G points", 0.3f, 10.0f, true},
      {"2 m at 0.1 pixels per metre: 0.08 G points", 2.0f, 0.1f, false},
      {"0.05 m at 10 pixels per metre: 0.5 G points", 0.05f, 10.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gap_scene g;
    g.s.scalea = g.s.scaleb = c.scale;
    const std::int32_t k = g.add_square(1e5f, 1e5f, 0.0f, c.side, crown_attr());
    g.s.generator.state = 12345u;
    g.s.iseed = 7;
    EXPECT_EQ(support::refusal([&] { raster::check_gap_points(g.s, k); }), c.stops ? stop : "");
    if (!c.stops) {
      EXPECT_EQ(g.s.generator.state, 12345u);
      EXPECT_EQ(g.s.iseed, 7);
    }
    std::int32_t jarea = -1;
    EXPECT_EQ(support::refusal([&] { jarea = g.crown(k, 0.5).jarea; }), c.stops ? stop : "");
    if (!c.stops) {
      EXPECT_EQ(jarea, 0);
    }
  }
}

// Cases that draw nothing: a vertical polygon (ibase kept), a trunk object
// without discs or with textures off (ibase advanced), polygon id 0.
TEST(PointRendering, NothingToDraw) {
  {
    gap_scene g;
    const std::int32_t k = g.add({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, crown_attr());
    EXPECT_EQ(g.crown(k, 0.5).calls, 0);
    const auto r = g.trunk(k);
    EXPECT_EQ(r.jarea, 0);
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(r.nl, 4);
  }
  {
    gap_scene g;
    porous_attr a;
    a.plai = 0.05f;
    a.ph = 1.0f;
    const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.6f, a);
    EXPECT_EQ(g.trunk(k).jarea, 0);  // no discs at all
    g.discs({{0.5f, 0.5f, 0.2f}});
    g.s.ntexture = 0;  // textures off
    const auto r = g.trunk(k);
    EXPECT_EQ(r.jarea, 0);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(g.pixels_of(k), 0);
  }
  {
    gap_scene g;
    const auto r = g.crown(0, 0.5);
    EXPECT_EQ(r.jarea, -1);  // untouched
    EXPECT_EQ(r.calls, 0);
  }
}

// A clumped crown: points around the disc inside the polygon, the count
// trunc(gap * (a^2 * L * F)), times pclump^2 for 0.01 < pclump <= 1, each
// point within pclump * sqrt(1.001) R of the disc centre, with a clump code
// 100 k + 10 column + row and its crsubleaf row (3 column + row - 4) + 1.
TEST(Plotgapobj, ClumpsAroundDiscs) {
  struct clump_case {
    float pclump;
    std::int32_t points;
  } cases[] = {
      // F = pi 0.3^2 = 0.2827 m^2: trunc(0.5 * (100 * 2 * F)) = 28
      {1.0f, 28},
      {0.5f, 7},   // trunc(0.5 * 28 * 0.5)
      {0.0f, 28},  // read as 1 and written back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pclump);
    gap_scene g;
    porous_attr a = crown_attr();
    a.pclump = c.pclump;
    const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.6f, a);
    g.discs({{0.6f, 0.9f, 0.3f}});  // centre (-0.2, 0.1)
    state::allocate_subleaf(g.s, 3000, g.n);
    const auto r = g.crown(k, 0.5);
    EXPECT_EQ(r.jarea, c.points);
    const float kclump = c.pclump > 0.0f ? c.pclump : 1.0f;
    EXPECT_EQ(g.s.pclump[k], kclump);
    // zenith view: pixel x follows scene y, pixel y follows -x (view2 at azimuth 0)
    const float reach = kclump * std::sqrt(1.001f) * 0.3f * 10.0f + 1.5f;
    float tally = 0.0f;
    for (int row = 1; row <= 9; ++row) tally += g.s.crsubleaf(row, k);
    EXPECT_EQ(tally, static_cast<float>(c.points));
    for (const auto& [xy, code] : g.drawn(k)) {
      const float du = static_cast<float>(xy.first) + 0.5f - (20.0f + 0.1f * 10.0f);
      const float dw = static_cast<float>(xy.second) + 0.5f - (20.0f + 0.2f * 10.0f);
      EXPECT_LE(std::sqrt(du * du + dw * dw), reach);
      EXPECT_EQ(code / 100, 1);
      EXPECT_GE(code % 100 / 10, 1);
      EXPECT_LE(code % 100 / 10, 3);
      EXPECT_GE(code % 10, 1);
      EXPECT_LE(code % 10, 3);
    }
  }
}

// The disc scan: a disc whose offsets sum to 0 or less ends it (a later
// disc inside is not used: points spread with code 1); a disc whose centre
// lies outside the polygon is passed over. In the base mode (polyidtodraw
// > 0) textures are ignored and the count line is printed.
TEST(Plotgapobj, DiscScan) {
  struct scan_case {
    const char* what;
    std::vector<state::point3> discs;
    std::int32_t polyidtodraw;
    bool clumped;
  } cases[] = {
      {"zero offsets end the list", {{0.0f, 0.0f, 0.3f}, {0.6f, 0.9f, 0.3f}}, 0, false},
      {"outside disc passed over", {{3.0f, 3.0f, 0.3f}, {0.6f, 0.9f, 0.3f}}, 0, true},
      {"base mode", {{0.6f, 0.9f, 0.3f}}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gap_scene g;
    porous_attr a = crown_attr();
    const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.6f, a);
    g.discs(c.discs);
    g.s.polyidtodraw = c.polyidtodraw;
    gap_scene::result r;
    const auto o = support::run([&] { r = g.crown(k, 0.5); });
    std::set<int> codes;
    for (const auto& [xy, code] : g.drawn(k)) codes.insert(code);
    if (c.clumped) {
      EXPECT_GT(*codes.begin(), 100);
    } else {
      EXPECT_EQ(codes, std::set<int>{1});
    }
    // the count line names the points drawn (all inside the picture)
    const std::string line = " plotgap 1 using " + std::to_string(r.jarea) + "  pixels\n";
    EXPECT_EQ(o.out, c.polyidtodraw > 0 ? line : "");
    // trunc(0.5 * 200 * pi 0.3^2) in a clump, else trunc(0.5 * 200 * A) with A just below 2.56
    EXPECT_EQ(r.jarea, c.clumped ? 28 : 255);
  }
}

// A disc crown (crown shape 0) spreads its points over the circle of 1.571
// times the square's area about its centre, and counts from that area.
TEST(Plotgapobj, DiscCrown) {
  gap_scene g;
  porous_attr a = crown_attr(0);
  const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.0f, a);
  const auto r = g.crown(k, 0.5);
  EXPECT_EQ(r.jarea, 157);                                      // trunc(0.5 * 2 * 1.571 * 100)
  const float radius = std::sqrt(1.571f / 3.1415925f) * 10.0f;  // 7.07 pixels
  bool beyond_square = false;
  for (const auto& [xy, code] : g.drawn(k)) {
    const float du = static_cast<float>(xy.first) + 0.5f - 20.0f;
    const float dw = static_cast<float>(xy.second) + 0.5f - 20.0f;
    EXPECT_LE(std::sqrt(du * du + dw * dw), radius + 1.0f);
    beyond_square = beyond_square || std::fabs(du) > 6.0f || std::fabs(dw) > 6.0f;
  }
  EXPECT_TRUE(beyond_square);
}

// In image mode with isbrf > 0 every winning point leaves its own number;
// pixels near the border drop their points from the count.
TEST(Plotgapobj, PointNumbersAndBorder) {
  gap_scene g;
  porous_attr a = crown_attr();
  const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.0f, a);
  g.s.isbrf = 1;
  g.crown(k, 0.5);
  std::set<int> numbers;
  for (const auto& [xy, code] : g.drawn(k)) numbers.insert(code);
  EXPECT_GE(*numbers.begin(), 1);
  EXPECT_LE(*numbers.rbegin(), 100);
  EXPECT_GT(numbers.size(), 50u);

  // the same crown straddling the picture's corner: only points inside count
  gap_scene h;
  const std::int32_t q = h.add_square(-1.8f, -1.8f, 0.0f, 1.0f, a);  // over the first columns and last rows
  const auto r = h.crown(q, 0.5);
  EXPECT_GT(r.jarea, 0);
  EXPECT_LT(r.jarea, 100);
  for (int i = 0; i <= h.s.mxpic; ++i) {
    EXPECT_EQ(h.id(i, 0), 0);
    EXPECT_EQ(h.id(0, i), 0);
  }
}
