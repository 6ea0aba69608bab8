// The leafs mode: "poly_real.in" with every porous polygon replaced by its
// elements, "LAD.out", and the pieces of the derived-scene writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "derived_fixture.hpp"
#include "foundation/textio.hpp"
#include "porous/derived_scene_io.hpp"
#include "porous/derived_scenes.hpp"
#include "porous/elements.hpp"

namespace {

using derivedtest::derived_scene;
using derivedtest::expect_refused;
using derivedtest::parse_scene;
using derivedtest::porous_poly;
using derivedtest::records;
using derivedtest::slurp;
using derivedtest::solid;
using derivedtest::src_poly;
using poroustest::rect;
using state::point3;

// Unit normal (second - first) x (third - first) of a polygon.
std::array<double, 3> normal_of(const std::vector<point3>& c) {
  const double u[3] = {double(c[1][0]) - c[0][0], double(c[1][1]) - c[0][1], double(c[1][2]) - c[0][2]};
  const double w[3] = {double(c[2][0]) - c[0][0], double(c[2][1]) - c[0][1], double(c[2][2]) - c[0][2]};
  std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& x : n) x /= len;
  return n;
}

double dist(const point3& a, const point3& b) {
  return std::hypot(double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]);
}

// The header text of a solid derived polygon, written out by hand.
const std::string crown_optics = "  0.080000  0.050000  0.450000  0.450000  0.000000  0.000000";
const std::string zeros = "  0  0  0  0  0  0";

class LeafScene : public derived_scene {};

// ---------------------------------------------------------------- copies

// Without expanded polygons the scene is copied: own vertex counts,
// visibilities, optics and vertices, porous fields 0, numbers 1..N; a
// porous polygon without layer height is copied too; "LAD.out" is empty.
TEST_F(LeafScene, CopiesEveryPolygonThatIsNotExpanded) {
  src_poly tri = solid({{1, 1, 0.5f}, {2.5f, 1, 0.75f}, {1, 3.125f, 1}});
  tri.ivis = -3;
  tri.optics = {0.125f, 0.0f, 0.3f, 0.01f, 0.999999f, -0.5f};
  src_poly flat_crown = porous_poly(rect(3, 3, 4, 4, 2), {.plai = 0.5f, .ph = 0.0f, .plsize = 5.0f});
  flat_crown.ivis = 12;
  const std::vector<src_poly> polys = {solid(rect(0, 0, 10, 10)), tri, flat_crown};
  state::sharedef& s = build(polys);

  const auto r = support::run([&] { porous::create_leafscene(s, 3); });
  ASSERT_FALSE(r.end) << r.end->message;
  EXPECT_EQ(
      r.out,
      " number of polygons will be   3\n estimated polygon number is   3\n created polygon number is   3\n");
  EXPECT_EQ(slurp("LAD.out"), "");
  const auto out = parse_scene(slurp("poly_real.in"));
  EXPECT_EQ(out.head, (std::vector<std::string>{" 10.5", " -2.25", "              3"}));
  ASSERT_EQ(out.polys.size(), 3u);
  EXPECT_EQ(out.polys[0].header, " 4 1" + crown_optics + zeros + "           1");
  EXPECT_EQ(out.polys[1].header,
            " 3-3  0.125000  0.000000  0.300000  0.010000  0.999999 -0.500000" + zeros + "           2");
  EXPECT_EQ(out.polys[2].header, " 412" + crown_optics + zeros + "           3");
  for (std::size_t k = 0; k < polys.size(); ++k)
    EXPECT_EQ(out.polys[k].corners, polys[k].v) << "polygon " << k + 1;
  EXPECT_FALSE(std::filesystem::exists("poly_real.in.part"));
}

// ---------------------------------------------------------------- elements

