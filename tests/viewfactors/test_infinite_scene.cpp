#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "scene_state.hpp"
#include "state/view_transform.hpp"
#include "support/env.hpp"
#include "support/scratch.hpp"
#include "viewfactors/infinite_scene.hpp"

using infscene::box;
using infscene::side;
using infscene::tiling;
using infscene::view_basis;
using state::point3;
using support::outcome;
using support::run;

namespace {

// A square picture of resolution res, all pixels empty.
struct picture {
  std::int32_t res;
  state::int_array px;
  explicit picture(std::int32_t r) : res(r) {
    state::assign(px, static_cast<std::int64_t>(state::image_size(r, r)), 0);
  }
  std::int32_t& at(std::int32_t x, std::int32_t y) { return px[state::pixel(res, x, y)]; }
  std::int32_t at(std::int32_t x, std::int32_t y) const { return px[state::pixel(res, x, y)]; }
  void fill(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1, std::int32_t id) {
    for (std::int32_t y = y0; y <= y1; ++y)
      for (std::int32_t x = x0; x <= x1; ++x) at(x, y) = id;
  }
  // Columns of row y that hold id.
  std::vector<std::int32_t> columns(std::int32_t y, std::int32_t id) const {
    std::vector<std::int32_t> c;
    for (std::int32_t x = 0; x <= res; ++x)
      if (at(x, y) == id) c.push_back(x);
    return c;
  }
};

std::vector<std::int32_t> span(std::int32_t a, std::int32_t b) {
  std::vector<std::int32_t> v;
  for (std::int32_t x = a; x <= b; ++x) v.push_back(x);
  return v;
}

std::int32_t count_lines(const std::string& out, const std::string& text) {
  std::int32_t n = 0;
  for (std::size_t p = out.find(text); p != std::string::npos; p = out.find(text, p + 1)) ++n;
  return n;
}

view_basis basis_of(float zen_deg, float azim_deg) {
  view_basis vb;
  const float r = 3.1415925f / 180.0f;
  viewing::view2(zen_deg * r, azim_deg * r, vb.xh.data(), vb.yh.data(), vb.zh.data());
  return vb;
}

// Every replica of the search square that passes the exact test, in search order.
std::vector<std::tuple<std::int32_t, std::int32_t>> brute_force(side which, std::int32_t range,
                                                                const view_basis& vb, const tiling& t,
                                                                const box& fp) {
  std::vector<std::tuple<std::int32_t, std::int32_t>> v;
  if (fp.empty()) return v;
  for (std::int32_t n = -range; n <= range; ++n)
    for (std::int32_t m = -range; m <= range; ++m) {
      infscene::shift sh;
      if ((n != 0 || m != 0) && infscene::qualifies(which, n, m, vb, t, fp, sh)) v.emplace_back(n, m);
    }
  return v;
}

std::vector<std::tuple<std::int32_t, std::int32_t>> searched(side which, std::int32_t range,
                                                             const view_basis& vb, const tiling& t,
                                                             const box& fp) {
  std::vector<std::tuple<std::int32_t, std::int32_t>> v;
  infscene::search(which, range, vb, t, fp, [&](std::int32_t n, std::int32_t m, const infscene::shift&) {
    v.emplace_back(n, m);
    return true;
  });
  return v;
}

}  // namespace

// ---------------------------------------------------------------- footprint and range

TEST(InfiniteFootprint, BoxOfNonEmptyPixelsOutsideRowAndColumnZero) {
  picture p(20);
  EXPECT_TRUE(infscene::footprint(p.px, 20, 20).empty());
  const box none = infscene::footprint(p.px, 20, 20);
  EXPECT_EQ(std::tie(none.minx, none.maxx, none.miny, none.maxy), std::make_tuple(21, -1, 21, -1));
  p.at(0, 7) = 5;  // column 0 and row 0 are not searched
  p.at(9, 0) = 5;
  p.at(4, 12) = -3;
  p.at(17, 6) = 8;
  const box fp = infscene::footprint(p.px, 20, 20);
  EXPECT_EQ(std::tie(fp.minx, fp.maxx, fp.miny, fp.maxy), std::make_tuple(4, 17, 6, 12));
}

