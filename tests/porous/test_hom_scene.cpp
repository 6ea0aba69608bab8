// The hom mode: "poly_HOM.in" with texture discs as porous squares, trunk
// faces, large solids cut into pieces that cover their bounding box and small
// ones copied; the estimate, "LAD.out", and the refusals before the scene
// file exists.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "derived_fixture.hpp"
#include "foundation/textio.hpp"
#include "porous/derived_scene_io.hpp"
#include "porous/derived_scenes.hpp"

namespace {

using derivedtest::derived_scene;
using derivedtest::expect_refused;
using derivedtest::out_scene;
using derivedtest::parse_scene;
using derivedtest::porous_poly;
using derivedtest::records;
using derivedtest::slurp;
using derivedtest::solid;
using derivedtest::src_poly;
using poroustest::attrs;
using poroustest::rect;
using state::point3;

void expect_corners(const std::vector<point3>& got, const std::vector<point3>& want, float tol = 1e-5f) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k)
    for (int m = 0; m < 3; ++m)
      EXPECT_NEAR(got[k][m], want[k][m], tol) << "corner " << k + 1 << " component " << m;
}

// Texture entries of category c, in table order, each in the record of
// "texture.in" that a block of its own would give it (record 3 + i).
void set_discs(state::sharedef& s, std::int32_t c, const std::vector<point3>& discs) {
  s.ntexture = 1;
  s.ntextures[c] = static_cast<std::int16_t>(discs.size());
  for (std::size_t i = 0; i < discs.size(); ++i) {
    s.texture[c][i + 1] = discs[i];
    s.texture_record[c][i + 1] = static_cast<std::int32_t>(i + 4);
  }
}

const attrs crown{.plai = 0.5f, .ph = 1.0f, .plsize = 5.0f, .fsign = 2};
const std::string solid_optics =
    "  0.080000  0.050000  0.450000  0.450000  0.000000  0.000000  0  0  0  0  0  0";

class HomScene : public derived_scene {
 protected:
  // Runs the mode on a scene of the given polygons (textures set by prepare).
  support::outcome hom(const std::vector<src_poly>& polys,
                       const std::function<void(state::sharedef&)>& prepare) {
    state::sharedef& s = build(polys);
    s.ntexture = 1;
    prepare(s);
    return support::run([&] { porous::het2hom(s, static_cast<std::int32_t>(polys.size())); });
  }
};

std::string progress(std::int64_t n, std::int64_t estimate, std::int64_t written) {
  return " number of polygons will be   " + std::to_string(n) + "\n estimated polygon number is   " +
         std::to_string(estimate) + "\n created polygon number is   " + std::to_string(written) + "\n";
}

// ---------------------------------------------------------------- solid polygons

// Horizontal area covered by the quadrilaterals of a scene (shoelace).
double covered_area(const std::vector<point3>& c) {
  double a = 0.0;
  for (std::size_t k = 0; k < c.size(); ++k) {
    const point3& p = c[k];
    const point3& q = c[(k + 1) % c.size()];
    a += static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1];
  }
  return 0.5 * a;
}

