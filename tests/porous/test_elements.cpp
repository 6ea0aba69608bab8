// Element lists of porous objects: sub-leaves, texture discs, trunk faces and
// rough-soil cells.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "porous/elements.hpp"
#include "porous/gfunction.hpp"
#include "porous_scene.hpp"
#include "support/scratch.hpp"

namespace {

using poroustest::attrs;
using poroustest::call;
using poroustest::rect;
using poroustest::scene;
// Multiply degrees by this to get radians; pi is written as 3.1415925 here and in the other
// literals of these tests.
constexpr float deg = 3.1415925f / 180.0f;

// Rows 1..count of a list.
std::vector<std::array<float, 6>> rows(const poroustest::listing& l) {
  // The lists are indexed from 1, so row 0 is skipped. A count of 0 gives an empty vector, and
  // count + 1 rows must fit inside the list.
  return {l.list.begin() + 1, l.list.begin() + 1 + l.count};
}

// The class angles a sub-leaf may take, radians.
std::set<float> subleaf_angles() {
  // Class 1 sits at 88 degrees and class i from 2 to 18 at 92 - 5i degrees, 82 down to 2. The set
  // is looked up with exact float equality, so math::rad must give the very values the lister
  // writes.
  std::set<float> a{math::rad(88.0f)};
  for (int i = 2; i <= 18; ++i) a.insert(math::rad(static_cast<float>(92 - 5 * i)));
  return a;
}

// ---------------------------------------------------------------- sub-leaves

TEST(SubLeaves, SquareCrownCountSideAndPlacement) {
  // Count is trunc(plai * area / (plsize/100)^2), capped by nmaxnumleaf. Here 0.5 / 0.12^2 = 34.7
  // gives 34 under a limit of 3000, and a limit of 20 cuts it to 20. The side is then sqrt(0.5 /
  // count): 0.1213 and 0.1581.
  const struct {
    std::int16_t limit;
    std::int32_t count;
    float side;
  } cases[] = {{3000, 34, 0.1213f}, {20, 20, 0.1581f}};
  for (const auto& c : cases) {
    scene sc(1);
    sc.polygon(1, rect(0, 0, 1, 1), {.plai = 0.5f, .ph = 1.0f, .plsize = 12.0f});
    sc.s.nmaxnumleaf = c.limit;
    const auto l = call(porous::list_porous_leaf, sc.s, 1);
    SCOPED_TRACE("nmaxnumleaf " + std::to_string(c.limit));
    EXPECT_EQ(l->nl, 4);
    ASSERT_EQ(l->count, c.count);
    EXPECT_NEAR(l->flen, c.side, 1e-4f);
    EXPECT_EQ(l->fwd, l->flen);
    EXPECT_NEAR(l->count * l->flen * l->flen, 0.5f, 1e-5f);  // the squares carry the leaf area
    const auto angles = subleaf_angles();
    for (const auto& r : rows(*l)) {
      // Centres stay 0.12 of a side inside each edge of the 1 m square.
      EXPECT_GE(r[1], 0.12f * l->flen - 1e-6f);
      EXPECT_LE(r[1], 1.0f - 0.12f * l->flen + 1e-6f);
      EXPECT_GE(r[2], 0.12f * l->flen - 1e-6f);
      EXPECT_LE(r[2], 1.0f - 0.12f * l->flen + 1e-6f);
      // t is the vertical extent of a square tilted by r[4]. Its centre must keep a quarter of t
      // inside the layer from 0 to ph = 1.
      const float t = std::sin(r[4]) * l->flen;  // centre within the layer
      EXPECT_GE(r[3], 0.25f * t - 1e-6f);
      EXPECT_LE(r[3], 1.0f - 0.25f * t + 1e-6f);
      EXPECT_EQ(angles.count(r[4]), 1u) << r[4];
      EXPECT_GE(r[5], 0.0f);
      EXPECT_LT(r[5], 2.0f * 3.1415925f);
    }
    EXPECT_EQ(l->list[c.count + 1][1], -777.0f) << "rows beyond the count are left alone";
    // The crown lister reseeds from 1000 plus the polygon id, so polygon 1 gives 1001 and polygon
    // 2 gives 1002 further down.
    EXPECT_EQ(sc.s.iseed, 1001);
  }
}

// The sub-leaves take their inclinations from the category's class
// frequencies, so their mean |cos| toward a direction is the G-function that
// g_all gives for the same table: the spherical default (G near 0.5 in every
// direction) and a distribution spread over three classes, three
// directions each, over the 30,000 sub-leaves of ten 2 m crowns.
TEST(SubLeaves, DrawnLeavesProjectAsTheGFunctionOfTheirTable) {
  struct lad_case {
    const char* what;
    std::array<float, 19> plad;  // [i] class frequency; all 0: the spherical default
  };
  // Entry i of plad is the class at 92 - 5i degrees. An all-zero row reads as the spherical
  // default, so case 0 needs no filling.
  lad_case cases[] = {{"spherical default", {}}, {"three classes", {}}};
  cases[1].plad[3] = 0.2f;   // 77 degrees
  cases[1].plad[9] = 0.5f;   // 47 degrees
  cases[1].plad[15] = 0.3f;  // 17 degrees
  const std::int32_t crowns = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scene sc(crowns);
    // With plai 1 on 4 m² and 1 cm sides, 40000 sub-leaves are asked for. The 3000 list rows cap
    // that, and this scale keeps the pixel limit from cutting lower.
    sc.s.scalea = sc.s.scaleb = 1000.0f;  // pixels enough for 3000 sub-leaves of 1 cm
    // fsign 2 below points every crown at category 2. Only the three-class case fills it.
    if (c.plad[9] > 0.0f)
      for (std::int32_t i = 1; i <= 18; ++i) sc.s.plad[2][i] = c.plad[i];
    std::vector<std::array<float, 3>> normals;
    for (std::int32_t k = 1; k <= crowns; ++k) {
      sc.polygon(k, rect(0, 0, 2, 2), {.plai = 1.0f, .ph = 1.0f, .plsize = 1.0f, .fsign = 2});
      const auto l = call(porous::list_porous_leaf, sc.s, k);
      ASSERT_EQ(l->count, 3000);
      for (const auto& r : rows(*l)) {
        // The listed azimuth is turned back by 90 degrees to give the azimuth of the leaf normal,
        // whose zenith angle is the inclination r[4].
        const float az = r[5] - 3.1415925f / 2.0f;
        normals.push_back({std::sin(r[4]) * std::cos(az), std::sin(r[4]) * std::sin(az), std::cos(r[4])});
      }
    }
    // Zenith and azimuth in radians: vertical, 40 degrees and 75 degrees.
    const float dirs[][2] = {{0.0f, 0.0f}, {40.0f * deg, 1.0f}, {75.0f * deg, 4.0f}};
    for (const auto& d : dirs) {
      const float v[3] = {std::sin(d[0]) * std::cos(d[1]), std::sin(d[0]) * std::sin(d[1]), std::cos(d[0])};
      double sum = 0.0;
      for (const auto& n : normals) sum += std::fabs(n[0] * v[0] + n[1] * v[1] + n[2] * v[2]);
      porous::g_all(sc.s, d[0], d[1]);
      EXPECT_NEAR(sum / static_cast<double>(normals.size()), sc.s.gveg[2], 0.01) << "zenith " << d[0];
    }
  }
}

