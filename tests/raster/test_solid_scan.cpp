#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "canvas.hpp"
#include "raster/scan_parts.hpp"
#include "raster/scan_walk.hpp"
#include "raster/solid_scan.hpp"
#include "support/arrays.hpp"

using raster::vertex_pix;
using rastertest::canvas;
using rastertest::lone3;
using rastertest::lone4;

namespace {

using pixel_list = std::vector<std::tuple<int, int, int>>;  // x, y, id

pixel_list painted(const canvas& c) {
  pixel_list out;
  for (int y = 0; y <= c.mypic; ++y)
    for (int x = 0; x <= c.mxpic; ++x)
      if (c.id(x, y) != 0) out.emplace_back(x, y, c.id(x, y));
  return out;
}

// Fills columns x0..x1, rows y0..y1 with id and depth.
void fill(canvas& c, int x0, int x1, int y0, int y1, int id, float z) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      c.pic[c.at(x, y)] = id;
      c.zbuffer[c.at(x, y)] = z;
    }
}

}  // namespace

// Slanted edges on both sides: flat edges rounded from a running column,
// a steep edge by integer stepping; rows filled between the outermost marks.
TEST(Pf00new, LargeTriangleWithSlantedEdges) {
  canvas c(16);
  const auto r = c.draw({{2, 2}, {14, 5}, {5, 8}}, 1, 31, lone3);
  EXPECT_FALSE(r.outside);
  EXPECT_EQ(c.ibase, 2);
  // 40 span pixels, then vertex 1 painted and counted again
  EXPECT_EQ(r.jarea, 41);
  const std::vector<std::string> want = {
      "................",  // row 0
      "................",
      "..1.............",  // row 2: the lone lowest vertex
      "..11111.........",
      "...11111111.....",
      "...111111111111.",  // row 5: vertex 2 at column 14
      "....11111111....",
      "....11111.......",
      ".....1..........",  // row 8: vertex 3
      "................",
  };
  EXPECT_EQ(c.grid(0, 15, 0, 9), want);
}

// A bottom horizontal edge is filled by delhori, a vertical edge marks every
// row, and the span includes both outermost marks.
TEST(Pf00new, LargeTriangleAndRectangleWithHorizontalEdges) {
  canvas c(16);
  const auto t = c.draw({{2, 2}, {10, 2}, {2, 10}}, 1, 32, lone3);
  EXPECT_EQ(t.jarea, 9 + 36 + 1);
  const std::vector<std::string> want = {
      "............",  // row 1
      "..111111111.",  // row 2: bottom edge, columns 2..10
      "..11111111..",
      "..1111111...",
      "..111111....",
      "..11111.....",
      "..1111......",
      "..111.......",
      "..11........",
      "..1.........",  // row 10: the top vertex
      "............",
  };
  EXPECT_EQ(c.grid(0, 11, 1, 11), want);

  canvas q(16);
  const auto r = q.draw({{2, 2}, {8, 2}, {8, 6}, {2, 6}}, 3, 24, lone4);
  EXPECT_EQ(r.jarea, 35 + 1);
  int n = 0;
  for (const auto& [x, y, id] : painted(q)) {
    EXPECT_TRUE(x >= 2 && x <= 8 && y >= 2 && y <= 6 && id == 3);
    ++n;
  }
  EXPECT_EQ(n, 35);
}

// A bottom edge two pixels wide is left to the row scan, whose outermost
// marks there are the end marks of the two other edges; steep edges step
// their columns with halves rounded toward the lower end.
TEST(Pf00new, NarrowBottomEdgeAndSteepEdges) {
  canvas c(16);
  const auto r = c.draw({{3, 2}, {4, 2}, {9, 12}}, 1, 5, lone3);
  EXPECT_EQ(r.jarea, 14 + 1);
  const std::vector<std::string> want = {
      ".11......",  // row 2
      "..1......",
      "..11.....",
      "...1.....",
      "...11....",
      "....1....",
      ".....1...",
      ".....1...",
      "......1..",
      "......1..",
      ".......1.",  // row 12
  };
  EXPECT_EQ(c.grid(2, 10, 2, 12), want);
}

