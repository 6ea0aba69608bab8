// Rows of the base-scene table from the classification counts of one direction.
#include <gtest/gtest.h>

#include <array>

#include "scanopy/base_mode.hpp"

namespace {

TEST(BaseRow, SharesOfTheLayersPixelsOrNoInformation) {
  struct Case {
    std::int32_t up, down;
    std::int64_t shaded;
    std::array<float, 5> v;
  };
  const Case cases[] = {
      {6, 2, 2, {0.6f, 0.2f, 0.2f, 0.3f, 0.4f}},
      {0, 0, 5, {0.0f, 0.0f, 1.0f, 0.3f, 0.4f}},
      {0, 0, 0, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // no pixel: never 0/0
  };
  for (const Case& c : cases) {
    const porous::basescene_row r = scanopy::base_row(30.0f, -180.0f, c.up, c.down, c.shaded, 0.3f, 0.4f);
    EXPECT_EQ(r.zen, 30.0f);
    EXPECT_EQ(r.azim, -180.0f);
    for (int i = 0; i < 5; ++i)
      EXPECT_FLOAT_EQ(r.v[static_cast<std::size_t>(i)], c.v[static_cast<std::size_t>(i)]) << c.shaded;
  }
}

}  // namespace
