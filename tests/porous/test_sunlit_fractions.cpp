// Sunlit counts of a finished sun picture, the sunlit-fraction files and
// their reader, and the view-to-sun pixel map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "porous/elements.hpp"
#include "porous/porous_scene.hpp"
#include "porous/sunlit_fractions.hpp"
#include "porous/view_to_sun_map.hpp"
#include "state/view_transform.hpp"
#include "support/scratch.hpp"

namespace {

using support::run;

std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// A picture of side m with n polygons: every per-polygon and per-facet array
// sized, polygons solid, horizontal and facing up.
std::unique_ptr<state::sharedef> picture(std::int32_t n, std::int32_t m) {
  auto s = std::make_unique<state::sharedef>();
  s->mxpic = s->mypic = m;
  state::assign(s->pic, state::image_size(m, m), 0);
  state::assign(s->pic2, state::image_size(m, m), 0);
  state::assign(s->pic_sub, state::image_size(m, m), 0);
  const auto facets = static_cast<std::size_t>(2 * n + 1);
  const auto polys = static_cast<std::size_t>(n + 1);
  s->irea.assign(facets, 0);
  s->irea2.assign(facets, 0);
  s->pint.assign(facets, 0.0f);
  s->pnorm.assign(polys, {0.0f, 0.0f, 1.0f});
  s->plai.assign(polys, 0.0f);
  s->ph.assign(polys, 0.0f);
  s->plsize.assign(polys, 0.0f);
  s->fsign.assign(polys, 1);
  s->ind.assign(polys, 0);
  s->nlist.assign(4 * polys + 1, 1);
  for (std::int32_t k = 1; k <= n; ++k) {
    s->ind[k] = 4 * k;
    s->nlist[4 * k] = 4;
  }
  s->nmaxnumleaf = 50;
  return s;
}

void paint(state::sharedef& s, std::int32_t x, std::int32_t y, std::int32_t id, std::int16_t code = 0) {
  s.pic[state::pixel(s.mxpic, x, y)] = id;
  s.pic_sub[state::pixel(s.mxpic, x, y)] = code;
}

class SunlitCounts : public support::scratch_dir_test {};

TEST_F(SunlitCounts, SolidPolygonsCountedOnTheSideTowardTheSun) {
  const float sun[3] = {0.0f, 0.0f, 1.0f};
  auto s = picture(3, 6);
  s->pnorm[2] = {0.0f, 0.0f, -1.0f};  // polygon 2 faces away from the sun
  s->plai[3] = 0.95f;                 // counted as solid
  for (std::int32_t x = 1; x <= 4; ++x) paint(*s, x, 1, x % 2 == 0 ? 1 : -1);
  for (std::int32_t x = 1; x <= 3; ++x) paint(*s, x, 2, -2);
  paint(*s, 5, 5, 3);
  paint(*s, 6, 6, 3);
  // row 0 and column 0 are never counted; replica ids and empty pixels are ignored
  paint(*s, 0, 3, 1);
  paint(*s, 3, 0, 1);
  paint(*s, 4, 4, 4);
  paint(*s, 5, 4, -6);
  s->irea[1] = 99;  // cleared at entry

  const auto r = run([&] { porous::hist_for_irad(*s, 3, sun); });
  ASSERT_FALSE(r.end);
  EXPECT_EQ(r.out, "     >>subcos done for hist_for_irad\n");
  const std::int32_t want_irea[] = {0, 4, 0, 2, 4, 0, 2};
  const std::int32_t want_irea2[] = {0, 0, 3, 0, 0, 3, 0};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(s->irea[i], want_irea[i]) << "facet " << i;
    EXPECT_EQ(s->irea2[i], want_irea2[i]) << "facet " << i;
    EXPECT_EQ(porous::getirea2(*s, i), static_cast<float>(want_irea2[i])) << "facet " << i;
  }
  // no porous polygon, no record
  EXPECT_EQ(slurp("subdarea.dat"), "");
  EXPECT_FALSE(std::filesystem::exists("subdarea0.dat"));
  EXPECT_FALSE(std::filesystem::exists(fileops::working_name("subdarea.dat")));

  // a single selected polygon: only it gets its second halves, the file is subdarea0.dat
  s->polyidtodraw = 2;
  ASSERT_FALSE(run([&] { porous::hist_for_irad(*s, 3, sun); }).end);
  EXPECT_EQ(s->irea[1], 4);
  EXPECT_EQ(s->irea[4], 0);
  EXPECT_EQ(s->irea2[5], 3);
  EXPECT_EQ(slurp("subdarea0.dat"), "");
}

// ---------------------------------------------------------------- porous objects

// A porous scene with a sun picture of side m: pic, pic_sub, pint and the
// per-element table, and the sun at (zen_deg, azim_deg).
struct sun_picture {
  poroustest::scene sc;
  state::sharedef& s = sc.s;
  std::array<float, 3> sun{};
  std::int32_t n = 0;

