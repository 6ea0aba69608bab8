#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gap_scene.hpp"
#include "tiled/gapsunlit.hpp"

namespace {

using gaptest::has_line;
using gaptest::layer;
using gaptest::put;
using gaptest::square;
using support::run;

class GapSunlit : public testscene::work_dir_test {};

// Two directions: nadir and 20 degrees off.
const char* two_views = " 0.5 0.0 m\r\n 2\r\n 0 0\r\n 20 90\r\n";

TEST_F(GapSunlit, UntexturedSceneGivesZerosOfTheViewFileShape) {
  gaptest::scene sc({square(0, 0, 0, 1), layer(0, 0, 0.5f, 0.6f, 0.5f)});
  sc.s.polyidtodraw = 2;
  put("viewbidir.dat", two_views);
  const auto o = run([&] { tiled::gap_sunlit(sc.s, sc.args); });
  ASSERT_FALSE(o.end) << o.out;
  EXPECT_EQ(sc.args.nn, 2);
  ASSERT_TRUE(sc.s.fhetsunlit.allocated);
  EXPECT_EQ(sc.s.fhetsunlit.rows, 2);
  EXPECT_EQ(sc.s.fhetsunlit.cols, 2);
  for (const float v : sc.s.fhetsunlit.v) EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(o.out.find(" within limite scene projection") == 0) << o.out;
  EXPECT_TRUE(has_line(o.out, " view directions:  2")) << o.out;
  EXPECT_NE(o.out.find(" doing direction #  2 zen,azim = "), std::string::npos) << o.out;
  // the run's sun codes are released
  EXPECT_TRUE(sc.s.pic_sub_sun.empty());
}

// The named crown's share as the sub-leaf classification counts it; strict
// plai bounds; "mid" passes a far crown over.
TEST_F(GapSunlit, TexturedCrownGetsItsClassifiedShare) {
  struct share_case {
    float plai;
    bool mid_far;  // crown centred 0.7 m off with "mid" (0.3 dx = 0.6 m)
    bool share;    // a positive share expected
  } cases[] = {
      {0.5f, false, true},
      {0.1f, false, false},
      {0.9f, false, false},
      {0.5f, true, false},
  };
  for (const share_case& c : cases) {
    const float x = c.mid_far ? 0.7f : 0.0f;
    gaptest::scene sc({square(0, 0, 0, 1), layer(x, 0, 0.5f, 0.25f, c.plai)});
    sc.s.ntexture = 1;
    sc.s.polyidtodraw = 2;
    sc.s.busemid = c.mid_far;
    put("viewbidir.dat", two_views);
    const auto o = run([&] { tiled::gap_sunlit(sc.s, sc.args); });
    ASSERT_FALSE(o.end) << o.out;
    const std::int32_t lit = sc.s.irea[2] + sc.s.irea[4], total = lit + sc.s.irea2[2];
    ASSERT_GT(total, 0) << c.plai;
    const float got = sc.s.fhetsunlit(2, 2);
    if (c.share) {
      // the last direction's counts are still in irea, irea2
      EXPECT_EQ(got, static_cast<float>(lit) / static_cast<float>(total));
      EXPECT_GT(got, 0.0f);
      EXPECT_GT(sc.s.fhetsunlit(2, 1), 0.0f);
    } else {
      EXPECT_EQ(got, 0.0f) << c.plai << " " << c.mid_far;
    }
    EXPECT_EQ(sc.s.fhetsunlit(1, 1), 0.0f);  // the solid ground
    EXPECT_EQ(sc.s.fhetsunlit(1, 2), 0.0f);
  }
}

TEST_F(GapSunlit, CrownWithoutVisiblePixelOrWithoutDrawnPolygonStaysZero) {
  struct hidden_case {
    std::int32_t named;  // polyidtodraw
    float x;             // crown centre; 5 m lies beyond the picture
  } cases[] = {
      {2, 5.0f},  // named, but no pixel of it in the picture
      {0, 0.0f},  // seen, but no polygon named: every pixel counts shaded
  };
  for (const hidden_case& c : cases) {
    gaptest::scene sc({square(0, 0, 0, 1), layer(c.x, 0, 0.5f, 0.25f, 0.5f)});
    sc.s.ntexture = 1;
    sc.s.polyidtodraw = c.named;
    put("viewbidir.dat", " 0.5 0.0 m\r\n 1\r\n 0 0\r\n");
    const auto o = run([&] { tiled::gap_sunlit(sc.s, sc.args); });
    ASSERT_FALSE(o.end) << o.out;
    EXPECT_EQ(sc.s.irea[2] + sc.s.irea[4] + sc.s.irea2[2] > 0, c.named == 0) << c.named;
    EXPECT_EQ(sc.s.fhetsunlit(2, 1), 0.0f) << c.named;
  }
}

TEST_F(GapSunlit, InfiniteSceneClassifiesTheBlockedPicture) {
  gaptest::scene sc({square(0, 0, 0, 1), layer(0, 0, 0.5f, 0.25f, 0.5f)}, true);
  sc.args.infbidir = true;
  sc.s.ntexture = 1;
  sc.s.polyidtodraw = 2;
  put("viewbidir.dat", " 0.5 0.0 m\r\n 1\r\n 0 0\r\n");
  const auto o = run([&] { tiled::gap_sunlit(sc.s, sc.args); });
  ASSERT_FALSE(o.end) << o.out;
  EXPECT_TRUE(has_line(o.out, " beigin hist5new")) << o.out;
  EXPECT_GT(sc.s.fhetsunlit(2, 1), 0.0f) << o.out;
}

// A second view file of fewer directions sizes the table to it.
TEST_F(GapSunlit, TableFollowsTheViewFile) {
  gaptest::scene sc({square(0, 0, 0, 1), layer(0, 0, 0.5f, 0.25f, 0.5f)});
  sc.s.ntexture = 1;
  sc.s.polyidtodraw = 2;
  put("viewbidir.dat", two_views);
  ASSERT_FALSE(run([&] { tiled::gap_sunlit(sc.s, sc.args); }).end);
  ASSERT_GT(sc.s.fhetsunlit(2, 2), 0.0f);
  ASSERT_GT(sc.s.fhetsunlit(2, 1), 0.0f);
  // the same first direction, now with every pixel shaded: the old share is gone
  put("viewbidir.dat", " 0.5 0.0 m\r\n 1\r\n 0 0\r\n");
  sc.s.polyidtodraw = 0;
  ASSERT_FALSE(run([&] { tiled::gap_sunlit(sc.s, sc.args); }).end);
  EXPECT_EQ(sc.s.fhetsunlit.cols, 1);
  EXPECT_EQ(sc.s.fhetsunlit.v.size(), 2u);
  EXPECT_EQ(sc.s.fhetsunlit(2, 1), 0.0f);
}

TEST_F(GapSunlit, Stops) {
  {
    gaptest::scene sc({square(0, 0, 0, 1)});
    put("viewbidir.dat", two_views);
    state::assign(sc.s.pic_sub_sun, sc.s.pic_sub.size(), 0);
    const auto o = run([&] { tiled::gap_sunlit(sc.s, sc.args); });
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    EXPECT_NE(o.end->message.find("pic_sub_sun is already allocated"), std::string::npos);
  }
  {
    gaptest::scene sc({square(0, 0, 0, 1)});
    put("viewbidir.dat", " 0.5 0.0 m\r\n 2001\r\n");
    const auto o = run([&] { tiled::gap_sunlit(sc.s, sc.args); });
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    EXPECT_EQ(o.end->message, "viewbidir.dat: 2001 view directions, the loop takes 0 to 2000");
  }
}

}  // namespace
