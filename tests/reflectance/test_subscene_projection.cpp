#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "raster/scene.hpp"
#include "reflectance/subscene_projection.hpp"
#include "state/view_transform.hpp"
#include "support/scratch.hpp"

namespace {

using rastertest::porous_attr;
using reflectance::sub_scene;

// A 100 x 100 picture at 20 pixels per metre around the origin: it shows
// -2.45 .. 2.5 m on both axes. Sub-scenes split it at x = 0.
struct sub_picture : rastertest::scene {
  sub_picture() : scene(100, 20.0f, 50.0f, 12) {
    s.aa.assign(s.za.size(), 0.0f);
    s.indx.assign(s.za.size(), 0);
  }

  static porous_attr crown(float lai) {
    porous_attr a;
    a.plai = lai;
    a.pr = 1.0f;
    a.ph = 0.2f;
    a.plsize = 20.0f;
    return a;
  }

  // One projection of all polygons along (zen, azim) for the sub-scene.
  support::outcome project(const sub_scene& sub, float zen = 0.0f, float azim = 0.0f) {
    clear();
    s.draw_picsub = true;
    state::allocate_subleaf(s, 3000, n);
    raster::view_dir view;
    return support::run([&] {
      reflectance::project_sub(s, zen, azim, viewfactors::direction_vector(zen, azim), s.pic,
                               {s.scalea, s.offa, s.scaleb, s.offb}, sub, n, view);
    });
  }

  std::int32_t count(std::int32_t value) const {
    return static_cast<std::int32_t>(std::count(s.pic.begin(), s.pic.end(), value));
  }
  // Element codes under the pixels holding value.
  std::set<int> codes_under(std::int32_t value) const {
    std::set<int> out;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(s.pic.size()); ++i)
      if (s.pic[i] == value) out.insert(s.pic_sub[i]);
    return out;
  }
  float subleaf_sum(std::int32_t k) const {
    float sum = 0.0f;
    for (std::int32_t j = 1; j <= s.crsubleaf.rows; ++j) sum += s.crsubleaf(j, k);
    return sum;
  }
};

sub_scene left_half() { return {{-2.5f, -2.5f, 0, 0}, {0.0f, 2.5f, 0, 0}, false, true}; }
sub_scene right_half() { return {{0.0f, -2.5f, 0, 0}, {2.5f, 2.5f, 0, 0}, true, true}; }

// Lower bounds in, upper bounds out, except at the grid's last column and row.
TEST(SubSceneMembership, LowerBoundInUpperBoundOnlyAtTheLastColumnAndRow) {
  struct member_case {
    float cx, cy;
    bool last_column, last_row, member;
  } cases[] = {
      {-2.5f, -2.5f, false, false, true}, {0.0f, 1.0f, false, false, false},
      {0.0f, 1.0f, true, false, true},    {-1.0f, 2.5f, false, false, false},
      {-1.0f, 2.5f, false, true, true},   {-2.6f, 0.0f, true, true, false},
      {-1.0f, -2.6f, true, true, false},  {-1e-6f, 0.0f, false, false, true},
  };
  for (const auto& c : cases) {
    sub_scene sub = left_half();
    sub.last_column = c.last_column;
    sub.last_row = c.last_row;
    EXPECT_EQ(reflectance::member(sub, c.cx, c.cy), c.member) << c.cx << ", " << c.cy;
  }
}

// Member polygons carry their signed ids, a non-member inside the picture
// the occluder code -(N+1), a polygon beyond the picture nothing, and a
// polygon stored with two corners nothing either while keeping its key.
TEST(SubSceneProjection, DrawCodes) {
  sub_picture g;
  const std::int32_t member_up = g.add_square(-1.0f, 0.0f, 0.0f, 1.0f);
  const std::int32_t neighbour = g.add_square(1.0f, 0.0f, 0.5f, 1.0f);
  const std::int32_t far_off = g.add_square(10.0f, 0.0f, 0.0f, 1.0f);
  // facing down: corners in the other order
  const std::int32_t member_down =
      g.add({{-1.25f, 1.25f, 0.2f}, {-1.25f, 1.75f, 0.2f}, {-0.75f, 1.75f, 0.2f}, {-0.75f, 1.25f, 0.2f}});
  const std::int32_t no_pixel = g.add_square(-1.5f, -1.5f, 0.0f, 0.5f);
  g.s.nlist[g.s.ind[no_pixel]] = 2;
  const std::int32_t occluder = -(g.n + 1);

  const auto o = g.project(left_half());
  ASSERT_FALSE(o.end);
  // 20 x 20 pixels with both edges drawn
  EXPECT_EQ(g.count(member_up), 441);
  EXPECT_EQ(g.count(-member_down), 121);
  EXPECT_EQ(g.count(member_down), 0);
  EXPECT_EQ(g.count(neighbour) + g.count(-neighbour), 0);
  EXPECT_EQ(g.count(occluder), 441);
  EXPECT_EQ(g.count(far_off) + g.count(-far_off), 0);
  EXPECT_EQ(g.count(no_pixel) + g.count(-no_pixel), 0);
  // every polygon is keyed and ordered, the nearest last
  std::vector<std::int32_t> order(g.s.indx.begin() + 1, g.s.indx.begin() + 1 + g.n);
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(g.s.indx[g.n], neighbour);
  EXPECT_TRUE(std::is_sorted(g.s.aa.begin() + 1, g.s.aa.begin() + 1 + g.n));

  // from the other sub-scene the roles turn round
  ASSERT_FALSE(g.project(right_half()).end);
  EXPECT_EQ(g.count(neighbour), 441);
  EXPECT_EQ(g.count(occluder), 441 + 121);
}

