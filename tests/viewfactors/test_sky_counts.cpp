#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene_state.hpp"
#include "support/scratch.hpp"
#include "viewfactors/sky_counts.hpp"

namespace {

using support::outcome;
using support::run;
using testscene::polygon;
using testscene::square;

TEST(SideShares, LeafLayerOfNearlyHorizontalLeaves) {
  state::sharedef s;
  s.plad[3][1] = 1.0f;  // all leaves in class 1, 2.5 degrees
  s.plad[5][1] = 2.0f;  // the scale of a distribution does not matter
  const auto up = viewfactors::side1_shares(s, 0.0f);
  const auto side = viewfactors::side1_shares(s, static_cast<float>(3.1415927 / 2));
  EXPECT_NEAR(up[3], 0.99942f, 5e-6f);
  EXPECT_NEAR(side[3], 0.52176f, 5e-6f);
  EXPECT_NEAR(up[5], 0.99947f, 5e-6f);  // 1e-4 weighs less against a larger total
  EXPECT_EQ(up[4], 0.0f);               // no distribution
}

// One polygon of kind plai, normal up or down, seen from the zenith, with
// A visible pixels facing the direction and B not.
struct sky_case {
  const char* what;
  float plai;
  bool down;
  std::int32_t a, b;
  float side1, side2;
};

TEST(SkyCounts, PixelsGoToTheSidesByPolygonKind) {
  const sky_case cases[] = {
      {"trunk object, half each", 0.05f, false, 10, 0, 5.0f, 5.0f},
      {"trunk object seen from below", 0.05f, true, 0, 10, 5.0f, 5.0f},
      {"solid facing up", 0.0f, false, 10, 0, 10.0f, 0.0f},
      {"solid seen from side 2 counts for side 2", 0.0f, true, 0, 10, 0.0f, 10.0f},
      {"plai 0.6 counts by facing side", 0.6f, true, 0, 10, 0.0f, 10.0f},
      {"rough soil counts by facing side", 1.5f, false, 10, 0, 10.0f, 0.0f},
      {"rough soil seen from below", 1.5f, true, 0, 10, 0.0f, 10.0f},
      {"leaf layer, side 1 faces", 0.1f, false, 10000, 0, 9994.2f, 5.8f},
      {"leaf layer, side 2 faces: side 1 still gets the share", 0.3f, true, 0, 10000, 9994.2f, 5.8f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    polygon p = square(0, 0, 0, 1, c.down);
    p.plai = c.plai;
    p.category = 3;
    state::sharedef s = testscene::build({p}, 50, 10.0f);
    s.plad[3][1] = 1.0f;
    s.irea[1] = c.a;
    s.irea2[1] = c.b;
    s.fd[1] = 1.0f;  // counts add to what is there
    viewfactors::set_fd(s, 1, 0.0f, {0, 0, 1}, s.irea, s.irea2, s.fd);
    EXPECT_NEAR(s.fd[1], 1.0f + c.side1, 0.05f);
    EXPECT_NEAR(s.fd[2], c.side2, 0.05f);
  }
}

TEST(SkyCounts, TexturedCategoryDecidesByTheUpperSide) {
  // a polygon facing down seen from below-facing side: t = 0.8 > 0 but its
  // normal points down, so a textured category takes nz = -1 instead
  polygon layer = square(0, 0, 0, 1, true);
  layer.plai = 0.3f;
  state::sharedef t = testscene::build({layer}, 50, 10.0f);
  const state::point3 dir{0.0f, 0.6f, -0.8f};
  EXPECT_FLOAT_EQ(viewfactors::facing(t, 1, dir), 0.8f);
  t.ntextures[1] = 1;
  EXPECT_EQ(viewfactors::facing(t, 1, dir), -1.0f);
  // agreeing signs keep the dot product
  EXPECT_FLOAT_EQ(viewfactors::facing(t, 1, {0.0f, 0.6f, 0.8f}), -0.8f);
  // so a leaf layer's side 1 takes its share from the pixels counted as
  // seen from side 2
  t.plad[1][1] = 1.0f;
  const float f = viewfactors::side1_shares(t, 0.0f)[1];
  t.irea[1] = 0;
  t.irea2[1] = 10;
  viewfactors::set_fd(t, 1, 0.0f, dir, t.irea, t.irea2, t.fd);
  EXPECT_FLOAT_EQ(t.fd[1], 10.0f * f);
  EXPECT_FLOAT_EQ(t.fd[2], 10.0f * (1.0f - f));

  // the discs belong to the porous polygons of the category (0 < plai <
  // 0.9); its solid polygons and rough soil keep the side that sees the
  // direction, as an explicit leaf written out of a textured crown does
  const struct {
    float plai;
    float facing;
  } kinds[] = {{0.05f, -1.0f}, {0.3f, -1.0f}, {0.66f, -1.0f}, {0.0f, 0.8f}, {0.95f, 0.8f}, {1.5f, 0.8f}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.plai);
    t.plai[1] = k.plai;
    EXPECT_FLOAT_EQ(viewfactors::facing(t, 1, dir), k.facing);
  }
}

// A solid square facing down 1 m over a larger ground square facing up,
// projected, counted and added to the sky counts from the zenith and from
// 40 degrees: the upper square's sky goes to its side 2, the one turned to
// the sky, and the ground's to its side 1. What each upward-looking facet
// does not see of the sky it sees of the other square (the pair table),
// so its sky pixels plus pair pixels are its pixel total.
TEST(SkyCounts, SolidPolygonSeenFromSide2CountsForSide2) {
  const std::int32_t n = 2;
  state::sharedef s = testscene::build({square(0, 0, 0, 1), square(0, 0, 1, 0.5f, true)}, 100, 20.0f);
  const float zens[] = {0.0f, 0.6981317f};
  std::int32_t ifull = 0;
  for (std::int32_t iac = 1; iac <= 2; ++iac) {
    const float zen = zens[iac - 1];
    const float azim = 0.5f;
    viewfactors::workspace ws = viewfactors::shared_workspace(s, s.pic);
    raster::view_dir basis;
    ASSERT_FALSE(run([&] {
                   viewfactors::onedir(s, ws, zen, azim, iac, false, testscene::mapping(s), n,
                                       viewfactors::pair_counter{20000, &ifull}, basis);
                 }).end);
    const state::point3 dir = viewfactors::direction_vector(zen, azim);
    viewfactors::hist(s, ws, n, dir);
    EXPECT_EQ(s.irea[2], 0);
    EXPECT_GT(s.irea2[2], 0);
    viewfactors::set_fd(s, n, zen, dir, s.irea, s.irea2, s.fd);
  }
  // the pairs between the two squares, summed over both directions
  float hidden = 0.0f;
  for (std::int64_t e = 1; e < s.pairs.entries.size(); ++e)
    if (std::abs(s.pairs[e].ia) == 1 && std::abs(s.pairs[e].ja) == 2) hidden += static_cast<float>(s.pairs[e].an);
  EXPECT_GT(hidden, 0.0f);
  EXPECT_EQ(s.fd[2], 0.0f);               // upper square, side 1: faces the ground
  EXPECT_EQ(s.fd[n + 2], s.pint[n + 2]);  // upper square, side 2: nothing above it
  EXPECT_EQ(s.fd[n + 1], 0.0f);           // ground, side 2
  EXPECT_EQ(s.fd[1] + hidden, s.pint[1]);
}

TEST(SkyCounts, PolygonsWithoutThreeVerticesArePassedOver) {
  state::sharedef s = testscene::build({square(0, 0, 0, 1), square(0, 0, 1, 1)}, 50, 10.0f);
  s.nlist[s.ind[2]] = 2;            // a polygon without pixels
  s.pnorm[2] = {1.0f, 1.0f, 1.0f};  // and no unit normal: not even looked at
  s.irea[1] = s.irea[2] = 4;
  EXPECT_FALSE(run([&] { viewfactors::set_fd(s, 2, 0.0f, {0, 0, 1}, s.irea, s.irea2, s.fd); }).end);
  EXPECT_EQ(s.fd[1], 4.0f);
  EXPECT_EQ(s.fd[2], 0.0f);
  EXPECT_EQ(s.fd[4], 0.0f);
}

TEST(SkyCounts, StopsForNormalsNotOfUnitLengthAndLayersWithoutDistribution) {
  state::sharedef s = testscene::build({square(0, 0, 0, 1)}, 50, 10.0f);
  s.pnorm[1] = {0.0f, 0.0f, 1.002f};
  outcome o = run([&] { viewfactors::set_fd(s, 1, 0.0f, {0, 0, 1}, s.irea, s.irea2, s.fd); });
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->message, "invalid dot product");
  s.pnorm[1] = {0.0f, 0.0f, 1.0009f};  // within the tolerance
  EXPECT_FALSE(run([&] { viewfactors::set_fd(s, 1, 0.0f, {0, 0, 1}, s.irea, s.irea2, s.fd); }).end);

  polygon layer = square(0, 0, 0, 1);
  layer.plai = 0.3f;
  layer.category = 41;
  state::sharedef t = testscene::build({square(0, 0, 1, 1), layer}, 50, 10.0f);
  o = run([&] { viewfactors::check_share_categories(t, 2); });
  ASSERT_TRUE(o.end);
  EXPECT_NE(o.end->message.find("polygon 2: category 41"), std::string::npos) << o.end->message;
  o = run([&] { viewfactors::set_fd(t, 2, 0.0f, {0, 0, 1}, t.irea, t.irea2, t.fd); });
  EXPECT_TRUE(o.end);
  t.plai[2] = 0.6f;  // not a shared layer: any category will do
  EXPECT_FALSE(run([&] { viewfactors::check_share_categories(t, 2); }).end);
}

}  // namespace