// A crown of 250 sub-leaves adds 250 quadrilaterals in list order (visibility
// 0, the crown's optics, numbers running on) and one "LAD.out" record of
// their 250 inclinations; each quadrilateral is the sub-leaf square around
// its centre with side 1 along the sub-leaf normal.
TEST_F(LeafScene, CrownBecomesItsSubLeaves) {
  const std::vector<src_poly> polys = {
      solid(rect(0, 0, 10, 10)),
      porous_poly(rect(0, 0, 10, 10, 1), {.plai = 0.5f, .ph = 1.0f, .plsize = 5.0f})};
  state::sharedef& s = build(polys);
  s.nmaxnumleaf = 250;

  const auto r = support::run([&] { porous::create_leafscene(s, 2); });
  ASSERT_FALSE(r.end) << r.end->message;
  EXPECT_NE(r.out.find(" created polygon number is   251\n"), std::string::npos) << r.out;

  // the lister gives the same list again
  auto expected = poroustest::call(porous::list_porous_leaf, s, 2);
  ASSERT_EQ(expected->count, 250);

  const auto lad = records(slurp("LAD.out"));
  ASSERT_EQ(lad.size(), 1u);
  ASSERT_EQ(lad[0].size(), 250u * 7u);

  const auto out = parse_scene(slurp("poly_real.in"));
  EXPECT_EQ(out.head[2], "            251");
  ASSERT_EQ(out.polys.size(), 251u);
  for (std::int32_t j = 1; j <= 250; ++j) {
    SCOPED_TRACE("sub-leaf " + std::to_string(j));
    const auto& q = out.polys[j];
    const auto& row = expected->list[j];
    EXPECT_EQ(q.header, " 4 0" + crown_optics + zeros + textio::fmt_i(j + 1, 12));
    EXPECT_EQ(lad[0].substr(7 * (j - 1), 7), textio::fmt_f(row[4], 6, 4) + " ");
    ASSERT_EQ(q.corners.size(), 4u);
    point3 mid{};
    for (const auto& c : q.corners)
      for (int m = 0; m < 3; ++m) mid[m] += c[m] / 4.0f;
    EXPECT_NEAR(mid[0], row[1], 1e-4f);
    EXPECT_NEAR(mid[1], row[2], 1e-4f);
    EXPECT_NEAR(mid[2], row[3], 1e-4f);
    EXPECT_NEAR(dist(q.corners[0], q.corners[1]), expected->flen, 1e-5);
    EXPECT_NEAR(dist(q.corners[1], q.corners[2]), expected->fwd, 1e-5);
    const auto n = normal_of(q.corners);
    const double i = row[4], a = row[5];
    EXPECT_NEAR(n[0], std::sin(i) * std::sin(a), 1e-4);
    EXPECT_NEAR(n[1], -std::sin(i) * std::cos(a), 1e-4);
    EXPECT_NEAR(n[2], std::cos(i), 1e-4);
  }
}