// The facing sign: a normal turned away gives -k, one perpendicular to the
// direction keeps +k, for a solid polygon and for a crown's elements.
TEST(SubSceneProjection, FacingSignAndEdgeOnNormal) {
  struct sign_case {
    state::point3 normal;
    int sign;
  } cases[] = {{{0.0f, 0.0f, 1.0f}, 1}, {{0.0f, 0.0f, -1.0f}, -1}, {{1.0f, 0.0f, 0.0f}, 1}};
  for (const auto& c : cases) {
    for (const float lai : {0.0f, 0.5f}) {
      // a crown lists its sub-leaves by its normal's height: only the first two cases
      if (lai > 0.0f && c.normal[2] == 0.0f) continue;
      sub_picture g;
      const std::int32_t k = g.add_square(-1.0f, 0.0f, 0.0f, 1.0f, sub_picture::crown(lai));
      g.s.pnorm[k] = c.normal;
      ASSERT_FALSE(g.project(left_half()).end);
      EXPECT_GT(g.count(c.sign * k), 0) << c.normal[0] << " " << c.normal[2] << " plai " << lai;
      EXPECT_EQ(g.count(-c.sign * k), 0);
    }
  }
}

// A centroid on the border of two sub-scenes: drawn with its id in exactly
// one of them, as occluder in the other.
TEST(SubSceneProjection, CentroidOnASharedBorderBelongsToOneSubScene) {
  sub_picture g;
  const std::int32_t k = g.add_square(0.0f, 0.0f, 0.0f, 1.0f);
  std::int32_t ids = 0, occluded = 0;
  for (const sub_scene& sub : {left_half(), right_half()}) {
    ASSERT_FALSE(g.project(sub).end);
    ids += g.count(k) > 0;
    occluded += g.count(-(g.n + 1)) > 0;
  }
  EXPECT_EQ(ids, 1);
  EXPECT_EQ(occluded, 1);
}

// Kinds by leaf area index: 0 solid (no element codes), 1e-5 a trunk object
// (without texture discs nothing at all, as in every other picture), 0.1
// and 0.9 crowns (element codes, counts in crsubleaf), 0.99 nothing at all.
// An occluder's elements keep their codes and counts.
TEST(SubSceneProjection, KindsAndOccluderElements) {
  struct kind_case {
    float plai;
    bool elements, drawn;
  } cases[] = {{0.0f, false, true},
               {0.00001f, false, false},
               {0.1f, true, true},
               {0.9f, true, true},
               {0.99f, false, false}};
  for (const auto& c : cases) {
    for (const float cx : {-1.0f, 1.0f}) {  // member, occluder
      SCOPED_TRACE(testing::Message() << "plai " << c.plai << " at x " << cx);
      sub_picture g;
      const std::int32_t k = g.add_square(cx, 0.0f, 0.0f, 1.0f, sub_picture::crown(c.plai));
      ASSERT_FALSE(g.project(left_half()).end);
      const std::int32_t code = cx < 0.0f ? k : -(g.n + 1);
      const std::int32_t pixels = g.count(code);
      EXPECT_EQ(pixels > 0, c.drawn);
      EXPECT_EQ(g.count(0) + pixels, static_cast<std::int32_t>(g.s.pic.size()));
      if (!c.drawn) continue;
      const std::set<int> codes = g.codes_under(code);
      if (c.elements) {
        EXPECT_EQ(codes.count(0), 0u);
        EXPECT_GT(codes.size(), 1u);
        EXPECT_GE(g.subleaf_sum(k), static_cast<float>(pixels));
      } else {
        EXPECT_EQ(codes, std::set<int>{0});
      }
    }
  }
}

