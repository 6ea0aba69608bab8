#include "foundation/geometry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

TEST(Angles, KernelPiConversions) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(math::pi), 0x40490FDAu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(math::rad(180.0f)), 0x40490FDAu);
  EXPECT_EQ(math::deg(3.1415925f), 180.0f);
  EXPECT_EQ(math::rad(0.0f), 0.0f);
  // (pi * 90) / 180 rounds to pi/2 of the kernel's pi, not of the true pi
  EXPECT_EQ(math::rad(90.0f), (3.1415925f * 90.0f) / 180.0f);
  EXPECT_NE(math::rad(180.0f), 3.14159265358979f);
}

TEST(Spectra, EqualWithinTolerance) {
  const float r[2] = {0.1f, 6e-4f}, t[2] = {0.2f, 0.0f};
  const float vr_same[2] = {0.1f, 0.0f};  // band 2 differs by exactly 6e-4
  const float vr_off[2] = {0.1f, 0.0f};
  const float t_off[2] = {0.2f, std::nextafter(6e-4f, 1.0f)};
  EXPECT_EQ(math::isgn(2, r, vr_same, t, t), 1);
  EXPECT_EQ(math::isgn(2, r, vr_off, t, t_off), 0);   // transmittance decides
  EXPECT_EQ(math::isgn(1, r, vr_off, t, t_off), 1);   // only band 1 compared
  EXPECT_EQ(math::isgn(0, r, vr_off, t, t_off), 1);
  const float far[2] = {0.0f, 6e-4f};
  EXPECT_EQ(math::isgn(2, r, far, t, t), 0);          // band 1 differs by 0.1
}

TEST(StableSort, EqualKeysKeepOrder) {
  float a[4] = {3, 1, 3, 2};
  int ia[4] = {7, 7, 7, 7};
  math::sort(ia, a, 4, 4);
  EXPECT_EQ(std::vector<float>(a, a + 4), (std::vector<float>{1, 2, 3, 3}));
  EXPECT_EQ(std::vector<int>(ia, ia + 4), (std::vector<int>{2, 4, 1, 3}));

  float b[6] = {0.5f, -2, 0.5f, 0.5f, -2, 9};
  int ib[6];
  math::sort(ib, b, 6, 6);
  EXPECT_EQ(std::vector<int>(ib, ib + 6), (std::vector<int>{2, 5, 1, 3, 4, 6}));

  float one[1] = {4};
  int ione[1] = {0};
  math::sort(ione, one, 1, 1);  // n = 1 only sets the index
  EXPECT_EQ(ione[0], 1);
}

TEST(Vectors, NormCrossDot) {
  float v[3] = {3, 4, 0};
  EXPECT_EQ(math::anorm(v), 5.0f);
  EXPECT_EQ(v[0], 0.6f);
  EXPECT_EQ(v[1], 0.8f);
  EXPECT_EQ(v[2], 0.0f);
  float zero[3] = {0, 0, 0};
  EXPECT_EQ(math::anorm(zero), 0.0f);
  EXPECT_EQ(zero[0], 0.0f);
  EXPECT_FALSE(std::isnan(zero[0]));

  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, p[3] = {1, 2, 3}, q[3] = {4, 5, 6};
  float c[3];
  math::cross(c, x, y);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[1], 0.0f);
  EXPECT_EQ(c[2], 1.0f);
  math::cross(c, p, q);  // (2*6-3*5, 3*4-1*6, 1*5-2*4)
  EXPECT_EQ(c[0], -3.0f);
  EXPECT_EQ(c[1], 6.0f);
  EXPECT_EQ(c[2], -3.0f);
  EXPECT_EQ(math::dot(p, q), 32.0f);
  // summation order (x + y) + z is visible in rounding
  const float big[3] = {1e8f, -1e8f, 1.0f}, ones[3] = {1, 1, 1};
  EXPECT_EQ(math::dot(big, ones), 1.0f);
  const float big2[3] = {1e8f, 1.0f, -1e8f};
  EXPECT_EQ(math::dot(big2, ones), 0.0f);
}

