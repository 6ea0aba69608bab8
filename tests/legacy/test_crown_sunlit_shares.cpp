#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gap_scene.hpp"
#include "legacy/crown_sunlit_shares.hpp"
#include "reflectance/sunlit_classifier.hpp"
#include "state/view_transform.hpp"
#include "viewfactors/projection.hpp"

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
  put("viewbidir.dat", two_views);
  const auto o = run([&] { legacy::gap_sunlit(sc.s, sc.args); });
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

// The crown's share as the sub-leaf classification of the whole scene
// counts it (no "subdarea.dat": no sub-leaf split); strict plai bounds;
// "mid" passes a far crown over.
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
    sc.s.busemid = c.mid_far;
    put("viewbidir.dat", two_views);
    const auto o = run([&] { legacy::gap_sunlit(sc.s, sc.args); });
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

TEST_F(GapSunlit, CrownWithoutVisiblePixelStaysZero) {
  // the crown lies beyond the picture
  gaptest::scene sc({square(0, 0, 0, 1), layer(5.0f, 0, 0.5f, 0.25f, 0.5f)});
  sc.s.ntexture = 1;
  put("viewbidir.dat", " 0.5 0.0 m\r\n 1\r\n 0 0\r\n");
  const auto o = run([&] { legacy::gap_sunlit(sc.s, sc.args); });
  ASSERT_FALSE(o.end) << o.out;
  EXPECT_EQ(sc.s.irea[2] + sc.s.irea[4] + sc.s.irea2[2], 0);
  EXPECT_EQ(sc.s.fhetsunlit(2, 1), 0.0f);
}

TEST_F(GapSunlit, InfiniteSceneClassifiesTheBlockedPicture) {
  gaptest::scene sc({square(0, 0, 0, 1), layer(0, 0, 0.5f, 0.25f, 0.5f)}, true);
  sc.args.infbidir = true;
  sc.s.ntexture = 1;
  put("viewbidir.dat", " 0.5 0.0 m\r\n 1\r\n 0 0\r\n");
  const auto o = run([&] { legacy::gap_sunlit(sc.s, sc.args); });
  ASSERT_FALSE(o.end) << o.out;
  EXPECT_TRUE(has_line(o.out, " beigin hist5new")) << o.out;
  EXPECT_GT(sc.s.fhetsunlit(2, 1), 0.0f) << o.out;
}

// A second view file of fewer directions sizes the table to it, and a
// second run clears what the first one found.
TEST_F(GapSunlit, TableFollowsTheViewFile) {
  gaptest::scene sc({square(0, 0, 0, 1), layer(0, 0, 0.5f, 0.25f, 0.5f)});
  sc.s.ntexture = 1;
  put("viewbidir.dat", two_views);
  ASSERT_FALSE(run([&] { legacy::gap_sunlit(sc.s, sc.args); }).end);
  ASSERT_GT(sc.s.fhetsunlit(2, 2), 0.0f);
  ASSERT_GT(sc.s.fhetsunlit(2, 1), 0.0f);
  // the same first direction in a scene now without textures: the old share is gone
  put("viewbidir.dat", " 0.5 0.0 m\r\n 1\r\n 0 0\r\n");
  sc.s.ntexture = 0;
  sc.sun_picture();
  ASSERT_FALSE(run([&] { legacy::gap_sunlit(sc.s, sc.args); }).end);
  EXPECT_EQ(sc.s.fhetsunlit.cols, 1);
  EXPECT_EQ(sc.s.fhetsunlit.v.size(), 2u);
  EXPECT_EQ(sc.s.fhetsunlit(2, 1), 0.0f);
}

TEST_F(GapSunlit, Stops) {
  {
    gaptest::scene sc({square(0, 0, 0, 1)});
    put("viewbidir.dat", two_views);
    state::assign(sc.s.pic_sub_sun, sc.s.pic_sub.size(), 0);
    const auto o = run([&] { legacy::gap_sunlit(sc.s, sc.args); });
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    EXPECT_NE(o.end->message.find("pic_sub_sun is already allocated"), std::string::npos);
  }
  {
    gaptest::scene sc({square(0, 0, 0, 1)});
    put("viewbidir.dat", " 0.5 0.0 m\r\n 2001\r\n");
    const auto o = run([&] { legacy::gap_sunlit(sc.s, sc.args); });
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    EXPECT_EQ(o.end->message, "viewbidir.dat: 2001 view directions, the loop takes 0 to 2000");
  }
}

// Solid polygons through their own planes: a ground square half in the
// shadow of a raised square, seen from the nadir and from 25 degrees on the
// side away from the sun. The counts agree with those of the reflectance
// loop's classifier (jitter points re-projected into the sun picture) on the
// same pictures within half the pixels along a polygon's outline.
TEST_F(GapSunlit, SolidPolygonsSplitAsTheReflectanceLoopSplitsThem) {
  for (const float view_zen : {0.0f, 25.0f}) {
    gaptest::scene sc({square(0, 0, 0, 1), square(0.3f, 0, 0.6f, 0.3f)});
    const std::int32_t n = 2;
    state::assign(sc.s.pic_sub_sun, sc.s.pic_sub.size(), 0);
    std::copy(sc.s.pic_sub.begin(), sc.s.pic_sub.end(), sc.s.pic_sub_sun.begin());
    state::point3 xhs{}, yhs{}, zhs{};
    viewing::view2(sc.args.sunzen, sc.args.sunazim, xhs.data(), yhs.data(), zhs.data());
    raster::view_dir view;
    viewfactors::workspace ws = viewfactors::shared_workspace(sc.s, sc.s.pic);
    const auto o = run([&] {
      legacy::gap_view_picture(sc.s, ws, sc.args, 1, math::rad(view_zen), math::rad(180.0f), xhs, yhs, view);
    });
    ASSERT_FALSE(o.end) << o.out;
    const std::vector<std::int32_t> lit(sc.s.irea.begin(), sc.s.irea.end());
    const std::vector<std::int32_t> shd(sc.s.irea2.begin(), sc.s.irea2.end());

    std::vector<std::int32_t> lit_gap(2 * n + 1, 0), shd_gap(2 * n + 1, 0);
    reflectance::gap_bases bases;
    bases.xh = view.xh;
    bases.yh = view.yh;
    bases.zh = view.zh;
    bases.xhs = xhs;
    bases.yhs = yhs;
    bases.zhs = zhs;
    const reflectance::gap_pictures pics{&sc.s.pic, &sc.s.pic2, &sc.s.pic_sub, &sc.s.pic_sub_sun};
    run([&] { reflectance::hist_gap(sc.s, n, lit_gap, shd_gap, pics, bases, sc.args.map.pix); });
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::int32_t total = lit[k] + shd[k];
      EXPECT_EQ(total, lit_gap[k] + shd_gap[k]) << k;
      EXPECT_NEAR(lit[k], lit_gap[k], 2.0 * std::sqrt(total)) << k << " " << view_zen;
      EXPECT_EQ(lit[n + k], 0) << k;  // a solid polygon counts on side 1
    }
    // the raised square lies in full sun; seen from the nadir, the ground shows
    // its shadow beside its foot: 0.6 tan(30 deg) m by 0.6 m, within the
    // pixels along the shadow's outline
    EXPECT_EQ(shd[2], 0) << view_zen;
    if (view_zen == 0.0f) {
      const double across = 0.6 * std::tan(math::rad(30.0f)) * 64.0, along = 0.6 * 64.0;
      EXPECT_NEAR(shd[1], across * along, 2.0 * (across + along));
    }
    sc.s.pic_sub_sun = {};
  }
}

}  // namespace