  sun_picture(std::int32_t npoly, std::int32_t m, float zen_deg, float azim_deg) : sc(npoly), n(npoly) {
    s.mxpic = s.mypic = m;
    state::assign(s.pic, state::image_size(m, m), 0);
    state::assign(s.pic_sub, state::image_size(m, m), 0);
    s.pint.assign(2 * static_cast<std::size_t>(npoly) + 1, 0.0f);
    s.theta_sun = zen_deg;
    s.phi_sun = azim_deg;
    const float z = math::rad(zen_deg), a = math::rad(azim_deg);
    sun = {std::sin(z) * std::cos(a), std::sin(z) * std::sin(a), std::cos(z)};
    s.nmaxnumleaf = 50;
    state::allocate_subleaf(s, s.nmaxnumleaf, npoly);
  }
  // count pixels of polygon p with element code, painted along row y from column x on
  void pixels(std::int32_t p, std::int32_t code, std::int32_t count, std::int32_t& x, std::int32_t y) {
    for (std::int32_t i = 0; i < count; ++i, ++x) paint(s, x, y, p, static_cast<std::int16_t>(code));
  }
  support::outcome count() {
    return run([&] { porous::hist_for_irad(s, n, sun.data()); });
  }
};

// Unit normal of a listed sub-leaf, as the sunlit counts take it.
std::array<double, 3> leaf_normal(const porous::element_list& l, std::int32_t e) {
  const double inc = l[e][4], azi = l[e][5] - 3.1415925 / 2.0;
  return {std::sin(inc) * std::cos(azi), std::sin(inc) * std::sin(azi), std::cos(inc)};
}

class PorousSunlit : public support::scratch_dir_test {};

TEST_F(PorousSunlit, CrownSharesFollowTheSunlitShareOfEachSubLeaf) {
  // a 1 m square leaf layer of LAI 0.5, 12 cm leaves: 34 sub-leaves
  sun_picture t(1, 100, 30.0f, 60.0f);
  t.sc.polygon(1, poroustest::rect(0, 0, 1, 1), {.plai = 0.5f, .ph = 0.3f, .plsize = 12.0f});
  const auto listed = poroustest::call(porous::list_porous_leaf, t.s, 1);
  ASSERT_EQ(listed->count, 34);
  // every sub-leaf painted 4 pixels and sunlit in 2 of them; sub-leaf 1 in 5, more than painted
  std::int32_t x = 1;
  for (std::int32_t e = 1; e <= 34; ++e) {
    t.s.crsubleaf(e, 1) = 4.0f;
    t.pixels(1, e, e == 1 ? 5 : 2, x, 1 + e / 20);
  }
  paint(t.s, 90, 90, 1, 35);  // a code beyond the element count is ignored
  t.s.pint[1] = t.s.pint[2] = 1000.0f;
  // the shares that the sub-leaves carry: r = 1 for sub-leaf 1, 0.5 for the others
  double sum_r = 0.0, sum_rk = 0.0;
  for (std::int32_t e = 1; e <= 34; ++e) {
    const auto nv = leaf_normal(listed->list, e);
    const double k = nv[0] * t.sun[0] + nv[1] * t.sun[1] + nv[2] * t.sun[2];
    const double r = e == 1 ? 1.0 : 0.5;
    sum_r += r;
    sum_rk += r * std::fabs(k);
  }
  ASSERT_FALSE(t.count().end);
  const state::sharedef& s = t.s;
  // plain shares split between the sides add up to the mean sunlit share, cosine-weighted ones likewise
  EXPECT_NEAR(s.irea[2] + s.irea2[2], 1000.0 * sum_r / 34.0, 2.0);
  EXPECT_NEAR(s.irea[1] + s.irea2[1], 1000.0 * sum_rk / 34.0, 2.0);
  // the upper faces take most of the light of a sun 30 degrees off the zenith
  EXPECT_GT(s.irea[1], s.irea2[1]);
  EXPECT_GE(s.irea2[1], 0);

  // "  1  34", then the object mean and one value per sub-leaf, F6.4 each with a blank
  const std::string text = slurp("subdarea.dat");
  ASSERT_EQ(text.substr(0, 9), "   1  34\r");
  const std::string values = text.substr(10, text.size() - 12);
  EXPECT_EQ(values.size(), 35u * 7u);
  const auto k1 = leaf_normal(listed->list, 1);
  const double cos1 = std::fabs(k1[0] * t.sun[0] + k1[1] * t.sun[1] + k1[2] * t.sun[2]);
  // sub-leaf 1 capped at its 4 painted pixels: |k| 4 / 4
  EXPECT_NEAR(std::stod(values.substr(7, 6)), cos1, 1e-4);
  EXPECT_NEAR(std::stod(values.substr(0, 6)), sum_rk / 34.0, 1e-4);
}

