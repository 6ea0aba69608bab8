#include "raster/element_scan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas.hpp"

using raster::vertex_pix;
using rastertest::canvas;
using rastertest::lone3;
using rastertest::lone4;

namespace {

// What one element scan leaves: the polygon's count and the element's own.
struct sub_drawn : rastertest::drawn {
  std::int32_t painted = 0;  // every pixel the element paints
};

// A canvas with its sub-element image.
struct sub_canvas : canvas {
  std::vector<std::int16_t> pic_sub;
  bool draw_sub = true;

  explicit sub_canvas(std::int32_t res) : canvas(res), pic_sub(pic.size(), 0) {}

  sub_drawn draw_sub_el(const std::vector<vertex_pix>& v, std::int32_t ics, std::int32_t area,
                        std::int16_t code, std::array<std::int32_t, 4> codes = lone4,
                        std::array<float, 4> zp = {0, 0, 0, 0}) {
    raster::pol_t pol{};
    for (std::size_t i = 0; i < v.size(); ++i) pol[i] = v[i];
    sub_drawn r;
    r.ifarea1 = area;
    raster::pf00newsub(img(), {pic_sub.data(), draw_sub}, pol, zp, static_cast<int>(v.size()), ics, ibase,
                       r.jarea, r.painted, {1, 1, 1, 1}, codes.data(), r.outside, r.ifarea1, code);
    return r;
  }

  // The codes of columns x0..x1, rows y0..y1: '.' for 0, the digit of 1..9,
  // '-' for a negative code.
  std::vector<std::string> codes(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) const {
    std::vector<std::string> g;
    for (std::int32_t y = y0; y <= y1; ++y) {
      std::string s;
      for (std::int32_t x = x0; x <= x1; ++x) {
        const int v = pic_sub[at(x, y)];
        s += v == 0 ? '.' : v < 0 ? '-' : static_cast<char>('0' + v);
      }
      g.push_back(s);
    }
    return g;
  }
};

}  // namespace

// Horizontal edges of an element are sparse: the bottom edge over columns
// 10..16 draws 11, 13 and 15 and the scan starts one row higher; the top
// edge draws 12 and 14 and the top row is not scanned. A top edge of three
// columns draws nothing at all.
TEST(Pf00newsub, SparseHorizontalEdges) {
  sub_canvas c(20);
  const auto r = c.draw_sub_el({{10, 3}, {16, 3}, {16, 7}, {10, 7}}, 4, 24, 7);
  EXPECT_EQ(r.jarea, 3 + 21 + 2 + 1);
  const std::vector<std::string> want = {
      ".........",  // row 2
      ".77.7.7..",  // row 3: vertex 1 at column 10, then 11, 13, 15
      ".7777777.",
      ".7777777.",
      ".7777777.",
      "...7.7...",  // row 7: columns 12 and 14
      ".........",
  };
  EXPECT_EQ(c.codes(9, 17, 2, 8), want);
  EXPECT_EQ(c.grid(9, 17, 2, 8), std::vector<std::string>({
                                     ".........",
                                     ".44.4.4..",
                                     ".4444444.",
                                     ".4444444.",
                                     ".4444444.",
                                     "...4.4...",
                                     ".........",
                                 }));

  sub_canvas n(20);
  const auto s = n.draw_sub_el({{10, 3}, {12, 3}, {12, 6}, {10, 6}}, 4, 9, 7);
  EXPECT_EQ(s.jarea, 1 + 6 + 0 + 1);
  EXPECT_EQ(n.codes(9, 13, 2, 7), std::vector<std::string>({
                                      ".....",
                                      ".77..",  // bottom edge: column 11 only
                                      ".777.",
                                      ".777.",
                                      ".....",  // row 6: the three-column top edge draws nothing
                                      ".....",
                                  }));
}

// A row span ends one column before a rightmost end mark; a row whose only
// mark is an end mark draws nothing.
TEST(Pf00newsub, SpansStopBeforeARightEndMark) {
  sub_canvas c(16);
  const auto r = c.draw_sub_el({{6, 2}, {10, 6}, {6, 10}}, 2, 16, -4, lone3);
  EXPECT_EQ(r.jarea, 2 + 3 + 4 + 4 + 4 + 3 + 2 + 1);
  const std::vector<std::string> want = {
      "-....",  // row 2: vertex 1 only
      "--...",
      "---..",
      "----.",
      "----.",  // row 6: the end mark at column 10 is left out
      "----.",
      "---..",
      "--...",
      ".....",  // row 10: a lone end mark
  };
  EXPECT_EQ(c.codes(6, 10, 2, 10), want);
}

