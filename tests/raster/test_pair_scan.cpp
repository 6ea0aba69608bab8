#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "canvas.hpp"
#include "foundation/run_end.hpp"
#include "raster/pair_scan.hpp"

using raster::vertex_pix;
using rastertest::canvas;
using rastertest::lone3;
using rastertest::lone4;

namespace {

// A canvas with a pair table of n polygons behind it.
struct vf_canvas : canvas {
  state::sharedef s;
  std::int32_t n;
  std::int64_t m;
  std::int32_t ifull = 0;

  vf_canvas(std::int32_t res, std::int32_t npoly = 10, std::int64_t cap = 1000)
      : canvas(res), n(npoly), m(cap) {
    s.pairs.allocate(m, "a pair table");
    s.isc.assign(n + 1, 0);
    // every row based at entry 0; probing covers the whole table anyway
    s.pairs.islot.assign(n + 1, 0);
    s.pairs.islot[n] = n;
  }

  rastertest::drawn draw_vf(const std::vector<vertex_pix>& v, std::int32_t ics, std::int32_t area,
                            std::array<std::int32_t, 4> codes,
                            std::array<std::int32_t, 4> vcount = {1, 1, 1, 1},
                            std::array<float, 4> zp = {0, 0, 0, 0}) {
    raster::pol_t pol{};
    for (std::size_t i = 0; i < v.size(); ++i) pol[i] = v[i];
    rastertest::drawn r;
    r.ifarea1 = area;
    const raster::pair_sink pairs{s, n, m, ifull, n};
    raster::pf01new(img(), pol, zp, static_cast<int>(v.size()), ics, r.jarea, pairs, ibase, vcount,
                    codes.data(), r.outside, r.ifarea1);
    return r;
  }

  // Stored pairs: (ia, ja) -> pixel count.
  std::map<std::pair<int, int>, int> pairs() const {
    std::map<std::pair<int, int>, int> out;
    for (std::int64_t e = 1; e <= m; ++e)
      if (s.pairs[e].ia != 0) out[{s.pairs[e].ia, s.pairs[e].ja}] += s.pairs[e].an;
    return out;
  }

  void fill(int id, float z) {
    std::fill(pic.begin(), pic.end(), id);
    std::fill(zbuffer.begin(), zbuffer.end(), z);
  }
};

using pair_counts = std::map<std::pair<int, int>, int>;

}  // namespace

// Spans leave out end marks always and boundary edge marks every second row,
// each end alternating by itself: a triangle with a lone bottom vertex, a
// lone right vertex at row 6 and a vertical left edge.
TEST(Pf01new, SpanEndsAlternateAndEndMarksAreNeverDrawn) {
  vf_canvas c(16);
  const auto r = c.draw_vf({{6, 2}, {10, 6}, {6, 10}}, 1, 16, lone3);
  EXPECT_FALSE(r.outside);
  EXPECT_EQ(c.ibase, 2);
  // spans 0+1+2+3+3+3+2+1+0, then vertex 1 painted by the vertex rule
  EXPECT_EQ(r.jarea, 16);
  const std::vector<std::string> want = {
      ".......",  // row 1
      ".1.....",  // row 2: the lone bottom vertex, painted only by the vertex rule
      ".1.....",  // right end left out
      "..11...",  // left end left out
      ".111...",
      "..111..",  // row 6: the end mark at column 10 is not drawn
      ".111...", "..11...", ".1.....",
      ".......",  // row 10: the top vertex, an end mark alone
  };
  EXPECT_EQ(c.grid(5, 11, 1, 10), want);
  EXPECT_TRUE(c.pairs().empty());  // an empty picture reports nothing
  EXPECT_EQ(c.ifull, 0);
}