// A large solid polygon becomes the pieces that cover its bounding box on
// its plane, numbered on from the polygons before it: per side whole metres
// from the lower corner, then a strip of the width that remains when it is
// more than 1 mm; a side shorter than 1 m is one piece of its width. Whole
// metres give the 1 m squares alone. The estimate counts the horizontal
// projection.
TEST_F(HomScene, LargeSolidsTileTheirBoundingBox) {
  const struct {
    const char* what;
    std::vector<point3> v;
    std::int64_t estimate;  // -1: not checked
    std::size_t squares;
    std::vector<point3> first, last;
    double area;  // covered by the pieces (counterclockwise from above)
  } cases[] = {
      {"10 m x 10 m", rect(0, 0, 10, 10), 100, 100, rect(0, 0, 1, 1), rect(9, 9, 10, 10), 100},
      {"right triangle",
       {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}},
       50,
       100,
       rect(0, 0, 1, 1),
       rect(9, 9, 10, 10),
       100},
      {"2.5 m x 1.5 m", rect(1, 1, 3.5f, 2.5f), 3, 6, rect(1, 1, 2, 2), rect(3, 2, 3.5f, 2.5f), 3.75},
      {"0.6 m x 2.0 m", rect(0, 0, 0.6f, 2), 1, 2, rect(0, 0, 0.6f, 1), rect(0, 1, 0.6f, 2), 1.2},
      {"2.002 m x 1 m", rect(0, 0, 2.002f, 1), 2, 3, rect(0, 0, 1, 1), rect(2, 0, 2.002f, 1), 2.002},
      {"3.0005 m x 1 m, strip below 1 mm", rect(0, 0, 3.0005f, 1), 3, 3, rect(0, 0, 1, 1), rect(2, 0, 3, 1),
       3},
      {"0.9 m x 3 m, one column of 0.9 m",
       {{0, 0, 0}, {0.9f, 0, 0}, {0.9f, 3, 0}, {0, 3, 0}},
       2,
       3,
       rect(0, 0, 0.9f, 1),
       rect(0, 2, 0.9f, 3),
       2.7},
      {"tilted z = 1 + 0.1 x + 0.2 y",
       {{0, 0, 1}, {3, 0, 1.3f}, {3, 2, 1.7f}, {0, 2, 1.4f}},
       -1,
       6,
       {{0, 0, 1}, {1, 0, 1.1f}, {1, 1, 1.3f}, {0, 1, 1.2f}},
       {{2, 1, 1.4f}, {3, 1, 1.5f}, {3, 2, 1.7f}, {2, 2, 1.6f}},
       6},
      // a steep polygon: 0.5 mm wide seen from above, 2 m long and 2 m high;
      // one column of its width, whole metres along y, on its plane
      {"steep, 0.5 mm x 2 m",
       {{0, 0, 0}, {0, 2, 0}, {0.0005f, 2, 2}, {0.0005f, 0, 2}},
       0,
       2,
       {{0, 0, 0}, {0.0005f, 0, 2}, {0.0005f, 1, 2}, {0, 1, 0}},
       {{0, 1, 0}, {0.0005f, 1, 2}, {0.0005f, 2, 2}, {0, 2, 0}},
       0.001},
      {"tilted, 2.5 m x 1 m",
       {{0, 0, 1}, {2.5f, 0, 1.25f}, {2.5f, 1, 1.45f}, {0, 1, 1.2f}},
       -1,
       3,
       {{0, 0, 1}, {1, 0, 1.1f}, {1, 1, 1.3f}, {0, 1, 1.2f}},
       {{2, 0, 1.2f}, {2.5f, 0, 1.25f}, {2.5f, 1, 1.45f}, {2, 1, 1.4f}},
       2.5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto r = hom({solid(rect(20, 20, 20.5f, 20.5f)), solid(k.v)}, [](state::sharedef&) {});
    ASSERT_FALSE(r.end) << r.end->message;
    const out_scene out = parse_scene(slurp("poly_HOM.in"));
    ASSERT_EQ(out.polys.size(), k.squares + 1);
    EXPECT_EQ(out.head[2], textio::fmt_i(k.squares + 1, 15));
    if (k.estimate >= 0) {
      EXPECT_EQ(r.out, progress(2, k.estimate + 1, k.squares + 1));
    }
    double area = 0.0;
    for (std::size_t j = 1; j <= k.squares; ++j) {
      EXPECT_EQ(out.polys[j].header, " 4 0" + solid_optics + textio::fmt_i(j + 1, 12));
      area += covered_area(out.polys[j].corners);
    }
    EXPECT_NEAR(area, k.area, 1e-4);
    expect_corners(out.polys[1].corners, k.first);
    expect_corners(out.polys.back().corners, k.last);
  }
}

// A small solid polygon (below 1 m2) is copied with its own vertex count,
// visibility, optics and vertices; so is a large one standing vertical,
// which has no plane for squares (and no horizontal projection to estimate).
TEST_F(HomScene, SmallAndVerticalSolidsAreCopied) {
  src_poly small = solid({{0, 0, 0}, {1.6f, 0, 0}, {0, 1, 0.25f}});  // 0.8 m2 seen from above
  small.v = {{0, 0, 0}, {1.6f, 0, 0}, {0, 1, 0}};
  small.ivis = 7;
  small.optics = {0.125f, 0.5f, 0.25f, 0.0f, 0.75f, 0.0625f};
  const src_poly wall = solid({{0, 0, 0}, {5, 0, 0}, {5, 0, 3}, {0, 0, 3}});
  const auto r = hom({small, wall}, [](state::sharedef&) {});
  ASSERT_FALSE(r.end) << r.end->message;
  EXPECT_EQ(r.out, progress(2, 1, 2));
  const out_scene out = parse_scene(slurp("poly_HOM.in"));
  ASSERT_EQ(out.polys.size(), 2u);
  EXPECT_EQ(out.polys[0].header,
            " 3 7  0.125000  0.500000  0.250000  0.000000  0.750000  0.062500  0  0  0  0  0  0           1");
  EXPECT_EQ(out.polys[0].corners, small.v);
  EXPECT_EQ(out.polys[1].header, " 4 1" + solid_optics + "           2");
  EXPECT_EQ(out.polys[1].corners, wall.v);
  EXPECT_EQ(slurp("LAD.out"), "");
}

