/*
 * Checks the viewing basis that view2 builds from two angles, and the projections that look3 and
 * look make of a point relative to a reference location. The basis tests pin exact axes for two
 * directions. On assorted angles they then check right-handedness, a horizontal xh and the
 * vertical part of yh. The projection tests check that the coordinates are the components of the
 * offset along xh, yh and zh.
 */
#include "state/view_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/geometry.hpp"

namespace {

// Compares a 3-vector component by component, tagging each failure with what.
void expect_vec(const float* v, float x, float y, float z, float tol, const char* what) {
  EXPECT_NEAR(v[0], x, tol) << what;
  EXPECT_NEAR(v[1], y, tol) << what;
  EXPECT_NEAR(v[2], z, tol) << what;
}

}  // namespace

TEST(ViewBasis, Vertical) {
  float xh[3], yh[3], zh[3];
  viewing::view2(0.0f, 0.0f, xh, yh, zh);
  expect_vec(xh, 0, 1, 0, 0.0f, "xh");
  expect_vec(yh, -1, 0, 0, 0.0f, "yh");
  expect_vec(zh, 0, 0, 1, 0.0f, "zh");
  // no special case at the zenith: the screen axes turn with the azimuth
  viewing::view2(0.0f, math::pi / 2, xh, yh, zh);
  // A quarter turn of the second angle turns xh and yh by 90 degrees about the vertical, while zh
  // stays up.
  expect_vec(xh, -1, 0, 0, 1e-6f, "xh");
  expect_vec(yh, 0, -1, 0, 1e-6f, "yh");
  expect_vec(zh, 0, 0, 1, 0.0f, "zh");
}

TEST(ViewBasis, HorizontalAndRightHanded) {
  float xh[3], yh[3], zh[3];
  viewing::view2(math::pi / 2, math::pi / 2, xh, yh, zh);
  expect_vec(xh, -1, 0, 0, 1e-6f, "xh");
  expect_vec(yh, 0, 0, 1, 1e-6f, "yh");
  expect_vec(zh, 0, 1, 0, 1e-6f, "zh");

  const float dirs[][2] = {{0.3f, 1.1f}, {1.2f, -2.5f}, {2.9f, 4.0f}, {0.0f, 3.0f}};
  for (const auto& d : dirs) {
    viewing::view2(d[0], d[1], xh, yh, zh);
    float c[3];
    math::cross(c, xh, yh);
    expect_vec(c, zh[0], zh[1], zh[2], 1e-6f, "xh x yh = zh");
    math::cross(c, zh, xh);
    expect_vec(c, yh[0], yh[1], yh[2], 1e-6f, "zh x xh = yh");
    EXPECT_EQ(xh[2], 0.0f);  // always horizontal
    const float up[3] = {0, 0, 1};
    // The vertical component of yh is the sine of the first angle: 0 for the vertical view, 1 for
    // the horizontal one.
    EXPECT_NEAR(math::dot(up, yh), std::sin(d[0]), 1e-6f);
  }
}

TEST(Projection, ReferencePointAndDepth) {
  float xh[3], yh[3], zh[3];
  const float xloc[3] = {10.0f, -4.0f, 2.5f};
  const float dirs[][2] = {{0.0f, 0.0f}, {0.7f, 2.2f}, {1.5f, -0.4f}};
  for (const auto& d : dirs) {
    viewing::view2(d[0], d[1], xh, yh, zh);
    float xx = 9, yy = 9, zz = 9;
    // The reference location projects to exactly 0 on all three axes, overwriting the 9s.
    viewing::look3(xloc, xloc, xh, yh, zh, xx, yy, zz);
    EXPECT_EQ(xx, 0.0f);
    EXPECT_EQ(yy, 0.0f);
    EXPECT_EQ(zz, 0.0f);
    // one metre along zh: the reference pixel, one metre nearer the viewer
    const float p[3] = {xloc[0] + zh[0], xloc[1] + zh[1], xloc[2] + zh[2]};
    viewing::look3(xloc, p, xh, yh, zh, xx, yy, zz);
    EXPECT_NEAR(xx, 0.0f, 1e-6f);
    EXPECT_NEAR(yy, 0.0f, 1e-6f);
    EXPECT_NEAR(zz, 1.0f, 1e-6f);
  }
}

TEST(Projection, ScreenCoordinatesMatchLook) {
  float xh[3], yh[3], zh[3];
  viewing::view2(0.0f, 0.0f, xh, yh, zh);
  // The offset p - xloc is (3, 5, 2), projected onto xh = (0, 1, 0), yh = (-1, 0, 0) and zh = (0,
  // 0, 1).
  const float xloc[3] = {1, 2, 3}, p[3] = {4, 7, 5};
  float xx = 0, yy = 0, zz = 0, u = 9, v = 9;
  viewing::look3(xloc, p, xh, yh, zh, xx, yy, zz);
  EXPECT_EQ(xx, 5.0f);   // y difference along xh = (0,1,0)
  EXPECT_EQ(yy, -3.0f);  // x difference along yh = (-1,0,0)
  EXPECT_EQ(zz, 2.0f);
  // look yields the same two screen coordinates as look3, without the depth.
  viewing::look(xloc, p, xh, yh, u, v);
  EXPECT_EQ(u, xx);
  EXPECT_EQ(v, yy);
}