// The pair report of every kind of pixel, for a rectangle B = 2 drawn over
// A = 1 filling the picture: B nearer, farther, and at equal depth. The
// rectangle has 18 span pixels, 3 bottom-edge pixels (columns 5, 7, 9), 2
// top-edge pixels (columns 6, 8; its top row is not scanned) and vertex 1.
TEST(Pf01new, PairSignsBySpanEdgeAndVertexPixels) {
  const std::vector<vertex_pix> rect{{4, 3}, {10, 3}, {10, 7}, {4, 7}};
  struct sign_case {
    const char* what;
    float zb;  // depth of B; A lies at 0
    pair_counts stored;
    std::vector<std::string> rows;  // rows 3..7, columns 3..11
  } cases[] = {
      {"nearer",
       10.0f,
       {{{1, -2}, 24}},  // (-B, A) everywhere
       {".22.2.2..", ".222222..", "..222222.", ".222222..", "...2.2..."}},
      {"farther",
       -10.0f,
       {{{-1, 2}, 18}, {{1, -2}, 6}},  // spans (B, -A); edges and vertex (-B, A)
       {".2.......", ".........", ".........", ".........", "........."}},
      {"equal depth",
       0.0f,
       {{{-1, 2}, 18}, {{1, -2}, 6}},  // a tie counts the new polygon as the farther
       {".2.......", ".........", ".........", ".........", "........."}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    vf_canvas c(16);
    c.fill(1, 0.0f);
    const auto r = c.draw_vf(rect, 2, 24, lone4, {1, 1, 1, 1}, {k.zb, k.zb, k.zb, k.zb});
    EXPECT_EQ(r.jarea, 18 + 3 + 2 + 1);  // every span pixel, taken or not
    EXPECT_EQ(c.pairs(), k.stored);
    EXPECT_EQ(c.ifull, static_cast<std::int32_t>(k.stored.size()));
    std::vector<std::string> shown;
    for (auto row : c.grid(3, 11, 3, 7)) {
      for (char& ch : row) ch = ch == '1' ? '.' : ch;
      shown.push_back(row);
    }
    EXPECT_EQ(shown, k.rows);
    EXPECT_EQ(c.z(4, 3), 0.0f);  // the vertex pixel keeps the depth it held
  }
}

// Small polygons paint over any owner, reporting (-new, owner) even from
// behind; a pattern pixel that already holds the polygon is a self view.
TEST(Pf01new, SmallPolygonsReportFromBehindAndCountSelfViews) {
  {
    vf_canvas c(20);
    c.fill(9, 100.0f);
    const auto r = c.draw_vf({{10, 10}, {11, 10}, {10, 11}}, 5, 1, lone3);
    EXPECT_EQ(r.jarea, 1);
    EXPECT_EQ(c.id(10, 10), 5);
    EXPECT_EQ(c.z(10, 10), 100.0f);
    EXPECT_EQ(c.pairs(), (pair_counts{{{-5, 9}, 1}}));
  }
  {
    // area nl + 1 with the centre (11, 11) on vertex 4
    vf_canvas c(20);
    const auto r = c.draw_vf({{10, 10}, {12, 10}, {12, 12}, {11, 11}}, 5, 5, lone4);
    EXPECT_EQ(r.jarea, 5);
    EXPECT_TRUE(c.pairs().empty());
    EXPECT_EQ(c.s.isc[5], 1);
  }
  {
    // codes 0, 2, 4 at busy vertices: vertices 2 and 3 painted, the area
    // lowered by the two painted pixels and the three edges to -2
    vf_canvas c(20);
    const auto r = c.draw_vf({{10, 10}, {14, 10}, {10, 14}}, 5, 3, {0, 2, 4, 0}, {4, 4, 4, 1});
    EXPECT_EQ(r.jarea, 2);
    EXPECT_EQ(r.ifarea1, -2);
    EXPECT_EQ(c.id(14, 10), 5);
    EXPECT_EQ(c.id(10, 14), 5);
    EXPECT_EQ(c.id(12, 10), 0);  // no midpoint
  }
}

// Every reported pixel counts, also where one pair runs on over neighbouring
// pixels and where runs of different pairs and self views alternate. B = 2
// (depth 10) over a picture of A = 1 (depth 0) with column 6 held by 3,
// column 8 by B itself and column 9 by A at depth 20.
TEST(Pf01new, RunsOfPairsAndSelfViewsCountEveryPixel) {
  vf_canvas c(16);
  c.fill(1, 0.0f);
  for (int y = 0; y <= 16; ++y) {
    c.pic[c.at(6, y)] = 3;
    c.pic[c.at(8, y)] = 2;
    c.zbuffer[c.at(9, y)] = 20.0f;
  }
  const auto r = c.draw_vf({{4, 3}, {10, 3}, {10, 7}, {4, 7}}, 2, 24, lone4, {1, 1, 1, 1}, {10, 10, 10, 10});
  EXPECT_EQ(r.jarea, 24);
  // (1, -2): 3 span pixels in each of rows 4 to 6, bottom edge columns 5, 7
  // and 9 (behind A there, reported all the same), vertex 1; (-2, 3): column
  // 6 in rows 4 to 6 and the top edge; (-1, 2): column 9 in rows 4 to 6, where
  // B is behind
  EXPECT_EQ(c.pairs(), (pair_counts{{{1, -2}, 13}, {{-2, 3}, 4}, {{-1, 2}, 3}}));
  EXPECT_EQ(c.ifull, 3);
  EXPECT_EQ(c.s.isc[2], 4);  // column 8 in rows 4 to 6 and the top edge
}

// A count passing 2^31 - 1 stops the run also in the middle of a run of
// pixels of one pair.
TEST(Pf01new, CountOverflowInARunStopsTheRun) {
  vf_canvas c(16);
  c.fill(1, 0.0f);
  std::int32_t fill = 0;
  const std::int64_t e = pairtab::addq(c.s, c.n, c.m, 1, -2, 1, fill, c.n);
  ASSERT_GT(e, 0);
  // the five edge pixels leave it one below the limit; the first span pixel
  // reaches it and the second, the same pair again, passes it
  c.s.pairs[e].an = INT_MAX - 6;
  try {
    c.draw_vf({{4, 3}, {10, 3}, {10, 7}, {4, 7}}, 2, 24, lone4, {1, 1, 1, 1}, {10, 10, 10, 10});
    ADD_FAILURE() << "no stop";
  } catch (const fail::run_end& end) {
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.message, "too many increments");
  }
  EXPECT_EQ(c.s.pairs[e].an, INT_MAX);
  // the pairs the stopped polygon left ungathered are not added by the next one
  const auto before = c.pairs();
  c.fill(0, -9999.0f);
  c.draw_vf({{4, 3}, {10, 3}, {10, 7}, {4, 7}}, 3, 24, lone4);
  EXPECT_EQ(c.pairs(), before);
}

