#include <gtest/gtest.h>

#include <cmath>

#include "raster/clip.hpp"

namespace {

float area(const raster::clipped_polygon& c) {
  float sum = 0.0f;
  for (int i = 0; i < c.n; ++i) {
    const int j = i + 1 < c.n ? i + 1 : 0;
    sum += c.x[i] * c.y[j] - c.x[j] * c.y[i];
  }
  return std::fabs(0.5f * sum);
}

// Cuts to the rectangle 1..100 x 1..100: what is left, its area, and every
// corner inside the rectangle, also for corners far beyond any integer.
TEST(ClipToPicture, CutsToTheRectangle) {
  struct clip_case {
    const char* what;
    int nl;
    float x[4], y[4];
    int corners;  // corners of the cut
    float area;
  } cases[] = {
      {"inside, unchanged", 4, {10, 20, 20, 10}, {10, 10, 20, 20}, 4, 100.0f},
      {"across the left border", 4, {-10, 20, 20, -10}, {10, 10, 20, 20}, 4, 190.0f},
      {"over the whole picture", 4, {-1e12f, 1e12f, 1e12f, -1e12f}, {-1e12f, -1e12f, 1e12f, 1e12f}, 4, 9801.0f},
      {"triangle over a corner", 3, {-50, 150, -50, 0}, {-50, -50, 150, 0}, 3, 4802.0f},
      {"triangle beside the picture's corner", 3, {-50, 50, -50, 0}, {-50, -50, 50, 0}, 0, 0.0f},
      {"wholly beyond", 4, {200, 300, 300, 200}, {10, 10, 20, 20}, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float z[4] = {0, 0, 0, 0};
    const raster::clipped_polygon r = raster::clip_to_picture(c.x, c.y, z, c.nl, 1.0f, 100.0f, 1.0f, 100.0f);
    EXPECT_EQ(r.n, c.corners);
    if (c.corners >= 3) {
      EXPECT_NEAR(area(r), c.area, 1e-3f * c.area + 1e-3f);
    }
    for (int i = 0; i < r.n; ++i) {
      EXPECT_TRUE(r.x[i] >= 1.0f && r.x[i] <= 100.0f) << r.x[i];
      EXPECT_TRUE(r.y[i] >= 1.0f && r.y[i] <= 100.0f) << r.y[i];
    }
  }
}

// A diamond larger than the picture but missing its corners is cut to an
// octagon, and the depths of the cut corners stay on the polygon's plane.
TEST(ClipToPicture, DepthFollowsThePlaneAndSquareFillsToEightCorners) {
  // depth z = 2x + 3y + 1 at every corner of the cut
  const float x[4] = {-40, 60, 140, 40}, y[4] = {50, -40, 50, 140};
  float z[4];
  for (int i = 0; i < 4; ++i) z[i] = 2.0f * x[i] + 3.0f * y[i] + 1.0f;
  const raster::clipped_polygon r = raster::clip_to_picture(x, y, z, 4, 1.0f, 100.0f, 1.0f, 100.0f);
  ASSERT_EQ(r.n, 8);
  for (int i = 0; i < r.n; ++i)
    EXPECT_NEAR(r.z[i], 2.0f * r.x[i] + 3.0f * r.y[i] + 1.0f, 1e-3f) << i;
}

// Box tests of the projection: corners within, box meeting the rectangle.
TEST(ClipToPicture, WithinAndBoxMeets) {
  struct box_case {
    float x[3], y[3];
    bool within, meets;
  } cases[] = {
      {{1, 100, 50}, {1, 1, 100}, true, true},
      {{0.9f, 100, 50}, {1, 1, 100}, false, true},
      {{-50, -10, -30}, {10, 10, 50}, false, false},
      {{-50, 1, -30}, {10, 10, 50}, false, true},
      {{-1e30f, 1e30f, 0}, {-1e30f, -1e30f, 1e30f}, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raster::within(c.x, c.y, 3, 1.0f, 100.0f, 1.0f, 100.0f), c.within) << c.x[0];
    EXPECT_EQ(raster::box_meets(c.x, c.y, 3, 1.0f, 100.0f, 1.0f, 100.0f), c.meets) << c.x[0];
  }
}

}  // namespace
