/*
 * Tests the legacy viewing extras. aprep lays rings of directions over the sphere, and trinit
 * joins neighbouring rings into a triangle mesh on a flat disc. look_back inverts viewing::look
 * for a point of known height, look1 gives the angles of a point as seen from the eye, and view
 * builds a screen basis from eye to target with a roll. The mesh tests take their grid from
 * grid(), which builds it with aprep.
 */
#include "legacy/view_extras.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "foundation/geometry.hpp"
#include "state/view_transform.hpp"
#include "support/scratch.hpp"

namespace {

using v3 = std::array<float, 3>;

// Builds the standard grid, discarding the line aprep prints.
legacy::ring_grid grid() {
  legacy::ring_grid g;
  testing::internal::CaptureStdout();
  legacy::aprep(g);
  testing::internal::GetCapturedStdout();
  return g;
}

}  // namespace

TEST(DirectionGrid, RingsOverTheWholeSphere) {
  legacy::ring_grid g;
  const support::outcome o = support::run([&] { legacy::aprep(g); });
  EXPECT_EQ(o.out, " total no. of angles =  212\n");
  // Ring i sits at polar angle (i - 1) * dph, so 14 rings with dph = pi / 13 run from one pole to
  // the other.
  EXPECT_EQ(g.nr, 14);
  EXPECT_EQ(g.dph, 3.1415927f / 13.0f);
  // one direction at each pole; int(2 pi sin((i - 1) dph) / dph) between
  const std::vector<std::int32_t> mm{0, 1, 6, 12, 17, 21, 24, 25, 25, 24, 21, 17, 12, 6, 1};
  EXPECT_EQ(g.mm, mm);
  std::int32_t total = 0;
  for (std::int32_t i = 1; i <= g.nr; ++i) {
    total += mm[i];
    // mt holds running totals, so ring i's directions are numbered mt[i - 1] + 1 through mt[i].
    EXPECT_EQ(g.mt[i], total) << "ring " << i;
    EXPECT_NEAR(g.dth[i] * static_cast<float>(g.mm[i]), 2.0f * 3.1415927f, 1e-5f) << "ring " << i;
  }
  EXPECT_EQ(g.mtt, 212);
}

TEST(DirectionGrid, MeshClosesOverTheSphere) {
  const legacy::ring_grid g = grid();
  legacy::disc_mesh mesh;
  legacy::trinit(g, mesh);
  // Points are numbered from 1, so index 0 is unused and 212 points need 213 entries.
  ASSERT_EQ(mesh.xy.size(), 213u);
  // ring of each direction
  std::vector<int> ring(213, 0);
  for (int i = 1; i <= g.nr; ++i)
    for (int k = g.mt[i - 1] + 1; k <= g.mt[i]; ++k) ring[k] = i;
  // ring points on circles of radius (i - 1) dph
  for (int k = 1; k <= 212; ++k)
    EXPECT_NEAR(std::hypot(mesh.xy[k][0], mesh.xy[k][1]), static_cast<float>(ring[k] - 1) * g.dph, 1e-5f)
        << k;

  // one triangle per point of both rings (a pole is fanned)
  std::map<int, int> per_pair;
  std::map<std::pair<int, int>, int> edges;
  for (const auto& t : mesh.tri) {
    int lo = 99;
    for (int c = 0; c < 3; ++c) {
      ASSERT_GE(t[c], 1);
      ASSERT_LE(t[c], 212);
      lo = std::min(lo, ring[t[c]]);
      const int a = t[c], b = t[(c + 1) % 3];
      ASSERT_NE(a, b);
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
    for (int c = 0; c < 3; ++c) EXPECT_LE(ring[t[c]] - lo, 1);  // two neighbouring rings
    ++per_pair[lo];
    // counter-clockwise on the disc where the outer ring is not the sparser
    if (g.mm[lo + 1] >= g.mm[lo]) {
      const auto& p = mesh.xy[t[0]];
      const auto& q = mesh.xy[t[1]];
      const auto& r = mesh.xy[t[2]];
      EXPECT_GT((q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]), 0.0f);
    }
  }
  // Each pair of neighbouring rings gets one triangle per point of either ring; a single-point
  // pole adds none of its own. For example, rings 1 and 2 give 0 + 6 = 6.
  for (int i = 1; i < g.nr; ++i)
    EXPECT_EQ(per_pair[i], (g.mm[i] > 1 ? g.mm[i] : 0) + (g.mm[i + 1] > 1 ? g.mm[i + 1] : 0))
        << "rings " << i;
  EXPECT_EQ(mesh.tri.size(), 420u);
  // a closed surface: every edge between two triangles (Euler: 212 - 630 + 420 = 2)
  for (const auto& [e, n] : edges) EXPECT_EQ(n, 2) << e.first << "-" << e.second;
  EXPECT_EQ(edges.size(), 630u);
}

// 600 + 401 = 1001 steps between the two rings exceeds the 1000-triangle limit, so trinit ends the
// run with status 1.
TEST(DirectionGrid, RingPairOfTooManyStepsStops) {
  legacy::ring_grid g;
  g.nr = 2;
  g.dph = 0.1f;
  g.mm = {0, 600, 401};
  g.mt = {0, 600, 1001};
  g.dth = {0.0f, 2.0f * 3.1415927f / 600.0f, 2.0f * 3.1415927f / 401.0f};
  g.mtt = 1001;
  legacy::disc_mesh mesh;
  const support::outcome o = support::run([&] { legacy::trinit(g, mesh); });
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(o.end->status, 1);
  EXPECT_EQ(o.end->message, "trinit: rings 1 and 2 need more than 1000 triangles");
  g.mm[2] = 400;  // exactly 1000 steps
  g.mt[2] = 1000;
  g.mtt = 1000;
  legacy::trinit(g, mesh);
  EXPECT_EQ(mesh.tri.size(), 1000u);
}