TEST_F(PorousSunlit, SubLeavesOfATexturedSceneKeepTheirShares) {
  // the same crown counted with and without textured categories in the scene
  std::int32_t with_textures[4] = {}, without[4] = {};
  for (const bool textured : {false, true}) {
    sun_picture t(1, 100, 20.0f, 0.0f);
    t.sc.polygon(1, poroustest::rect(0, 0, 1, 1), {.plai = 0.5f, .ph = 0.3f, .plsize = 12.0f});
    if (textured) {
      t.s.ntexture = 1;
      t.s.ntextures[5] = 1;  // another category has discs
    }
    std::int32_t x = 1;
    for (std::int32_t e = 1; e <= 34; ++e) {
      t.s.crsubleaf(e, 1) = 3.0f;
      t.pixels(1, e, 2, x, 1 + e / 20);
    }
    t.s.pint[1] = 500.0f;
    ASSERT_FALSE(t.count().end);
    std::int32_t* out = textured ? with_textures : without;
    out[0] = t.s.irea[1];
    out[1] = t.s.irea[2];
    out[2] = t.s.irea2[1];
    out[3] = t.s.irea2[2];
    // sub-leaf codes are element numbers: the record keeps its plain form
    EXPECT_EQ(slurp("subdarea.dat").substr(0, 9), "   1  34\r") << textured;
  }
  EXPECT_GT(without[1], 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(with_textures[i], without[i]) << i;
}

TEST_F(PorousSunlit, OneSubLeafLitFromBelowGivesNoNegativeShare) {
  // leaves of 2 m on a 1 m^2 layer: a single sub-leaf
  sun_picture t(1, 50, 0.0f, 0.0f);
  t.sc.polygon(1, poroustest::rect(0, 0, 1, 1), {.plai = 0.5f, .ph = 1.0f, .plsize = 200.0f});
  const auto listed = poroustest::call(porous::list_porous_leaf, t.s, 1);
  ASSERT_EQ(listed->count, 1);
  // the sun low on the side the sub-leaf turns away from
  const double inc = listed->list[1][4];
  const float zen = 89.9f - static_cast<float>(inc * 180.0 / 3.1415925) / 2.0f;
  const float azim = static_cast<float>(listed->list[1][5] * 180.0 / 3.1415925) - 90.0f + 180.0f;
  sun_picture lit(1, 50, zen, azim);
  lit.sc.polygon(1, poroustest::rect(0, 0, 1, 1), {.plai = 0.5f, .ph = 1.0f, .plsize = 200.0f});
  const auto nv = leaf_normal(listed->list, 1);
  const double k = nv[0] * lit.sun[0] + nv[1] * lit.sun[1] + nv[2] * lit.sun[2];
  ASSERT_LT(k, -0.01);
  lit.s.crsubleaf(1, 1) = 10.0f;
  std::int32_t x = 1;
  lit.pixels(1, 1, 10, x, 1);
  lit.s.pint[1] = 1000.0f;
  ASSERT_FALSE(lit.count().end);
  const state::sharedef& s = lit.s;
  for (const std::int32_t v : {s.irea[1], s.irea[2], s.irea2[1], s.irea2[2]}) EXPECT_GE(v, 0);
  // the lit lower face carries the light: all of it, cosine-weighted, over both sides
  EXPECT_NEAR(s.irea[1] + s.irea2[1], 1000.0 * std::fabs(k), 2.0);
  EXPECT_NEAR(s.irea[2] + s.irea2[2], 1000.0, 2.0);
  EXPECT_GT(s.irea2[2], s.irea[2]);
}

TEST_F(PorousSunlit, ClumpedGapCrownCountedPerDiscAndCell) {
  // a gap crown with two texture discs inside it, drawn as points (gapall)
  sun_picture t(1, 100, 30.0f, 0.0f);
  t.sc.polygon(1, poroustest::rect(0, 0, 2, 2), {.plai = 0.5f, .ph = 1.0f, .plsize = 10.0f, .fsign = 2});
  t.s.mustgap = true;
  t.s.ntexture = 1;
  t.s.ntextures[2] = 2;
  t.s.texture[2][1] = {0.5f, 0.5f, 0.3f};
  t.s.texture[2][2] = {1.5f, 1.2f, 0.3f};
  t.s.nmaxnumleaf = 20;  // cell rows 1..18 of two discs fit; a third disc's would not
  t.s.crsubleaf.release();
  state::allocate_subleaf(t.s, 20, 1);
  // disc 1: every cell painted 4 points, 1 of them lit; disc 2: cells painted 2, both lit
  std::int32_t x = 1, y = 1;
  for (std::int32_t disc = 1; disc <= 2; ++disc)
    for (std::int32_t cx = 1; cx <= 3; ++cx)
      for (std::int32_t cy = 1; cy <= 3; ++cy) {
        const std::int32_t row = (3 * cx + cy - 4) * 2 + disc;
        t.s.crsubleaf(row, 1) = disc == 1 ? 4.0f : 2.0f;
        t.pixels(1, 100 * disc + 10 * cx + cy, disc == 1 ? 1 : 2, x, y);
        if (x > 90) x = 1, ++y;
      }
  paint(t.s, 95, 95, 1, 100 * 3 + 11);  // a third disc's code is not counted
  t.s.pint[1] = 800.0f;
  ASSERT_FALSE(t.count().end);
  // shares 0.25 and 1: the plain shares of both sides add up to their mean
  EXPECT_NEAR(t.s.irea[2] + t.s.irea2[2], 800.0 * (0.25 + 1.0) / 2.0, 2.0);
  EXPECT_GT(t.s.irea[1], 0);
  // textured record: 18 cell values after the object mean
  const std::string text = slurp("subdarea.dat");
  ASSERT_EQ(text.substr(0, 9), "   1  18\r");
  EXPECT_EQ(text.size(), 10u + 19u * 7u + 2u);
  const std::int32_t shares = t.s.irea[2] + t.s.irea2[2];

  // a per-element table of 10 rows holds cells 1 to 5 of both discs: the
  // points of later cells are not recorded, and the shares stay as they were
  std::vector<float> kept(t.s.crsubleaf.v.begin(), t.s.crsubleaf.v.begin() + 10);
  t.s.crsubleaf.release();
  state::allocate_subleaf(t.s, 10, 1);
  std::copy(kept.begin(), kept.end(), t.s.crsubleaf.v.begin());
  ASSERT_FALSE(t.count().end);
  EXPECT_EQ(t.s.irea[2] + t.s.irea2[2], shares);
  const std::string cut = slurp("subdarea.dat");
  ASSERT_EQ(cut.size(), text.size());
  std::string unrecorded;  // cell values 11 to 18
  for (int j = 11; j <= 18; ++j) unrecorded += "0.0000 ";
  EXPECT_EQ(cut.substr(10 + 11 * 7), unrecorded + "\r\n");
}

TEST_F(PorousSunlit, TrunkPointsAndSkippedCrownByteForByte) {
  // 1: trunk object drawn as points ("gap"); 2: solid; 3: crown without layer height
  sun_picture t(3, 20, 30.0f, 0.0f);
  t.sc.polygon(1, poroustest::rect(0, 0, 1, 1), {.plai = 0.05f, .ph = 2.0f, .plsize = 100.0f, .fsign = 3});
  t.sc.polygon(2, poroustest::rect(1, 0, 2, 1), {.plai = 0.0f});
  t.sc.polygon(3, poroustest::rect(2, 0, 3, 1), {.plai = 0.5f, .ph = 0.0f});
  t.s.usegap = true;
  t.s.ntexture = 1;
  t.s.ntextures[3] = 1;
  t.s.texture[3][1] = {0.5f, 0.5f, 0.1f};
  // trunk 1 painted 4 points, 3 lit; trunk 2's point does not stand for the object
  t.s.crsubleaf(1, 1) = 4.0f;
  std::int32_t x = 1;
  t.pixels(1, 1, 3, x, 1);
  t.pixels(1, 2, 1, x, 1);
  t.pixels(2, 0, 2, x, 1);
  t.pixels(3, 1, 2, x, 1);
  t.s.crsubleaf(1, 3) = 5.0f;
  t.s.pint[1] = 8.0f;
  ASSERT_FALSE(t.count().end);
  // share 3/4 split evenly between the sides; the cosine term 0.5 sin 30 = 0.25
  EXPECT_EQ(t.s.irea[4], 3);
  EXPECT_EQ(t.s.irea2[4], 3);
  EXPECT_EQ(t.s.irea[1], 1);
  EXPECT_EQ(t.s.irea2[1], 1);
  EXPECT_EQ(t.s.irea[2], 2);
  EXPECT_EQ(t.s.irea[5], 2);
  EXPECT_EQ(t.s.irea[3] + t.s.irea[6] + t.s.irea2[3] + t.s.irea2[6], 0);
  // header (p, n) in free format, then (F6.4,1x) values: mean (D1 + D2) / m, |k| L / C;
  // the crown without counted elements writes 0 as its mean
  EXPECT_EQ(slurp("subdarea.dat"), "   1  1\r\n0.3750 0.1875 \r\n   3  0\r\n0.0000 \r\n");
}

// An element that paints no pixel of the sun picture: one larger than a
// pixel both ways stands edge-on to the sun and counts in the object's
// average, unlit; one below a pixel says nothing and stays out, and so does
// one that the drawing marked as beyond the picture. Every other element is
// painted 4 pixels, lit in all of them (trunk faces) or in 2 (sub-leaves).
TEST_F(PorousSunlit, ElementsThatPaintNothingCountWhenLargerThanAPixel) {
  struct Case {
    const char* what;
    bool trunk;                  // a trunk object of one disc, else a crown of sub-leaves
    float scalea;                // pixels per metre of the sun picture
    float plsize;                // face height or leaf size, cm
    std::vector<int> unpainted;  // elements that paint nothing
    std::vector<int> beyond;     // those of them beyond the picture
    std::int32_t counted;        // elements in the average
  };
  // faces 0.1 m wide; the sun from +x makes faces 1 and 4 stand edge-on
  const Case cases[] = {
      {"trunk faces of 10 x 120 pixels", true, 100.0f, 120.0f, {1, 4}, {}, 6},
      {"trunk faces half a pixel wide", true, 5.0f, 120.0f, {1, 4}, {}, 4},
      {"trunk faces half a pixel tall", true, 100.0f, 0.5f, {1, 4}, {}, 4},
      {"trunk faces 1.5 pixels wide", true, 15.0f, 120.0f, {1, 4}, {}, 6},
      {"trunk faces 1.5 pixels tall", true, 100.0f, 1.5f, {1, 4}, {}, 6},
      {"trunk faces 0.9 pixel wide", true, 9.0f, 120.0f, {1, 4}, {}, 4},
      {"sub-leaves of 12 pixels", false, 100.0f, 12.0f, {3, 17}, {}, 34},
      {"trunk faces, two beyond the picture", true, 100.0f, 120.0f, {1, 2, 4, 6}, {2, 6}, 4},
      {"sub-leaves, one beyond the picture", false, 100.0f, 12.0f, {3, 17}, {17}, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sun_picture t(1, 100, 35.0f, 0.0f);
    t.s.scalea = t.s.scaleb = c.scalea;
    if (c.trunk) {
      t.sc.polygon(1, poroustest::rect(0, 0, 1, 1),
                   {.plai = 0.05f, .ph = 1.2f, .plsize = c.plsize, .fsign = 3});
      t.s.ntexture = 1;
      t.s.ntextures[3] = 1;
      t.s.texture[3][1] = {0.5f, 0.5f, 0.1f};
    } else {
      t.sc.polygon(1, poroustest::rect(0, 0, 1, 1), {.plai = 0.5f, .ph = 0.3f, .plsize = c.plsize});
    }
    const auto listed =
        poroustest::call(c.trunk ? porous::list_porous_trunk : porous::list_porous_leaf, t.s, 1);
    const std::int32_t n = listed->count;
    ASSERT_EQ(n, c.trunk ? 6 : 34);
    const float lit = c.trunk ? 4.0f : 2.0f;
    double sum_r = 0.0, sum_rk = 0.0;
    std::int32_t x = 1, y = 1;
    for (const int e : c.beyond) t.s.crsubleaf(e, 1) = state::beyond_picture;
    for (std::int32_t e = 1; e <= n; ++e) {
      if (std::find(c.unpainted.begin(), c.unpainted.end(), e) != c.unpainted.end()) continue;
      t.s.crsubleaf(e, 1) = 4.0f;
      t.pixels(1, e, static_cast<std::int32_t>(lit), x, y);
      if (x > 90) x = 1, ++y;
      const auto nv = leaf_normal(listed->list, e);
      sum_r += lit / 4.0;
      sum_rk += lit / 4.0 * std::fabs(nv[0] * t.sun[0] + nv[1] * t.sun[1] + nv[2] * t.sun[2]);
    }
    if (c.trunk) {
      // the faces left unpainted on the picture are those edge-on to the sun
      for (const int e : c.unpainted) {
        if (std::find(c.beyond.begin(), c.beyond.end(), e) != c.beyond.end()) continue;
        const auto nv = leaf_normal(listed->list, e);
        EXPECT_NEAR(nv[0] * t.sun[0] + nv[1] * t.sun[1] + nv[2] * t.sun[2], 0.0, 1e-6) << e;
      }
    }
    t.s.pint[1] = 10000.0f;
    ASSERT_FALSE(t.count().end);
    const double m = c.counted;
    EXPECT_NEAR(t.s.irea[2] + t.s.irea2[2], 10000.0 * sum_r / m, 2.0);
    EXPECT_NEAR(t.s.irea[1] + t.s.irea2[1], 10000.0 * sum_rk / m, 2.0);
    const std::string text = slurp("subdarea.dat");
    ASSERT_NE(text.find('\n'), std::string::npos);
    EXPECT_NEAR(std::stod(text.substr(text.find('\n') + 1, 6)), sum_rk / m, 1e-4);  // the object mean
    EXPECT_EQ(text.find('-'), std::string::npos) << text;  // an element beyond the picture writes 0
  }
}

TEST_F(PorousSunlit, RoughSoilCountsItsSunlitTriangles) {
  // sun at the zenith over a horizontal 3 m square: each cell a square pyramid
  sun_picture t(1, 60, 0.0f, 0.0f);
  t.sc.polygon(1, poroustest::rect(0, 0, 3, 3), {.plai = 1.0f, .ph = 0.5f});
  // 2 pixels of each triangle; codes above 36 ignored
  std::int32_t x = 1, y = 1;
  for (std::int32_t tri = 1; tri <= 36; ++tri) {
    t.pixels(1, tri, 2, x, y);
    if (x > 50) x = 1, ++y;
  }
  paint(t.s, 55, 55, 1, 37);
  t.s.pint[1] = 100.0f;
  ASSERT_FALSE(t.count().end);
  EXPECT_EQ(t.s.irea[2], 72);
  EXPECT_EQ(t.s.irea2[2], 72);
  EXPECT_EQ(t.s.irea[1], t.s.irea2[1]);
  // |cos| of a face of a pyramid 1 m wide and 0.35..0.65 m high: 0.5 / sqrt(0.25 + h^2),
  // the same for the four triangles of a cell
  const std::string text = slurp("subdarea.dat");
  ASSERT_EQ(text.substr(0, 9), "   1  36\r");
  double sum = 0.0;
  for (int i = 1; i <= 36; ++i) {
    const double c = std::stod(text.substr(10 + 7 * static_cast<std::size_t>(i), 6));
    const double first = std::stod(text.substr(10 + 7 * static_cast<std::size_t>(i - (i - 1) % 4), 6));
    EXPECT_GT(c, 0.60) << i;
    EXPECT_LT(c, 0.83) << i;
    EXPECT_NEAR(c, first, 2e-4) << i;
    sum += c;
  }
  EXPECT_NEAR(t.s.irea[1], static_cast<std::int32_t>(2.0 * sum), 1);
  EXPECT_NEAR(std::stod(text.substr(10, 6)), sum / 36.0, 2e-4);

  // no sunlit pixel: mean 0, counters 0
  std::fill(t.s.pic.begin(), t.s.pic.end(), 0);
  ASSERT_FALSE(t.count().end);
  EXPECT_EQ(slurp("subdarea.dat").substr(10, 7), "0.0000 ");
  EXPECT_EQ(t.s.irea[1] + t.s.irea[2] + t.s.irea2[1] + t.s.irea2[2], 0);
}

// A low sun from +x: the triangle on the far side of each pyramid faces away
// from it. Its cosine term is taken absolute, in the element values of
// "subdarea.dat" and in the cosine-weighted count D of irea(p) and irea2(p).
TEST_F(PorousSunlit, RoughSoilTriangleFacingAwayFromTheSun) {
  sun_picture t(1, 60, 70.0f, 0.0f);
  t.sc.polygon(1, poroustest::rect(0, 0, 3, 3), {.plai = 1.0f, .ph = 0.5f});
  // the cosine of each soil triangle from the lister's cells
  porous::element_list list{};
  std::int32_t nl = 0, num = 0;
  float flen = 0.0f, fwd = 0.0f;
  porous::list_sub_soil(t.s, nl, 1, flen, fwd, num, list);
  ASSERT_EQ(num, 45);
  std::vector<double> k(37, 0.0);
  int away = 0;
  double sum = 0.0;
  for (int tri = 1; tri <= 36; ++tri) {
    const int r = tri % 4 == 0 ? 4 : tri % 4, cell = (tri - r) / 4 + 1, r2 = r % 4 + 1;
    const auto& a = list[static_cast<std::size_t>(5 * (cell - 1) + r)];
    const auto& b = list[static_cast<std::size_t>(5 * (cell - 1) + r2)];
    const auto& apex = list[static_cast<std::size_t>(5 * cell)];
    const double u[3] = {double(b[1]) - a[1], double(b[2]) - a[2], double(b[3]) - a[3]};
    const double w[3] = {double(apex[1]) - a[1], double(apex[2]) - a[2], double(apex[3]) - a[3]};
    const double nv[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
    k[tri] = (nv[0] * t.sun[0] + nv[1] * t.sun[1] + nv[2] * t.sun[2]) / len;
    if (k[tri] < -0.05) ++away;
    sum += std::fabs(k[tri]);
  }
  EXPECT_EQ(away, 9);  // one triangle of each cell

  // one sunlit pixel of each triangle
  std::int32_t x = 1;
  for (std::int32_t tri = 1; tri <= 36; ++tri) t.pixels(1, tri, 1, x, 1);
  t.s.pint[1] = 100.0f;
  ASSERT_FALSE(t.count().end);
  const std::string text = slurp("subdarea.dat");
  ASSERT_EQ(text.substr(0, 9), "   1  36\r");
  for (int tri = 1; tri <= 36; ++tri)
    EXPECT_NEAR(std::stod(text.substr(10 + 7 * static_cast<std::size_t>(tri), 6)), std::fabs(k[tri]), 2e-4)
        << tri;
  EXPECT_EQ(t.s.irea[1], static_cast<std::int32_t>(sum));
  EXPECT_EQ(t.s.irea2[1], static_cast<std::int32_t>(sum));
  EXPECT_EQ(t.s.irea[2], 36);
}

// ---------------------------------------------------------------- reader

class SubdareaReader : public support::scratch_dir_test {};

TEST_F(SubdareaReader, MissingFileWarnsAndLeavesZeroTables) {
  struct Case {
    std::int32_t which;
    const char* line;
  };
  const Case cases[] = {{0, " WARNING: subdarea0.dat is missing\n"},
                        {1, " WARNING: subdarea.dat is missing\n"},
                        {7, " WARNING: subdarea.dat is missing\n"}};
  put("subdarea.dat", "  1  1\r\n0.5000 0.5000 \r\n");  // which = 0 does not read it
  for (const Case& c : cases) {
    if (c.which != 0) std::filesystem::remove("subdarea.dat");
    state::real_table f;
    f.allocate(2, 2);
    f(1, 1) = 9.0f;
    std::vector<std::int16_t> nn{5, 5, 5};
    const auto r = run([&] { porous::read_subdarea(f, c.which, nn, 4, 3); });
    ASSERT_FALSE(r.end);
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(f.rows, c.which == 0 ? 4 : 36);  // nine disc cells per row in "subdarea.dat"
    EXPECT_EQ(f.cols, 3);
    for (const float v : f.v) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(nn, (std::vector<std::int16_t>{0, 0, 0, 0}));
  }
}

TEST_F(SubdareaReader, RecordsFiledByPolygonMeanDropped) {
  // LF or CR LF ends a record
  put("subdarea.dat",
      "  2  3\r\n0.9000 0.1000 0.2000 0.3000 \r\n"
      "  4  0\n0.0000 \n"
      "  1  1\r\n0.4000 0.8000 \r\n");
  state::real_table f;
  std::vector<std::int16_t> nn;
  ASSERT_FALSE(run([&] { porous::read_subdarea(f, 1, nn, 5, 4); }).end);
  EXPECT_EQ(nn, (std::vector<std::int16_t>{0, 1, 3, 0, 0}));
  EXPECT_FLOAT_EQ(f(1, 2), 0.1f);
  EXPECT_FLOAT_EQ(f(2, 2), 0.2f);
  EXPECT_FLOAT_EQ(f(3, 2), 0.3f);
  EXPECT_FLOAT_EQ(f(1, 1), 0.8f);
  EXPECT_EQ(f(4, 2), 0.0f);
  EXPECT_EQ(f(1, 4), 0.0f);
}

// The header and the values of a polygon are one record each, as the
// sunlit-fraction step writes them: values run over into the next record, or
// one value more, stop the run naming the file and the record.
TEST_F(SubdareaReader, RecordsHoldTheValuesOfTheirLayout) {
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"  2  3\r\n0.9000 0.1000 0.2000 \r\n0.3000 \r\n",
       "subdarea0.dat record 2 holds 3 of the 4 values of its layout: the file is damaged or belongs to "
       "another "
       "run"},
      {"  2  1\r\n0.9000 0.1000 0.2000 \r\n",
       "subdarea0.dat record 2 holds more than the 2 values of its layout (\"0.2000\" follows): the file is "
       "damaged or belongs to another run"},
      {"  2  1 1\r\n0.9000 0.1000 \r\n",
       "subdarea0.dat record 1 holds more than the 2 values of its layout (\"1\" follows): the file is "
       "damaged "
       "or belongs to another run"},
  };
  for (const auto& c : cases) {
    put("subdarea0.dat", c.text);
    state::real_table f;
    std::vector<std::int16_t> nn;
    const auto r = run([&] { porous::read_subdarea(f, 0, nn, 5, 4); });
    ASSERT_TRUE(r.end) << c.text;
    EXPECT_EQ(r.end->status, 1) << c.text;
    EXPECT_EQ(r.end->message, c.err);
  }
}

TEST_F(SubdareaReader, RecordOutsideTheTablesStops) {
  const char* bad[] = {"  5  1\r\n0.1 0.2 \r\n",                      // polygon beyond jjc
                       "  0  1\r\n0.1 0.2 \r\n",                      // polygon 0
                       "  2  6\r\n0.1 0.2 0.3 0.4 0.5 0.6 0.7 \r\n",  // more values than rows
                       "  2 -1\r\n0.1 \r\n"};
  for (const char* text : bad) {
    put("subdarea0.dat", text);
    state::real_table f;
    std::vector<std::int16_t> nn;
    const auto r = run([&] { porous::read_subdarea(f, 0, nn, 5, 4); });
    ASSERT_TRUE(r.end) << text;
    EXPECT_EQ(r.end->status, 1);
    EXPECT_NE(r.end->message.find("subdarea0.dat"), std::string::npos) << r.end->message;
  }
}

// A textured solar-direct run writes nine cell values per disc for a crown
// drawn as points: "subdarea.dat" takes up to 9 nmaxnumleaf values per record
// (at most 2999), the base run's "subdarea0.dat" nmaxnumleaf.
TEST_F(SubdareaReader, CellValuesOfCrownsDrawnAsPoints) {
  const auto record = [](std::int32_t n) {
    std::string t = "  2 " + std::to_string(n) + "\r\n0.5000 ";
    for (std::int32_t e = 1; e <= n; ++e) t += e == n ? "0.2500 " : "0.1000 ";
    return t + "\r\n";
  };
  const struct {
    std::int32_t which, n, nmax;
    bool read;
  } cases[] = {{1, 54, 6, true}, {1, 55, 6, false},    {0, 54, 6, false},
               {0, 6, 6, true},  {1, 2999, 400, true}, {1, 3000, 400, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.which << " " << c.n << " " << c.nmax);
    put(c.which == 0 ? "subdarea0.dat" : "subdarea.dat", record(c.n));
    state::real_table f;
    std::vector<std::int16_t> nn;
    const auto r = run([&] { porous::read_subdarea(f, c.which, nn, c.nmax, 3); });
    if (!c.read) {
      ASSERT_TRUE(r.end);
      EXPECT_EQ(r.end->status, 1);
      continue;
    }
    ASSERT_FALSE(r.end) << r.end->message;
    EXPECT_EQ(nn[2], c.n);
    EXPECT_GE(f.rows, c.n);
    EXPECT_FLOAT_EQ(f(1, 2), 0.1f);
    EXPECT_FLOAT_EQ(f(c.n, 2), 0.25f);
  }
}

// ---------------------------------------------------------------- view-to-sun pixel map

TEST(PixelMap, SameDirectionGivesTheIdentity) {
  float xh[3], yh[3], zh[3];
  viewing::view2(0.4f, 0.7f, xh, yh, zh);
  const float centre[3] = {0.2f, -0.1f, 0.3f};
  const float corner[3][3] = {{1.0f, 2.0f, 0.5f}, {3.0f, 2.0f, 0.1f}, {1.0f, 5.0f, 0.3f}};
  double pt[3][2], vec[3][3];
  poroustest::map_inputs(centre, corner, xh, yh, pt, vec);
  porous::pixel_map m;
  m.allocate(2, 3);
  const float det = porous::create_pxpy(3, 2, m, pt, vec, xh, yh, 10.0f, 100.0f, 10.0f, 120.0f);
  EXPECT_GT(det, 1.0f);
  EXPECT_NEAR(m.px1(2, 3), 1.0f, 1e-4f);
  EXPECT_NEAR(m.py2(2, 3), 1.0f, 1e-4f);
  EXPECT_NEAR(m.px2(2, 3), 0.0f, 1e-4f);
  EXPECT_NEAR(m.py1(2, 3), 0.0f, 1e-4f);
  EXPECT_NEAR(m.px0(2, 3), 0.0f, 1e-2f);
  EXPECT_NEAR(m.py0(2, 3), 0.0f, 1e-2f);
  EXPECT_EQ(m.xsp[m.at(2, 3)], 1);
  EXPECT_EQ(m.ysp[m.at(2, 3)], 1);
  EXPECT_EQ(m.px1(1, 3), 0.0f);  // other entries untouched
}

TEST(PixelMap, StepsAndDegenerateCorners) {
  // corners (0,0), (1,0), (0,1) in the view plane: the sun-plane columns of
  // vec are the map's slopes, so each step is the mean of |g2| and |g3|
  const double pt[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  const float xhs[3] = {1, 0, 0}, yhs[3] = {0, 1, 0};
  struct Case {
    double slope;
    std::int8_t step;  // 7: the table keeps its earlier value
  };
  const Case cases[] = {{0.5, 1}, {0.1, 0}, {0.05, 0}, {3.7, 3}, {9.9, 9}, {10.0, 7}, {12.0, 7}};
  for (const Case& c : cases) {
    const double vec[3][3] = {{0, 0, 0}, {c.slope, c.slope, 0}, {c.slope, c.slope, 0}};
    porous::pixel_map m;
    m.allocate(1, 1);
    m.xsp[0] = m.ysp[0] = 7;
    EXPECT_FLOAT_EQ(porous::create_pxpy(1, 1, m, pt, vec, xhs, yhs, 1, 0, 1, 0), 1.0f);
    EXPECT_EQ(m.xsp[0], c.step) << c.slope;
    EXPECT_EQ(m.ysp[0], c.step) << c.slope;
  }

  // collinear corners store nothing
  const double line[3][2] = {{0, 0}, {1, 1}, {2, 2}};
  const double vec[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  porous::pixel_map m;
  m.allocate(1, 1);
  m.px0(1, 1) = 5.0f;
  m.xsp[0] = 7;
  EXPECT_LT(porous::create_pxpy(1, 1, m, line, vec, xhs, yhs, 1, 0, 1, 0), 1e-5f);
  EXPECT_EQ(m.px0(1, 1), 5.0f);
  EXPECT_EQ(m.xsp[0], 7);
}

TEST(WholePolygonClassifier, ViewPixelsLitWhereTheSunPictureShowsThePolygon) {
  // a unit square seen and lit from the zenith: the map is the identity
  auto s = picture(2, 8);
  s->za.assign(9, {0.0f, 0.0f, 0.0f});
  s->za[1] = {0.0f, 0.0f, 0.0f};
  s->za[2] = {1.0f, 0.0f, 0.0f};
  s->za[3] = {1.0f, 1.0f, 0.0f};
  s->za[4] = {0.0f, 1.0f, 0.0f};
  s->zpoint.assign(9, 0);
  for (int i = 1; i <= 4; ++i) s->zpoint[i] = i;
  s->xvw = {0.5f, 0.5f, 0.0f};
  s->scalea = s->scaleb = 4.0f;
  s->offa = s->offb = 4.0f;
  s->nlist[8] = 2;  // polygon 2 has no pixels of its own
  // view picture: the square over columns 2..5, rows 2..5; the sun picture
  // shows it over columns 2..3, an occluder (polygon 2) over columns 4..5
  for (std::int32_t y = 2; y <= 5; ++y)
    for (std::int32_t x = 2; x <= 5; ++x) {
      s->pic[state::pixel(8, x, y)] = x % 2 == 0 ? 1 : -1;
      s->pic2[state::pixel(8, x, y)] = x <= 3 ? 1 : 2;
    }
  const auto r = run([&] { porous::hist2(*s, 2, 0.0f, 0.0f); });
  ASSERT_FALSE(r.end);
  // column 4 still finds the polygon in its 3 x 3 block, column 5 does not
  EXPECT_EQ(s->irea[1], 12);
  EXPECT_EQ(s->irea2[1], 4);
  EXPECT_EQ(s->irea[2] + s->irea2[2], 0);
  EXPECT_NE(r.out.find(" 12 4"), std::string::npos) << r.out;
}

}  // namespace