// ---------------------------------------------------------------- texture discs

// Of a category's texture table the first 50 entries are examined; an entry
// with offsets (0, 0) is passed over, one outside the crown is not used; each
// disc inside becomes a porous square inscribed in it, labelled with the
// crown's number.
TEST_F(HomScene, DiscsInsideACrownBecomePorousSquares) {
  std::vector<point3> discs = {{0, 0, 1}, {2, 3, 0.5f}, {20, 20, 1}};
  for (int i = 4; i <= 60; ++i) discs.push_back({1.0f + 0.1f * i, 5.0f, 0.25f});
  const auto r =
      hom({porous_poly(rect(0, 0, 10, 10, 2), crown)}, [&](state::sharedef& s) { set_discs(s, 2, discs); });
  ASSERT_FALSE(r.end) << r.end->message;
  EXPECT_EQ(r.out, progress(1, 48, 48));
  const out_scene out = parse_scene(slurp("poly_HOM.in"));
  ASSERT_EQ(out.polys.size(), 48u);
  EXPECT_EQ(out.polys[0].header,
            " 4 0  0.0800  0.0500  0.4500  0.4500  0.0000  0.0000  0.5000 0  0.5000  1.0000  5.0000  0.1000  "
            "         1");
  const float d = 0.5f * std::sqrt(0.5f);
  expect_corners(out.polys[0].corners,
                 {{2 + d, 3 + d, 2}, {2 - d, 3 + d, 2}, {2 - d, 3 - d, 2}, {2 + d, 3 - d, 2}});
  // the last square comes from entry 50
  const float x50 = 1.0f + 0.1f * 50;
  expect_corners(out.polys.back().corners, {{x50 + 0.25f * std::sqrt(0.5f), 5 + 0.25f * std::sqrt(0.5f), 2},
                                            {x50 - 0.25f * std::sqrt(0.5f), 5 + 0.25f * std::sqrt(0.5f), 2},
                                            {x50 - 0.25f * std::sqrt(0.5f), 5 - 0.25f * std::sqrt(0.5f), 2},
                                            {x50 + 0.25f * std::sqrt(0.5f), 5 - 0.25f * std::sqrt(0.5f), 2}});
  for (const auto& p : out.polys) EXPECT_EQ(p.label(), 1);
  EXPECT_EQ(slurp("LAD.out"), "");
}

// The square's radius is the disc's times the clumping value when that is
// above 0, else the disc's own; the square lies at the plane height of the
// disc centre on a tilted crown.
TEST_F(HomScene, ClumpingScalesTheDiscRadius) {
  const struct {
    float pclump, radius;
    const char* field;
  } cases[] = {
      {1.0f, 0.8f, " 0.8000"}, {0.5f, 0.4f, " 0.4000"}, {0.0f, 0.8f, " 0.8000"}, {-1.0f, 0.8f, " 0.8000"}};
  for (const auto& k : cases) {
    SCOPED_TRACE("pclump " + std::to_string(k.pclump));
    attrs a = crown;
    a.pclump = k.pclump;
    // plane z = 1 + 0.1 x
    const auto r =
        hom({porous_poly({{0, 0, 1}, {10, 0, 2}, {10, 10, 2}, {0, 10, 1}}, a)}, [](state::sharedef& s) {
          set_discs(s, 2, {{4, 6, 0.8f}});
        });
    ASSERT_FALSE(r.end) << r.end->message;
    const out_scene out = parse_scene(slurp("poly_HOM.in"));
    ASSERT_EQ(out.polys.size(), 1u);
    EXPECT_EQ(out.polys[0].header.substr(62, 8), std::string(" ") + k.field) << out.polys[0].header;
    const float d = k.radius * std::sqrt(0.5f);
    expect_corners(out.polys[0].corners,
                   {{4 + d, 6 + d, 1.4f}, {4 - d, 6 + d, 1.4f}, {4 - d, 6 - d, 1.4f}, {4 + d, 6 - d, 1.4f}});
  }
}