// Trunk objects take their faces, crowns their sub-leaves; "LAD.out" holds
// one record per expanded polygon in polygon order, empty for a trunk of a
// category without discs, which adds no polygon.
TEST_F(LeafScene, TrunkFacesAndLadRecordsInPolygonOrder) {
  const std::vector<src_poly> polys = {
      porous_poly(rect(0, 0, 4, 4), {.plai = 0.05f, .ph = 2.0f, .plsize = 200.0f, .fsign = 2}),
      porous_poly(rect(5, 5, 6, 6, 1), {.plai = 0.5f, .ph = 1.0f, .plsize = 12.0f}),
      porous_poly(rect(0, 5, 4, 9), {.plai = 0.05f, .ph = 2.0f, .plsize = 200.0f, .fsign = 3}),
      solid(rect(0, 0, 10, 10))};
  state::sharedef& s = build(polys);
  s.ntexture = 1;
  s.ntextures[2] = 2;
  s.texture[2][1] = {1.0f, 1.0f, 0.2f};
  s.texture[2][2] = {3.0f, 3.0f, 0.3f};

  const auto r = support::run([&] { porous::create_leafscene(s, 4); });
  ASSERT_FALSE(r.end) << r.end->message;
  const auto crown = poroustest::call(porous::list_porous_leaf, s, 2);
  ASSERT_GT(crown->count, 0);

  const auto lad = records(slurp("LAD.out"));
  ASSERT_EQ(lad.size(), 3u);
  std::string faces;
  for (int k = 0; k < 12; ++k) faces += "1.5708 ";
  EXPECT_EQ(lad[0], faces);
  EXPECT_EQ(lad[1].size(), 7u * crown->count);
  EXPECT_EQ(lad[2], "");

  const auto out = parse_scene(slurp("poly_real.in"));
  ASSERT_EQ(out.polys.size(), 12u + crown->count + 1u);
  EXPECT_EQ(std::stoll(out.head[2]), static_cast<long long>(out.polys.size()));
  for (std::size_t k = 0; k < out.polys.size(); ++k)
    EXPECT_EQ(out.polys[k].label(), static_cast<long long>(k + 1));
  // faces 2 m tall from the plane up, 0.3 m wide (the last disc's radius), vertical
  for (int k = 0; k < 12; ++k) {
    const auto& c = out.polys[k].corners;
    EXPECT_NEAR(std::min({c[0][2], c[1][2], c[2][2], c[3][2]}), 0.0f, 1e-5f);
    EXPECT_NEAR(std::max({c[0][2], c[1][2], c[2][2], c[3][2]}), 2.0f, 1e-5f);
    EXPECT_NEAR(dist(c[0], c[1]), 0.3, 1e-5);
    EXPECT_NEAR(normal_of(c)[2], 0.0, 1e-6);
  }
  EXPECT_EQ(out.polys.back().header, " 4 1" + crown_optics + zeros + textio::fmt_i(out.polys.size(), 12));
}

