#include <gtest/gtest.h>

#include "reflectance/whole_scene_driver.hpp"

namespace {

// The larger extent decides, strictly below 150 m; "gapall" forces the whole scene.
TEST(DriverChoice, WholeSceneBelowOneHundredFiftyMetresOrWithGapall) {
  struct choice_case {
    float dx, dy;
    bool gapall, whole;
  } cases[] = {
      {149.9f, 400.0f, false, false}, {149.9f, 149.9f, false, true}, {150.0f, 100.0f, false, false},
      {100.0f, 150.0f, false, false}, {10.0f, 10.0f, false, true},   {149.9f, 400.0f, true, true},
      {5000.0f, 5000.0f, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reflectance::whole_scene(c.gapall, c.dx, c.dy), c.whole) << c.dx << " x " << c.dy << " " << c.gapall;
}

// N (1000 + 0.001 N) in single precision, never beyond the allocated table.
TEST(DriverChoice, PairTableSizeHeldAtTheAllocation) {
  EXPECT_EQ(reflectance::reflect_maxhash(484, 1 << 30), 484234);
  EXPECT_EQ(reflectance::reflect_maxhash(100000, 1LL << 40), 110000000);
  EXPECT_EQ(reflectance::reflect_maxhash(484, 60 * 484), 60 * 484);  // "spec" allocates 60 N
}

}  // namespace