// Below one pixel: a porous polygon goes to its element pass (one scan per
// element, however small), a solid one is dropped before any scan.
TEST(SubSceneProjection, PorousPolygonBelowOnePixelIsDrawn) {
  for (const bool porous : {true, false}) {
    sub_picture g;
    porous_attr a = sub_picture::crown(0.5f);
    a.plsize = 1.0f;  // 1 cm leaves
    const std::int32_t k = g.add_square(-1.0f, 0.0f, 0.0f, 0.045f, porous ? a : porous_attr{});
    g.clear();
    const raster::view_dir view = raster::make_view(0.0f, 0.0f);
    std::array<float, 4> xp{}, yp{}, zp{};
    for (int l = 0; l < 4; ++l) {
      float u, v;
      viewing::look3(g.s.xvw.data(), g.s.za[l + 1].data(), view.xh.data(), view.yh.data(), view.zh.data(), u,
                     v, zp[l]);
      xp[l] = g.s.scalea * u + g.s.offa;
      yp[l] = g.s.scaleb * v + g.s.offb;
    }
    std::int32_t ibase = 1;
    const raster::scan_result r =
        raster::polyf2new_sub(g.s, view, {xp, yp, zp, 4, k, {1, 1, 1, 1}, 0}, -(g.n + 1), {g.s.pic, ibase});
    EXPECT_EQ(ibase > 1, porous) << porous;
    EXPECT_EQ(r.jarea, 0);
  }
}

// Elements reaching outside the picture are skipped and left at 0 in
// crsubleaf; those inside are drawn and counted.
TEST(SubSceneProjection, ElementsBeyondThePictureAreSkipped) {
  sub_picture g;
  // a crown across the picture's border at 2.5 m
  const std::int32_t k = g.add_square(2.5f, 0.0f, 0.0f, 1.0f, sub_picture::crown(0.5f));
  ASSERT_FALSE(g.project(right_half()).end);
  std::int32_t counted = 0, skipped = 0;
  for (std::int32_t j = 1; j <= 3000; ++j) {
    if (g.s.crsubleaf(j, k) > 0.0f) ++counted;
  }
  // the lister's count: how many elements a crown wholly inside draws
  sub_picture inside;
  const std::int32_t ki = inside.add_square(0.5f, 0.0f, 0.0f, 1.0f, sub_picture::crown(0.5f));
  ASSERT_FALSE(inside.project(right_half()).end);
  for (std::int32_t j = 1; j <= 3000; ++j) skipped += inside.s.crsubleaf(j, ki) > 0.0f;
  EXPECT_GT(counted, 0);
  EXPECT_LT(counted, skipped);
  EXPECT_EQ(g.subleaf_sum(k) > 0.0f, true);
  EXPECT_EQ(static_cast<float>(g.count(k) + g.count(-k)) <= g.subleaf_sum(k), true);
}