// Four triangles around a centre vertex shared by four corners, drawn at one
// depth in order 1..4. Edges repeated along the diagonals keep the pixels of
// the triangle drawn first. Only triangle 1 claims the centre through its
// edge code; the others repeat their first edge, claim nothing at a vertex of
// more than three corners and so paint their vertex 1, the centre, last
// painter winning.
TEST(Pf00new, SharedVertexFan) {
  canvas c(20);
  const std::array<std::int32_t, 4> vc{4, 2, 2, 1};
  const vertex_pix C{10, 10}, A{4, 4}, B{16, 4}, D{16, 16}, E{4, 16};
  EXPECT_EQ(c.draw({C, A, B}, 1, 36, {6, 4, 0, 0}, vc).jarea, 49 + 2);
  EXPECT_EQ(c.draw({C, B, D}, 2, 36, {1, 4, 0, 0}, vc).jarea, 49 + 1);
  EXPECT_EQ(c.draw({C, D, E}, 3, 36, {1, 4, 0, 0}, vc).jarea, 49 + 1);
  EXPECT_EQ(c.draw({C, E, A}, 4, 36, {1, 0, 1, 0}, vc).jarea, 49 + 1);
  const std::vector<std::string> want = {
      "...............",  // row 3
      ".1111111111111.",  // row 4
      ".4111111111112.",
      ".4411111111122.",
      ".4441111111222.",
      ".4444111112222.",
      ".4444411122222.",
      ".4444444222222.",  // row 10: the centre at column 10 painted by 4
      ".4444433222222.",
      ".4444333322222.",
      ".4443333332222.",
      ".4433333333222.",
      ".4333333333322.",
      ".3333333333332.",  // row 16: the top edge, drawn by the row scan
      "...............",
  };
  EXPECT_EQ(c.grid(3, 17, 3, 17), want);
}

// Depth: larger is nearer, strictly greater wins, the owner keeps ties; span
// pixels count whether visible or not; vertex pixels ignore depth.
TEST(Pf00new, DepthTestTiesAndHiddenPixels) {
  const std::vector<vertex_pix> box{{2, 2}, {12, 2}, {12, 8}, {2, 8}};
  const std::array<float, 4> flat{5, 5, 5, 5};
  const std::array<float, 4> tilted{0, 10, 10, 0};  // depth = column - 2
  {
    canvas c(16);
    c.draw(box, 1, 60, lone4, {1, 1, 1, 1}, flat);
    const auto r = c.draw(box, 2, 60, lone4, {1, 1, 1, 1}, tilted);
    EXPECT_EQ(r.jarea, 77 + 1);  // all 77 span pixels counted, hidden or not
    for (int x = 3; x <= 12; ++x) EXPECT_EQ(c.id(x, 5), x <= 7 ? 1 : 2) << x;  // column 7 ties
    EXPECT_EQ(c.z(10, 5), 8.0f);
    EXPECT_EQ(c.z(7, 5), 5.0f);
    // vertex 1 of the farther polygon painted without depth test, depth kept
    EXPECT_EQ(c.id(2, 2), 2);
    EXPECT_EQ(c.z(2, 2), 5.0f);
  }
  {
    canvas c(16);
    c.draw(box, 2, 60, lone4, {1, 1, 1, 1}, tilted);
    c.draw(box, 1, 60, lone4, {1, 1, 1, 1}, flat);
    for (int x = 3; x <= 12; ++x) EXPECT_EQ(c.id(x, 5), x <= 6 ? 1 : 2) << x;  // the tie stays with 2
  }
  {
    // an empty pixel is taken whatever depth the image holds
    canvas c(16);
    std::fill(c.zbuffer.begin(), c.zbuffer.end(), 9999.0f);
    c.draw(box, 1, 60, lone4, {1, 1, 1, 1}, flat);
    EXPECT_EQ(painted(c).size(), 77u);
    EXPECT_EQ(c.z(12, 8), 5.0f);
  }
}