// look_back keeps the point's z and solves x and y from the screen coordinates that viewing::look
// produced.
TEST(LookBack, InvertsTheProjectionForAKnownHeight) {
  const v3 xloc{3.0f, -2.0f, 1.5f};
  for (const auto& [zen, azim] : std::vector<std::pair<float, float>>{
           {0.0f, 0.0f}, {0.4f, 1.0f}, {1.2f, -2.5f}, {2.0f, 0.3f}, {0.9f, 3.1f}}) {
    v3 xh, yh, zh;
    viewing::view2(zen, azim, xh.data(), yh.data(), zh.data());
    for (const v3& p : {v3{0, 0, 0}, v3{10.5f, -3.25f, 4.0f}, v3{-7, 2, -1}}) {
      float xx = 0, yy = 0;
      viewing::look(xloc.data(), p.data(), xh.data(), yh.data(), xx, yy);
      v3 back{-99, -99, p[2]};
      legacy::look_back(xloc.data(), back.data(), xh.data(), yh.data(), xx, yy);
      EXPECT_NEAR(back[0], p[0], 2e-4f) << zen << " " << azim;
      EXPECT_NEAR(back[1], p[1], 2e-4f) << zen << " " << azim;
      EXPECT_EQ(back[2], p[2]);
    }
  }
  // screen axes that leave x and y open: the point is left as it was
  const v3 xh{0, 1, 0}, yh{0, 0, 1};
  v3 p{5, 6, 7};
  legacy::look_back(xloc.data(), p.data(), xh.data(), yh.data(), 1.0f, 2.0f);
  EXPECT_EQ(p, (v3{5, 6, 7}));
}

// In these cases, a1 equals atan2 of the offset along xh against the distance in front of the eye
// along -zh. So (0,1,1), which lies behind, gives pi - pi/4, and (0,0,3) gives pi.
TEST(Look1, AnglesOfAPointSeenFromTheEye) {
  // looking straight down: xh = (0, 1, 0), yh = (-1, 0, 0), zh = (0, 0, 1)
  v3 xh, yh, zh;
  viewing::view2(0.0f, 0.0f, xh.data(), yh.data(), zh.data());
  const v3 eye{1, 1, 10};
  const float q = 0.78539819f;  // pi / 4
  struct seen {
    v3 d;  // point - eye
    float a1, a2;
  };
  for (const seen& s : std::vector<seen>{
           {{0, 1, -1}, q, 0},   // in front, to the right
           {{-1, 0, -1}, 0, q},  // in front, up the screen
           {{0, -2, -2}, -q, 0},
           {{0, 1, 1}, 3.1415927f - q, 0},  // behind: the first angle mirrored
           {{0, 0, 3}, 3.1415927f, 0},
           {{0, 0, 0}, 0, 0},  // the eye itself
       }) {
    const v3 p{eye[0] + s.d[0], eye[1] + s.d[1], eye[2] + s.d[2]};
    float a1 = -9, a2 = -9;
    legacy::look1(eye.data(), p.data(), xh.data(), yh.data(), zh.data(), a1, a2);
    EXPECT_NEAR(a1, s.a1, 1e-6f) << s.d[0] << " " << s.d[1] << " " << s.d[2];
    EXPECT_NEAR(a2, s.a2, 1e-6f) << s.d[0] << " " << s.d[1] << " " << s.d[2];
  }
}

// The eye sits 7 units along view2's zh from the target, so with no roll view must give back
// view2's basis.
TEST(EyeView, BasisTowardTheTargetWithRoll) {
  const v3 target{1, 2, 3};
  for (const auto& [zen, azim] :
       std::vector<std::pair<float, float>>{{0.5f, 0.0f}, {1.0f, 2.0f}, {1.5707964f, -1.0f}, {2.5f, 4.0f}}) {
    v3 wx, wy, wz, xh, yh, zh;
    viewing::view2(zen, azim, wx.data(), wy.data(), wz.data());
    const v3 eye{target[0] + 7 * wz[0], target[1] + 7 * wz[1], target[2] + 7 * wz[2]};
    legacy::view(eye.data(), target.data(), 0.0f, xh.data(), yh.data(), zh.data());
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(xh[i], wx[i], 1e-6f);
      EXPECT_NEAR(yh[i], wy[i], 1e-6f);
      EXPECT_NEAR(zh[i], wz[i], 1e-6f);
    }
    // a quarter roll: the screen axes turn about zh
    v3 rx, ry, rz;
    legacy::view(eye.data(), target.data(), 1.5707964f, rx.data(), ry.data(), rz.data());
    v3 c;
    math::cross(c.data(), rx.data(), ry.data());
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(rx[i], yh[i], 1e-6f);
      EXPECT_NEAR(ry[i], -xh[i], 1e-6f);
      EXPECT_EQ(rz[i], zh[i]);
      EXPECT_NEAR(c[i], rz[i], 1e-6f);  // still right-handed
    }
  }
  // a vertical line of sight, or none at all, stops the run
  for (const v3& eye : {v3{1, 2, 30}, v3{1, 2, -4}, target}) {
    v3 xh, yh, zh;
    const support::outcome o =
        support::run([&] { legacy::view(eye.data(), target.data(), 0.0f, xh.data(), yh.data(), zh.data()); });
    ASSERT_TRUE(o.end.has_value());
    EXPECT_EQ(o.end->status, 1);
    EXPECT_EQ(o.end->message, "view");
    EXPECT_EQ(o.end->where, fail::channel::err);
  }
}
