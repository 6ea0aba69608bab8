#include "legacy/geometry_extras.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace {

using v3 = std::array<float, 3>;
using corners = std::array<float, 12>;

float residual(const float* plane, const v3& p) {
  return ((plane[0] * p[0] + plane[1] * p[1]) + plane[2] * p[2]) - plane[3];
}

}  // namespace

TEST(Rand2, MultiplicativeSequenceOnADoubleSeed) {
  struct step {
    double seed_in, seed_out;
  };
  // seed = mod(8192 seed, 67099547)
  for (const step& s : std::vector<step>{{1.0, 8192.0},
                                         {8192.0, 9317.0},
                                         {9317.0, 9225317.0},
                                         {9225317.0, 19706942.0},
                                         {67099546.0, 67091355.0}}) {
    double seed = s.seed_in;
    float r = -1.0f;
    legacy::rand2(r, seed);
    EXPECT_EQ(seed, s.seed_out) << s.seed_in;
    EXPECT_EQ(r, static_cast<float>(s.seed_out / 67099546.0)) << s.seed_in;
  }
}

TEST(Rand3, ReproducibleStreamInTheUnitInterval) {
  legacy::rand3_state a, b;
  double sum = 0.0;
  std::vector<double> first;
  for (int k = 0; k < 20000; ++k) {
    const double x = legacy::rand3(a);
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    ASSERT_EQ(x, legacy::rand3(b)) << k;  // every fresh state gives the same stream
    if (k < 3) first.push_back(x);
    sum += x;
  }
  EXPECT_NEAR(sum / 20000.0, 0.5, 0.01);
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);
}

TEST(Gauss, EliminationAndBackSubstitution) {
  struct system {
    float a[3][4];
    v3 x;
  };
  const std::vector<system> systems = {
      {{{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}}, {2, 3, -1}},
      {{{4, 0, 0, 8}, {0, 2, 0, -1}, {0, 0, 0.5f, 3}}, {2, -0.5f, 6}},
      {{{1, 2, 3, 14}, {0, 1, 4, 14}, {0, 0, 2, 6}}, {1, 2, 3}},  // already a triangle
      {{{1, 1, 1, 6}, {1, 2, 3, 14}, {2, 3, 5, 23}}, {1, 2, 3}},
  };
  for (const system& s : systems) {
    legacy::augmented t;
    std::copy(&s.a[0][0], &s.a[0][0] + 12, &t[0][0]);
    legacy::totriangle(t);
    // row 1 stays; the entries below the diagonal are gone
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t[0][j], s.a[0][j]);
    EXPECT_NEAR(t[1][0], 0.0f, 1e-6f);
    EXPECT_NEAR(t[2][0], 0.0f, 1e-6f);
    EXPECT_NEAR(t[2][1], 0.0f, 1e-6f);
    legacy::solutiontriangle(t);

    legacy::augmented g;
    std::copy(&s.a[0][0], &s.a[0][0] + 12, &g[0][0]);
    legacy::gauss(g);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(g[i][3], s.x[i], 1e-5f) << "unknown " << i;
      EXPECT_EQ(g[i][3], t[i][3]);  // gauss is the two steps
    }
  }
}

TEST(SolveAb, SpecialCasesAndTheRest) {
  struct ab_case {
    v3 p, q;
    bool handled;
    float fa, fb;
  };
  const std::vector<ab_case> cases = {
      {{0, 2, 4}, {1, 3, 8}, true, 2, 2},         // x of p zero
      {{2, 0, 6}, {1, 4, 11}, true, 3, 2},        // y of p zero
      {{1, 3, 5}, {0, 2, 4}, true, -1, 2},        // x of q zero
      {{1, 3, 5}, {2, 0, 4}, true, 2, 1},         // y of q zero
      {{0.00009f, 2, 4}, {1, 3, 8}, true, 2, 2},  // within 0.0001 of zero
      {{1, 3, 5}, {0.0009f, 2, 4}, true, -1, 2},  // q: within 0.001
      {{0.0002f, 2, 4}, {1, 3, 8}, false, 0, 0},  // no coordinate zero
      {{1, 3, 5}, {0.002f, 2, 4}, false, 0, 0},
      {{0, 0, 1}, {1, 2, 3}, false, 0, 0},              // p at the origin: no divisor
      {{0, 2, 4}, {0.0005f, 0.0005f, 1}, false, 0, 0},  // q near the origin too
  };
  for (const ab_case& c : cases) {
    float fa = 99.0f, fb = 99.0f;
    const support::outcome o = support::run([&] { legacy::solve_ab(c.p.data(), c.q.data(), fa, fb); });
    EXPECT_FALSE(o.end.has_value());
    EXPECT_EQ(o.out, c.handled ? "" : " other situation not handled\n") << c.p[0] << " " << c.q[0];
    EXPECT_NEAR(fa, c.fa, 1e-5f);
    EXPECT_NEAR(fb, c.fb, 1e-5f);
    if (c.handled) {
      // the plane through the origin holds the point whose zero decided the case exactly
      EXPECT_NEAR(fa * c.p[0] + fb * c.p[1], c.p[2], 1e-3f);
      EXPECT_NEAR(fa * c.q[0] + fb * c.q[1], c.q[2], 1e-2f);
    }
  }
}