// The vertex rule over a nearer polygon: only the pixels it paints show the
// new id, which exposes exactly which vertices each code pattern claims.
TEST(Pf00new, VertexRuleByCodesAndCounts) {
  struct rule_case {
    std::array<std::int32_t, 4> codes;
    std::array<std::int32_t, 4> vcount;
    std::vector<int> vertices;  // 1-based vertices painted
  };
  const std::vector<rule_case> cases = {
      {{6, 4, 4, 0}, {1, 1, 1, 1}, {1}},        // nothing claimed at a busy vertex: vertex 1
      {{6, 4, 4, 0}, {4, 1, 1, 1}, {1, 2}},     // edge 1 claims both ends
      {{6, 4, 4, 0}, {1, 4, 4, 1}, {3, 4}},     // second ends of edges 2 and 3
      {{0, 0, 0, 6}, {1, 1, 1, 4}, {1, 4}},     // the closing edge joins vertices 1 and 4
      {{1, 1, 1, 1}, {4, 4, 4, 4}, {1}},        // every edge repeated
      {{3, 0, 0, 0}, {4, 1, 1, 1}, {1}},        // code 3: first end only
      {{7, 0, 0, 0}, {4, 1, 1, 1}, {1, 2}},     // code 7: both ends
      {{0, 0, 0, 0}, {4, 4, 4, 4}, {}},         // claims nothing, no fallback
      {{2, 2, 2, 2}, {5, 5, 5, 5}, {1, 2, 3, 1}},  // closing edge's first end is vertex 1
  };
  const std::vector<vertex_pix> quad{{4, 4}, {10, 4}, {10, 9}, {4, 9}};
  for (const auto& k : cases) {
    canvas c(16);
    fill(c, 1, 16, 1, 16, 9, 100.0f);
    const auto r = c.draw(quad, 5, 30, k.codes, k.vcount);
    EXPECT_EQ(r.jarea, 42 + static_cast<int>(k.vertices.size()));
    pixel_list want;
    for (int v : k.vertices) want.emplace_back(quad[v - 1].x, quad[v - 1].y, 5);
    pixel_list got;
    for (const auto& p : painted(c))
      if (std::get<2>(p) == 5) got.push_back(p);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << k.codes[0] << k.codes[1] << k.codes[2] << k.codes[3];
    for (int v : k.vertices) EXPECT_EQ(c.z(quad[v - 1].x, quad[v - 1].y), 100.0f);
  }
}