TEST(Rotation, AboutGeneralAxis) {
  float pts[6] = {1, 0, 0, 0, 0, 5};
  float axis[3] = {0, 0, 2};
  math::rotat(2, pts, axis, math::pi / 2, 2);
  EXPECT_NEAR(pts[0], 0.0f, 1e-6f);
  EXPECT_NEAR(pts[1], 1.0f, 1e-6f);
  EXPECT_NEAR(pts[2], 0.0f, 1e-6f);
  EXPECT_NEAR(pts[3], 0.0f, 1e-6f);  // a point on the axis stays
  EXPECT_NEAR(pts[4], 0.0f, 1e-6f);
  EXPECT_NEAR(pts[5], 5.0f, 1e-6f);
  EXPECT_EQ(axis[0], 0.0f);
  EXPECT_EQ(axis[1], 0.0f);
  EXPECT_EQ(axis[2], 1.0f);  // normalised in place

  // oblique axis: a third of a turn about (1,1,1) cycles the coordinate axes
  float p[3] = {1, 0, 0};
  float diag[3] = {1, 1, 1};
  math::rotat(1, p, diag, 2.0f * math::pi / 3.0f, 1);
  EXPECT_NEAR(p[0], 0.0f, 1e-6f);
  EXPECT_NEAR(p[1], 1.0f, 1e-6f);
  EXPECT_NEAR(p[2], 0.0f, 1e-6f);
}

TEST(Rotation, AboutXAxisTakesOtherFrame) {
  float p[3] = {0, 1, 0};
  float axis[3] = {1, 0, 0};
  math::rotat(1, p, axis, math::pi / 2, 1);
  EXPECT_NEAR(p[0], 0.0f, 1e-6f);
  EXPECT_NEAR(p[1], 0.0f, 1e-6f);
  EXPECT_NEAR(p[2], 1.0f, 1e-6f);
  float q[3] = {0, 0, 1};
  float neg[3] = {-3, 0, 0};
  math::rotat(1, q, neg, math::pi / 2, 1);  // about -x: z goes to +y
  EXPECT_NEAR(q[0], 0.0f, 1e-6f);
  EXPECT_NEAR(q[1], 1.0f, 1e-6f);
  EXPECT_NEAR(q[2], 0.0f, 1e-6f);
  EXPECT_EQ(neg[0], -1.0f);
}

TEST(Rotation, ZeroAngleOrAxisChangesNothing) {
  float p[3] = {1, 2, 3};
  float axis[3] = {0, 0, 2};
  math::rotat(1, p, axis, 0.0f, 1);
  EXPECT_EQ(axis[2], 2.0f);  // not even normalised
  EXPECT_EQ(p[0], 1.0f);
  float zero[3] = {0, 0, 0};
  math::rotat(1, p, zero, 1.0f, 1);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 2.0f);
  EXPECT_EQ(p[2], 3.0f);
}

TEST(Plane, EachCaseSolvesThePlane) {
  // z = 0.5 x - 2 y + 3 through three corners; corner 4 is garbage and never read
  auto z = [](float x, float y) { return 0.5f * x - 2.0f * y + 3.0f; };
  struct corners {
    float x1, y1, x2, y2, x3, y3;
  };
  const corners cases[] = {
      {0, 0, 4, 0, 4, 2},  // x3 = x2
      {1, 0, 1, 3, 5, 1},  // x1 = x2
      {2, 0, 6, 1, 2, 4},  // x1 = x3
      {0, 0, 4, 1, 8, 5},  // no two x equal
  };
  for (const auto& c : cases) {
    const float pp[12] = {c.x1, c.y1, z(c.x1, c.y1), c.x2, c.y2, z(c.x2, c.y2),
                          c.x3, c.y3, z(c.x3, c.y3), NAN,  NAN,  NAN};
    float fa = 9, fb = 9, fc = 9;
    math::planeequation(pp, fa, fb, fc);
    EXPECT_NEAR(fa, 0.5f, 1e-5f) << c.x1 << " " << c.x2 << " " << c.x3;
    EXPECT_NEAR(fb, -2.0f, 1e-5f) << c.x1 << " " << c.x2 << " " << c.x3;
    EXPECT_NEAR(fc, 3.0f, 1e-5f) << c.x1 << " " << c.x2 << " " << c.x3;
  }
}