TEST(CrossPlane, HoldsBothPointsAndTheGivenNormal) {
  struct plane_case {
    v3 p1, p2, given;
  };
  const std::vector<plane_case> cases = {
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
      {{1, 2, 3}, {4, -1, 5}, {0.3f, 0.4f, 0.866f}},
      {{-2, 5, 1}, {-2, 5, 4}, {1, 1, 0}},  // a vertical line: a vertical plane
      {{0, 0, 0}, {3, 3, 3}, {0, 0, -7}},   // a normal of any length
  };
  for (const plane_case& c : cases) {
    float pl[4], pl2[4];
    legacy::getcrossplane(c.p1.data(), c.p2.data(), c.given.data(), pl);
    EXPECT_NEAR(std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]), 1.0f, 1e-6f);
    EXPECT_NEAR(residual(pl, c.p1), 0.0f, 1e-5f);
    EXPECT_NEAR(residual(pl, c.p2), 0.0f, 1e-5f);
    const float glen = std::sqrt(c.given[0] * c.given[0] + c.given[1] * c.given[1] + c.given[2] * c.given[2]);
    EXPECT_NEAR((pl[0] * c.given[0] + pl[1] * c.given[1] + pl[2] * c.given[2]) / glen, 0.0f, 1e-6f);
    // the second form gives the same plane and, with small residuals, prints nothing
    const support::outcome o =
        support::run([&] { legacy::getcrossplane2(c.p1.data(), c.p2.data(), c.given.data(), 0.7f, pl2); });
    EXPECT_EQ(o.out, "");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pl2[k], pl[k]);
  }
  // the x axis perpendicular to the ground: the plane y = 0
  float pl[4];
  const v3 o{0, 0, 0}, x{1, 0, 0}, up{0, 0, 1};
  legacy::getcrossplane(o.data(), x.data(), up.data(), pl);
  EXPECT_EQ(pl[0], 0.0f);
  EXPECT_EQ(std::fabs(pl[1]), 1.0f);
  EXPECT_EQ(pl[2], 0.0f);
  EXPECT_EQ(pl[3], 0.0f);
}

TEST(CrossPlane, LineAlongTheNormal) {
  // the plane is not fixed by the line and the normal: nothing from the
  // first form, the plane facing the view azimuth from the second
  struct facing {
    float phv;
    v3 normal;
    float d;
  };
  const v3 p1{1, 1, 0}, p2{1, 1, 3}, given{0, 0, 5};
  float pl[4] = {9, 9, 9, 9};
  legacy::getcrossplane(p1.data(), p2.data(), given.data(), pl);
  for (float v : pl) EXPECT_EQ(v, 0.0f);
  for (const facing& f : std::vector<facing>{{0.0f, {-1, 0, 0}, -1}, {1.5707964f, {0, -1, 0}, -1}}) {
    legacy::getcrossplane2(p1.data(), p2.data(), given.data(), f.phv, pl);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pl[k], f.normal[k], 1e-6f) << f.phv;
    EXPECT_NEAR(pl[3], f.d, 1e-6f);
  }
  // within 0.001 of the normal counts as along it
  const v3 q2{1.002f, 1, 3};
  legacy::getcrossplane(p1.data(), q2.data(), given.data(), pl);
  EXPECT_EQ(pl[3], 0.0f);
  EXPECT_EQ(pl[0], 0.0f);
  const v3 r2{1.01f, 1, 3};
  legacy::getcrossplane(p1.data(), r2.data(), given.data(), pl);
  EXPECT_NEAR(std::fabs(pl[1]), 1.0f, 1e-6f);
}