// Small polygons: centre, vertex and midpoint pixels without depth test.
TEST(Pf00new, SmallPolygonPixels) {
  struct small_case {
    std::vector<vertex_pix> v;
    std::int32_t area;
    std::array<std::int32_t, 4> codes;
    std::array<std::int32_t, 4> vcount;
    pixel_list want;
    std::int32_t jarea, area_after;
  };
  const std::vector<small_case> cases = {
      // area 1: the centre alone
      {{{10, 10}, {11, 10}, {10, 11}}, 1, lone3, {1, 1, 1, 1}, {{10, 10, 5}}, 1, 1},
      // area nl + 1: centre and every vertex pixel
      {{{10, 10}, {12, 10}, {12, 12}, {10, 12}},
       5,
       lone4,
       {1, 1, 1, 1},
       {{10, 10, 5}, {12, 10, 5}, {11, 11, 5}, {10, 12, 5}, {12, 12, 5}},
       5,
       5},
      // the centre falls on vertices 2 and 3: each distinct pixel counted once
      {{{10, 10}, {11, 10}, {11, 10}, {10, 10}}, 5, lone4, {1, 1, 1, 1}, {{10, 10, 5}, {11, 10, 5}}, 2, 5},
      // other areas: midpoints between the centre (11, 11) and vertices 1..area
      {{{10, 10}, {14, 10}, {10, 14}}, 3, lone3, {1, 1, 1, 1}, {{10, 10, 5}, {12, 10, 5}, {10, 12, 5}}, 3, 3},
      {{{10, 10}, {14, 10}, {10, 14}}, 2, lone3, {1, 1, 1, 1}, {{10, 10, 5}, {12, 10, 5}}, 2, 2},
      // codes 0, 2, 4 at busy vertices: vertex 2 and vertex 3, area lowered to 0
      {{{10, 10}, {14, 10}, {10, 14}}, 3, {0, 2, 4, 0}, {4, 4, 4, 1}, {{14, 10, 5}, {10, 14, 5}}, 2, 0},
      // edge 1 claims vertices 1 and 2; three edges not repeated lower the area by 3
      {{{10, 10}, {14, 10}, {10, 14}}, 3, lone3, {4, 1, 1, 1}, {{10, 10, 5}, {14, 10, 5}}, 2, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& k = cases[i];
    canvas c(20);
    const auto r = c.draw(k.v, 5, k.area, k.codes, k.vcount);
    EXPECT_FALSE(r.outside) << i;
    EXPECT_EQ(r.jarea, k.jarea) << i;
    EXPECT_EQ(r.ifarea1, k.area_after) << i;
    EXPECT_EQ(c.ibase, 2) << i;
    auto want = k.want;
    std::sort(want.begin(), want.end(), [](auto& a, auto& b) {
      return std::tie(std::get<1>(a), std::get<0>(a)) < std::tie(std::get<1>(b), std::get<0>(b));
    });
    EXPECT_EQ(painted(c), want) << i;
  }
}

// Small-polygon pixels ignore depth and add to the count they are given; a
// lone centre is counted again over the polygon's own id, the others not.
TEST(Pf00new, SmallPolygonOverNearerPixelsAndRepeatedDraws) {
  canvas c(20);
  fill(c, 9, 12, 9, 12, 9, 100.0f);
  raster::pol_t pol{{{10, 10}, {11, 10}, {10, 11}}};
  std::array<std::int32_t, 4> vc{1, 1, 1, 1};
  std::int32_t jarea = 7, area = 1;
  bool outside = true;
  raster::pf00new(c.img(), pol, {0, 0, 0, 0}, 3, 5, c.ibase, jarea, vc, lone3.data(), outside, area);
  EXPECT_EQ(jarea, 8);
  EXPECT_FALSE(outside);
  EXPECT_EQ(c.id(10, 10), 5);
  EXPECT_EQ(c.z(10, 10), 100.0f);
  raster::pf00new(c.img(), pol, {0, 0, 0, 0}, 3, 5, c.ibase, jarea, vc, lone3.data(), outside, area);
  EXPECT_EQ(jarea, 9);

  canvas q(20);
  const auto first = q.draw({{10, 10}, {12, 10}, {12, 12}, {10, 12}}, 5, 5, lone4);
  const auto again = q.draw({{10, 10}, {12, 10}, {12, 12}, {10, 12}}, 5, 5, lone4);
  EXPECT_EQ(first.jarea, 5);
  EXPECT_EQ(again.jarea, 0);
}

// Vertex and midpoint pixels of a long thin small polygon that fall beyond
// the picture are dropped, not wrapped into neighbouring rows.
TEST(Pf00new, SmallPolygonPixelsBeyondThePictureAreDropped) {
  canvas c(20);
  const auto r = c.draw({{-5, 10}, {30, 10}, {10, 11}}, 5, 4, lone3);
  EXPECT_EQ(r.jarea, 2);
  EXPECT_EQ(painted(c), (pixel_list{{12, 10, 5}, {10, 11, 5}}));

  canvas m(20);
  const auto s = m.draw({{-40, 10}, {60, 10}, {10, 11}}, 5, 2, lone3);
  EXPECT_FALSE(s.outside);
  EXPECT_EQ(s.jarea, 0);
  EXPECT_TRUE(painted(m).empty());
}

// Vertex pixels far off the picture: the centre comes from their true sum,
// which here exceeds 32 bits (wrapped, it would put the centre at column 10);
// a box spanning more than 2^31 columns is refused on its corners.
TEST(Pf00new, VerticesFarOffThePicture) {
  canvas c(20);
  const auto r = c.draw({{1431655776, 5}, {1431655775, 5}, {1431655775, 6}}, 5, 1, lone3);
  EXPECT_TRUE(r.outside);
  EXPECT_EQ(r.jarea, 0);
  EXPECT_TRUE(painted(c).empty());

  const auto big = c.draw({{-2147483000, 5}, {2147483000, 5}, {10, 6}}, 5, 30, lone3);
  EXPECT_TRUE(big.outside);
  EXPECT_TRUE(painted(c).empty());
  EXPECT_EQ(c.ibase, 3);
}

// The outside test: the whole box within 1..mxpic, 1..mypic and no wider or
// taller than npad; nothing is drawn otherwise, not even in part. The test
// alone (scan_refuses, by which a view-factor run finds the sub-leaves that
// its pictures would cut off) refuses the same polygons.
TEST(Pf00new, OutsideTest) {
  struct outside_case {
    const char* what;
    std::int32_t npad;
    std::vector<vertex_pix> v;
    std::int32_t area;
    bool outside;
  };
  const std::vector<outside_case> cases = {
      {"box touches column 0", 20, {{0, 3}, {5, 3}, {5, 8}, {0, 8}}, 25, true},
      {"box touches row 0", 20, {{3, 0}, {8, 0}, {8, 5}, {3, 5}}, 25, true},
      {"box ends at mxpic, mypic", 20, {{15, 15}, {20, 15}, {20, 20}, {15, 20}}, 25, false},
      {"partly beyond the right edge", 20, {{15, 5}, {25, 5}, {18, 12}, {15, 12}}, 50, true},
      {"wholly outside", 20, {{30, 30}, {40, 30}, {40, 38}, {30, 38}}, 80, true},
      {"exactly npad wide", 10, {{3, 3}, {12, 3}, {12, 6}, {3, 6}}, 27, false},
      {"npad + 1 wide", 10, {{3, 3}, {13, 3}, {13, 6}, {3, 6}}, 30, true},
      {"npad + 1 tall", 10, {{3, 3}, {6, 3}, {6, 13}, {3, 13}}, 30, true},
      {"small, centre in row 0", 20, {{5, 0}, {6, 0}, {6, 1}, {5, 0}}, 1, true},
      {"small, centre beyond mxpic", 20, {{20, 5}, {22, 5}, {22, 6}, {20, 6}}, 2, true},
      {"small, centre at mxpic", 20, {{19, 5}, {21, 5}, {21, 6}, {19, 6}}, 2, false},
  };
  for (const auto& k : cases) {
    canvas c(20, 20, k.npad);
    raster::pol_t pol{};
    std::copy(k.v.begin(), k.v.end(), pol.begin());
    EXPECT_EQ(raster::scan_refuses(c.img(), pol, static_cast<int>(k.v.size()), k.area), k.outside) << k.what;
    const auto r = c.draw(k.v, 5, k.area, lone4);
    EXPECT_EQ(r.outside, k.outside) << k.what;
    EXPECT_EQ(c.ibase, 2) << k.what;
    if (k.outside) {
      EXPECT_EQ(r.jarea, 0) << k.what;
      EXPECT_TRUE(painted(c).empty()) << k.what;
      for (float z : c.zbuffer) ASSERT_EQ(z, -9999.0f) << k.what;
    } else {
      EXPECT_GT(r.jarea, 0) << k.what;
    }
  }
  // a small polygon refused keeps the count it was given
  canvas c(20);
  raster::pol_t pol{{{5, 0}, {6, 0}, {5, 1}}};
  std::int32_t jarea = 7, area = 1;
  bool outside = false;
  raster::pf00new(c.img(), pol, {0, 0, 0, 0}, 3, 5, c.ibase, jarea, {1, 1, 1, 1}, lone3.data(), outside,
                  area);
  EXPECT_TRUE(outside);
  EXPECT_EQ(jarea, 7);
}

// Stale marks of an earlier polygon in the same box never mix with the
// current marker.
TEST(Pf00new, StaleMarksAreIgnored) {
  const std::vector<vertex_pix> second{{3, 4}, {12, 6}, {6, 13}};
  canvas fresh(16);
  fresh.draw(second, 2, 40, lone3);

  canvas reused(16);
  reused.draw({{2, 2}, {14, 2}, {14, 14}, {2, 14}}, 1, 144, lone4);
  reused.draw({{14, 3}, {2, 8}, {13, 14}}, 1, 60, lone3);
  std::fill(reused.pic.begin(), reused.pic.end(), 0);
  reused.draw(second, 2, 40, lone3);
  EXPECT_EQ(reused.ibase, 4);
  EXPECT_EQ(reused.whole(), fresh.whole());
}

// A row of the box without marks is reported and left undrawn; the
// rasteriser goes on.
TEST(Pf00new, RowWithoutMarksWarns) {
  canvas c(16);
  testing::internal::CaptureStdout();
  const auto r = c.draw({{2, 5}, {3, 5}, {2, 5}}, 1, 10, lone3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Error 1 in pf00new\n");
  EXPECT_EQ(r.jarea, 1);  // vertex 1 only
  EXPECT_EQ(painted(c), (pixel_list{{2, 5, 1}}));
}

TEST(Delhori, OnlyWideBottomEdges) {
  struct hori_case {
    std::int32_t x1, x2, yy;
    bool fills;
  };
  // box rows start at 5 (miny1 = 4)
  const std::vector<hori_case> cases = {
      {3, 5, 5, true}, {9, 3, 5, true}, {3, 4, 5, false}, {3, 9, 6, false}, {4, 4, 5, false}};
  for (const auto& k : cases) {
    canvas c(16);
    std::int32_t ibottom = 1, jarea = 4;
    raster::delhori(c.img(), k.x1, k.x2, k.yy, 4, ibottom, jarea, 3, 0.5f, 0.0f, 1.0f);
    const int a = std::min(k.x1, k.x2), b = std::max(k.x1, k.x2);
    EXPECT_EQ(ibottom, k.fills ? 2 : 1);
    EXPECT_EQ(jarea, k.fills ? 4 + b - a + 1 : 4);
    EXPECT_EQ(painted(c).size(), k.fills ? static_cast<std::size_t>(b - a + 1) : 0u);
    if (k.fills) {
      EXPECT_EQ(c.z(a, k.yy), 0.5f * a + 1.0f);
    }
  }
  // the depth-tested write: nearer owners keep their pixels
  canvas c(16);
  fill(c, 4, 4, 5, 5, 9, 100.0f);
  fill(c, 5, 5, 5, 5, 9, -100.0f);
  std::int32_t ibottom = 1, jarea = 0;
  raster::delhori(c.img(), 3, 5, 5, 4, ibottom, jarea, 3, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(c.grid(3, 5, 5, 5), std::vector<std::string>{"393"});
  EXPECT_EQ(jarea, 3);
}

// Edge marks: one +ibase per row strictly between the ends, -ibase at both
// ends; a vertical edge marks every row above its lower end.
TEST(Drlinnew, MarksPerRow) {
  struct line_case {
    std::int32_t x1, y1, x2, y2;
    std::vector<int> cols;  // expected edge-mark column of rows y_low + 1 .. y_high - 1
  };
  const std::vector<line_case> cases = {
      {1, 1, 13, 4, {5, 9}},                  // flat, slope 4
      {13, 4, 4, 7, {10, 7}},                 // flat, slope -3, walked from the lower row
      {4, 7, 13, 4, {10, 7}},                 // the same edge given the other way round
      {1, 1, 4, 7, {1, 2, 2, 3, 3}},          // steep: halves rounded toward the lower end
      {7, 7, 1, 1, {2, 3, 4, 5, 6}},          // 45 degrees is steep
      {1, 1, 8, 4, {3, 6}},                   // flat with s = 7/3: running float sum rounded
  };
  for (const auto& k : cases) {
    std::vector<std::int32_t> pad(16 * 16, 0);
    raster::drlinnew(k.x1, k.y1, 7, k.x2, k.y2, pad.data(), 16);
    auto cell = [&](int i, int j) { return pad[(i - 1) + 16 * (j - 1)]; };
    EXPECT_EQ(cell(k.x1, k.y1), -7);
    EXPECT_EQ(cell(k.x2, k.y2), -7);
    const int ylo = std::min(k.y1, k.y2);
    int marks = 0;
    for (int i = 1; i <= 16; ++i)
      for (int j = 1; j <= 16; ++j) marks += cell(i, j) == 7;
    EXPECT_EQ(marks, static_cast<int>(k.cols.size())) << k.x1 << "," << k.y1;
    for (std::size_t n = 0; n < k.cols.size(); ++n)
      EXPECT_EQ(cell(k.cols[n], ylo + 1 + static_cast<int>(n)), 7) << k.x1 << "," << k.y1 << " row " << n;
  }
  // vertical: rows 3..6 marked, the upper end then overwritten by its end mark
  std::vector<std::int32_t> pad(16 * 16, 0);
  raster::drlinnew(4, 6, 3, 4, 2, pad.data(), 16);
  for (int j = 1; j <= 7; ++j) EXPECT_EQ(pad[3 + 16 * (j - 1)], j == 2 || j == 6 ? -3 : (j > 2 && j < 6 ? 3 : 0));
}

TEST(Drlinnew, WarningsAndEndMarks) {
  std::vector<std::int32_t> pad(8 * 8, 5);
  testing::internal::CaptureStdout();
  raster::drlinnew(2, 3, 4, 6, 3, pad.data(), 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " error3 in drlinnew\n");
  EXPECT_EQ(pad[1 + 8 * 2], -4);
  EXPECT_EQ(pad[5 + 8 * 2], -4);
  EXPECT_EQ(pad[3 + 8 * 2], 5);  // no edge marks on a horizontal edge

  testing::internal::CaptureStdout();
  raster::drlinnew(2, 1, -4, 2, 3, pad.data(), 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " error 4 in Drlinnew\n");
  EXPECT_EQ(pad[1 + 8 * 1], -4);
  EXPECT_EQ(pad[1 + 8 * 2], 4);
}

// Drawing from the shared state: its depth and edge work images, the id
// image chosen, and the edge codes at the polygon's vertex slots.
TEST(Pf00new, FromTheSharedState) {
  auto s = std::make_unique<state::sharedef>();
  s->mxpic = s->mypic = s->npad = 16;
  state::assign(s->pic1, state::image_size(16, 16), 0);
  state::assign(s->zbuffer, s->pic1.size(), -9999.0f);
  state::assign(s->pad, 16 * 16, 0);
  s->skips = {0, 9, 9, 9, 6, 4, 0};  // the polygon's slots are 4, 5, 6
  raster::pol_t pol{{{2, 2}, {14, 5}, {5, 8}}};
  std::int32_t ibase = 1, jarea = 0, area = 31;
  bool outside = true;
  raster::pf00new(raster::images_of(*s, s->pic1), pol, {0, 0, 0, 0}, 3, 1, ibase, jarea, {4, 1, 1, 1},
                  raster::edge_codes(*s, 3), outside, area);
  canvas c(16);
  c.draw({{2, 2}, {14, 5}, {5, 8}}, 1, 31, lone3, {4, 1, 1, 1});
  EXPECT_EQ(support::values_of(s->pic1), c.pic);
  EXPECT_EQ(jarea, 40 + 2);  // edge 1 (code 6) paints vertices 1 and 2
}

// The footprint count with id 0 is what a real id drawn into an empty
// picture counts, while the picture stays all zero. pf00new itself, given
// id 0, skips every small-polygon pattern pixel (the picture already holds
// 0 everywhere), so a polygon of 2 to 5 pixels would count none.
TEST(Pf00newFootprint, CountsAsARealIdInAnEmptyPicture) {
  struct footprint_case {
    std::vector<vertex_pix> v;
    std::int32_t area;
    std::array<std::int32_t, 4> codes;
    std::array<std::int32_t, 4> vcount;
    bool pattern_only;  // small, and the vertex rule paints nothing
  };
  const std::vector<footprint_case> cases = {
      {{{10, 10}, {11, 10}, {10, 11}}, 1, lone3, {1, 1, 1, 1}, false},                 // lone centre
      {{{10, 10}, {14, 10}, {10, 14}}, 2, lone3, {1, 1, 1, 1}, true},                  // two midpoints
      {{{10, 10}, {14, 10}, {10, 14}}, 3, lone3, {1, 1, 1, 1}, true},                  // three midpoints
      {{{10, 10}, {12, 10}, {11, 12}}, 4, lone3, {1, 1, 1, 1}, true},                  // centre and vertices
      {{{10, 10}, {12, 10}, {12, 12}, {10, 12}}, 5, lone4, {1, 1, 1, 1}, true},        // centre and vertices
      {{{10, 10}, {11, 10}, {11, 10}, {10, 10}}, 5, lone4, {1, 1, 1, 1}, true},        // repeated pixels once
      {{{10, 10}, {12, 10}, {12, 11}, {10, 11}}, 3, lone4, {1, 1, 1, 1}, true},        // midpoints of a quad
      {{{10, 10}, {14, 10}, {10, 14}}, 3, {0, 2, 4, 0}, {4, 4, 4, 1}, false},          // vertex rule, area to 0
      {{{10, 10}, {12, 10}, {12, 12}, {10, 12}}, 5, {6, 4, 4, 0}, {4, 1, 1, 1}, false},  // vertex rule, lone centre
      {{{10, 10}, {11, 10}, {10, 11}}, 4, {1, 1, 2, 0}, {1, 1, 4, 1}, false},          // midpoints on a vertex pixel
      {{{-5, 10}, {30, 10}, {10, 11}}, 4, lone3, {1, 1, 1, 1}, true},                  // pixels beyond the picture
      {{{4, 4}, {10, 4}, {10, 9}, {4, 9}}, 30, lone4, {1, 1, 1, 1}, false},            // large
      {{{3, 3}, {15, 5}, {6, 14}}, 50, lone3, {4, 4, 4, 1}, false},                    // large, vertex rule
      {{{0, 3}, {15, 5}, {6, 14}}, 50, lone3, {1, 1, 1, 1}, false},                    // large, outside
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& k = cases[i];
    raster::pol_t pol{};
    for (std::size_t j = 0; j < k.v.size(); ++j) pol[j] = k.v[j];
    const int nl = static_cast<int>(k.v.size());

    canvas real(20);
    const auto want = real.draw(k.v, 5, k.area, k.codes, k.vcount);

    canvas c(20);
    std::int32_t jarea = 0, area = k.area;
    bool outside = !want.outside;
    raster::pf00new_footprint(c.img(), pol, nl, c.ibase, jarea, k.vcount, k.codes.data(), outside, area);
    EXPECT_EQ(jarea, want.jarea) << i;
    EXPECT_EQ(outside, want.outside) << i;
    EXPECT_EQ(area, want.ifarea1) << i;
    EXPECT_EQ(c.ibase, 2) << i;
    EXPECT_TRUE(painted(c).empty()) << i;

    if (k.pattern_only) {
      EXPECT_GT(jarea, 0) << i;
      canvas zero(20);
      const auto id0 = zero.draw(k.v, 0, k.area, k.codes, k.vcount);
      EXPECT_EQ(id0.jarea, 0) << i;
    }
  }
}