// A 12 m disc and a 15 cm leaf size keep a blank before every real, so the
// header reads back as fourteen values.
TEST_F(HomScene, WideValuesReadBack) {
  attrs a = crown;
  a.plsize = 15.0f;
  const auto r = hom({porous_poly(rect(0, 0, 30, 30), a)}, [](state::sharedef& s) {
    set_discs(s, 2, {{15, 15, 12}});
  });
  ASSERT_FALSE(r.end) << r.end->message;
  textio::reader rd("poly_HOM.in");
  const auto head = porous::scene_io::read_head(rd, 1);
  EXPECT_EQ(head.dx, 10.5f);
  EXPECT_EQ(head.dy, -2.25f);
  const auto h = porous::scene_io::read_header(rd);
  EXPECT_EQ(h.nl, 4);
  EXPECT_EQ(h.ivis, 0);
  EXPECT_EQ(h.optics, (std::array<float, 6>{0.08f, 0.05f, 0.45f, 0.45f, 0.0f, 0.0f}));
  EXPECT_EQ(h.plai, 0.5);
  EXPECT_EQ(h.ilad, 0);
  EXPECT_EQ(h.pr, 12.0f);
  EXPECT_EQ(h.ph, 1.0f);
  EXPECT_EQ(h.plsize, 15.0f);
  EXPECT_EQ(h.plthick, 0.1f);
  const point3 c = porous::scene_io::read_vertex(rd);
  EXPECT_NEAR(c[0], 15 + 12 * std::sqrt(0.5f), 1e-5f);
}

// Polygons the estimate counts but the writing pass leaves out (plai
// exactly 0.1, 0.95, rough soil), crowns of a category without discs and a
// vertical crown write nothing; a trunk object writes its faces labelled
// with its own number and an "LAD.out" record, one without discs an empty
// record.
TEST_F(HomScene, WhatEachPorousKindWrites) {
  auto with = [](float plai, std::int8_t cat) {
    attrs a = crown;
    a.plai = plai;
    a.fsign = cat;
    if (plai < 0.1f) a.plsize = 200.0f;
    return a;
  };
  const std::vector<src_poly> polys = {
      porous_poly(rect(0, 0, 10, 10, 1), with(0.95f, 2)),
      porous_poly(rect(0, 0, 10, 10, 1), with(0.1f, 2)),
      porous_poly(rect(0, 0, 10, 10, 1), with(1.5f, 2)),
      porous_poly(rect(0, 0, 10, 10, 1), with(0.5f, 3)),
      porous_poly({{0, 0, 0}, {10, 0, 0}, {10, 0, 3}, {0, 0, 3}}, with(0.5f, 2)),
      porous_poly(rect(0, 0, 10, 10, 1), with(0.05f, 2)),
      porous_poly(rect(0, 0, 10, 10, 1), with(0.05f, 3)),
  };
  const auto r = hom(polys, [](state::sharedef& s) { set_discs(s, 2, {{2, 2, 0.3f}, {5, 5, 0.3f}}); });
  ASSERT_FALSE(r.end) << r.end->message;
  EXPECT_EQ(r.out, progress(7, 2 + 2 + 2 + 12, 12));
  const out_scene out = parse_scene(slurp("poly_HOM.in"));
  EXPECT_EQ(out.head[2], "             12");
  ASSERT_EQ(out.polys.size(), 12u);
  for (const auto& p : out.polys) {
    EXPECT_EQ(p.header, " 4 0" + solid_optics + "           6");
    EXPECT_NEAR(std::fabs(p.corners[1][2] - p.corners[2][2]), 2.0f, 1e-5f);  // faces 2 m tall
  }
  std::string faces;
  for (int k = 0; k < 12; ++k) faces += "1.5708 ";
  EXPECT_EQ(records(slurp("LAD.out")), (std::vector<std::string>{faces, ""}));
}

