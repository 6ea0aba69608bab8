#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "porous/elements.hpp"
#include "porous/gfunction.hpp"
#include "raster/pair_scan.hpp"
#include "raster/polygon_entry.hpp"
#include "raster/solid_scan.hpp"
#include "scene.hpp"
#include "support/arrays.hpp"
#include "support/refusal.hpp"

using rastertest::porous_attr;
using rastertest::scene;
using state::point3;

namespace {

constexpr float pi = 3.1415925f;
constexpr float deg30 = 0.52359877f;

// Draws polygon k of scene r at the zenith through the plain scan
// converter of the mode, rounding by hand: at 1 pixel per metre and
// integer corners a corner (x, y) lies on pixel (y + off, off - x) exactly,
// and the pixel area is the integer shoelace area.
rastertest::scene::drawn plain_draw(scene& r, std::int32_t k, bool viewfac) {
  const std::int32_t last = r.s.ind[k];
  const int nl = r.s.nlist[last];
  raster::pol_t pol{};
  std::array<float, 4> zp{};
  std::array<std::int32_t, 4> vcount{};
  for (int l = 0; l < nl; ++l) {
    const point3& p = r.s.za[last - nl + 1 + l];
    pol[l] = {static_cast<std::int32_t>(p[1] + r.s.offa), static_cast<std::int32_t>(r.s.offb - p[0])};
    zp[l] = p[2];
    vcount[l] = 1;
  }
  std::int64_t twice = 0;
  for (int l = 0; l < nl; ++l) {
    const auto& a = pol[l];
    const auto& b = pol[(l + 1) % nl];
    twice += static_cast<std::int64_t>(b.x - a.x) * (a.y + b.y);
  }
  std::int32_t area = static_cast<std::int32_t>(std::llabs(twice) / 2);
  const std::int32_t ics = r.s.pnorm[k][2] < 0.0f ? -k : k;
  rastertest::scene::drawn d;
  const std::int32_t before = r.ibase;
  if (area > 0) {
    const raster::scan_images img = raster::images_of(r.s, r.s.pic);
    const std::int32_t* codes = raster::edge_codes(r.s, last - nl);
    if (viewfac) {
      const raster::pair_sink pairs{r.s, r.n, r.maxhash, r.ifull, r.n};
      raster::pf01new(img, pol, zp, nl, ics, d.jarea, pairs, r.ibase, vcount, codes, d.outside, area);
    } else {
      raster::pf00new(img, pol, zp, nl, ics, r.ibase, d.jarea, vcount, codes, d.outside, area);
    }
  }
  d.calls = r.ibase - before;
  return d;
}

// A scene of integer-cornered polygons at 1 pixel per metre.
struct plain_scene : scene {
  plain_scene() : scene(40, 1.0f, 20.0f) {}
};

// Polygons of the solid-equivalence table: corners and porous attributes.
struct poly_def {
  std::vector<point3> corners;
  porous_attr attr;
};

// Porous attributes with a leaf size of 10 cm.
porous_attr with_lai(float lai, float pr = 0.0f, float ph = 0.0f) {
  porous_attr a;
  a.plai = lai;
  a.pr = pr;
  a.ph = ph;
  a.plsize = 10.0f;
  return a;
}

// The sub-leaves that the lister gives polygon k.
struct listed {
  porous::element_list list;
  std::int32_t num = 0;
  float flen = 0.0f;
};
std::unique_ptr<listed> subleaves_of(state::sharedef& s, std::int32_t k) {
  auto l = std::make_unique<listed>();
  std::int32_t nl = 0;
  float fwd = 0.0f;
  porous::list_porous_leaf(s, nl, k, l->flen, fwd, l->num, l->list);
  return l;
}

// A horizontal 2 m square crown or layer at 20 pixels per metre with the
// leaf size and height that give a few dozen sub-leaves.
struct porous_scene : scene {
  porous_scene() : scene(100, 20.0f, 50.0f) {}

  std::int32_t layer(float lai, float z = 0.0f, float ph = 0.2f, float pr = 1.0f) {
    porous_attr a;
    a.plai = lai;
    a.pr = pr;
    a.ph = ph;
    a.plsize = 20.0f;
    return add_square(0.0f, 0.0f, z, 2.0f, a);
  }