TEST(Plane, FlatAndDegenerateCases) {
  float fa = 9, fb = 9, fc = 9;
  const float flat[12] = {0, 0, 1, 10, 0, 1.005f, 0, 10, 0.995f, 0, 0, 0};
  math::planeequation(flat, fa, fb, fc);
  EXPECT_EQ(fa, 0.0f);
  EXPECT_EQ(fb, 0.0f);
  EXPECT_EQ(fc, 1.0f);

  // corners on one line in x-y: the flat plane at corner 1's depth, in each case
  const float lines[][12] = {
      {0, 0, 0, 2, 1, 5, 4, 2, 7, 0, 0, 0},   // no two x equal
      {3, 0, 2, 3, 1, 5, 3, 7, 9, 0, 0, 0},   // all x equal: x3 = x2 with zero determinant
      {1, 1, 2, 4, 1, 6, 5, 1, 8, 0, 0, 0},   // all y equal, x distinct
  };
  for (const auto& pp : lines) {
    fa = fb = fc = 9;
    math::planeequation(pp, fa, fb, fc);
    EXPECT_EQ(fa, 0.0f);
    EXPECT_EQ(fb, 0.0f);
    EXPECT_EQ(fc, pp[2]);
  }
}

TEST(Areas, HeronAndQuadrilateral) {
  const float o[3] = {0, 0, 0}, a[3] = {3, 0, 0}, b[3] = {0, 4, 0};
  EXPECT_EQ(math::triarea(o, a, b), 6.0f);
  const float l1[3] = {1, 0, 0}, l2[3] = {2, 0, 0};
  EXPECT_EQ(math::triarea(o, l1, l2), 0.0f);
  EXPECT_EQ(math::triarea(o, o, o), 0.0f);
  const float s1[3] = {1, 0, 0}, s2[3] = {1, 1, 0}, s3[3] = {0, 1, 0};
  EXPECT_EQ(math::quarea(o, s1, s2, s3), 1.0000002f);
  EXPECT_EQ(math::quarea(o, s1, s2, s3), math::triarea(o, s1, s2) + math::triarea(s2, s3, o));
}

TEST(Rot2, TheMatrixOfRotat) {
  struct axis_case {
    std::array<float, 3> axis;
    float theta;
  };
  for (const axis_case& c : std::vector<axis_case>{
           {{0, 0, 2}, 1.5707963f}, {{1, 0, 0}, 0.7f}, {{0.3f, -1.2f, 0.5f}, -2.1f}, {{1, 1, 1}, 3.0f}}) {
    std::array<float, 3> a1 = c.axis, a2 = c.axis;
    float rr[3][3];
    math::rot2(a1.data(), c.theta, rr);
    std::array<float, 6> pts{1.5f, -0.25f, 2.0f, -3.0f, 0.5f, 0.125f};
    const std::array<float, 6> orig = pts;
    math::rotat(2, pts.data(), a2.data(), c.theta, 2);
    EXPECT_EQ(a1, a2);  // the axis is normalised alike
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 3; ++i) {
        const float* p = orig.data() + 3 * k;
        EXPECT_EQ(pts[3 * k + i], (rr[i][0] * p[0] + rr[i][1] * p[1]) + rr[i][2] * p[2]);
      }
    }
  }
  // no zero-angle test: the identity within rounding
  std::array<float, 3> ax{0, 1, 0};
  float id[3][3];
  math::rot2(ax.data(), 0.0f, id);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(id[i][j], i == j ? 1.0f : 0.0f, 1e-7f);
  // a zero axis leaves the matrix as it was
  std::array<float, 3> zero{0, 0, 0};
  float kept[3][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  math::rot2(zero.data(), 1.0f, kept);
  for (auto& row : kept)
    for (float v : row) EXPECT_EQ(v, 9.0f);
}