// A leaf area index above 0, however small, is a trunk object in both
// passes: its six faces, its "LAD.out" record and an estimate that counts
// them. One that single precision holds as 0 ("1e-50" in "poly.in", 0 in
// every other step) is a solid polygon in both.
TEST_F(HomScene, AnyLeafAreaIndexAbove0IsATrunkInBothPasses) {
  const auto trunk = [](float plai) {
    attrs a = crown;
    a.plai = plai;
    a.plsize = 200.0f;
    return porous_poly(rect(0, 0, 0.8f, 0.8f, 1), a);
  };
  const auto discs = [](state::sharedef& s) { set_discs(s, 2, {{0.4f, 0.4f, 0.1f}}); };
  std::string faces;
  for (int k = 0; k < 6; ++k) faces += "1.5708 ";
  for (const float plai : {0.05f, 1e-5f, 1e-6f, 1e-45f}) {
    SCOPED_TRACE(plai);
    const auto r = hom({trunk(plai)}, discs);
    ASSERT_FALSE(r.end) << r.end->message;
    EXPECT_EQ(r.out, progress(1, 6, 6));
    EXPECT_EQ(records(slurp("LAD.out")), std::vector<std::string>{faces});
  }
  // the state holds 0, as the scene reader reads "1e-50"; the file says 1e-50
  const std::vector<src_poly> polys{trunk(0.05f)};
  state::sharedef& s = build(polys);
  s.plai[1] = 0.0f;
  const std::string text = slurp("poly.in");
  const std::string written = derivedtest::poly_in_text(polys);
  ASSERT_EQ(text, written);
  std::ostringstream lai;
  lai << std::setprecision(17) << static_cast<double>(0.05f);
  support::put("poly.in", std::string(text).replace(text.find(lai.str()), lai.str().size(), "1e-50"));
  s.ntexture = 1;
  discs(s);
  const auto r = support::run([&] { porous::het2hom(s, 1); });
  ASSERT_FALSE(r.end) << r.end->message;
  EXPECT_EQ(r.out, progress(1, 1, 1));
  EXPECT_EQ(slurp("LAD.out"), "");
}

// ---------------------------------------------------------------- refusals

// A header value that its field cannot hold stops the run before
// "poly_HOM.in" exists, naming the field and the record that gives the value:
// the polygon's header in "poly.in" (record 9), or for the radius of a disc
// square the disc in "texture.in" (record 4) and, where a clumping value
// scaled it, that value in "leaf_clump.in" (record 7 here).
TEST_F(HomScene, TooWideHeaderFieldStopsBeforeTheScene) {
  const std::string header = "poly.in record 9, the header of polygon 2: ";
  const struct {
    const char* what;
    std::function<void(src_poly&)> change;
    float radius;
    const char* fault;  // after "poly_HOM.in not written: "; null: the run succeeds
  } cases[] = {
      {"layer height", [](src_poly& p) { p.a.ph = 100.0f; }, 0.5f,
       "field ph (F7.4) cannot hold 100: write a ph of -9.9999 to 99.9999 in that record"},
      {"disc radius", [](src_poly&) {}, 100.0f,
       "texture.in record 4, the radius 100 of a disc inside polygon 2: field pr (F7.4) cannot hold 100: "
       "write a radius of at most 99.9999 in that record"},
      {"disc radius, clumped", [](src_poly& p) { p.a.pclump = 200.0f; }, 0.5f,
       "leaf_clump.in record 7, the clumping value 200 of polygon 2, times the radius 0.5 of texture.in "
       "record 4: field pr (F7.4) cannot hold 100: give polygon 2 a clumping value of at most 199.9 in "
       "leaf_clump.in"},
      {"disc radius, clumped beyond single precision", [](src_poly& p) { p.a.pclump = 3e38f; }, 2.0f,
       "leaf_clump.in record 7, the clumping value 3e+38 of polygon 2, times the radius 2 of texture.in "
       "record 4: field pr (F7.4) cannot hold inf: give polygon 2 a clumping value of at most 49.99 in "
       "leaf_clump.in"},
      {"disc radius, clumped down too little", [](src_poly& p) { p.a.pclump = 0.5f; }, 300.0f,
       "leaf_clump.in record 7, the clumping value 0.5 of polygon 2, times the radius 300 of texture.in "
       "record 4: field pr (F7.4) cannot hold 150: give polygon 2 a clumping value of at most 0.3333 in "
       "leaf_clump.in"},
      {"reflectance", [](src_poly& p) { p.optics[0] = -10.0f; }, 0.5f,
       "field rho1 (F7.4) cannot hold -10: write a rho1 of -9.9999 to 99.9999 in that record"},
      {"leaf size", [](src_poly& p) { p.a.plsize = 150.0f; }, 0.5f,
       "field plsize (F7.4) cannot hold 150: write a plsize of -9.9999 to 99.9999 in that record"},
      {"small solid visibility",
       [](src_poly& p) {
         p = solid(rect(0, 0, 0.5f, 0.5f));
         p.ivis = 100;
       },
       0.5f, "field visibility (i2) cannot hold 100: write a visibility of -9 to 99 in that record"},
      {"large solid transmittance",
       [](src_poly& p) {
         p = solid(rect(0, 0, 3, 3));
         p.optics[1] = 1000.0f;
       },
       0.5f, "field tau1 (F10.6) cannot hold 1000: write a tau1 of -99.999999 to 999.999999 in that record"},
      {"trunk face transmittance",
       [](src_poly& p) {
         p.a.plai = 0.05f;
         p.optics[5] = -100.0f;
       },
       0.5f, "field tau3 (F10.6) cannot hold -100: write a tau3 of -99.999999 to 999.999999 in that record"},
      {"polygon not written",
       [](src_poly& p) {
         p.a.plai = 0.95f;
         p.a.ph = 100.0f;
       },
       0.5f, nullptr},
      {"widest values",
       [](src_poly& p) {
         p.a.ph = 99.9999f;
         p.optics[2] = -9.9999f;
       },
       99.9999f, nullptr},
      {"widest clumped radius", [](src_poly& p) { p.a.pclump = 199.9f; }, 0.5f, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove("poly_HOM.in");
    std::filesystem::remove("LAD.out");
    src_poly p = porous_poly(rect(0, 0, 10, 10), crown);
    k.change(p);
    const auto r = hom({solid(rect(0, 0, 0.5f, 0.5f)), p}, [&](state::sharedef& s) {
      set_discs(s, 2, {{5, 5, k.radius}});
      s.clump_record = {0, 0, 7};
    });
    if (!k.fault) {
      EXPECT_FALSE(r.end) << r.end->message;
      EXPECT_TRUE(std::filesystem::exists("poly_HOM.in"));
      continue;
    }
    const std::string fault = k.fault;
    const std::string origin = fault.rfind("field ", 0) == 0 ? header : "";
    expect_refused(r, "poly_HOM.in", "poly_HOM.in not written: " + origin + fault);
    EXPECT_FALSE(std::filesystem::exists("LAD.out"));
  }
}

// A solid polygon of 50 km x 50 km would make 2.5e9 squares: refused while
// the scene is sized, before any square is written.
TEST_F(HomScene, MoreSquaresThanASceneCanCountAreRefused) {
  const auto r = hom({solid(rect(0, 0, 50000, 50000))}, [](state::sharedef&) {});
  expect_refused(
      r, "poly_HOM.in",
      "poly_HOM.in not written: it would hold more than 2147483647 polygons, more than a scene reader can "
      "count");
}

// Without textured categories the mode does nothing.
TEST_F(HomScene, NothingWithoutTextures) {
  state::sharedef& s = build({porous_poly(rect(0, 0, 10, 10), crown)});
  const auto r = support::run([&] { porous::het2hom(s, 1); });
  EXPECT_FALSE(r.end);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists("poly_HOM.in"));
  EXPECT_FALSE(std::filesystem::exists("LAD.out"));
}