// Owners above N are replica ids of the infinite scene; the table folds
// them back onto the scene's polygons.
TEST(Pf01new, ReplicaOwnersAreFoldedBack) {
  vf_canvas c(16, 100);
  c.fill(-105, 0.0f);
  c.draw_vf({{4, 3}, {10, 3}, {10, 7}, {4, 7}}, 3, 24, lone4, {1, 1, 1, 1}, {5, 5, 5, 5});
  EXPECT_EQ(c.pairs(), (pair_counts{{{-3, -5}, 24}}));
}

// Polygons off the picture draw and report nothing; a row without marks is
// passed over silently.
TEST(Pf01new, OutsideAndUnmarkedRows) {
  vf_canvas c(20);
  c.fill(7, 0.0f);
  const auto r = c.draw_vf({{0, 3}, {5, 3}, {5, 8}, {0, 8}}, 2, 25, lone4);
  EXPECT_TRUE(r.outside);
  EXPECT_EQ(r.jarea, 0);
  EXPECT_EQ(c.ibase, 2);
  EXPECT_TRUE(c.pairs().empty());

  vf_canvas d(16);
  testing::internal::CaptureStdout();
  const auto t = d.draw_vf({{2, 5}, {3, 5}, {2, 5}}, 1, 10, lone3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(t.jarea, 1);  // vertex 1 only
}
