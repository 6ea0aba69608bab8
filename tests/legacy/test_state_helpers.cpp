#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "legacy/state_helpers.hpp"
#include "support/scratch.hpp"

namespace {

// A state with polygons 1..n of the given leaf sizes and sixth attributes.
state::sharedef with_leaves(const std::vector<float>& size, const std::vector<float>& thick) {
  state::sharedef s;
  s.plsize.assign(size.size() + 1, 0.0f);
  s.plthick.assign(size.size() + 1, 0.0f);
  for (std::size_t k = 0; k < size.size(); ++k) {
    s.plsize[k + 1] = size[k];
    s.plthick[k + 1] = thick[k];
  }
  return s;
}

}  // namespace

TEST(StateHelpers, SeedCopyLeafTypeAndBrfFlag) {
  state::sharedef s;
  state::set_start_values(s);
  legacy::setiseed(s);
  EXPECT_EQ(s.iseed_sun, 7531012);
  s.iseed = 101000;
  legacy::setiseed(s);
  EXPECT_EQ(s.iseed_sun, 101000);

  // below 0.9 cm, or below the sixth attribute
  const std::vector<float> size{0.5f, 0.9f, 0.89f, 2.0f, 2.0f, 5.0f};
  const std::vector<float> thick{0.0f, 0.0f, 0.0f, 3.0f, 2.0f, 1.0f};
  const std::vector<bool> leafy{true, false, true, true, false, false};
  const state::sharedef l = with_leaves(size, thick);
  for (std::int32_t k = 1; k <= 6; ++k) EXPECT_EQ(legacy::leaf_type(l, k), leafy[k - 1]) << "polygon " << k;

  s.isbrf = 0;
  EXPECT_EQ(legacy::forbrf(s), 0.0f);
  s.isbrf = 1;
  EXPECT_EQ(legacy::forbrf(s), 1.0f);

  testing::internal::CaptureStdout();
  legacy::setistest18();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(StateHelpers, SunAndViewOnOneSideOfAPlane) {
  struct sides {
    float ths, phs, tho, pho, thv, phv;
    float want;
  };
  const float d = 3.1415927f / 180.0f;
  for (const sides& c : std::vector<sides>{
           {30 * d, 0, 0, 0, 60 * d, 90 * d, 1.0f},          // both above the ground
           {30 * d, 0, 0, 0, 120 * d, 0, 0.0f},              // view from below
           {150 * d, 40 * d, 0, 0, 120 * d, 200 * d, 1.0f},  // both below
           {45 * d, 0, 90 * d, 0, 45 * d, 180 * d, 0.0f},    // a wall facing +x: sun in front, view behind
           {45 * d, 0, 90 * d, 0, 45 * d, 20 * d, 1.0f},
           {45 * d, 170 * d, 90 * d, 0, 45 * d, 190 * d, 1.0f},  // both behind the wall
       }) {
    EXPECT_EQ(legacy::sun_obj_view(c.ths, c.phs, c.tho, c.pho, c.thv, c.phv), c.want)
        << c.ths << " " << c.thv << " " << c.phv;
  }
}

TEST(StateHelpers, OverflowTestOfTheSystem) {
  struct value {
    float t;
    std::int32_t want;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const value& v : std::vector<value>{
           {0.0f, 0},
           {1.0f, 0},
           {16777215.0f, 0},  // 2^24 - 1: adding 1 still counts
           {16777216.0f, 1},  // 2^24
           {16777218.0f, 0},  // 2^24 + 2: t + 1 rounds up to 2^24 + 4
           {16777220.0f, 1},
           {-16777216.0f, 0},  // -2^24 + 1 is exact
           {-16777220.0f, 1},
           {33554432.0f, 1},  // from 2^25 on every value
           {33554436.0f, 1},
           {-33554436.0f, 1},
           {1e30f, 1},
           {std::numeric_limits<float>::max(), 1},
           {inf, 1},
           {-inf, 1},
           {std::numeric_limits<float>::quiet_NaN(), 0},  // a NaN equals nothing
       }) {
    EXPECT_EQ(legacy::isnan(v.t), v.want) << v.t;
  }
}

TEST(StateHelpers, BoundaryLines) {
  struct bounds {
    std::int32_t i, j, m;
    std::string out;
  };
  for (const bounds& b : std::vector<bounds>{
           {3, 4, 5, ""},
           {5, 0, 5, ""},
           {6, 4, 5, " Beyond boundary: 6 4  > 5\n"},
           {2, 9, 5, " Beyond boundary: 2 9  > 5\n"},
           {-1, 2, 5, " Beyond boundary: -1 2  < 0\n"},
           {7, -2, 5, " Beyond boundary: 7 -2  > 5\n Beyond boundary: 7 -2  < 0\n"},
       }) {
    testing::internal::CaptureStdout();
    legacy::test_boundary(b.i, b.j, b.m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), b.out) << b.i << " " << b.j;
  }
}

TEST(StateHelpers, PairTableCountsOfOnePolygon) {
  state::sharedef s;
  // entries 1..7; polygon 2 appears as first or second id in 1, 3 and 6
  state::assign(
      s.pairs,
      {{0, 0, 0}, {2, 5, 10}, {1, 3, 99}, {1, 2, 7}, {-2, 3, 50}, {0, 0, 0}, {2, -4, 3}, {3, 2, 1000}});
  s.pint = {0.0f, 0.0f, 20.0f, 0.0f};
  // entry 7 lies past maxhash = 6; the id -2 is another facet, not counted
  support::outcome o = support::run([&] { legacy::testaddq(s, 3, 6, 2); });
  EXPECT_FALSE(o.end.has_value());
  EXPECT_EQ(o.out, " 2 5 10\n 1 2 7\n 2 -4 3\n 20 20\n");
  // a sum above the pixel total stops without a message
  s.pint[2] = 19.5f;
  o = support::run([&] { legacy::testaddq(s, 3, 6, 2); });
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(o.end->status, 1);
  EXPECT_EQ(o.end->message, "");
  EXPECT_EQ(o.end->where, fail::channel::none);
  EXPECT_EQ(o.out, " 2 5 10\n 1 2 7\n 2 -4 3\n 20 19.5\n");
  // a capacity past the table reads the entries there are: entry 7 adds 1000
  s.pint[2] = 2000.0f;
  o = support::run([&] { legacy::testaddq(s, 3, 1000, 2); });
  EXPECT_FALSE(o.end.has_value());
  EXPECT_EQ(o.out, " 2 5 10\n 1 2 7\n 2 -4 3\n 3 2 1000\n 1020 2000\n");
}