TEST(InfiniteRange, LargeRangesStopNegativeOnesPass) {
  for (std::int32_t r : {-99999, -1, 0, 200, infscene::max_range}) {
    const outcome o = run([&] { infscene::check_range(r); });
    EXPECT_FALSE(o.end.has_value()) << r;
  }
  const outcome o = run([] { infscene::check_range(infscene::max_range + 1); });
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(o.end->status, 1);
  EXPECT_EQ(o.end->where, fail::channel::err);
  EXPECT_NE(o.end->message.find("-infsize 10001"), std::string::npos) << o.end->message;
  EXPECT_NE(o.end->message.find("reasonable time"), std::string::npos) << o.end->message;
}

// ---------------------------------------------------------------- replica search

TEST(ReplicaSearch, NarrowedRowsFindExactlyWhatTheFullSquareFinds) {
  // Views from the zenith to exactly grazing, tiles of several shapes and
  // footprints: the search that tests only the columns that can qualify must
  // visit the same replicas, in the same order, as a test of every candidate.
  std::mt19937 gen(12345);
  std::uniform_real_distribution<float> uni(0.0f, 1.0f);
  const float zeniths[] = {0.0f, 5.0f, 30.0f, 60.0f, 85.0f, 89.5f, 90.0f};
  std::int32_t checked = 0, nonempty = 0;
  for (float zen : zeniths)
    for (int trial = 0; trial < 12; ++trial) {
      const float azim = trial < 4 ? 90.0f * trial : 360.0f * uni(gen);
      const view_basis vb = basis_of(zen, azim);
      tiling t;
      t.dx = 0.5f + 20.0f * uni(gen);
      t.dy = 0.5f + 20.0f * uni(gen);
      t.delx = t.dely = (0.5f + 3.0f * uni(gen)) * std::max(t.dx, t.dy);
      t.a = t.c = 0.5f + 10.0f * uni(gen);
      const std::int32_t w = 1 + static_cast<std::int32_t>(200.0f * uni(gen));
      const std::int32_t h = 1 + static_cast<std::int32_t>(200.0f * uni(gen));
      const box fp{10, 10 + w, 5, 5 + h};
      const std::int32_t range = 1 + static_cast<std::int32_t>(40.0f * uni(gen));
      for (side which : {side::rear, side::front}) {
        SCOPED_TRACE(testing::Message() << "zen " << zen << " azim " << azim << " R " << range);
        const auto expected = brute_force(which, range, vb, t, fp);
        EXPECT_EQ(searched(which, range, vb, t, fp), expected);
        ++checked;
        if (!expected.empty()) ++nonempty;
      }
    }
  EXPECT_GT(nonempty, checked / 2);  // the comparison is not between empty lists
}

