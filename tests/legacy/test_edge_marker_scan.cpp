// The view-factor form of the older id-only rasteriser: pairs reported for
// the pixels drawn over other polygons, the self views of painted vertex
// pixels, polygons off the picture and the edge-code warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "legacy/edge_marker_scan.hpp"
#include "support/pair_table.hpp"

using raster::vertex_pix;

namespace {

// A 20 x 20 picture with its edge work image and a pair table of 10 polygons.
struct pair_picture {
  static constexpr std::int32_t mx = 20, my = 20, npad = 20, n = 10;
  static constexpr std::int64_t m = 500;
  std::vector<std::int32_t> pic = std::vector<std::int32_t>(static_cast<std::size_t>(mx + 1) * (my + 1), 0);
  std::vector<float> zbuffer = std::vector<float>(pic.size(), -9999.0f);
  std::vector<std::int32_t> pad = std::vector<std::int32_t>(npad * npad, 0);
  state::sharedef s;
  std::int32_t ifull = 0, ibase = 1;

  pair_picture() { support::empty_pair_table(s, n, m); }
  raster::scan_images img() { return {pic.data(), zbuffer.data(), pad.data(), mx, my, npad}; }

  // Draws the polygon; returns its pixel count.
  std::int32_t draw(const std::vector<vertex_pix>& v, std::int32_t ics, const std::int32_t* codes = nullptr) {
    raster::pol_t pol{};
    for (std::size_t i = 0; i < v.size(); ++i) pol[i] = v[i];
    const raster::pair_sink sink{s, n, m, ifull, n};
    std::int32_t jarea = -1;
    raster::pf01(img(), pol, static_cast<int>(v.size()), ics, ibase, codes, jarea, sink);
    return jarea;
  }

  std::map<std::pair<int, int>, int> pairs() const { return support::stored_pairs(s, m); }
  std::int32_t at(std::int32_t x, std::int32_t y) const {
    return pic[static_cast<std::size_t>(y) * (mx + 1) + x];
  }
  // Pixels holding id.
  int count(std::int32_t id) const { return static_cast<int>(std::count(pic.begin(), pic.end(), id)); }
};

using pair_counts = std::map<std::pair<int, int>, int>;

const std::vector<vertex_pix> square_a{{3, 3}, {10, 3}, {10, 10}, {3, 10}};
const std::vector<vertex_pix> square_b{{7, 7}, {14, 7}, {14, 14}, {7, 14}};

}  // namespace

// Two overlapping squares: the second reports (-new, owner) once per pixel of
// the 4 x 4 overlap and takes it, with the signs of the ids kept and the pair
// ordered by magnitude; the first, over an empty picture, reports nothing.
TEST(Pf01, OverlapReportsOnePairPerPixel) {
  const struct {
    std::int32_t a, b;
    pair_counts want;
  } cases[] = {
      {1, 2, {{{1, -2}, 16}}},
      {-1, 3, {{{-1, -3}, 16}}},
      {4, -2, {{{2, 4}, 16}}},
      {-5, -6, {{{-5, 6}, 16}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " then " + std::to_string(c.b));
    pair_picture p;
    EXPECT_EQ(p.draw(square_a, c.a), 64);
    EXPECT_TRUE(p.pairs().empty());
    EXPECT_EQ(p.ifull, 0);
    EXPECT_EQ(p.draw(square_b, c.b), 64);
    EXPECT_EQ(p.pairs(), c.want);
    EXPECT_EQ(p.ifull, 1);  // one new entry
    EXPECT_EQ(p.ibase, 3);
    // the overlap is the second square's, the rest of the first stays
    EXPECT_EQ(p.count(c.b), 64);
    EXPECT_EQ(p.count(c.a), 48);
    EXPECT_EQ(p.at(8, 8), c.b);
    EXPECT_EQ(p.at(6, 6), c.a);
    EXPECT_EQ(p.at(11, 11), c.b);
    // no depth image is read or written
    EXPECT_TRUE(std::all_of(p.zbuffer.begin(), p.zbuffer.end(), [](float z) { return z == -9999.0f; }));
  }
}

// The later polygon always takes the pixel: a third square over both reports
// each owner it covers, pixel by pixel.
TEST(Pf01, LaterPolygonTakesEveryOwner) {
  pair_picture p;
  p.draw(square_a, 1);
  p.draw(square_b, 2);
  EXPECT_EQ(p.draw({{5, 5}, {8, 5}, {8, 12}, {5, 12}}, 3), 32);
  // columns 5..8 of rows 5..12: 1 at rows 5..6 (8 pixels) and columns 5..6 of
  // rows 7..10 (8 more); 2 at columns 7..8 of rows 7..12 (12 pixels)
  EXPECT_EQ(p.pairs(), (pair_counts{{{1, -2}, 16}, {{1, -3}, 16}, {{2, -3}, 12}}));
  EXPECT_EQ(p.count(3), 32);
}

// Vertex pixels claimed by the edge codes lie in the row spans already drawn,
// so each one painted reports the polygon meeting itself; code 1 claims none.
TEST(Pf01, PaintedVertexPixelsCountAsSelfViews) {
  const struct {
    std::array<std::int32_t, 4> codes;
    int selfviews;
  } cases[] = {
      {{6, 4, 4, 0}, 4},  // vertices 1 and 2, then 3, then 4
      {{2, 2, 2, 2}, 4},  // each edge its first vertex (the closing edge vertex 1 again)
      {{1, 1, 1, 1}, 0},
      {{0, 0, 0, 4}, 1},  // the closing edge claims vertex nl
  };
  for (const auto& c : cases) {
    pair_picture p;
    p.draw(square_a, 1);
    EXPECT_EQ(p.draw(square_b, 2, c.codes.data()), 64);  // span pixels only
    EXPECT_EQ(p.s.isc[2], c.selfviews);
    EXPECT_EQ(p.pairs(), (pair_counts{{{1, -2}, 16}}));
  }
}

// A polygon off the picture, or wider than the edge work image, is not drawn:
// one line, pixel count 0, no pair, the marker still advances.
TEST(Pf01, PolygonOutsideThePictureIsNotDrawn) {
  const std::vector<vertex_pix> outside[] = {
      {{0, 5}, {6, 5}, {6, 8}},        // column 0
      {{15, 12}, {21, 12}, {18, 16}},  // past the last column
      {{4, 4}, {12, 0}, {9, 9}},       // row 0
  };
  for (const auto& v : outside) {
    pair_picture p;
    p.draw(square_a, 1);
    const std::vector<std::int32_t> before = p.pic;
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.draw(v, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " could not draw polygon\n");
    EXPECT_EQ(p.pic, before);
    EXPECT_TRUE(p.pairs().empty());
    EXPECT_EQ(p.ibase, 3);
  }
}

// An edge code above 12 is warned about once per such edge; the polygon is
// drawn all the same.
TEST(Pf01, EdgeCodeAboveTwelveWarnsGarbage) {
  pair_picture p;
  const std::array<std::int32_t, 4> codes{13, 0, 12, 20};
  testing::internal::CaptureStdout();
  EXPECT_EQ(p.draw(square_a, 1, codes.data()), 64);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " garbage!\n garbage!\n");
  EXPECT_EQ(p.count(1), 64);
}