TEST(SubLeaves, FewPixelsLowerTheCount) {
  scene sc(1);
  sc.polygon(1, rect(0, 0, 1, 1), {.plai = 0.5f, .plsize = 12.0f});
  // Leaf pixels cap the count at 9 pixels a sub-leaf, with at least one. 304 / 9 = 33.8 gives 33.
  // 7 / 9 gives 0, which is raised to 1, so that lone sub-leaf carries all 0.5 m².
  const struct {
    float scale;
    std::int32_t count;
  } cases[] = {
      {std::sqrt(608.0f), 33},  // 304 pixels of leaf area: 33 sub-leaves of 9 pixels
      {std::sqrt(14.0f), 1},    // 7 pixels: one sub-leaf
      {0.0f, 1},                // no pixels: still one
  };
  for (const auto& c : cases) {
    sc.s.scalea = c.scale;
    const auto l = call(porous::list_porous_leaf, sc.s, 1);
    EXPECT_EQ(l->count, c.count) << "scale " << c.scale;
    EXPECT_NEAR(l->flen, std::sqrt(0.5f / c.count), 1e-5f);
  }
}

TEST(SubLeaves, NothingListedForDegenerateOrGapCrowns) {
  // nl is the corner count the lister reports. -1 means it was never written, as for a missing id
  // or a gap crown.
  struct degenerate {
    const char* what;
    std::int32_t ics;
    std::int32_t nl;  // expected, -1: not written
  };
  const degenerate cases[] = {
      {"polygon id 0", 0, -1}, {"gapall", 1, -1}, {"two corners", 2, 2}, {"vertical", 3, 4}};
  for (const auto& c : cases) {
    scene sc(3);
    sc.polygon(1, rect(0, 0, 1, 1));
    sc.polygon(2, rect(0, 0, 1, 1));
    // ind gives polygon 2's entry in nlist. Pointing it at entry 6, which holds a count of 2,
    // hands the listers a two-corner polygon.
    sc.s.nlist[sc.s.ind[2]] = 1;
    sc.s.ind[2] = 6;
    sc.s.nlist[6] = 2;  // a polygon left with two corners
    // This square stands in the x-z plane, so it has no horizontal extent.
    sc.polygon(3, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    sc.s.mustgap = std::string(c.what) == "gapall";
    // The state is compared after all listers have run: rejecting a degenerate crown draws no
    // random numbers.
    const std::uint32_t before = sc.s.generator.state;
    for (auto f : {porous::list_porous_leaf, porous::list_porous_leaf01, porous::list_porous_leaf02,
                   porous::list_porous_trunk, porous::list_sub_soil, porous::list_hetobj_leaf}) {
      if (c.ics == 1 && f != porous::list_porous_leaf) continue;  // gapall concerns the crown lister only
      const auto l = call(f, sc.s, c.ics);
      SCOPED_TRACE(c.what);
      EXPECT_EQ(l->count, 0);
      EXPECT_EQ(l->nl, c.nl);
      // flen and fwd at -1 and row 1 at -777 show that nothing was written.
      EXPECT_EQ(l->flen, -1.0f);
      EXPECT_EQ(l->fwd, -1.0f);
      EXPECT_EQ(l->list[1][1], -777.0f);
    }
    EXPECT_EQ(sc.s.generator.state, before);
  }
}

// A negative id lists the same crown. Because the lister reseeds from the id, 99 draws in between
// leave count, side and every row unchanged.
TEST(SubLeaves, SameStateGivesTheSameList) {
  scene sc(2);
  sc.polygon(2, {{0, 0, 0}, {3, 0, 0.5f}, {1, 2, 1}}, {.plai = 0.7f, .ph = 0.4f, .plsize = 5.0f});
  const auto a = call(porous::list_porous_leaf, sc.s, 2);
  for (int i = 0; i < 99; ++i) rng::ranf(sc.s.generator);
  const auto b = call(porous::list_porous_leaf, sc.s, -2);
  ASSERT_GT(a->count, 100);
  EXPECT_EQ(a->count, b->count);
  EXPECT_EQ(a->flen, b->flen);
  EXPECT_EQ(a->list, b->list);
  EXPECT_EQ(sc.s.iseed, 1002);
}

TEST(SubLeaves, LongPlacementStaysInsideATriangle) {
  // a thin triangle accepts few attempts: the placement runs past the pre-drawn fractions
  scene sc(1);
  // This triangle of 1 m² has vertices (0,0), (4,0) and (4,0.5), so most points drawn in its
  // bounding box fall outside it.
  sc.polygon(1, {{0, 0, 0}, {4, 0, 0}, {4, 0.5f, 0}}, {.plai = 0.8f, .ph = 0.2f, .plsize = 2.0f});
  sc.s.scalea = 200.0f;
  const auto l = call(porous::list_porous_leaf, sc.s, 1);
  ASSERT_EQ(l->count, 2000);  // 0.8 * 1 / 0.02^2
  // draws: 4 blocks of 3000 and one height per sub-leaf, then two per attempt after attempt 2998
  rng::uniform g;
  rng::ranf(g, 1001);
  for (int i = 0; i < 12000 + 2000; ++i) rng::ranf(g);
  int late = 0;
  while (g.state != sc.s.generator.state && late < 100000) {
    rng::ranf(g);
    ++late;
  }
  // Late draws must exist and come in pairs, one pair per attempt past the pre-drawn block.
  EXPECT_GT(late, 0);
  EXPECT_EQ(late % 2, 0);
  for (const auto& r : rows(*l)) {
    // Inside the triangle means 0 <= y <= x / 8, allowing 5 cm of slack.
    EXPECT_GE(r[2], -0.05f);
    EXPECT_LE(r[2], r[1] / 8.0f + 0.05f) << "centre outside the triangle";
    EXPECT_GE(r[3], 0.0f);
    EXPECT_LE(r[3], 0.2f);
  }
}

TEST(SubLeaves, CountNeverExceedsTheListCapacity) {
  scene sc(1);
  sc.polygon(1, rect(0, 0, 10, 10), {.plai = 0.8f, .plsize = 1.0f});
  // 0.8 * 100 / 0.01^2 = 800000 sub-leaves are asked for. The limit and the 3000 list rows cut
  // that to 3000, and the 02 lister stops at 2000.
  sc.s.nmaxnumleaf = 5000;  // above the 3000 rows of the list
  const auto l = call(porous::list_porous_leaf, sc.s, 1);
  EXPECT_EQ(l->count, 3000);
  const auto l2 = call(porous::list_porous_leaf02, sc.s, 1);
  EXPECT_EQ(l2->count, 2000);
}

// ilad 0 gives a disc crown of 1.57 times the tilted square's true area of 2 sqrt(5) m². Centres
// must lie within that disc's radius, scaled by |pnorm z|, around (1,1).
TEST(SubLeaves, DiscCrownStaysWithinItsRadius) {
  scene sc(1);
  const std::vector<poroustest::point3> tilted{{0, 0, 0}, {2, 0, 1}, {2, 2, 1}, {0, 2, 0}};
  sc.polygon(1, tilted, {.plai = 0.6f, .ph = 0.5f, .plsize = 10.0f, .ilad = 0});
  const auto l = call(porous::list_porous_leaf, sc.s, 1);
  const float area = 1.57f * std::sqrt(5.0f) * 2.0f;
  const float reach = std::fabs(sc.s.pnorm[1][2]) * std::sqrt(area / 3.1415925f);
  ASSERT_GT(l->count, 50);
  for (const auto& r : rows(*l)) EXPECT_LE(std::hypot(r[1] - 1.0f, r[2] - 1.0f), reach * 1.0001f);
}

// A pclump of 0 is stored back as 1, and a second call that reads the 1 gives the identical list.
TEST(SubLeaves, PclumpOfZeroIsReadAndWrittenAsOne) {
  scene sc(1);
  sc.polygon(1, rect(0, 0, 1, 1), {.pclump = 0.0f});
  const auto a = call(porous::list_porous_leaf, sc.s, 1);
  EXPECT_EQ(sc.s.pclump[1], 1.0f);
  const auto b = call(porous::list_porous_leaf, sc.s, 1);
  EXPECT_EQ(a->list, b->list);
}

TEST(SubLeaves, BaseModePrintsItsProgressLineAndIgnoresTextures) {
  scene sc(1);
  sc.polygon(1, rect(0, 0, 1, 1), {.plai = 0.5f, .plsize = 12.0f});
  // polyidtodraw 1 is the base mode. It prints one line, lists the untextured 34 sub-leaves, and
  // list_hetobj_leaf answers count 1 with flen -1, as with no textures.
  sc.s.polyidtodraw = 1;
  sc.s.ntexture = 1;
  sc.s.ntextures[1] = 1;
  sc.s.texture[1][1] = {0.5f, 0.5f, 0.1f};
  std::unique_ptr<poroustest::listing> l;
  const auto o = support::run([&] { l = call(porous::list_porous_leaf, sc.s, 1); });
  EXPECT_EQ(o.out, "     >>list  1using  34 leaves\n");  // texts as they stand, numbers after two blanks
  EXPECT_EQ(l->count, 34);
  const auto h = call(porous::list_hetobj_leaf, sc.s, 1);
  EXPECT_EQ(h->count, 1);
  EXPECT_EQ(h->flen, -1.0f);
}

// ---------------------------------------------------------------- texture discs and clumps

struct textured : ::testing::Test {
  // A 4 m square at plai 0.6 with a 0.5 m layer, with six category-1 discs given as x, y, radius.
  scene sc{1};
  void SetUp() override {
    sc.polygon(1, rect(0, 0, 4, 4), {.plai = 0.6f, .ph = 0.5f, .plsize = 10.0f});
    sc.s.ntexture = 1;
    sc.s.ntextures[1] = 6;
    sc.s.texture[1][1] = {1.0f, 1.0f, 0.4f};
    sc.s.texture[1][2] = {5.0f, 1.0f, 0.3f};  // centre outside the polygon
    sc.s.texture[1][3] = {3.0f, 1.0f, 0.5f};
    sc.s.texture[1][4] = {2.0f, 3.0f, 0.3f};
    sc.s.texture[1][5] = {0.0f, 0.0f, 0.3f};  // ends the disc list
    sc.s.texture[1][6] = {3.0f, 3.0f, 0.3f};
  }
};

// Discs 1, 3 and 4 lie on the polygon. Disc 2 is dropped, and disc 6 is never read after the
// terminator. flen and fwd equal disc 1's radius, and columns 3 and 4 stay 0.
TEST_F(textured, DiscsInsideThePolygonUpToTheTerminator) {
  const auto l = call(porous::list_hetobj_leaf, sc.s, 1);
  ASSERT_EQ(l->count, 3);
  EXPECT_FLOAT_EQ(l->flen, 0.4f);
  EXPECT_FLOAT_EQ(l->fwd, 0.4f);
  const float want[][2] = {{1, 1}, {3, 1}, {2, 3}};
  for (int j = 1; j <= 3; ++j) {
    EXPECT_FLOAT_EQ(l->list[j][1], want[j - 1][0]);
    EXPECT_FLOAT_EQ(l->list[j][2], want[j - 1][1]);
    EXPECT_FLOAT_EQ(l->list[j][3], 0.0f);
    EXPECT_EQ(l->list[j][4], 0.0f);
  }
  // no disc on the polygon: count 0, flen untouched; no textures at all: count 1
  sc.s.texture[1][1] = {6.0f, 6.0f, 0.4f};
  sc.s.texture[1][3] = {6.0f, 1.0f, 0.4f};
  sc.s.texture[1][4] = {7.0f, 1.0f, 0.4f};
  const auto none = call(porous::list_hetobj_leaf, sc.s, 1);
  EXPECT_EQ(none->count, 0);
  EXPECT_EQ(none->flen, -1.0f);
  sc.s.ntexture = 0;
  EXPECT_EQ(call(porous::list_hetobj_leaf, sc.s, 1)->count, 1);
}

TEST_F(textured, ClumpedSubLeavesGoToTheDiscsInTurn) {
  const auto l = call(porous::list_porous_leaf, sc.s, 1);
  // covered area pi (0.16 + 0.25 + 0.09): n = trunc(0.6 * 1.5708 / 0.01) = 94
  ASSERT_EQ(l->count, 94);
  // flen is sqrt of the disc-covered leaf area 0.6 * 1.5708 over 94, so the squares carry that
  // area.
  EXPECT_NEAR(l->flen, std::sqrt(0.6f * 3.1415925f * 0.5f / 94.0f), 1e-5f);
  const float disc[][3] = {{1, 1, 0.4f}, {3, 1, 0.5f}, {2, 3, 0.3f}};
  for (std::int32_t j = 1; j <= l->count; ++j) {
    // Sub-leaf j goes to accepted disc (j - 1) mod 3 in list order, and its centre must fall
    // strictly inside that disc.
    const auto& d = disc[(j - 1) % 3];
    EXPECT_LT(std::hypot(l->list[j][1] - d[0], l->list[j][2] - d[1]), d[2]) << "sub-leaf " << j;
    EXPECT_GE(l->list[j][3], 0.0f);
    EXPECT_LE(l->list[j][3], 0.5f);
  }
}

TEST_F(textured, ClumpingSmallerThanTheJitterEndsTheRunClearly) {
  sc.s.pclump[1] = 0.005f;  // no attempt can fall inside the clump circle
  const auto o = support::run([&] { call(porous::list_porous_leaf, sc.s, 1); });
  // The lister ends the run with status 1 and names the polygon.
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(o.end->status, 1);
  EXPECT_NE(o.end->message.find("polygon 1"), std::string::npos) << o.end->message;
}

// ---------------------------------------------------------------- earlier listers

TEST(EarlierListers, CountsAnglesAndSeed) {
  // class1 is the angle of class 1 in degrees, and class i sits at top - 5i: 88 to 8 for 01, and
  // 85 to 5 for 02.
  struct kind {
    const char* name;
    poroustest::lister f;
    std::int32_t count;
    std::int32_t class1, top;
  };
  const kind kinds[] = {{"01", porous::list_porous_leaf01, 50, 90, 98},
                        {"02", porous::list_porous_leaf02, 500, 90, 95}};
  for (const auto& k : kinds) {
    scene sc(3);
    sc.polygon(3, rect(0, 0, 2, 2), {.plai = 0.5f, .ph = 1.0f, .plsize = 5.0f});
    sc.s.nmaxnumleaf = 500;
    const auto l = call(k.f, sc.s, 3);
    SCOPED_TRACE(k.name);
    ASSERT_EQ(l->count, k.count);
    // sqrt(2 / count) spreads the 2 m² of leaf area over the count.
    EXPECT_NEAR(l->flen, std::sqrt(2.0f / k.count), 1e-5f);
    // Both earlier listers reseed from 100000 plus the polygon id.
    EXPECT_EQ(sc.s.iseed, 100003);
    std::set<float> allowed{math::rad(static_cast<float>(k.class1))};
    for (int i = 2; i <= 18; ++i) allowed.insert(math::rad(static_cast<float>(k.top - 5 * i)));
    for (const auto& r : rows(*l)) {
      EXPECT_EQ(allowed.count(r[4]), 1u);
      EXPECT_GE(r[1], 0.2f * l->flen - 1e-6f);
      EXPECT_LE(r[1], 2.0f - 0.2f * l->flen + 1e-6f);
    }
    EXPECT_EQ(call(k.f, sc.s, 3)->list, l->list);
    // pixel limits: 8 pixels a sub-leaf for 01, 25 for 02
    sc.s.scalea = 10.0f;  // 200 pixels of leaf area
    // 200 pixels give 25 sub-leaves at 8 pixels each for 01, and 8 at 25 pixels each for 02. A
    // count of 50 picks out 01.
    EXPECT_EQ(call(k.f, sc.s, 3)->count, k.count == 50 ? 25 : 8);
  }
}

TEST(EarlierListers, FirstListerGivesUpOnAnUnplaceableCrown) {
  scene sc(7);
  // A sliver triangle of 0.005 m², where few placements land inside it.
  sc.polygon(7, {{0, 0, 0}, {10, 10, 0}, {10, 10.001f, 0}}, {.plai = 0.5f, .plsize = 0.1f});
  sc.s.scalea = 2000.0f;
  std::unique_ptr<poroustest::listing> l;
  const auto o = support::run([&] { l = call(porous::list_porous_leaf01, sc.s, 7); });
  // The 01 lister prints the polygon's id and returns fewer than 50 rows without ending the run.
  EXPECT_FALSE(o.end.has_value());
  EXPECT_EQ(o.out, " wrong listing for   7\n");
  EXPECT_LT(l->count, 50);
}

// ---------------------------------------------------------------- trunk faces

struct trunks : ::testing::Test {
  scene sc{1};
  void SetUp() override {
    // A 4 m square plane at 1 m. fsign 3 reads discs from texture category 3, and plsize 200 makes
    // faces 2 m tall.
    sc.polygon(1, rect(0, 0, 4, 4, 1.0f), {.plai = 0.05f, .ph = 2.0f, .plsize = 200.0f, .fsign = 3});
    sc.s.ntexture = 1;
    sc.s.ntextures[3] = 4;
    sc.s.texture[3][1] = {1.0f, 1.0f, 0.2f};
    sc.s.texture[3][2] = {6.0f, 2.0f, 0.3f};   // outside the polygon: still a trunk
    sc.s.texture[3][3] = {-1.0f, 0.5f, 0.3f};  // offsets sum to -0.5: end of the list
    sc.s.texture[3][4] = {2.0f, 2.0f, 0.3f};
  }
};

TEST_F(trunks, SixFacesAroundEachDisc) {
  const auto l = call(porous::list_porous_trunk, sc.s, -1);
  // Two discs come before the terminator, and six faces each make 12 faces.
  ASSERT_EQ(l->count, 12);
  EXPECT_EQ(l->nl, 4);
  EXPECT_FLOAT_EQ(l->flen, 0.3f);  // radius of the last disc
  EXPECT_FLOAT_EQ(l->fwd, 2.0f);   // face height plsize / 100
  EXPECT_NEAR(l->list[1][1], 1.0f, 1e-6f);
  // Face 1, at azimuth 0, is offset from its disc centre by the apothem 0.866 * 0.2 = 0.1732 along
  // y.
  EXPECT_NEAR(l->list[1][2], 1.1732f, 1e-4f);
  const float centre[][2] = {{1, 1}, {6, 2}};
  const float radius[] = {0.2f, 0.3f};
  for (std::int32_t j = 1; j <= 12; ++j) {
    const int d = (j - 1) / 6;
    SCOPED_TRACE("face " + std::to_string(j));
    EXPECT_NEAR(std::hypot(l->list[j][1] - centre[d][0], l->list[j][2] - centre[d][1]),
                0.8660254f * radius[d], 1e-5f);
    EXPECT_FLOAT_EQ(l->list[j][3], 2.0f);  // plane 1 m plus half the height
    // Faces stand vertical, at azimuths 0, 60, up to 300 degrees.
    EXPECT_NEAR(l->list[j][4], 3.1415925f / 2.0f, 1e-6f);
    EXPECT_NEAR(l->list[j][5], ((j - 1) % 6) * 60.0f * deg, 1e-5f);
  }
  EXPECT_EQ(l->list[13][1], -777.0f);
}

TEST_F(trunks, NoFacesWithoutTexturesOrInTheBaseMode) {
  // fwd still takes the face height when nothing is listed.
  const auto off = [&](const char* what) {
    const auto l = call(porous::list_porous_trunk, sc.s, 1);
    EXPECT_EQ(l->count, 0) << what;
    EXPECT_EQ(l->flen, -1.0f) << what;
    EXPECT_FLOAT_EQ(l->fwd, 2.0f) << what;
  };
  sc.s.polyidtodraw = 1;
  off("base mode");
  sc.s.polyidtodraw = 0;
  sc.s.ntexture = 0;
  off("no textures");
  sc.s.ntexture = 1;
  // Category 4 has no discs counted in ntextures.
  sc.s.fsign[1] = 4;
  off("category without discs");
}

// ---------------------------------------------------------------- rough soil

TEST(RoughSoil, CellsAndApexesOfAFlatSquare) {
  // h is the apex scale: ph 0.5 gives 0.5, while ph 8 is held to 5.
  const struct { float ph, h; } cases[] = {{0.5f, 0.5f}, {8.0f, 5.0f}};
  for (const auto& c : cases) {
    scene sc(2);
    sc.polygon(2, rect(0, 0, 3, 3), {.plai = 1.0f, .ph = c.ph});
    const auto l = call(porous::list_sub_soil, sc.s, 2);
    SCOPED_TRACE("ph " + std::to_string(c.ph));
    // A 3 m square in 1 m cells makes 9 cells of 5 rows, four corners then the apex.
    ASSERT_EQ(l->count, 45);
    EXPECT_FLOAT_EQ(l->flen, 1.0f);
    EXPECT_FLOAT_EQ(l->fwd, c.h);
    EXPECT_EQ(sc.s.iseed, 100002);
    for (int ix = 1; ix <= 3; ++ix) {
      for (int iy = 1; iy <= 3; ++iy) {
        // Cells run with x outer: cell 3(ix - 1) + iy fills rows 5(cell - 1) + 1 through 5 cell.
        const int cell = 3 * (ix - 1) + iy;
        const float x0 = ix - 1.0f, y0 = iy - 1.0f;
        const float corner[][2] = {{x0, y0}, {x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0, y0 + 1}};
        for (int q = 0; q < 4; ++q) {
          const auto& r = l->list[5 * (cell - 1) + q + 1];
          EXPECT_NEAR(r[1], corner[q][0], 1e-5f);
          EXPECT_NEAR(r[2], corner[q][1], 1e-5f);
          EXPECT_EQ(r[3], 0.0f);
          EXPECT_EQ(r[4], -777.0f) << "columns 4 and 5 are not written";
        }
        const auto& apex = l->list[5 * cell];
        EXPECT_NEAR(apex[1], x0 + 0.5f, 1e-5f);
        EXPECT_NEAR(apex[2], y0 + 0.5f, 1e-5f);
        EXPECT_GE(apex[3], 0.7f * c.h);
        EXPECT_LE(apex[3], 1.3f * c.h);
      }
    }
    // nine apex draws after the reseeding
    rng::uniform g;
    rng::ranf(g, 100002);
    for (int i = 0; i < 9; ++i) rng::ranf(g);
    EXPECT_EQ(sc.s.generator.state, g.state);
    EXPECT_EQ(call(porous::list_sub_soil, sc.s, 2)->list, l->list);
  }
}

TEST(RoughSoil, TiltedApexesLeanAlongTheNormal) {
  scene sc(1);
  sc.polygon(1, {{0, 0, 0}, {3, 0, 1}, {3, 3, 1}, {0, 3, 0}}, {.plai = 1.0f, .ph = 0.4f, .ilad = 0});
  const auto l = call(porous::list_sub_soil, sc.s, 1);
  ASSERT_EQ(l->count, 45);
  // flen is sqrt(1.57 A / 9), where A = 3 sqrt(10) m² is the tilted square's true area.
  EXPECT_NEAR(l->flen, std::sqrt(1.57f * 3.0f * std::sqrt(10.0f) / 9.0f), 1e-5f);  // disc shape: 1.57 A
  const auto& n = sc.s.pnorm[1];
  for (int cell = 1; cell <= 9; ++cell) {
    const auto& a = l->list[5 * cell];
    const int ix = (cell - 1) / 3 + 1, iy = (cell - 1) % 3 + 1;
    const float xc = ix - 0.5f, yc = iy - 0.5f;
    // The apex moves horizontally by ph times the normal, whatever its drawn height.
    EXPECT_NEAR(a[1] - xc, 0.4f * n[0], 1e-5f);
    EXPECT_NEAR(a[2] - yc, 0.4f * n[1], 1e-5f);
  }
}

}  // namespace