// The code goes with the pixel: it is written where the element takes the
// pixel (span and edge pixels that pass the depth test; the vertex rule's
// pixel, which takes no test), never under a nearer polygon, and only while
// the sub-element image is drawn. Span pixels that the polygon already holds
// are not counted again for the polygon; pixels of other polygons are. The
// element's own count takes every pixel it paints, over an earlier element
// of its polygon too, so that its lit pixels never outnumber it.
TEST(Pf00newsub, CodesFollowTheDepthTestAndCountsSkipOwnPixels) {
  const std::vector<vertex_pix> el{{10, 3}, {16, 3}, {16, 7}, {10, 7}};
  const std::vector<std::string> whole = {
      ".33.3.3..", ".3333333.", ".3333333.", ".3333333.", "...3.3...",
  };
  struct owner_case {
    const char* what;
    std::int32_t owner;  // id filling the picture, 0 for none
    float depth;         // its depth; the element lies at depth 0
    std::vector<std::string> codes;
  } cases[] = {
      {"empty picture", 0, -9999.0f, whole},
      {"owner farther", 9, -100.0f, whole},
      {"owner nearer", 9, 100.0f, {".3.......", ".........", ".........", ".........", "........."}},
  };
  for (const auto& oc : cases) {
    SCOPED_TRACE(oc.what);
    sub_canvas c(20);
    std::fill(c.pic.begin(), c.pic.end(), oc.owner);
    std::fill(c.zbuffer.begin(), c.zbuffer.end(), oc.depth);
    const auto r = c.draw_sub_el(el, 4, 24, 3);
    EXPECT_EQ(r.jarea, 27);  // every pixel counted, visible or not
    EXPECT_EQ(r.painted, 27);
    EXPECT_EQ(c.codes(9, 17, 3, 7), oc.codes);
    if (oc.owner == 0) continue;
    const bool behind = oc.depth > 0.0f;
    for (int y = 0; y <= 20; ++y)
      for (int x = 0; x <= 20; ++x) {
        // a pixel holds the element's code exactly where the element holds it
        EXPECT_EQ(c.pic_sub[c.at(x, y)] == 3, c.id(x, y) == 4) << x << "," << y;
        if (behind) EXPECT_EQ(c.z(x, y), 100.0f);
      }
    if (behind) EXPECT_EQ(c.id(10, 3), 4);  // vertex 1 is painted regardless
  }
  {
    sub_canvas c(20);
    const auto first = c.draw_sub_el(el, 4, 24, 3);
    EXPECT_EQ(first.painted, first.jarea);
    // the same element again at the same depth: the tie leaves every tested
    // pixel with the earlier element, only the vertex rule's pixel changes
    const auto again = c.draw_sub_el(el, 4, 24, 5);
    EXPECT_EQ(again.jarea, 3 + 2 + 1);  // edges and vertex count, the spans' own pixels do not
    EXPECT_EQ(again.painted, 27);       // for the element they all count
    EXPECT_EQ(c.codes(9, 17, 3, 7)[0], ".53.3.3..");
    EXPECT_EQ(c.codes(9, 17, 3, 7)[2], ".3333333.");
    // nearer, it takes them all
    const auto nearer = c.draw_sub_el(el, 4, 24, 5, lone4, {1, 1, 1, 1});
    EXPECT_EQ(nearer.jarea, 3 + 2 + 1);
    EXPECT_EQ(nearer.painted, 27);
    EXPECT_EQ(c.codes(9, 17, 3, 7), std::vector<std::string>({
                                        ".55.5.5..",
                                        ".5555555.",
                                        ".5555555.",
                                        ".5555555.",
                                        "...5.5...",
                                    }));
    // half over the nearer element, half over empty pixels
    const auto shifted = c.draw_sub_el({{13, 3}, {19, 3}, {19, 7}, {13, 7}}, 4, 24, 6);
    EXPECT_EQ(shifted.painted, 27);
    EXPECT_EQ(shifted.jarea, 3 + 2 + 1 + 3 * 3);  // columns 17 to 19 of the three span rows are new
    EXPECT_EQ(c.codes(9, 19, 3, 7)[2], ".5555555666");
  }
  {
    sub_canvas c(20);
    c.draw_sub = false;
    const auto r = c.draw_sub_el(el, 4, 24, 3);
    EXPECT_EQ(r.jarea, 27);
    EXPECT_EQ(r.painted, 27);
    for (auto v : c.pic_sub) ASSERT_EQ(v, 0);
  }
}

// Small elements write their code at every pattern pixel they paint; a
// pixel already holding the polygon is left alone in both images.
TEST(Pf00newsub, SmallElementPixels) {
  sub_canvas c(20);
  const std::vector<vertex_pix> q{{10, 10}, {12, 10}, {12, 12}, {11, 11}};  // centre (11, 11) on vertex 4
  const auto first = c.draw_sub_el(q, 4, 5, 2);
  EXPECT_EQ(first.jarea, 4);
  EXPECT_EQ(c.codes(10, 12, 10, 12), std::vector<std::string>({"2.2", ".2.", "..2"}));
  const auto again = c.draw_sub_el(q, 4, 5, 6);
  EXPECT_EQ(again.jarea, 0);
  EXPECT_EQ(again.painted, 0);  // the pixels left alone are not the element's
  EXPECT_EQ(c.codes(10, 12, 10, 12), std::vector<std::string>({"2.2", ".2.", "..2"}));

  sub_canvas o(20);
  const auto r = o.draw_sub_el({{0, 0}, {1, 0}, {0, 1}}, 4, 1, 2, lone3);
  EXPECT_TRUE(r.outside);
  for (auto v : o.pic_sub) ASSERT_EQ(v, 0);
}