TEST(ReplicaSearch, TestsInOrderSideReachAndFootprintOverlap) {
  // Straight from the zenith, azimuth 0: u = m dy, v = -n dx, every key 0.
  const view_basis down = basis_of(0.0f, 0.0f);
  tiling t{10.0f, 10.0f, 100.0f, 100.0f, 1.0f, 1.0f};
  const box fp{1, 25, 1, 25};  // 24 pixels wide: shifts of up to 24 pixels overlap
  struct {
    const char* what;
    tiling t;
    std::vector<std::tuple<std::int32_t, std::int32_t>> found;
  } cases[] = {
      // 10 and 20 pixels overlap, 30 does not
      {"overlap", t, {{-2, -2}, {-2, -1}, {-2, 0}, {-2, 1}, {-2, 2}, {-1, -2}, {-1, -1}, {-1, 0},
                      {-1, 1},  {-1, 2},  {0, -2}, {0, -1}, {0, 1},  {0, 2},   {1, -2},  {1, -1},
                      {1, 0},   {1, 1},   {1, 2},  {2, -2}, {2, -1}, {2, 0},   {2, 1},   {2, 2}}},
      // reach 10 m keeps the shifts of one tile
      {"reach",
       {10.0f, 10.0f, 10.0f, 10.0f, 1.0f, 1.0f},
       {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // level replicas (key 0) belong to both passes
    EXPECT_EQ(searched(side::rear, 3, down, c.t, fp), c.found);
    EXPECT_EQ(searched(side::front, 3, down, c.t, fp), c.found);
  }
  // tilted toward +x: replicas with n > 0 are nearer the viewer
  const view_basis tilted = basis_of(30.0f, 0.0f);
  for (const auto& [n, m] : searched(side::front, 3, tilted, t, fp)) EXPECT_GE(n, 0);
  for (const auto& [n, m] : searched(side::rear, 3, tilted, t, fp)) EXPECT_LE(n, 0);
  // empty footprint, range 0 and negative ranges find nothing
  EXPECT_TRUE(searched(side::rear, 3, down, t, box{26, -1, 26, -1}).empty());
  EXPECT_TRUE(searched(side::rear, 0, down, t, fp).empty());
  EXPECT_TRUE(searched(side::rear, -4, down, t, fp).empty());
}

TEST(ReplicaSearch, ListKeepsTheFirstThousandAndSaysSo) {
  // From the zenith with a wide reach every shift of 41 x 41 - 1 = 1680 qualifies
  const view_basis down = basis_of(0.0f, 0.0f);
  const tiling t{1.0f, 1.0f, 1000.0f, 1000.0f, 1.0f, 1.0f};
  const box fp{1, 100, 1, 100};
  infscene::replica_list list;
  const outcome o = run([&] { infscene::collect(side::rear, 20, down, t, fp, list); });
  EXPECT_EQ(list.count, infscene::maxmask);
  EXPECT_EQ(count_lines(o.out, "too many masks !"), 1);
  // the first thousand in search order: rows -20..3 give 24 x 41 - 1 (the
  // centre left out), row 4 the other 17: the last kept is (4, -4); u = m, v = -n
  EXPECT_EQ(list.px[999], -4.0f);
  EXPECT_EQ(list.py[999], -4.0f);
  // "maximum reached" for each kept replica on the border of the square:
  // row -20 whole, both ends of rows -19..3, the first of row 4
  EXPECT_EQ(count_lines(o.out, "maximum reached"), 41 + 2 * 23 + 1);
}

// ---------------------------------------------------------------- paste

TEST(ReplicaPaste, NearerReplicaPaintsOverFartherOne) {
  // Row 5 of the tile holds ids 10..19 in columns 10..19; N = 20. A basis
  // made for the test: u = 3n + 6m, v = 0.3n - 0.3m, key = zh1 3n + zh2 3m.
  // With reach 6 by 0.5 and R = 1 the rear pass finds (-1, 0) shifting by -3
  // and (0, -1) shifting by -6 columns (rows by 0); which one ends in columns
  // 10..12 tells the order.
  const std::int32_t res = 30, npoly = 20;
  picture tile(res);
  for (std::int32_t x = 10; x <= 19; ++x) tile.at(x, 5) = x;
  const box fp = infscene::footprint(tile.px, res, res);
  const tiling t{3.0f, 3.0f, 6.0f, 0.5f, 1.0f, 1.0f};
  struct {
    const char* what;
    float zh1, zh2;
    std::int32_t shift;  // the shift that wins columns 10..12
  } cases[] = {
      {"(0, -1) nearer", 0.2f, 0.1f, -6},
      {"(-1, 0) nearer", 0.1f, 0.2f, -3},
      {"equal keys: the later in search order", 0.2f, 0.2f, -6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_basis vb;
    vb.xh = {1.0f, 2.0f, 0.0f};
    vb.yh = {0.1f, -0.1f, 0.0f};
    vb.zh = {c.zh1, c.zh2, 0.0f};
    infscene::replica_list list;
    run([&] { infscene::collect(side::rear, 1, vb, t, fp, list); });
    ASSERT_EQ(list.count, 2);
    picture pic(res);
    infscene::paste(list, tile.px, pic.px, res, res, fp, npoly, nullptr);
    for (std::int32_t x = 10; x <= 12; ++x) EXPECT_EQ(pic.at(x, 5), x - c.shift + npoly) << x;
  }
}

TEST(ReplicaPaste, ReplicaIdsSoilLeftOutAndNothingOutsideTheFootprint) {
  // Tile row 5: polygon +3 in columns 5..9, -4 in 10..12, soil polygon 5 in
  // 13..14; N = 10. One replica shifted by -2.9 pixels (truncated to -2).
  const std::int32_t res = 30, npoly = 10;
  picture tile(res);
  tile.fill(5, 9, 5, 5, 3);
  tile.fill(10, 12, 5, 5, -4);
  tile.fill(13, 14, 5, 5, -5);
  const box fp = infscene::footprint(tile.px, res, res);
  std::vector<std::uint8_t> soil(npoly + 1, 0);
  soil[5] = 1;
  infscene::replica_list list;
  list.count = 1;
  list.px[0] = -2.9f;
  list.order[0] = 1;
  for (bool front : {false, true}) {
    SCOPED_TRACE(front ? "front pass" : "rear pass");
    picture pic(res);
    std::fill(pic.px.begin(), pic.px.end(), 7);
    infscene::paste(list, tile.px, pic.px, res, res, fp, npoly, front ? &soil : nullptr);
    // target columns 5..12 take tile columns 7..14
    EXPECT_EQ(pic.columns(5, 13), span(5, 7));
    EXPECT_EQ(pic.columns(5, -14), span(8, 10));
    EXPECT_EQ(pic.columns(5, -15), front ? std::vector<std::int32_t>{} : span(11, 12));
    // soil pixels leave what was there; columns 13, 14 and other rows are outside the target
    EXPECT_EQ(pic.columns(5, 7),
              front ? (std::vector<std::int32_t>{0,  1,  2,  3,  4,  11, 12, 13, 14, 15, 16, 17, 18,
                                                 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30})
                    : (std::vector<std::int32_t>{0,  1,  2,  3,  4,  13, 14, 15, 16, 17, 18, 19,
                                                 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
    EXPECT_EQ(pic.columns(4, 7).size(), 31u);
  }
}

// ---------------------------------------------------------------- blocks

TEST(Blocks, RangeZeroOrBelowCopiesTheTilePixels) {
  const std::int32_t res = 12;
  picture pic(res);
  pic.fill(3, 8, 2, 6, 4);
  pic.at(10, 10) = -2;
  pic.at(0, 5) = 9;  // row and column 0 are never copied
  pic.at(6, 0) = 9;
  const view_basis vb = basis_of(0.0f, 0.0f);
  for (std::int32_t nmax : {0, -5}) {
    picture out(res);
    std::fill(out.px.begin(), out.px.end(), 77);  // overwritten whole
    const outcome o = run([&] {
      infscene::blocks(nmax, pic.px, out.px, res, res, vb.xh, vb.yh, vb.zh,
                       {{1.0f, 0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, 100.0f, 100.0f});
    });
    EXPECT_EQ(o.out, "");
    for (std::int32_t y = 0; y <= res; ++y)
      for (std::int32_t x = 0; x <= res; ++x)
        EXPECT_EQ(out.at(x, y), x == 0 || y == 0 ? 0 : pic.at(x, y)) << nmax << ": " << x << "," << y;
  }
}

TEST(Blocks, FrontReplicasClearWithShiftsTruncatedTowardZero) {
  // Row 5 holds polygon 6 in columns 5..14. A basis made for the test:
  // u = -3.7 n (dx = 3.7), v = 100 m (out of reach unless m = 0), key = +-3.7 n.
  // Only n = +-1 is within reach 5; its shift is -+3.7 pixels, truncated to -+3.
  const std::int32_t res = 20;
  picture pic(res);
  pic.fill(5, 14, 5, 5, 6);
  struct {
    const char* what;
    float zh1;  // sign of the key of n = 1
    std::int32_t nmax;
    std::vector<std::int32_t> kept;  // columns of row 5 that stay
    std::int32_t maximum_lines;
  } cases[] = {
      // n = 1 in front: its copy, moved 3 pixels left, hides columns 5..11
      {"n = 1 in front", 1.0f, 5, span(12, 14), 0},
      // n = -1 in front: moved 3 pixels right, hides columns 8..14
      {"n = -1 in front", -1.0f, 5, span(5, 7), 0},
      // the same replica on the border of the search square
      {"border of the square", 1.0f, 1, span(12, 14), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const point3 xh{-1.0f, 0.0f, 0.0f}, yh{0.0f, 1.0f, 0.0f}, zh{c.zh1, 0.0f, 0.0f};
    const std::vector<std::int32_t> before(pic.px.begin(), pic.px.end());
    picture out(res);
    const outcome o = run([&] {
      infscene::blocks(c.nmax, pic.px, out.px, res, res, xh, yh, zh,
                       {{1.0f, 0.0f, 1.0f, 0.0f}, 3.7f, 100.0f, 5.0f, 50.0f});
    });
    EXPECT_EQ(out.columns(5, 6), c.kept);
    EXPECT_EQ(count_lines(o.out, "maximum reached"), c.maximum_lines);
    EXPECT_EQ(std::vector<std::int32_t>(pic.px.begin(), pic.px.end()),
              before);  // the source picture is not changed
  }
}

// ---------------------------------------------------------------- view-factor loop of the infinite scene

namespace {

using testscene::polygon;

// A wall in the plane x = x0 over y0 - h..y0 + h, height 0..top, side 1 facing +x.
polygon wall(float x0, float y0, float h, float top) {
  polygon p;
  p.corners = {{x0, y0 - h, 0.0f}, {x0, y0 + h, 0.0f}, {x0, y0 + h, top}, {x0, y0 - h, top}};
  return p;
}

// Soil square of side 10 m centred on the origin: the tile and its period.
// Pixel scale 5 per metre on a picture of 100: the picture spans +-10 m.
struct inf_scene {
  state::sharedef s;
  viewfactors::alldir_args args;
};

inf_scene tile_of(const std::vector<polygon>& polys, const std::vector<std::uint8_t>& soil, std::int32_t nn,
                  std::int32_t infsize) {
  inf_scene sc{testscene::build(polys, 100, 5.0f), {}};
  const auto n = static_cast<std::int32_t>(polys.size());
  sc.s.soilhigh.assign(static_cast<std::size_t>(n) + 1, 0);
  for (std::size_t k = 0; k < soil.size(); ++k) sc.s.soilhigh[k + 1] = soil[k];
  viewfactors::alldir_args& a = sc.args;
  a.map.dx = a.map.dy = 10.0f;
  a.map.delx = a.map.dely = 2.0f * std::sqrt(50.0f);  // twice the farthest corner's distance from the centre
  a.nn = nn;
  a.infsize = infsize;
  a.maxhash = static_cast<std::int64_t>(sc.s.pairs.entries.size()) - 1;
  a.map.pix = testscene::mapping(sc.s);
  a.jjc = n;
  return sc;
}

struct pair_entry {
  std::int32_t i, j, count;
};

// The pairs the final dump left packed in the table.
std::vector<pair_entry> table_pairs(const state::sharedef& s) {
  std::vector<pair_entry> v;
  for (std::int64_t e = 1; e < s.pairs.entries.size(); ++e)
    if (s.pairs[e].ia != 0) v.push_back({s.pairs[e].ia, s.pairs[e].ja, s.pairs[e].an});
  return v;
}

std::int32_t count_of(const std::vector<pair_entry>& v, std::int32_t i, std::int32_t j) {
  for (const pair_entry& p : v)
    if (p.i == i && p.j == j) return p.count;
  return 0;
}

outcome run_inf(inf_scene& sc) {
  std::int64_t hashstart = 0;
  return run([&] { infscene::infproject(sc.s, sc.args, hashstart); });
}

outcome run_finite(inf_scene& sc) {
  std::int64_t hashstart = 0;
  return run([&] { viewfactors::alldir(sc.s, sc.args, hashstart); });
}

// The loop of one thread, whose dumps the tests read one by one (workers cut
// them differently; see test_parallel_directions.cpp).
class InfiniteLoop : public testscene::work_dir_test {
  support::scoped_env one_thread{"CANOPY_THREADS", "1"};
};

}  // namespace

TEST_F(InfiniteLoop, SoilCoveringTheTileSeesTheWholeSky) {
  // Without the soil mark the front copies of the neighbouring tiles are
  // pasted over the tile's border pixels; soil polygons are left out of that
  // paste, so the soil keeps every pixel it projects: sky fraction 1.
  for (bool soil : {true, false}) {
    SCOPED_TRACE(soil ? "soil" : "not soil");
    inf_scene sc = tile_of({testscene::square(0, 0, 0, 5)}, {static_cast<std::uint8_t>(soil)}, 20, 200);
    const outcome o = run_inf(sc);
    ASSERT_FALSE(o.end) << o.end->message;
    ASSERT_GT(sc.s.pint[1], 0.0f);
    EXPECT_EQ(sc.s.pint[1], sc.s.pint[2]);
    EXPECT_EQ(sc.s.fd[2], 0.0f);  // side 2 faces the ground
    if (soil)
      EXPECT_EQ(sc.s.fd[1], sc.s.pint[1]);
    else
      EXPECT_LT(sc.s.fd[1], sc.s.pint[1]);
  }
}

TEST_F(InfiniteLoop, RowOfWallsPairsWithTheNeighbouringCopies) {
  // Soil (1) and two walls facing +x at x = -2.5 (2) and x = +2.5 (3). In the
  // finite tile wall 2 sees the back of wall 3 only: pair (+2, -3). Repeated
  // every 10 m, the front of wall 3 faces the back of wall 2's copy at
  // x = 7.5: pair (-2, +3), found through the replica id and folded back.
  const std::vector<polygon> polys{testscene::square(0, 0, 0, 5), wall(-2.5f, 0, 4, 3), wall(2.5f, 0, 4, 3)};
  inf_scene finite = tile_of(polys, {1, 0, 0}, 30, 200);
  inf_scene inf = tile_of(polys, {1, 0, 0}, 30, 200);
  ASSERT_FALSE(run_finite(finite).end);
  ASSERT_FALSE(run_inf(inf).end);
  const auto fp = table_pairs(finite.s);
  const auto ip = table_pairs(inf.s);
  EXPECT_GT(count_of(fp, 2, -3), 0);
  EXPECT_GT(count_of(ip, 2, -3), 0);
  EXPECT_EQ(count_of(fp, -2, 3), 0);
  EXPECT_GT(count_of(ip, -2, 3), 100);
  // every stored id names a tile polygon
  for (const pair_entry& p : ip) {
    EXPECT_LE(std::abs(p.i), 3);
    EXPECT_LE(std::abs(p.j), 3);
  }
  // the copies hide sky: the walls see less of it than in the finite tile
  // (a solid polygon's visible pixels count for its side 1)
  for (std::int32_t f : {2, 3}) {
    ASSERT_GT(finite.s.pint[f], 0.0f) << f;
    EXPECT_LT(inf.s.fd[f] / inf.s.pint[f], finite.s.fd[f] / finite.s.pint[f]) << f;
  }
}

TEST_F(InfiniteLoop, RangeZeroOrBelowGivesTheFiniteTile) {
  // Without replicas a direction gives the tile's own pairs, pixel totals
  // and visible pixels: the finite loop's results.
  const std::vector<polygon> polys{testscene::square(0, 0, 0, 5), wall(-2.5f, 0, 4, 3), wall(2.5f, 1, 3, 2)};
  inf_scene finite = tile_of(polys, {1, 0, 0}, 12, 0);
  ASSERT_FALSE(run_finite(finite).end);
  for (std::int32_t range : {0, -7}) {
    SCOPED_TRACE(range);
    inf_scene inf = tile_of(polys, {1, 0, 0}, 12, range);
    const outcome o = run_inf(inf);
    ASSERT_FALSE(o.end);
    EXPECT_EQ(count_lines(o.out, "maximum reached"), 0);
    EXPECT_EQ(inf.s.pint, finite.s.pint);
    EXPECT_EQ(inf.s.fd, finite.s.fd);
    EXPECT_EQ(inf.s.isc, finite.s.isc);
    const auto a = table_pairs(inf.s), b = table_pairs(finite.s);
    ASSERT_EQ(a.size(), b.size());
    for (const pair_entry& p : b) EXPECT_EQ(count_of(a, p.i, p.j), p.count) << p.i << " " << p.j;
  }
}

TEST_F(InfiniteLoop, ProgressLinesDumpsAndStops) {
  inf_scene sc = tile_of({testscene::square(0, 0, 0, 5)}, {1}, 3, 2);
  const outcome o = run_inf(sc);
  ASSERT_FALSE(o.end);
  EXPECT_EQ(o.out.rfind(" CASE OF INFINITE CANOPY nn =  3\n", 0), 0u) << o.out.substr(0, 80);
  // once per run, and once per direction
  for (const char* line :
       {" doing direction #iac =  1\n", " doing direction #iac =  3\n", " 1 table file(s) generated.\n"})
    EXPECT_EQ(count_lines(o.out, line), 1) << line;
  for (const char* line :
       {" ********* project 1 begin PIC1 ************\n", " ************ project 1 end PIC1 **********\n",
        " ************** project 2 begin PIC*************\n",
        " ************** project 2 end PIC**************\n",
        " *************** project 3 end PIC1***************\n", " doing direction # "})
    EXPECT_EQ(count_lines(o.out, line), 3) << line;
  // the timing line after each pair-counting projection
  EXPECT_EQ(count_lines(o.out, "addq="), 3);
  EXPECT_TRUE(std::filesystem::exists("table1.001"));

  // stops before the first direction: a range the search cannot walk in
  // reasonable time, more directions than the list holds
  std::filesystem::remove("table1.001");
  struct {
    std::int32_t nn, range;
    const char* message;
  } stops[] = {{3, infscene::max_range + 1, "-infsize 10001 is too large"},
               {501, 200, "number of dir. too large"}};
  for (const auto& c : stops) {
    SCOPED_TRACE(c.message);
    inf_scene sc = tile_of({testscene::square(0, 0, 0, 5)}, {1}, c.nn, c.range);
    const outcome stop = run_inf(sc);
    ASSERT_TRUE(stop.end);
    EXPECT_EQ(stop.end->status, 1);
    EXPECT_EQ(stop.end->message.rfind(c.message, 0), 0u) << stop.end->message;
    EXPECT_EQ(count_lines(stop.out, "doing direction"), 0);
    EXPECT_FALSE(std::filesystem::exists("table1.001"));
  }
}
