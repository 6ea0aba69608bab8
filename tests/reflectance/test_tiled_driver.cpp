#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "raster/scene.hpp"
#include "reflectance/tiled_driver.hpp"
#include "support/scratch.hpp"

namespace {

using state::point3;

TEST(SubGrid, ColumnsCoverTheExtentWithAtLeastOne) {
  const struct {
    float extent;
    std::int32_t count;
  } cases[] = {{0.0f, 1}, {300.0f, 1}, {500.0f, 1}, {500.5f, 2}, {1000.0f, 2}, {1000.5f, 3}, {1200.0f, 3}};
  for (const auto& c : cases) EXPECT_EQ(reflectance::grid_count(c.extent), c.count) << c.extent;
}

// Horizontal quads in a 100 x 100 picture (half-width 49 pixels).
struct grid_scene : rastertest::scene {
  grid_scene() : scene(100, 1.0f, 50.0f, 8) {}
  void quad(float x0, float x1, float y0, float y1, float z) {
    const std::int32_t k = add({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
    s.pcenter.resize(static_cast<std::size_t>(k) + 1);
    s.pcenter[k] = {0.5f * (x0 + x1), 0.5f * (y0 + y1), z};
  }
  reflectance::sub_grid grid(const std::array<float, 4>& lo, const std::array<float, 4>& hi) {
    return reflectance::make_sub_grid(s, n, lo, hi, hi[0] - lo[0], hi[1] - lo[1]);
  }
};

TEST(SubGrid, SquaresBoundsRadiiAndOneScale) {
  // 1200 x 300 m: three columns of 500, 500 and 200 m, one row
  grid_scene g;
  g.quad(0, 500, 0, 300, 1);
  g.quad(500, 1000, 0, 300, 2);
  g.quad(1000, 1200, 0, 300, 4);
  const reflectance::sub_grid grid = g.grid({0, 0, 0, 0}, {1200, 300, 4, 0});
  ASSERT_EQ(grid.nx, 3);
  ASSERT_EQ(grid.ny, 1);
  ASSERT_EQ(grid.cells.size(), 3u);
  const float lo[] = {0, 500, 1000}, hi[] = {500, 1000, 1200}, z[] = {1, 2, 4};
  for (std::size_t i = 0; i < 3; ++i) {
    const reflectance::sub_cell& c = grid.cells[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(c.sub.lo[0], lo[i]);
    EXPECT_EQ(c.sub.hi[0], hi[i]);
    EXPECT_EQ(c.sub.lo[1], 0.0f);
    EXPECT_EQ(c.sub.hi[1], 300.0f);
    EXPECT_EQ(c.sub.last_column, i == 2);
    EXPECT_TRUE(c.sub.last_row);
    // one polygon centre per square sets the height range and the centre height
    EXPECT_EQ(c.sub.lo[2], z[i]);
    EXPECT_EQ(c.sub.hi[2], z[i]);
    EXPECT_EQ(c.centre[2], z[i]);
  }
  // the first square holds its own corners and the second quad's left ones, at height 1 and 2
  EXPECT_NEAR(grid.cells[0].radi, std::sqrt(250.0f * 250.0f + 150.0f * 150.0f + 1.0f), 1e-3f);
  EXPECT_NEAR(grid.cells[2].radi, std::sqrt(100.0f * 100.0f + 150.0f * 150.0f + 4.0f), 1e-3f);
  // the largest square sets the one scale of all
  float smallest = 1e30f;
  for (const auto& c : grid.cells) smallest = std::min(smallest, 49.0f / c.radi);
  EXPECT_EQ(grid.a, smallest);
  EXPECT_LT(grid.a, 49.0f / grid.cells[2].radi);
}

TEST(SubGrid, NarrowLastColumnEmptySquaresAndFlatScene) {
  {
    grid_scene g;
    g.quad(0, 1000.5f, 0, 100, 0);
    const reflectance::sub_grid grid = g.grid({0, 0, 0, 0}, {1000.5f, 100, 0, 0});
    ASSERT_EQ(grid.nx, 3);
    EXPECT_EQ(grid.cells[2].sub.hi[0] - grid.cells[2].sub.lo[0], 0.5f);
    EXPECT_GT(grid.cells[2].radi, 0.0f);  // the quad's right corners
  }
  {
    // corners in two of the 3 x 2 squares; no centre in the others: their
    // height is the middle of the scene box
    grid_scene g;
    g.quad(0, 100, 0, 100, 0);
    g.quad(1100, 1200, 900, 1000, 6);
    const reflectance::sub_grid grid = g.grid({0, 0, 0, 0}, {1200, 1000, 6, 0});
    ASSERT_EQ(grid.cells.size(), 6u);
    int empty = 0;
    for (const auto& c : grid.cells)
      if (c.radi == 0.0f) {
        ++empty;
        EXPECT_EQ(c.centre[2], 3.0f);
      }
    EXPECT_EQ(empty, 4);
    EXPECT_EQ(grid.a, 49.0f / grid.cells[0].radi);
  }
  {
    // no extent in y: one row
    grid_scene g;
    g.add({{0, 0, 0}, {700, 0, 0}, {700, 0, 5}, {0, 0, 5}});
    g.s.pcenter.assign(2, {350, 0, 2.5f});
    const reflectance::sub_grid grid = g.grid({0, 0, 0, 0}, {700, 0, 5, 0});
    EXPECT_EQ(grid.nx, 2);
    EXPECT_EQ(grid.ny, 1);
    EXPECT_GT(grid.a, 0.0f);
  }
}

// Polygons facing up with radiosities and counts set per test; one band
// unless stated.
struct weighing {
  std::unique_ptr<state::sharedef> sp = std::make_unique<state::sharedef>();
  state::sharedef& s = *sp;
  std::int32_t n = 0, nb = 1;
  reflectance::sub_radiosity rad;
  std::vector<std::int32_t> irea, irea2;
  reflectance::sub_sums r;

  weighing(std::int32_t polygons, std::int32_t bands = 1, std::int32_t nn = 2) : n(polygons), nb(bands) {
    s.pnorm.assign(static_cast<std::size_t>(n) + 1, {0.0f, 0.0f, 1.0f});
    s.fsign.assign(static_cast<std::size_t>(n) + 1, 1);
    for (auto* t : {&rad.bs1, &rad.bu1, &rad.bs2, &rad.bu2}) t->allocate(nb, n);
    irea.assign(2 * static_cast<std::size_t>(n) + 1, 0);
    irea2.assign(irea.size(), 0);
    r = reflectance::make_sub_sums(nb, nn, 3);
  }
  // side-1 and side-2 radiosities of polygon k in every band
  void radiosity(std::int32_t k, float lit1, float shd1, float lit2 = 0.0f, float shd2 = 0.0f) {
    for (std::int32_t b = 1; b <= nb; ++b) {
      rad.bs1(b, k) = lit1;
      rad.bu1(b, k) = shd1;
      rad.bs2(b, k) = lit2;
      rad.bu2(b, k) = shd2;
    }
  }
  support::outcome weigh(std::int32_t iac = 1, float zen = 0.5f, bool single = false,
                         point3 sun2 = {0.0f, 0.0f, 1.0f}) {
    return support::run(
        [&] { reflectance::weigh_direction(s, n, rad, irea, irea2, sun2, iac, zen, single, r); });
  }
};

TEST(WeighDirection, ZeroRadiosityPolygonLeavesThePixelSumAndRaisesIndexmax) {
  weighing w(2);
  w.s.fsign[2] = 3;
  w.radiosity(1, 0.5f, 0.2f);
  w.irea[1] = 10;
  w.irea2[1] = 4;
  w.irea[2] = 5;  // no radiosity at all
  w.irea2[2] = 7;
  const support::outcome o = w.weigh();
  ASSERT_FALSE(o.end);
  EXPECT_EQ(o.out, "   1 zero B for nonzero irea:  5\n   1 zero B for nonzero irea2:  7\n");
  EXPECT_EQ(w.r.indexmax, 3);
  EXPECT_EQ(w.r.fsum[1], 14.0f);
  EXPECT_EQ(w.r.freas_at(1, 3), 0.0f);
  EXPECT_EQ(w.r.freau_at(1, 3), 0.0f);
  EXPECT_DOUBLE_EQ(w.r.brflit(1, 1, 0), 5.0 / 14.0);
  EXPECT_DOUBLE_EQ(w.r.brfshd(1, 1, 0), 0.2f * 4.0f / 14.0);
}

TEST(WeighDirection, SideSeenAndKindsOfSunlitPixels) {
  // a porous polygon whose sunlit pixels are all of the second kind
  const struct {
    const char* what;
    point3 sun2;
    double rlit;  // mean over the sunlit pixels: 0 when the polygon does not count
  } cases[] = {
      {"side 1", {0.0f, 0.0f, 1.0f}, 0.3},   // B2 weighs the second kind
      {"side 2", {0.0f, 0.0f, -1.0f}, 0.0},  // only the first kind makes it count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    weighing w(1);
    w.radiosity(1, 0.7f, 0.0f, 0.3f, 0.0f);
    w.irea[2] = 8;
    ASSERT_FALSE(w.weigh(1, 0.5f, false, c.sun2).end);
    const double lit = c.sun2[2] > 0 ? 0.3 * 8 : 0.7 * 8;
    EXPECT_NEAR(w.r.brflit(1, 1, 1), lit / 8.0, 1e-6);
    EXPECT_NEAR(w.r.rlit(1, 1, 1), c.rlit, 1e-6);
    EXPECT_EQ(w.r.elit(1, 1, 1), 0.0);
    EXPECT_EQ(w.r.freas_at(1, 1), 8.0f);
  }
}

TEST(WeighDirection, CategoryMeansAndSpreads) {
  // one polygon: its mean, no spread; two polygons: mean 2 and spread 1
  weighing one(1), two(2);
  one.radiosity(1, 3.0f, 1.0f);
  one.irea[1] = 10;
  one.irea2[1] = 10;
  two.radiosity(1, 1.0f, 1.0f);
  two.radiosity(2, 3.0f, 3.0f);
  for (std::int32_t k : {1, 2}) {
    two.irea[k] = 10;
    two.irea2[k] = 10;
  }
  ASSERT_FALSE(one.weigh().end);
  ASSERT_FALSE(two.weigh().end);
  EXPECT_DOUBLE_EQ(one.r.rlit(1, 1, 1), 3.0);
  EXPECT_EQ(one.r.elit(1, 1, 1), 0.0);
  EXPECT_DOUBLE_EQ(one.r.rshd(1, 1, 1), 1.0);
  EXPECT_EQ(one.r.eshd(1, 1, 1), 0.0);
  EXPECT_DOUBLE_EQ(two.r.rlit(1, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(two.r.elit(1, 1, 1), 1.0);
  EXPECT_DOUBLE_EQ(two.r.rshd(1, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(two.r.eshd(1, 1, 1), 1.0);
  EXPECT_DOUBLE_EQ(two.r.brflit(1, 1, 0) + two.r.brfshd(1, 1, 0), 2.0);
}

TEST(WeighDirection, SpreadProductsAreFormedInDoublePrecision) {
  // L x S and H x U are multiplied after widening L and H; a product in
  // single precision gives another spread for these values
  const float s[] = {0.0f, 0.1f, 0.3f}, u[] = {0.0f, 0.7f, 0.2f};
  const std::int32_t lit[] = {0, 3, 5}, shd[] = {0, 7, 4};
  weighing w(2);
  for (std::int32_t k : {1, 2}) {
    w.radiosity(k, s[k], u[k]);
    w.irea[k] = lit[k];
    w.irea2[k] = shd[k];
  }
  ASSERT_FALSE(w.weigh().end);
  // the spread of two polygons with the products p(sum, value)
  const auto spread = [](const float* v, const std::int32_t* px, auto p) {
    double sum = 0.0, sq = 0.0;
    for (int k : {1, 2}) {
      const float x = v[k] * static_cast<float>(px[k]);
      sum += x;
      sq += p(x, v[k]);
    }
    const double pixels = px[1] + px[2], mean = sum / pixels;
    return std::sqrt(std::fabs(sq / pixels - mean * mean));
  };
  const auto widened = [](float x, float v) { return static_cast<double>(x) * v; };
  const auto single = [](float x, float v) { return static_cast<double>(x * v); };
  ASSERT_NE(spread(s, lit, widened), spread(s, lit, single));
  ASSERT_NE(spread(u, shd, widened), spread(u, shd, single));
  EXPECT_EQ(w.r.elit(1, 1, 1), spread(s, lit, widened));
  EXPECT_EQ(w.r.eshd(1, 1, 1), spread(u, shd, widened));
}

TEST(WeighDirection, SingleKeepsShadedPixelsWithoutRadiosity) {
  for (bool single : {false, true}) {
    SCOPED_TRACE(single);
    weighing w(1);
    w.radiosity(1, 1.0f, 0.0f);
    w.irea[1] = 10;
    w.irea2[1] = 30;
    ASSERT_FALSE(w.weigh(1, 0.5f, single).end);
    EXPECT_EQ(w.r.fsum[1], single ? 40.0f : 10.0f);
    EXPECT_EQ(w.r.freau_at(1, 1), single ? 30.0f : 0.0f);
  }
}

TEST(WeighDirection, NadirValueAndHemisphericSum) {
  weighing w(1, 2, 3);
  w.radiosity(1, 0.4f, 0.0f);
  w.irea[1] = 10;
  ASSERT_FALSE(w.weigh(1, 0.05f).end);  // nadir
  EXPECT_EQ(w.r.f_nadir[1], 0.4f);
  EXPECT_EQ(w.r.f_nadir[2], 0.4f);
  EXPECT_EQ(w.r.tsum[1], 0.0f);
  EXPECT_EQ(w.r.ntsum, 0);
  ASSERT_FALSE(w.weigh(2, 0.1f).end);  // exactly 0.1 rad is off nadir
  const float want = static_cast<float>(static_cast<double>(0.4f) * std::cos(0.1f) * std::sin(0.1f));
  EXPECT_EQ(w.r.tsum[1], want);
  EXPECT_EQ(w.r.ntsum, 1);
  EXPECT_EQ(w.r.f_nadir[1], 0.4f);
}

TEST(WeighDirection, NoPixelsGiveZeroProjectedArea) {
  weighing w(1);
  w.radiosity(1, 1.0f, 1.0f);
  const support::outcome o = w.weigh();
  EXPECT_NE(o.out.find(" zero proj. area!\n"), std::string::npos) << o.out;
  EXPECT_EQ(w.r.fsum[1], 1.0f);
  EXPECT_EQ(w.r.brflit(1, 1, 0), 0.0);
}

TEST(WeighDirection, TexturedScenesFaceByTheNormalsHeight) {
  // the view from below would see side 2; with textures the upward normal decides
  weighing w(1);
  w.s.ntexture = 1;
  w.radiosity(1, 0.7f, 0.0f, 0.3f, 0.0f);
  w.irea[1] = 4;
  ASSERT_FALSE(w.weigh(1, 0.5f, false, {0.0f, 0.0f, -1.0f}).end);
  EXPECT_NEAR(w.r.brflit(1, 1, 0), 0.7, 1e-6);
}

}  // namespace