TEST(CrossPlane, LargeResidualsArePrinted) {
  // far from the origin the rounding of the offset shows in the residual of
  // the second point (the first one's is 0 by construction)
  const v3 p1{123456.7f, 98765.4f, 3.0f}, p2{123457.9f, 98771.3f, 9.7f}, given{0.1f, 0.2f, 1.0f};
  float pl[4];
  const support::outcome o =
      support::run([&] { legacy::getcrossplane2(p1.data(), p2.data(), given.data(), 0.0f, pl); });
  const float r2 = residual(pl, p2);
  ASSERT_GT(std::fabs(r2), 0.0001f);
  EXPECT_EQ(o.out.rfind(" 0 ", 0), 0u) << o.out;
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1);
}

TEST(Rotations, TwoFormsAboutAnAxisThroughTwoPoints) {
  struct turn {
    corners c;
    v3 p1, p2;
    float theta;
  };
  const std::vector<turn> turns = {
      {{1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0}, {0, 0, 0}, {0, 0, 1}, 1.5707964f},
      {{6, 5, 0, 7, 5, 0, 7, 6, 0, 6, 6, 2}, {5, 5, 0}, {5, 5, 3}, 1.5707964f},
      {{1, 2, 3, -1, 0, 2, 0.5f, 0.5f, 0.5f, 3, -2, 1}, {0.2f, -0.4f, 1}, {1.7f, 0.9f, -2}, 0.8f},
      {{1, 2, 3, -1, 0, 2, 0.5f, 0.5f, 0.5f, 3, -2, 1}, {0, 0, 0}, {1, 0, 0}, -2.5f},  // the x axis
  };
  for (const turn& t : turns) {
    corners a = t.c, b = t.c;
    legacy::rotat3(a.data(), t.p1.data(), t.p2.data(), t.theta);
    legacy::rotate_by_vector(b.data(), t.p1.data(), t.p2.data(), t.theta);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(a[k], b[k], 2e-5f) << "element " << k;
    // distances to the two axis points are kept
    for (int k = 0; k < 4; ++k) {
      for (const v3& p : {t.p1, t.p2}) {
        const auto dist = [&](const corners& c) {
          return std::hypot(c[3 * k] - p[0], c[3 * k + 1] - p[1], c[3 * k + 2] - p[2]);
        };
        EXPECT_NEAR(dist(a), dist(t.c), 2e-5f);
      }
    }
  }
  // a quarter turn about the vertical through (5, 5): (6, 5) goes to (5, 6)
  corners c = turns[1].c;
  legacy::rotate_by_vector(c.data(), turns[1].p1.data(), turns[1].p2.data(), turns[1].theta);
  EXPECT_NEAR(c[0], 5.0f, 1e-6f);
  EXPECT_NEAR(c[1], 6.0f, 1e-6f);
  EXPECT_NEAR(c[2], 0.0f, 1e-6f);
  // a zero axis leaves the corners as they are
  const v3 same{2, 2, 2};
  corners z = turns[2].c, w = turns[2].c;
  legacy::rotat3(z.data(), same.data(), same.data(), 1.0f);
  legacy::rotate_by_vector(w.data(), same.data(), same.data(), 1.0f);
  for (int k = 0; k < 12; ++k) {
    EXPECT_NEAR(z[k], turns[2].c[k], 1e-6f);
    EXPECT_EQ(w[k], turns[2].c[k]);
  }
}

TEST(CheckShoot2, AngleSetWhenTheNormalFacesTheDirection) {
  // a square in the x-y plane, normal (0, 0, 1)
  const corners sq{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  struct dir_case {
    v3 dir;
    float want;  // 7 means left as it was
  };
  for (const dir_case& d : std::vector<dir_case>{
           {{0, 0, 1}, 0.2f},
           {{0, 0, 5}, 0.2f},       // any length
           {{1, 0, 0.02f}, 0.2f},   // dot about 0.02
           {{1, 0, 0.005f}, 7.0f},  // about 0.005: edge-on
           {{1, 0, 0}, 7.0f},
           {{0, 0, -1}, 7.0f},  // the test is one-sided
       }) {
    float angle = 7.0f;
    legacy::check_shoot2(sq.data(), d.dir.data(), angle);
    EXPECT_EQ(angle, d.want) << d.dir[0] << " " << d.dir[1] << " " << d.dir[2];
  }
}