// The corners, box, plane and area of a polygon; -1 and no plane for one
// standing vertical or without a third corner.
TEST(GetPolyInfo, PlaneAreaOrVertical) {
  poroustest::scene sc(3);
  sc.polygon(1, {{1, 1, 1}, {4, 1, 1.3f}, {1, 3, 1.4f}});  // z = 0.7 + 0.1 x + 0.2 y
  sc.polygon(2, {{0, 0, 0}, {5, 0, 0}, {5, 0, 3}, {0, 0, 3}});
  sc.polygon(3, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
  sc.s.nlist[sc.s.ind[3]] = 2;  // a polygon without pixels keeps two corners
  porous::outline o;
  EXPECT_EQ(porous::getpolyinfo(sc.s, 1, o), 0.0f);
  EXPECT_EQ(o.nl, 3);
  EXPECT_EQ((std::array<float, 4>{o.xmin, o.xmax, o.ymin, o.ymax}), (std::array<float, 4>{1, 4, 1, 3}));
  EXPECT_NEAR(o.fa, 0.1f, 1e-6f);
  EXPECT_NEAR(o.fb, 0.2f, 1e-6f);
  EXPECT_NEAR(o.fc, 0.7f, 1e-6f);
  EXPECT_NEAR(o.area, 0.5f * std::sqrt(37.8f), 1e-5f);  // |(3, 0, 0.3) x (0, 2, 0.4)| / 2
  EXPECT_EQ(porous::getpolyinfo(sc.s, 2, o), -1.0f);
  EXPECT_EQ(o.nl, 4);
  EXPECT_EQ(o.xmax, 5.0f);
  EXPECT_EQ(porous::getpolyinfo(sc.s, 3, o), -1.0f);
  EXPECT_EQ(o.nl, 2);
}

}  // namespace
