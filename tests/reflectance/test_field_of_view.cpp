/*
 * Tests the field-of-view sampling helpers: seeding the zenith and azimuth random streams from a
 * time in seconds, folding sampled angles back into the hemisphere, and phia, the azimuth
 * half-width of a view cone at a given zenith.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "reflectance/field_of_view.hpp"

namespace {

constexpr float pi = 3.1415927f;

TEST(FovSampling, StreamSeedsAreOddAndHalved) {
  const struct {
    std::int64_t seconds;
    std::uint32_t zseed, aseed;
  } cases[] = {
      {100, 99, 49},   // even: minus 1; (99 + 1) / 2 = 50 even: 49
      {101, 101, 51},  // odd stays; 51 odd
      {1, 1, 1},
      {1765000000, 1764999999, 882499999},
  };
  // zseed is the seconds made odd by subtracting 1 from an even value. aseed is (zseed + 1) / 2,
  // made odd the same way.
  for (const auto& c : cases) {
    const reflectance::fov_streams st = reflectance::seed_streams(c.seconds);
    EXPECT_EQ(st.zseed, c.zseed) << c.seconds;
    EXPECT_EQ(st.aseed, c.aseed) << c.seconds;
  }
}

TEST(FovSampling, AnglesFoldBackIntoTheHemisphere) {
  const struct {
    float zen, azim, want_zen, want_azim;
  } cases[] = {
      {-0.02f, -0.1f, 0.02f, 2.0f * pi - 0.1f},
      {0.3f, 2.0f * pi + 0.25f, 0.3f, 2.0f * pi + 0.25f - 2.0f * pi},
      {0.3f, 1.0f, 0.3f, 1.0f},
      {0.0f, 2.0f * pi, 0.0f, 2.0f * pi},  // exactly one turn stays
  };
  // A negative zenith flips sign and a negative azimuth gains a full turn. An azimuth above one
  // turn loses one, while exactly 2 pi is kept.
  for (const auto& c : cases) {
    float zen = c.zen, azim = c.azim;
    reflectance::fold_angles(zen, azim);
    EXPECT_EQ(zen, c.want_zen);
    EXPECT_EQ(azim, c.want_azim);
  }
}

TEST(FovSampling, PhiaOnTheEdgesAroundTheVerticalAndInside) {
  const float fov = 0.2f;
  // on the cone's zenith edges
  EXPECT_EQ(reflectance::phia(fov, 0.5f, 0.6f, std::cos(0.5f)), 0.0f);
  EXPECT_EQ(reflectance::phia(fov, 0.5f, 0.4f, std::cos(0.5f)), 0.0f);
  // a cone around the vertical
  EXPECT_EQ(reflectance::phia(fov, 0.0f, 0.05f, 1.0f), 3.1415925f);
  EXPECT_EQ(reflectance::phia(fov, 0.05f, 0.02f, std::cos(0.05f)), 3.1415925f);
  // inside an oblique cone: near the spherical half-width asin(sin(fov/2) / sin(vza)) at vza
  const float mid = reflectance::phia(fov, 0.5f, 0.5f, std::cos(0.5f));
  EXPECT_NEAR(mid, std::asin(std::sin(0.1f) / std::sin(0.5f)), 0.02f);
  // Zeniths between the edges give a positive half-width no larger than the one at the cone's
  // centre.
  for (const float theta : {0.42f, 0.47f, 0.53f, 0.58f}) {
    const float h = reflectance::phia(fov, 0.5f, theta, std::cos(0.5f));
    EXPECT_GT(h, 0.0f) << theta;
    EXPECT_LT(h, mid + 1e-4f) << theta;
  }
  // no NaN comes out
  EXPECT_EQ(reflectance::phia(fov, 0.5f, std::nanf(""), std::cos(0.5f)), 0.0f);
}

}  // namespace