// The corners of an element: the rectangle in its own plane, turned about x
// by the inclination, then about z by the azimuth, then moved to the centre.
TEST(ElementCorners, RotationsAndSide1) {
  constexpr float pi = 3.1415925f;
  const point3 centre{1.0f, 2.0f, 3.0f};
  // inclination 0, azimuth 0: horizontal, facing up
  const auto flat = porous::scene_io::element_corners(0.4f, 0.2f, 0.0f, 0.0f, centre);
  EXPECT_EQ(flat, (std::array<point3, 4>{point3{0.8f, 1.9f, 3.0f}, point3{1.2f, 1.9f, 3.0f},
                                         point3{1.2f, 2.1f, 3.0f}, point3{0.8f, 2.1f, 3.0f}}));
  const struct {
    float incl, azim;
  } cases[] = {{pi / 2, 0.0f}, {0.7f, 2.1f}, {1.2f, -0.4f}, {pi / 2, pi / 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE("inclination " + std::to_string(k.incl) + " azimuth " + std::to_string(k.azim));
    const auto q = porous::scene_io::element_corners(0.4f, 0.2f, k.incl, k.azim, centre);
    const std::vector<point3> c(q.begin(), q.end());
    const auto n = normal_of(c);
    EXPECT_NEAR(n[0], std::sin(k.incl) * std::sin(k.azim), 1e-6);
    EXPECT_NEAR(n[1], -std::sin(k.incl) * std::cos(k.azim), 1e-6);
    EXPECT_NEAR(n[2], std::cos(k.incl), 1e-6);
    EXPECT_NEAR(dist(c[0], c[1]), 0.4, 1e-6);
    EXPECT_NEAR(dist(c[1], c[2]), 0.2, 1e-6);
    EXPECT_NEAR((c[0][0] + c[2][0]) / 2, centre[0], 1e-6);
    EXPECT_NEAR((c[0][1] + c[2][1]) / 2, centre[1], 1e-6);
    EXPECT_NEAR((c[0][2] + c[2][2]) / 2, centre[2], 1e-6);
  }
  // standing (pi/2, 0): heights z -+ fwd/2, side 1 toward -y
  const auto stand = porous::scene_io::element_corners(0.4f, 0.2f, pi / 2, 0.0f, centre);
  EXPECT_NEAR(stand[0][2], 2.9f, 1e-6f);
  EXPECT_NEAR(stand[2][2], 3.1f, 1e-6f);
  EXPECT_NEAR(stand[0][1], 2.0f, 1e-6f);
}

// ---------------------------------------------------------------- refusals

// A header value too wide for its field stops the run before "LAD.out" or
// the scene file exists, naming the record of "poly.in" that gives it and the
// field; values that are not written (the visibility of an expanded polygon)
// do not.
TEST_F(LeafScene, TooWideHeaderFieldStopsBeforeTheScene) {
  const struct {
    const char* what;
    std::size_t polygon;  // 0-based in the scene below
    std::int32_t ivis;
    std::size_t optic;  // index of the optical value changed
    float value;
    const char* fault;  // expected text; null: the run succeeds
  } cases[] = {
      {"copy reflectance", 0, 1, 0, 1000.0f,
       "poly.in record 4, the header of polygon 1: field rho1 (F10.6) cannot hold 1000: write a rho1 of "
       "-99.999999 to 999.999999 in that record"},
      {"crown transmittance", 1, 1, 3, -100.0f,
       "poly.in record 9, the header of polygon 2: field tau2 (F10.6) cannot hold -100: write a tau2 of "
       "-99.999999 to 999.999999 in that record"},
      {"copy visibility", 0, 100, 0, 0.1f,
       "poly.in record 4, the header of polygon 1: field visibility (i2) cannot hold 100: write a visibility "
       "of -9 to 99 in that record"},
      {"negative visibility", 0, -10, 0, 0.1f,
       "poly.in record 4, the header of polygon 1: field visibility (i2) cannot hold -10: write a visibility "
       "of -9 to 99 in that record"},
      {"crown visibility", 1, 100, 0, 0.1f, nullptr},
      {"widest value", 0, 99, 1, 999.999f, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove("poly_real.in");
    std::filesystem::remove("LAD.out");
    std::vector<src_poly> polys = {
        solid(rect(0, 0, 10, 10)),
        porous_poly(rect(2, 2, 3, 3, 1), {.plai = 0.5f, .ph = 1.0f, .plsize = 12.0f})};
    polys[k.polygon].ivis = k.ivis;
    polys[k.polygon].optics[k.optic] = k.value;
    state::sharedef& s = build(polys);
    const auto r = support::run([&] { porous::create_leafscene(s, 2); });
    if (!k.fault) {
      EXPECT_FALSE(r.end);
      EXPECT_TRUE(std::filesystem::exists("poly_real.in"));
      continue;
    }
    expect_refused(r, "poly_real.in", std::string("poly_real.in not written: ") + k.fault);
    EXPECT_FALSE(std::filesystem::exists("LAD.out"));
  }
}

// "poly.in" read again must hold the polygons of the prepared state.
TEST_F(LeafScene, PolygonCountThatDisagreesEndsTheRun) {
  state::sharedef& s = build({solid(rect(0, 0, 10, 10)), solid(rect(0, 0, 1, 1))});
  const auto r = support::run([&] { porous::create_leafscene(s, 1); });
  expect_refused(r, "poly_real.in",
                 "poly.in: polygon count 2 differs from the 1 polygons prepared at the start of the run");
  EXPECT_FALSE(std::filesystem::exists("LAD.out"));
}

// A scene of more polygons than a 32-bit count holds is refused while it is
// sized; one of 2^31 - 1 is not.
TEST(SceneSink, CountBeyond32BitsIsRefused) {
  porous::scene_io::source_header h;
  h.optics = {0.1f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f};
  porous::scene_io::scene_sink sizing("poly_real.in", nullptr);
  sizing.header(porous::scene_io::solid_header(h, 4, 0, sizing.next()), h, 7);
  sizing.more(std::numeric_limits<std::int32_t>::max() - 1);
  EXPECT_EQ(sizing.count(), std::numeric_limits<std::int32_t>::max());
  const auto r = support::run([&] { sizing.more(1); });
  ASSERT_TRUE(r.end);
  EXPECT_EQ(r.end->status, 1);
  EXPECT_EQ(r.end->message,
            "poly_real.in not written: it would hold more than 2147483647 polygons, more than a scene reader "
            "can count");
}

}  // namespace