  // The number of sub-leaves the lister gives polygon k.
  std::int32_t subleaves(std::int32_t k) { return subleaves_of(s, k)->num; }

  // One texture disc of category 1 at offset (0.5, 0.5), radius 0.2.
  void one_disc() {
    s.ntexture = 1;
    s.ntextures[1] = 1;
    s.texture[1][1] = {0.5f, 0.5f, 0.2f};
    s.xytextures[1] = {100.0f, 100.0f};
  }

  // Codes of the pixels holding polygon k (either sign).
  std::set<int> codes_of(std::int32_t k) const {
    std::set<int> out;
    for (std::int32_t y = 0; y <= s.mypic; ++y)
      for (std::int32_t x = 0; x <= s.mxpic; ++x)
        if (std::abs(id(x, y)) == k) out.insert(code(x, y));
    return out;
  }
};

}  // namespace

// A solid polygon through the entries draws exactly what the plain scan
// converter of its mode draws from the same pixels: ids, depths, counts,
// markers and pairs. Polygons whose kind is solid in the mode count too.
TEST(Entries, SolidPolygonsAreThePlainScanConversion) {
  const std::vector<point3> big_tri{{-6, -8, 1}, {7, -5, 2}, {-4, 9, 3}};
  const std::vector<point3> quad{{-3, -3, 0}, {4, -2, 0.5f}, {5, 6, 1}, {-2, 5, 0.5f}};
  const std::vector<point3> small_tri{{0, 0, 4}, {2, 0, 4}, {0, 2, 4}};
  const std::vector<point3> under{{-9, -9, -1}, {9, -9, -1}, {9, 9, -1}, {-9, 9, -1}};
  struct solid_case {
    const char* what;
    poly_def top;
    bool viewfac;
    bool do_far = false;
  } cases[] = {
      {"triangle, image", {big_tri, {}}, false},
      {"triangle, view factor", {big_tri, {}}, true},
      {"quadrilateral, view factor", {quad, {}}, true},
      {"small triangle, image", {small_tri, {}}, false},
      {"small triangle, view factor", {small_tri, {}}, true},
      {"plai below 0, image", {quad, with_lai(-0.5f, 1.0f, 1.0f)}, false},
      {"plai below 0, view factor", {quad, with_lai(-0.5f, 1.0f, 1.0f)}, true},
      {"porous without radius, view factor", {quad, with_lai(0.5f, 0.0f, 1.0f)}, true},
      {"porous without height, view factor", {quad, with_lai(0.995f, 1.0f, 0.0f)}, true},
      {"porous while far occluders are drawn", {quad, with_lai(0.5f, 1.0f, 1.0f)}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plain_scene a, b;
    for (scene* sc : {static_cast<scene*>(&a), static_cast<scene*>(&b)}) {
      sc->add(under);
      sc->add(c.top.corners, c.top.attr);
      sc->s.do_far = c.do_far;
    }
    const auto ra1 = a.draw(1, 0.0f, 0.0f, c.viewfac);
    const auto ra2 = a.draw(2, 0.0f, 0.0f, c.viewfac);
    const auto rb1 = plain_draw(b, 1, c.viewfac);
    const auto rb2 = plain_draw(b, 2, c.viewfac);
    EXPECT_EQ(ra1.jarea, rb1.jarea);
    EXPECT_EQ(ra2.jarea, rb2.jarea);
    EXPECT_GT(ra2.jarea, 0);
    EXPECT_EQ(ra2.calls, 1);
    EXPECT_EQ(rb2.calls, 1);
    EXPECT_EQ(ra2.outside, rb2.outside);
    EXPECT_EQ(support::values_of(a.s.pic), support::values_of(b.s.pic));
    EXPECT_EQ(support::values_of(a.s.zbuffer), support::values_of(b.s.zbuffer));
    EXPECT_EQ(a.pairs(), b.pairs());
    EXPECT_EQ(a.ifull, b.ifull);
    EXPECT_EQ(a.s.isc, b.s.isc);
    if (c.viewfac) {
      EXPECT_FALSE(a.pairs().empty());
    }
  }
}

// Corners billions of pixels off the picture (beyond 32 bits) are held far
// off it: the polygon is reported outside and nothing is drawn, in both modes.
TEST(Entries, CornersBeyondThirtyTwoBits) {
  for (bool viewfac : {false, true}) {
    SCOPED_TRACE(viewfac);
    scene g(40, 1e10f, 20.0f);
    const std::int32_t k = g.add({{1, 1, 0}, {2, 1, 0}, {2, 3, 0}, {1, 3, 0}});
    const auto r = g.draw(k, 0.0f, 0.0f, viewfac);
    EXPECT_TRUE(r.outside);
    EXPECT_EQ(r.jarea, 0);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(g.pixels_of(k), 0);
  }
}

// Polygons that draw nothing: a solid one covering no pixel (in both
// modes: jarea 0, ibase kept, outside false), a polygon with 0.9 < plai <=
// 0.99 in image mode, and porous polygons whose plane is vertical.
TEST(Entries, PolygonsThatDrawNothing) {
  struct none_case {
    const char* what;
    std::vector<point3> corners;
    porous_attr attr;
    bool viewfac;
  } cases[] = {
      {"tiny solid, image", {{0.1f, 0.1f, 0}, {0.12f, 0.1f, 0}, {0.1f, 0.12f, 0}}, {}, false},
      {"tiny solid, view factor", {{0.1f, 0.1f, 0}, {0.12f, 0.1f, 0}, {0.1f, 0.12f, 0}}, {}, true},
      {"plai 0.95, image", {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, with_lai(0.95f, 1, 1), false},
      {"vertical crown, image", {{-1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 1}}, with_lai(0.5f, 1, 1), false},
      {"vertical crown, view factor",
       {{-1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 1}},
       with_lai(0.5f, 1, 1),
       true},
      {"vertical trunk, image", {{-1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 1}}, with_lai(0.05f, 1, 1), false},
      {"vertical soil, image", {{-1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 1}}, with_lai(0.995f, 1, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    porous_scene g;
    g.one_disc();
    const std::int32_t k = g.add(c.corners, c.attr);
    const auto r = g.draw(k, deg30, 0.4f, c.viewfac);
    EXPECT_EQ(r.jarea, 0);
    EXPECT_EQ(r.calls, 0);
    EXPECT_FALSE(r.outside);
    EXPECT_EQ(g.pixels_of(k), 0);
  }
}

// The kind decides how a 2 m square is drawn, told apart by its scan calls:
// one for a solid polygon, one per sub-leaf for a crown, six for the trunk
// of one disc, 36 soil triangles, none at all. Image mode reads 0.9 as a
// crown and above 0.99 as rough soil; view-factor mode reads every value
// from 0.1 up as a crown. Both read any value above 0 and below 0.1 as a
// trunk, however small (the sunlit shares of the sun picture count such a
// polygon as a porous object), and 0 as a solid polygon.
TEST(Entries, KindsByLeafAreaIndex) {
  enum class want { solid, trunk, crown, soil, none };
  struct kind_case {
    float plai;
    want image, viewfac;
    float pr = 1.0f;  // crown radius: 0 makes a porous polygon solid in view-factor mode
  } cases[] = {
      {0.0f, want::solid, want::solid},       {1e-45f, want::trunk, want::trunk},
      {1e-6f, want::trunk, want::trunk},      {5e-6f, want::trunk, want::trunk},
      {0.00001f, want::trunk, want::trunk},   {0.05f, want::trunk, want::trunk},
      {0.1f, want::crown, want::crown},       {0.9f, want::crown, want::crown},
      {0.95f, want::none, want::crown},       {0.995f, want::soil, want::crown},
      {0.5f, want::crown, want::solid, 0.0f},
  };
  for (const auto& c : cases) {
    for (bool viewfac : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "plai " << c.plai << ", pr " << c.pr << (viewfac ? ", view factor" : ", image"));
      porous_scene g;
      g.one_disc();
      const std::int32_t k = g.layer(c.plai, 0.0f, 0.2f, c.pr);
      const want w = viewfac ? c.viewfac : c.image;
      std::int32_t calls = 0;
      switch (w) {
        case want::solid:
          calls = 1;
          break;
        case want::trunk:
          calls = 6;
          break;
        case want::crown:
          calls = g.subleaves(k);
          break;
        case want::soil:
          calls = 36;
          break;
        case want::none:
          calls = 0;
          break;
      }
      EXPECT_GT(w == want::none ? 1 : calls, 0);
      g.s.draw_picsub = true;
      const auto r = g.draw(k, deg30, 0.4f, viewfac);  // oblique: trunk faces show
      EXPECT_EQ(r.calls, calls);
      EXPECT_EQ(r.jarea > 0, w != want::none);
      // image-mode elements leave codes up to their count; solid polygons none
      if (!viewfac && w != want::none) {
        const std::set<int> codes = g.codes_of(k);
        ASSERT_FALSE(codes.empty());
        if (w == want::solid) {
          EXPECT_EQ(codes, std::set<int>{0});
        } else {
          EXPECT_GE(*codes.begin(), -calls);
          EXPECT_LE(*codes.rbegin(), calls);
          EXPECT_EQ(codes.count(0), 0u);
        }
      }
    }
  }
}

// Element codes and per-element counts in image mode. Along the sun every
// code is positive; seen from below with the sun overhead every code is
// negative. Each sub-leaf's pixel count lands in crsubleaf: every pixel it
// paints, so never fewer than the pixels that show its code, and together
// more than jarea, which takes a pixel that several sub-leaves paint once;
// rows past the list stay 0, and without crsubleaf (or without the
// sub-element image being drawn) the id and depth images are the same.
TEST(Entries, ElementCodesAndSubleafCounts) {
  struct code_case {
    const char* what;
    float zen, azim;        // view, radians
    float sun_zen, sun_az;  // sun, degrees
    int sign;
  } cases[] = {
      {"along the sun at the zenith", 0.0f, 0.0f, 0.0f, 0.0f, 1},
      {"along the sun at 30 degrees", deg30, 1.2f, 30.0f, 68.754936f, 1},
      {"from below, sun overhead", pi, 0.0f, 0.0f, 0.0f, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    porous_scene g;
    const std::int32_t k = g.layer(0.5f);
    const std::int32_t num = g.subleaves(k);
    ASSERT_GT(num, 10);
    g.s.theta_sun = c.sun_zen;
    g.s.phi_sun = c.sun_az;
    g.s.draw_picsub = true;
    state::allocate_subleaf(g.s, 3000, g.n);
    g.s.crsubleaf(num + 1, k) = 77.0f;  // beyond the list: left alone
    const auto r = g.draw(k, c.zen, c.azim, false);
    std::set<int> codes = g.codes_of(k);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.count(0), 0u);
    for (int code : codes) {
      EXPECT_EQ(code > 0 ? 1 : -1, c.sign);
      EXPECT_LE(std::abs(code), num);
    }
    float sum = 0.0f;
    std::int32_t counted = 0;
    std::vector<std::int32_t> shown(static_cast<std::size_t>(num) + 1, 0);  // pixels showing each code
    for (std::int32_t y = 0; y <= g.s.mypic; ++y)
      for (std::int32_t x = 0; x <= g.s.mxpic; ++x)
        if (std::abs(g.id(x, y)) == k) ++shown[static_cast<std::size_t>(std::abs(g.code(x, y)))];
    for (std::int32_t j = 1; j <= num; ++j) {
      sum += g.s.crsubleaf(j, k);
      counted += g.s.crsubleaf(j, k) > 0.0f;
      EXPECT_GE(g.s.crsubleaf(j, k), static_cast<float>(shown[static_cast<std::size_t>(j)]))
          << "sub-leaf " << j;
    }
    EXPECT_GT(sum, static_cast<float>(r.jarea));  // the sub-leaves overlap
    EXPECT_GT(counted, num / 2);
    EXPECT_EQ(g.s.crsubleaf(num + 1, k), 77.0f);
    EXPECT_GE(r.jarea, g.pixels_of(k));  // a pixel counts once per polygon, vertex pixels aside

    // the same drawing without the per-element table or the code image
    porous_scene h;
    h.layer(0.5f);
    h.s.theta_sun = c.sun_zen;
    h.s.phi_sun = c.sun_az;
    const auto rh = h.draw(k, c.zen, c.azim, false);
    EXPECT_EQ(rh.jarea, r.jarea);
    EXPECT_EQ(support::values_of(h.s.pic), support::values_of(g.s.pic));
    EXPECT_EQ(support::values_of(h.s.zbuffer), support::values_of(g.s.zbuffer));
    EXPECT_TRUE(std::all_of(h.s.pic_sub.begin(), h.s.pic_sub.end(), [](std::int16_t v) { return v == 0; }));
  }
}

// Rough soil: 36 soil triangles with codes +-1..36, all positive along the
// sun, drawn far to near so that the picture is the same from any first
// state of the generator.
TEST(Entries, RoughSoilTriangles) {
  porous_scene g;
  const std::int32_t k = g.layer(0.995f, 0.0f, 0.5f);
  g.s.theta_sun = 30.0f;
  g.s.phi_sun = 0.0f;
  g.s.draw_picsub = true;
  const auto r = g.draw(k, deg30, 0.0f, false);
  EXPECT_EQ(r.calls, 36);
  const std::set<int> codes = g.codes_of(k);
  EXPECT_EQ(codes.count(0), 0u);
  EXPECT_GE(*codes.begin(), 1);
  EXPECT_LE(*codes.rbegin(), 36);
  EXPECT_GT(codes.size(), 20u);
  EXPECT_GE(r.jarea, g.pixels_of(k));
  EXPECT_GT(g.pixels_of(k), 1000);  // about the 40 x 35 pixels of the square seen at 30 degrees
}

// View-factor mode draws a crown's sub-leaves with the crown's own id: over
// a soil polygon every pair is between the two polygons, and the scan pairs
// raise the projection's fill counter. The element scan time goes to
// run_time[3], one reading before and one after each element.
TEST(Entries, ViewFactorSubleavesReportWithTheCrownsId) {
  porous_scene g;
  const std::int32_t soil = g.add_square(0.0f, 0.0f, -1.0f, 3.0f);
  const std::int32_t k = g.layer(0.5f);
  const std::int32_t num = g.subleaves(k);
  static float ticks;
  ticks = 0.0f;
  g.s.cpu_time = [] { return ticks += 1.0f; };
  g.draw(soil, deg30, 0.7f, true);
  const float before = g.s.run_time[3];
  const auto r = g.draw(k, deg30, 0.7f, true);
  EXPECT_EQ(r.calls, num);
  EXPECT_GT(r.jarea, 0);
  const auto pairs = g.pairs();
  ASSERT_FALSE(pairs.empty());
  for (const auto& [pair, count] : pairs) {
    EXPECT_EQ(std::abs(pair.first), soil);
    EXPECT_EQ(std::abs(pair.second), k);
  }
  EXPECT_EQ(g.ifull, static_cast<std::int32_t>(pairs.size()));
  EXPECT_EQ(g.s.run_time[3] - before, static_cast<float>(num));
}

// The gap options: "gapall" draws every crown and trunk object as points;
// "gap" a trunk object always and a crown when its sub-leaves come out
// larger than 1.2 leaf sizes or than its layer height. Point pairs do not
// raise the projection's fill counter; the point count is jarea.
TEST(Entries, GapOptionsChoosePoints) {
  struct gap_case {
    const char* what;
    bool usegap, mustgap;
    float plai, ph;
    std::int16_t nmaxnumleaf;
    bool points;
  } cases[] = {
      {"gapall, crown", false, true, 0.5f, 0.2f, 3000, true},
      {"gap, small sub-leaves", true, false, 0.5f, 0.5f, 3000, false},
      {"gap, sub-leaves above 1.2 leaf sizes", true, false, 0.5f, 0.5f, 10, true},
      {"gap, sub-leaves above the layer height", true, false, 0.5f, 0.1f, 3000, true},
      {"gap, trunk object", true, false, 0.05f, 0.5f, 3000, true},
      {"no option, trunk object", false, false, 0.05f, 0.5f, 3000, false},
  };
  for (const auto& c : cases) {
    for (bool viewfac : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (viewfac ? ", view factor" : ", image"));
      porous_scene g;
      if (c.plai < 0.1f) g.one_disc();  // a trunk needs a disc; a crown stays without clumps
      const std::int32_t soil = g.add_square(0.0f, 0.0f, -1.0f, 3.0f);
      const std::int32_t k = g.layer(c.plai, 0.0f, c.ph);
      g.s.nmaxnumleaf = c.nmaxnumleaf;
      g.s.usegap = c.usegap;
      g.s.mustgap = c.mustgap;
      porous::g_all(g.s, deg30, 0.4f);
      g.draw(soil, deg30, 0.4f, viewfac);
      const std::int32_t filled = g.ifull;
      const auto r = g.draw(k, deg30, 0.4f, viewfac);
      EXPECT_GT(r.jarea, 0);
      if (c.points) {
        EXPECT_EQ(r.calls, 1);
        EXPECT_FALSE(r.outside);
        EXPECT_EQ(g.ifull, filled);
        if (viewfac) {
          EXPECT_FALSE(g.pairs().empty());
        }
      } else {
        EXPECT_GT(r.calls, 1);
      }
    }
  }
}

// The check that a run makes before it removes anything lists the crowns
// that its projections draw and no other polygon: a layer whose sub-leaves
// find no place (clumping 0.001 on a texture disc) stops the view-factor
// check where that mode draws it as a crown (0.95, which pictures leave
// undrawn) and the picture check where that mode does (0.5 without a crown
// radius, solid to the view factors), and neither where its mode draws it
// otherwise. A check that lists a crown, its sub-leaves or with "gapall" its
// points, leaves the state as it found it: the generator, its seed, a
// clumping value below 0 (which the lister sets to 1) and the pixel scale.
TEST(Entries, CheckListsTheCrownsEachProjectionDraws) {
  const std::string no_place =
      "list_porous_leaf: no place found for sub-leaf 1 of polygon 1 after 100000000 attempts";
  const struct {
    float plai, pr, pclump;
    bool view_factors;  // else the pictures
    bool gapall;
    bool stops;
  } cases[] = {
      {0.95f, 1.0f, 0.001f, false, false, false}, {0.95f, 1.0f, 0.001f, true, false, true},
      {0.5f, 0.0f, 0.001f, true, false, false},   {0.5f, 0.0f, 0.001f, false, false, true},
      {0.5f, 1.0f, -1.0f, true, false, false},    {0.5f, 1.0f, -1.0f, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "plai " << c.plai << ", pr " << c.pr << ", clumping " << c.pclump
                                    << (c.view_factors ? ", view factors" : ", pictures")
                                    << (c.gapall ? ", gapall" : ""));
    porous_scene g;
    g.one_disc();
    const std::int32_t k = g.layer(c.plai, 0.0f, 0.2f, c.pr);
    g.s.pclump[k] = c.pclump;
    g.s.mustgap = c.gapall;
    g.s.generator.state = 12345u;
    g.s.iseed = 7;
    const raster::listed_kinds kinds{
        .view_factors = c.view_factors, .pictures = !c.view_factors, .points = true, .scale = 10.0f};
    const std::string stop = support::refusal([&] { raster::check_element_lists(g.s, g.n, kinds); });
    EXPECT_EQ(stop, c.stops ? no_place : "");
    if (c.stops) continue;
    EXPECT_EQ(g.s.generator.state, 12345u);
    EXPECT_EQ(g.s.iseed, 7);
    EXPECT_EQ(g.s.pclump[k], c.pclump);
    EXPECT_EQ(g.s.scalea, 20.0f);
  }
}

// The physical check: a porous leaf layer of LAI 1 (a crown in view-factor
// mode) drawn as sub-leaves from 30 degrees off the zenith leaves the gap
// fraction of a random canopy, exp(-G LAI / cos 30), within 0.03, with G
// that of g_all: the sub-leaves take their classes by the table's
// frequencies, for one inclination class as for the spherical table.
TEST(Entries, GapFractionOfALeafLayer) {
  struct lad_case {
    const char* what;
    int only_class;  // 0: the spherical table
  } cases[] = {{"all leaves in class 18", 18},
               {"all leaves in class 9", 9},
               {"all leaves in class 1", 1},
               {"spherical", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scene g(700, 100.0f, 350.0f);
    const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 6.0f, with_lai(1.0f, 3.0f, 0.3f));
    if (c.only_class > 0) {
      for (int i = 1; i <= 18; ++i) g.s.plad[1][i] = i == c.only_class ? 1.0f : 0.0f;
    }
    porous::g_all(g.s, deg30, 0.0f);
    const double gfun = porous::get_g(g.s, k);
    g.draw(k, deg30, 0.0f, true);
    // the middle of the layer's picture: 5 m across, 4 m along the view (4.6 m of layer)
    std::int64_t gaps = 0, all = 0;
    for (std::int32_t y = 350 - 200; y <= 350 + 200; ++y) {
      for (std::int32_t x = 350 - 250; x <= 350 + 250; ++x) {
        ++all;
        gaps += g.id(x, y) == 0;
      }
    }
    const double fraction = static_cast<double>(gaps) / static_cast<double>(all);
    EXPECT_NEAR(fraction, std::exp(-gfun / std::cos(static_cast<double>(deg30))), 0.03);
  }
}

// Image mode draws elements far to near, so the code left at a pixel is
// that of the nearest element there, the one whose depth the pixel holds:
// in a deep layer of sub-leaves the depth of nearly every pixel lies within
// a sub-leaf's half diagonal of the centre depth of the element whose code
// it shows (drawn near to far, the overlaps would show farther codes).
TEST(Entries, ElementsDrawnFarToNear) {
  scene g(200, 50.0f, 100.0f);
  const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 2.0f, with_lai(0.5f, 1.0f, 2.0f));
  g.s.draw_picsub = true;
  const raster::view_dir view = raster::make_view(deg30, 0.4f);
  const auto l = subleaves_of(g.s, k);
  g.draw(k, deg30, 0.4f, false);
  std::int64_t near = 0, all = 0;
  for (std::int32_t y = 1; y <= g.s.mypic; ++y) {
    for (std::int32_t x = 1; x <= g.s.mxpic; ++x) {
      const int code = std::abs(g.code(x, y));
      if (code == 0) continue;
      const auto& c = l->list[code];
      const float key = (c[1] * view.zh[0] + c[2] * view.zh[1]) + c[3] * view.zh[2];
      ++all;
      near += std::fabs(g.s.zbuffer[state::pixel(g.s.mxpic, x, y)] - key) <= 0.75f * l->flen;
    }
  }
  // about 95 % here; drawn near to far, 85 %
  EXPECT_GT(static_cast<double>(near), 0.92 * static_cast<double>(all));
}

// With "gap" the sub-leaf side is compared strictly with 1.2 leaf sizes: a
// crown whose sub-leaves come out exactly 1.2 leaf sizes wide still gives
// sub-leaves; with the next smaller leaf size it gives points.
TEST(Entries, GapThresholdIsStrict) {
  porous_scene g;
  const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.0f, with_lai(0.5625f, 1.0f, 0.5f));
  g.s.nmaxnumleaf = 25;
  g.s.usegap = true;
  porous::g_all(g.s, 0.0f, 0.0f);
  const auto l = subleaves_of(g.s, k);  // the side does not depend on the leaf size once the count is capped
  ASSERT_EQ(l->num, 25);
  // the leaf size (cm) whose 1.2 times, in metres, is the side exactly
  float size = l->flen * 100.0f / 1.2f;
  for (int step = 0; step < 8 && 1.2f * size / 100.0f != l->flen; ++step) {
    size = std::nextafter(size, 1.2f * size / 100.0f < l->flen ? 1e9f : 0.0f);
  }
  ASSERT_EQ(1.2f * size / 100.0f, l->flen);
  struct size_case {
    float plsize;
    std::int32_t calls;
  } cases[] = {{size, 25}, {std::nextafter(size, 0.0f), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plsize);
    g.clear();
    g.s.plsize[k] = c.plsize;
    EXPECT_EQ(g.draw(k, 0.0f, 0.0f, false).calls, c.calls);
  }
}
