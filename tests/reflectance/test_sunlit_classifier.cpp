#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/random.hpp"
#include "foundation/textio.hpp"
#include "porous/gfunction.hpp"
#include "reflectance/sunlit_classifier.hpp"
#include "state/view_transform.hpp"
#include "support/scratch.hpp"

namespace {

using state::point3;
using state::sharedef;

constexpr std::int32_t res = 20;  // pictures 0..20 by 0..20
constexpr float scale = 100.0f;   // pixels per metre: a jitter step of 5 mm is half a pixel

// View and sun both looking down (zenith 0, azimuth 0), mapping without offset
// and every depth 0. The jitter points of view pixel (i, j) then fall on sun
// pixels (i - 1, j) twice, (i, j) four times, (i - 1, j - 1) once and
// (i, j - 1) twice, so the sun pixels that hold the polygon set its hits.
struct synthetic {
  sharedef s;
  state::int_array view, sun;
  foundation::large_array<std::int16_t> view_sub, sun_sub;
  std::vector<std::int32_t> irea, irea2;
  reflectance::gap_bases bases;
  viewfactors::pixel_map map{scale, 0.0f, scale, 0.0f};
  std::int32_t n = 0;

  explicit synthetic(std::vector<float> plai) : n(static_cast<std::int32_t>(plai.size())) {
    s.mxpic = s.mypic = res;
    const std::size_t image = state::image_size(res, res);
    state::assign(s.zbuffer, image, 0.0f);
    s.plai.assign(1, 0.0f);
    s.plai.insert(s.plai.end(), plai.begin(), plai.end());
    state::assign(view, image, 0);
    state::assign(sun, image, 0);
    state::assign(view_sub, image, 0);
    state::assign(sun_sub, image, 0);
    irea.assign(2 * static_cast<std::size_t>(n) + 1, 0);
    irea2.assign(2 * static_cast<std::size_t>(n) + 1, 0);
    viewing::view2(0.0f, 0.0f, bases.xh.data(), bases.yh.data(), bases.zh.data());
    viewing::view2(0.0f, 0.0f, bases.xhs.data(), bases.yhs.data(), bases.zhs.data());
  }
  std::size_t at(std::int32_t i, std::int32_t j) const { return state::pixel(res, i, j); }
  support::outcome classify() {
    return support::run([&] {
      reflectance::hist_gap(s, n, irea, irea2, {&view, &sun, &view_sub, &sun_sub}, bases, map);
    });
  }
};

// Sun pixels relative to the view pixel and the hits they give.
using offsets = std::vector<std::pair<int, int>>;
const offsets one_hit = {{-1, -1}};
const offsets two_hits = {{0, -1}};
const offsets three_hits = {{-1, -1}, {0, -1}};
const offsets four_hits = {{0, 0}};

struct pixel_case {
  const char* what;
  float plai;
  std::int32_t view_id;  // signed id of polygon 1 in the view pixel
  std::int16_t view_code;
  offsets sun_pixels;  // where the sun picture shows polygon 1
  std::int32_t sun_id;
  std::int16_t sun_code;
  bool gapall;
  std::int32_t lit1, lit2, shaded;  // expected irea(1), irea(N + 1), irea2(1)
};

TEST(HistGap, ClassifiesOnePixelByItsHits) {
  const pixel_case cases[] = {
      {"solid, 2 hits: shaded", 0.0f, 1, 0, two_hits, 1, 0, false, 0, 0, 1},
      {"solid, 3 hits: sunlit", 0.0f, 1, 0, three_hits, 1, 0, false, 1, 0, 0},
      {"solid: sign and element code of the sun pixel play no part", 0.0f, -1, 0, four_hits, -1, 9, false, 1,
       0, 0},
      {"plai 0.95 is solid: 2 hits shaded", 0.95f, 1, 4, two_hits, 1, 4, false, 0, 0, 1},
      {"porous, 1 hit: shaded", 0.5f, 1, 7, one_hit, 1, 7, false, 0, 0, 1},
      {"porous, 1 hit with gapall: sunlit", 0.5f, 1, 7, one_hit, 1, 7, true, 1, 0, 0},
      {"porous, 2 hits: sunlit", 0.5f, 1, 7, two_hits, 1, 7, false, 1, 0, 0},
      {"porous, 2 hits with gapall: sunlit", 0.5f, 1, 7, two_hits, 1, 7, true, 1, 0, 0},
      {"trunk object is porous", 0.05f, 1, 3, two_hits, 1, 3, false, 1, 0, 0},
      {"rough soil is porous", 1.5f, 1, 3, two_hits, 1, -3, false, 1, 0, 0},
      {"porous, another element of the polygon: no hit", 0.5f, 1, 7, four_hits, 1, 8, true, 0, 0, 1},
      {"porous, view code 0: shaded", 0.5f, 1, 0, four_hits, 1, 0, true, 0, 0, 1},
      {"porous, negative view code lit: other face", 0.5f, 1, -7, two_hits, 1, 7, false, 0, 1, 0},
      {"porous, negative view code shaded", 0.5f, 1, -7, one_hit, 1, 7, false, 0, 0, 1},
      {"another polygon in the sun picture: no hit", 0.0f, 1, 0, four_hits, 2, 0, false, 0, 0, 1},
  };
  for (const pixel_case& c : cases) {
    SCOPED_TRACE(c.what);
    synthetic t({c.plai, 0.0f});
    t.s.mustgap = c.gapall;
    const std::int32_t i = 10, j = 10;
    t.view[t.at(i, j)] = c.view_id;
    t.view_sub[t.at(i, j)] = c.view_code;
    for (const auto& [di, dj] : c.sun_pixels) {
      t.sun[t.at(i + di, j + dj)] = c.sun_id;
      t.sun_sub[t.at(i + di, j + dj)] = c.sun_code;
    }
    const support::outcome o = t.classify();
    ASSERT_FALSE(o.end);
    EXPECT_EQ(t.irea[1], c.lit1);
    EXPECT_EQ(t.irea[t.n + 1], c.lit2);
    EXPECT_EQ(t.irea2[1], c.shaded);
    EXPECT_EQ(t.irea[2] + t.irea2[2] + t.irea2[t.n + 1] + t.irea2[t.n + 2] + t.irea[t.n + 2], 0);
  }
}

TEST(HistGap, PixelsOutsideThePolygonsAreNotCounted) {
  // N = 2: a replica id, the tiled driver's occluder code and 0
  synthetic t({0.0f, 0.5f});
  const std::int32_t ids[] = {3, -3, 0, 7};
  for (std::int32_t q = 0; q < 4; ++q) {
    const std::int32_t i = 5 + 3 * q, j = 10;
    t.view[t.at(i, j)] = ids[q];
    t.view_sub[t.at(i, j)] = 1;
    for (int di = -1; di <= 0; ++di)
      for (int dj = -1; dj <= 0; ++dj) t.sun[t.at(i + di, j + dj)] = ids[q];
  }
  const support::outcome o = t.classify();
  ASSERT_FALSE(o.end);
  for (std::size_t f = 1; f < t.irea.size(); ++f) {
    EXPECT_EQ(t.irea[f], 0) << f;
    EXPECT_EQ(t.irea2[f], 0) << f;
  }
  // no draw beyond the restart of the generator
  sharedef ref;
  porous::lad_draws fz{};
  porous::azimuth_draws fa{};
  porous::rand_lad(ref, fz, fa);
  EXPECT_EQ(t.s.generator.state, ref.generator.state);
}

TEST(HistGap, JitterPointsOnTheSunPictureBorderAreNoHit) {
  // each view pixel would be sunlit from border pixels alone
  struct border_case {
    const char* what;
    std::int32_t i, j;  // view pixel
    offsets sun_pixels;
  } cases[] = {
      {"column 0", 1, 10, {{-1, 0}, {-1, -1}}},      // 3 hits on column 0
      {"row 0", 10, 1, {{0, -1}, {-1, -1}}},         // 3 hits on row 0
      {"column mxpic", res, 10, {{0, 0}, {0, -1}}},  // 6 hits on column mxpic
      {"row mypic", 10, res, {{0, 0}, {-1, 0}}},     // 6 hits on row mypic
  };
  for (const border_case& c : cases) {
    SCOPED_TRACE(c.what);
    synthetic t({0.0f});
    t.view[t.at(c.i, c.j)] = 1;
    for (const auto& [di, dj] : c.sun_pixels) t.sun[t.at(c.i + di, c.j + dj)] = 1;
    ASSERT_FALSE(t.classify().end);
    EXPECT_EQ(t.irea[1], 0);
    EXPECT_EQ(t.irea2[1], 1);
  }
  // the same hits one pixel inside are counted
  synthetic t({0.0f});
  t.view[t.at(2, 10)] = 1;
  t.sun[t.at(1, 10)] = t.sun[t.at(1, 9)] = 1;
  ASSERT_FALSE(t.classify().end);
  EXPECT_EQ(t.irea[1], 1);
}

TEST(HistGap, CountsAddUpAndRepeatWhateverTheGeneratorHeld) {
  synthetic t({0.0f, 0.5f});
  viewing::view2(0.6f, 0.3f, t.bases.xhs.data(), t.bases.yhs.data(), t.bases.zhs.data());
  std::int32_t classified = 0, coded_zero = 0;
  for (std::int32_t j = 2; j < res - 1; ++j)
    for (std::int32_t i = 2; i < res - 1; ++i) {
      const std::size_t p = t.at(i, j);
      t.view[p] = (i + j) % 3 == 0 ? 2 : 1;
      t.view_sub[p] = static_cast<std::int16_t>((i % 2 == 0 ? 1 : -1) * (j % 3));
      t.sun[p] = (i * j) % 4 == 0 ? 1 : 2;
      t.sun_sub[p] = static_cast<std::int16_t>(1 + i % 2);
      t.s.zbuffer[p] = 0.01f * static_cast<float>(i - j);
      ++classified;
      if (t.view[p] == 2 && t.view_sub[p] == 0) ++coded_zero;
    }
  rng::ranf(t.s.generator, 12345);
  const support::outcome first = t.classify();
  ASSERT_FALSE(first.end);
  const std::vector<std::int32_t> lit = t.irea, shd = t.irea2;
  std::int32_t total = 0;
  for (std::size_t f = 1; f < lit.size(); ++f) total += lit[f] + shd[f];
  EXPECT_EQ(total, classified);
  EXPECT_GT(lit[1] + lit[2] + lit[4], 0);
  EXPECT_GT(shd[1] + shd[2], 0);

  // one draw per jitter point of every pixel that is looked up
  sharedef ref;
  porous::lad_draws fz{};
  porous::azimuth_draws fa{};
  porous::rand_lad(ref, fz, fa);
  for (std::int32_t q = 0; q < 9 * (classified - coded_zero); ++q) rng::ranf(ref.generator);
  EXPECT_EQ(t.s.generator.state, ref.generator.state);

  // a second call from another generator state adds the same counts
  rng::ranf(t.s.generator, 777);
  ASSERT_FALSE(t.classify().end);
  for (std::size_t f = 1; f < lit.size(); ++f) {
    EXPECT_EQ(t.irea[f], 2 * lit[f]) << f;
    EXPECT_EQ(t.irea2[f], 2 * shd[f]) << f;
  }
}

TEST(HistGap, PrintsTheLitShare) {
  synthetic t({0.0f});
  for (std::int32_t i = 5; i <= 8; ++i) t.view[t.at(i, 10)] = 1;
  t.sun[t.at(5, 10)] = 1;  // pixel (5, 10): 4 hits; the others fewer than 3
  const support::outcome o = t.classify();
  ASSERT_FALSE(o.end);
  EXPECT_EQ(t.irea[1], 1);
  EXPECT_EQ(t.irea2[1], 3);
  const textio::list line = textio::list(textio::list::style::counted)
                            << "          >>" << 25.0f << "% lit, (" << std::int32_t{1} << ") "
                            << std::int32_t{0} << " skipped";
  EXPECT_EQ(o.out, line.str() + "\n");

  synthetic empty({0.0f});
  const support::outcome none = empty.classify();
  const textio::list zero = textio::list(textio::list::style::counted)
                            << "          >>" << 0.0f << "% lit, (" << std::int32_t{0} << ") "
                            << std::int32_t{0} << " skipped";
  EXPECT_EQ(none.out, zero.str() + "\n");
}

TEST(InvLook, InvertsLook3) {
  const struct {
    float zen, azim;
    point3 loc, p;
  } cases[] = {
      {0.0f, 0.0f, {0, 0, 0}, {1.5f, -2.0f, 0.25f}},
      {0.7f, 2.1f, {10.0f, -3.0f, 1.0f}, {12.5f, -1.0f, 4.0f}},
      {1.5f, 5.9f, {-0.5f, 0.5f, 0.0f}, {-3.0f, 7.0f, -2.0f}},
  };
  for (const auto& c : cases) {
    point3 xh, yh, zh;
    viewing::view2(c.zen, c.azim, xh.data(), yh.data(), zh.data());
    float u = 0, v = 0, w = 0;
    viewing::look3(c.loc.data(), c.p.data(), xh.data(), yh.data(), zh.data(), u, v, w);
    point3 back;
    reflectance::inv_look(c.loc, xh, yh, zh, u, v, w, back);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c.p[k], 1e-5f) << k;
  }
}

}  // namespace