// A polygon far larger than a sub-scene: cut to the picture, it fills its
// pixels of the picture with its id in its own sub-scene and with the
// occluder code in the neighbouring one, where it hides a small member below
// it. A solid and a rough-soil polygon 600 m wide (the soil's four triangles
// meeting in the picture are cut one by one), and a solid strip whose ends
// lie beyond any 32-bit pixel. The picture shows scene y across (x = 20 y +
// 50) and scene x upward reversed (y = 50 - 20 x).
TEST(SubSceneProjection, PolygonLargerThanTheSubSceneIsCutToThePicture) {
  porous_attr soil;
  soil.plai = 1.0f;
  soil.pr = 1.0f;
  soil.ph = 0.1f;
  struct large_case {
    const char* what;
    float x0, x1, y0, y1;  // scene box, m
    porous_attr attr;
    std::int32_t least;  // pixels of 1..100 x 1..100 it covers at least
    bool hides;          // covers the member below at (1, 0)
  } cases[] = {
      {"solid 600 m", -301.0f, 299.0f, -300.0f, 300.0f, {}, 10000, true},
      {"rough soil 600 m", -301.0f, 299.0f, -300.0f, 300.0f, soil, 9800, true},
      {"solid strip 2e9 m long", -2.0f, -0.5f, -1e9f, 1e9f, {}, 31 * 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sub_picture g;
    const std::int32_t k =
        g.add({{c.x0, c.y0, 0.0f}, {c.x1, c.y0, 0.0f}, {c.x1, c.y1, 0.0f}, {c.x0, c.y1, 0.0f}}, c.attr);
    const std::int32_t below = g.add_square(1.0f, 0.0f, -1.0f, 1.0f);
    const std::int32_t occluder = -(g.n + 1);

    ASSERT_FALSE(g.project(left_half()).end);
    EXPECT_GE(g.count(k), c.least);
    EXPECT_EQ(g.count(occluder) == 0, c.hides);
    if (c.attr.plai > 0.0f) {
      EXPECT_GT(g.codes_under(k).size(), 1u);
    }

    ASSERT_FALSE(g.project(right_half()).end);
    EXPECT_EQ(g.count(k) + g.count(-k), 0);
    EXPECT_EQ(g.count(below) == 0, c.hides);
    EXPECT_GE(g.count(occluder), c.least);
    // nothing is drawn beyond columns and rows 1..100
    for (std::int32_t i = 0; i <= 100; ++i) {
      EXPECT_EQ(g.s.pic[state::pixel(100, i, 0)], 0);
      EXPECT_EQ(g.s.pic[state::pixel(100, 0, i)], 0);
    }
  }
}

// Polygons whose corners all round to pixels of the picture, even on its
// border, are drawn uncut: the projection's images equal those of drawing
// each polygon whole through the sub-scene entry in the same order.
TEST(SubSceneProjection, PolygonWhollyInsideIsDrawnUncut) {
  sub_picture g;
  // scene -2.52 m and 2.47 m lie at pixels 100.4 and 0.6, which round to 100 and 1
  g.add({{-2.52f, -2.47f, 0.0f}, {-1.0f, -2.47f, 0.0f}, {-1.0f, -0.5f, 0.0f}, {-2.52f, -0.5f, 0.0f}});
  g.add({{0.5f, 1.0f, 0.2f}, {2.47f, 1.0f, 0.2f}, {2.47f, 2.52f, 0.2f}});
  g.add(
      {{2.36f, -2.45f, 0.1f}, {2.45f, -2.45f, 0.1f}, {2.45f, -2.36f, 0.1f}, {2.36f, -2.36f, 0.1f}});  // small
  g.add({{-2.47f, 2.4f, 0.3f}, {-2.36f, 2.5f, 0.3f}, {-2.36f, 2.4f, 0.3f}});                          // small
  g.add_square(-1.5f, -1.0f, 0.5f, 1.5f, sub_picture::crown(0.5f));
  for (const sub_scene& sub : {left_half(), right_half()}) {
    ASSERT_FALSE(g.project(sub).end);
    const std::vector<std::int32_t> pic(g.s.pic.begin(), g.s.pic.end());
    const std::vector<float> depth(g.s.zbuffer.begin(), g.s.zbuffer.end());
    const std::vector<std::int16_t> codes(g.s.pic_sub.begin(), g.s.pic_sub.end());
    EXPECT_GT(std::count(pic.begin(), pic.end(), -(g.n + 1)), 0);

    g.clear();
    const raster::view_dir view = raster::make_view(0.0f, 0.0f);
    std::int32_t ibase = 1;
    for (std::int32_t q = 1; q <= g.n; ++q) {
      const std::int32_t k = g.s.indx[q];
      const std::int32_t top = g.s.ind[k];
      int nl = g.s.nlist[top];
      std::array<float, 4> xp{}, yp{}, zp{};
      float cx = 0.0f, cy = 0.0f;
      for (int l = 0; l < nl; ++l) {
        const state::point3& p = g.s.za[g.s.zpoint[top - nl + 1 + l]];
        float u, v;
        viewing::look3(g.s.xvw.data(), p.data(), view.xh.data(), view.yh.data(), view.zh.data(), u, v, zp[l]);
        xp[l] = g.s.scalea * u + g.s.offa;
        yp[l] = g.s.scaleb * v + g.s.offb;
        cx += p[0];
        cy += p[1];
      }
      const std::int32_t k2 = g.s.pnorm[k][2] < 0.0f ? -k : k;
      const std::int32_t idraw = reflectance::member(sub, cx / nl, cy / nl) ? k2 : -(g.n + 1);
      const raster::scan_result r = raster::polyf2new_sub(
          g.s, view, {xp, yp, zp, nl, k2, {1, 1, 1, 1}, top - nl}, idraw, {g.s.pic, ibase});
      EXPECT_FALSE(r.outside) << k;
    }
    EXPECT_TRUE(std::equal(pic.begin(), pic.end(), g.s.pic.begin()));
    EXPECT_TRUE(std::equal(depth.begin(), depth.end(), g.s.zbuffer.begin()));
    EXPECT_TRUE(std::equal(codes.begin(), codes.end(), g.s.pic_sub.begin()));
  }
}

// More than four corners ends the run.
TEST(SubSceneProjection, MoreThanFourCornersStops) {
  sub_picture g;
  const std::int32_t k = g.add_square(-1.0f, 0.0f, 0.0f, 1.0f);
  g.s.nlist[g.s.ind[k]] = 5;
  const auto o = g.project(left_half());
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->message, "nl>4");
}

}  // namespace
