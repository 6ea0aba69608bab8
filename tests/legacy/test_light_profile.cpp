/*
 * Tests the shadow rasteriser and light profile routines against hand-worked pictures. drlin marks
 * edge cells on a pad, and pf00 fills between the outermost marks. projpol casts one polygon along
 * the sun onto the picture, wrapping pieces that cross a border, and the piece functions cut,
 * split and drag those pieces. light1 writes one light value per level to light.dat. The
 * light_scene fixture builds a sharedef whose polygons sit from index 1 on, so tests can read ids
 * back from pic. The Light fixture runs in a scratch directory: it writes ref.in first, then reads
 * light.dat after light1 returns.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "legacy/edge_marker_scan.hpp"
#include "legacy/light_profile.hpp"
#include "support/process.hpp"
#include "support/scratch.hpp"

namespace {

using raster::vertex_pix;

// A scene of polygons on an n x n picture with the pixel mapping x = u, y = v.
struct light_scene {
  state::sharedef s;
  // Slot 0 of za, zpoint, nlist and skips is a filler, so polygon k's vertices follow in order,
  // and ind[k] names its last vertex. The vertex count of polygon k is kept in nlist at that last
  // vertex, and its other vertices get 1. For two squares: za has 9 entries, ind = {0, 4, 8}, and
  // nlist = {1, 1, 1, 1, 4, 1, 1, 1, 4}. pic holds rows and columns 0..n, so it has (n + 1)^2
  // cells, while pad has n * n.
  explicit light_scene(std::int32_t n, const std::vector<std::vector<state::point3>>& polys) {
    s.mxpic = s.mypic = s.npad = n;
    state::assign(s.pic, static_cast<std::int64_t>(n + 1) * (n + 1), 0);
    state::assign(s.pad, static_cast<std::int64_t>(n) * n, 0);
    s.ind.assign(polys.size() + 1, 0);
    s.pcenter.assign(polys.size() + 1, {0, 0, 0});
    s.za.assign(1, {0, 0, 0});
    s.zpoint.assign(1, 0);
    s.nlist.assign(1, 1);
    s.skips.assign(1, 0);
    for (std::size_t k = 1; k <= polys.size(); ++k) {
      state::point3 c{0, 0, 0};
      for (const state::point3& p : polys[k - 1]) {
        s.za.push_back(p);
        s.zpoint.push_back(static_cast<std::int32_t>(s.za.size() - 1));
        s.nlist.push_back(1);
        s.skips.push_back(0);
        // Each coordinate is divided by the vertex count before it is added, so c ends as the
        // mean. For square(10, 10, 19, 19, 5) the centre is (14.5, 14.5, 5).
        for (int q = 0; q < 3; ++q) c[q] += p[q] / static_cast<float>(polys[k - 1].size());
      }
      s.ind[k] = static_cast<std::int32_t>(s.za.size() - 1);
      s.nlist.back() = static_cast<std::int32_t>(polys[k - 1].size());
      s.pcenter[k] = c;
    }
    // Leaves skips four entries longer than za.
    s.skips.resize(s.skips.size() + 4, 0);
  }
  // Counts only rows and columns 1..n, so anything in row 0 or column 0 is ignored.
  int covered() const {
    int n = 0;
    for (std::int32_t y = 1; y <= s.mypic; ++y)
      for (std::int32_t x = 1; x <= s.mxpic; ++x) n += s.pic[state::pixel(s.mxpic, x, y)] != 0;
    return n;
  }
  std::int32_t id(std::int32_t x, std::int32_t y) const { return s.pic[state::pixel(s.mxpic, x, y)]; }
  // ibase is local and starts at 1 on every call, and only the captured standard output is
  // returned.
  std::string project(std::int32_t i, const state::point3& sun, float z) {
    std::int32_t ibase = 1;
    return support::run([&] { raster::projpol(s, i, sun, z, {}, ibase); }).out;
  }
};

// Horizontal square with corners (x0, y0) and (x1, y1) at height z.
std::vector<state::point3> square(float x0, float y0, float x1, float y1, float z) {
  // Corners in order around the square, counterclockwise when x1 > x0 and y1 > y0.
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// Draws each edge on a 6 x 6 pad. The marked count must equal the listed cells, so no cell is
// missed or marked twice. Both end cells hold -7 whatever the marker is.
TEST(Drlin, MarksEveryCellOfTheEdge) {
  struct row {
    std::int32_t x1, y1, x2, y2;
    std::vector<std::pair<int, int>> cells;  // cells marked in order; first and last are the ends
  };
  const std::vector<row> rows = {
      {2, 2, 5, 2, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {3, 5, 3, 2, {{3, 5}, {3, 4}, {3, 3}, {3, 2}}},
      {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {1, 1, 5, 3, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}},  // halves toward the start
      {1, 1, 2, 5, {{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
  };
  for (const row& r : rows) {
    // Both signs of the marker are tried, because the ends are -7 in either case while the inner
    // cells take the marker as given.
    for (const std::int32_t marker : {7, -7}) {
      std::vector<std::int32_t> pad(36, 0);
      raster::drlin(r.x1, r.y1, marker, r.x2, r.y2, pad.data(), 6);
      int marked = 0;
      for (std::int32_t v : pad) marked += v != 0;
      EXPECT_EQ(marked, static_cast<int>(r.cells.size())) << r.x2 << "," << r.y2;
      for (std::size_t k = 0; k < r.cells.size(); ++k) {
        const bool end = k == 0 || k + 1 == r.cells.size();
        EXPECT_EQ(pad[state::pad_cell(6, r.cells[k].first, r.cells[k].second)], end ? -7 : marker)
            << r.x2 << "," << r.y2 << " cell " << k;
      }
    }
  }
}

// The rectangle spans columns 3..8 and rows 3..7, so 6 * 5 = 30 pixels. Each call to pf00 advances
// ibase by one.
TEST(Pf00, FillsBetweenOutermostMarksAndPrintsItsCount) {
  light_scene sc(20, {});
  const raster::scan_images img = raster::images_of(sc.s, sc.s.pic);
  std::int32_t ibase = 1, jarea = 0;
  const raster::pol_t pol{vertex_pix{3, 3}, {8, 3}, {8, 7}, {3, 7}};
  const std::int32_t codes[4] = {0, 1, 13, 0};
  // Output is captured so both the printed line and the printed count can be compared.
  const auto o = support::run([&] { raster::pf00(img, pol, 4, 9, ibase, codes, jarea); });
  EXPECT_EQ(jarea, 30);
  EXPECT_EQ(sc.covered(), 30);
  EXPECT_EQ(ibase, 2);
  EXPECT_EQ(o.out, " garbage!\n 30\n");

  // off the picture or wider than the edge work image: nothing drawn
  for (const raster::pol_t& off :
       {raster::pol_t{vertex_pix{0, 3}, {4, 3}, {4, 6}}, raster::pol_t{vertex_pix{3, 3}, {21, 3}, {3, 6}}}) {
    // jarea is preset to -1, so a result of 0 shows that pf00 reset it and did not leave it alone.
    jarea = -1;
    support::run([&] { raster::pf00(img, off, 3, 4, ibase, nullptr, jarea); });
    EXPECT_EQ(jarea, 0);
  }
  // Both rejected polygons still advanced ibase, taking it from 2 to 4.
  EXPECT_EQ(ibase, 4);
  // The earlier 30 pixels are untouched by the rejected polygons.
  EXPECT_EQ(sc.covered(), 30);
}

// With the sun at (0, 0, 1) the shadow is the polygon's x-y footprint whatever its heights or the
// level z. The 10..19 square therefore covers 10 * 10 = 100 pixels with id 1, and the triangle's
// corners keep their own pixels.
TEST(Projpol, ZenithSunGivesTheVerticalProjection) {
  light_scene sc(40, {square(10, 10, 19, 19, 5.0f), {{5, 30, 8.0f}, {15, 30, 2.0f}, {5, 38, 3.0f}}});
  sc.project(1, {0, 0, 1}, 0.0f);
  sc.project(2, {0, 0, 1}, -3.0f);
  int square_px = 0;
  for (std::int32_t y = 10; y <= 19; ++y)
    for (std::int32_t x = 10; x <= 19; ++x) square_px += sc.id(x, y) == 1;
  EXPECT_EQ(square_px, 100);
  // The pixels just outside each side of the square stay empty.
  EXPECT_EQ(sc.id(9, 10) + sc.id(20, 19) + sc.id(10, 20), 0);
  EXPECT_EQ(sc.id(5, 30), 2);
  EXPECT_EQ(sc.id(15, 30), 2);
  EXPECT_EQ(sc.id(5, 38), 2);
  EXPECT_EQ(sc.id(16, 30), 0);

  // a slanted sun moves the shadow by the height over the sun's cosine
  light_scene slant(40, {square(10, 10, 19, 19, 5.0f)});
  slant.project(1, {0.6f, 0, 0.8f}, 0.0f);  // 6.25 m of fall: 3.75 pixels to lower x
  EXPECT_EQ(slant.covered(), 100);
  // The square moves from 10..19 to about 6.25..15.25 in x, so column 6 is covered and column 16
  // is not.
  EXPECT_EQ(slant.id(6, 10), 1);
  EXPECT_EQ(slant.id(15, 19), 1);
  EXPECT_EQ(slant.id(16, 15), 0);
}

// Shadows wrap with period 40. Part of square(-4, ...) lands at columns -4 + 40 = 36 and on, and a
// square 40 away lands on its own image.
TEST(Projpol, ShadowsCrossingABorderReappearOpposite) {
  struct row {
    std::vector<state::point3> poly;
    std::vector<std::pair<int, int>> inside;  // pixels the shadow covers
  };
  const std::vector<row> rows = {
      {square(-4, 10, 5, 19, 1), {{1, 10}, {5, 19}, {36, 10}, {40, 19}}},   // left border
      {square(36, 10, 45, 19, 1), {{1, 10}, {5, 19}, {36, 10}, {40, 19}}},  // right border
      {square(10, -4, 19, 5, 1), {{10, 1}, {19, 5}, {10, 36}, {19, 40}}},   // bottom border
      {square(-4, -4, 5, 5, 1), {{1, 1}, {40, 40}, {1, 40}, {40, 1}}},      // a corner: four pieces
      {square(50, 10, 59, 19, 1), {{10, 10}, {19, 19}}},                    // a whole period away
  };
  for (const row& r : rows) {
    light_scene sc(40, {r.poly});
    sc.project(1, {0, 0, 1}, 0.0f);
    // the same 100 pixels as away from the border, up to the pixels along the cut
    EXPECT_NEAR(sc.covered(), 100, 10) << r.poly[0][0] << "," << r.poly[0][1];
    for (const auto& [x, y] : r.inside) EXPECT_EQ(sc.id(x, y), 1) << x << "," << y;
    // (20, 25) lies away from every shadow in the table.
    EXPECT_EQ(sc.id(20, 25), 0);
  }
}

// With a width of 40, the left cut keeps x 1..5 and shifts the part left of column 1 by +40, so -3
// becomes 37.
TEST(Pieces, CutsAndSplits) {
  // left border cut: kept part at column 1 on, cut-off part moved by the width
  raster::piece_table p{{{-3, 2}, {5, 2}, {5, 6}, {-3, 6}}};
  raster::cutxmin(p, 0, 40, 40);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].size(), 4u);
  EXPECT_EQ(p[1].size(), 4u);
  for (const vertex_pix& v : p[0]) EXPECT_TRUE(v.x >= 1 && v.x <= 5);
  for (const vertex_pix& v : p[1]) EXPECT_TRUE(v.x >= 37 && v.x <= 40) << v.x;

  // no crossing: nothing changes
  raster::piece_table q{{{2, 2}, {5, 2}, {5, 6}}};
  raster::cutxmax(q, 0, 40, 40);
  raster::cutymin(q, 0, 40, 40);
  raster::cutymax(q, 0, 40, 40);
  EXPECT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].size(), 3u);

  // six vertices: 1..4 kept, 1, 4, 5, 6 appended
  raster::piece_table h{{{1, 1}, {2, 1}, {3, 2}, {3, 3}, {2, 4}, {1, 3}}};
  raster::cutpoly(h, 0);
  ASSERT_EQ(h.size(), 2u);
  // Encodes each vertex as x * 10 + y, so (3, 2) reads 32.
  auto xs = [](const raster::light_piece& piece) {
    std::vector<int> v;
    for (const vertex_pix& p : piece) v.push_back(p.x * 10 + p.y);
    return v;
  };
  EXPECT_EQ(xs(h[0]), (std::vector<int>{11, 21, 32, 33}));
  EXPECT_EQ(xs(h[1]), (std::vector<int>{11, 33, 24, 13}));

  // drag: the first vertex into the picture, the rest by the same periods
  raster::light_piece d{{-85, 45}, {-80, 50}};
  raster::drag(d, 40, 40);
  EXPECT_EQ(xs(d), (std::vector<int>{35 * 10 + 5, 40 * 10 + 10}));
}

// The hexagon spans x 5..25. It is drawn as two filled pieces, and pf00 prints one count line for
// each piece.
TEST(Projpol, SixVertexShadowIsFilledAsTwoPieces) {
  light_scene sc(40, {{{10, 10, 1}, {20, 10, 1}, {25, 15, 1}, {20, 20, 1}, {10, 20, 1}, {5, 15, 1}}});
  const std::string out = sc.project(1, {0, 0, 1}, 0.0f);
  // one pixel count line per filled piece
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
  EXPECT_EQ(sc.id(15, 15), 1);
  EXPECT_EQ(sc.id(6, 15), 1);
  EXPECT_EQ(sc.id(24, 15), 1);
  EXPECT_EQ(sc.id(4, 15), 0);
}

// Runs in a scratch directory, because light1 reads ref.in and writes light.dat in the working
// directory.
class Light : public support::scratch_dir_test {
 protected:
  static void write_ref() {
    std::ofstream f("ref.in", std::ios::binary);
    f << "1\r\n2\r\n0.2 9\r\n500 9\r\n";
  }
  static std::vector<float> lights() {
    std::ifstream f("light.dat", std::ios::binary);
    std::vector<float> v;
    for (std::string line; std::getline(f, line);) {
      // Every line of light.dat must end with a carriage return, and the number after "light =" is
      // taken as that level's light.
      EXPECT_EQ(line.back(), '\r');
      v.push_back(std::stof(line.substr(line.find("light =") + 7)));
    }
    return v;
  }
};

// The expected 475 in the comment below uses the 0.2 and 500 written to ref.in. The first level
// gets the full 500 because no shadow reaches it. The printed specpart, 0.9375, is the lit share
// 1500 / 1600.
TEST_F(Light, OneSquareGivesTheLightComputedByHand) {
  write_ref();
  // 100 of 1600 pixels in shadow below 4.5 m: ((1 - 0.2) * 1500 / 1600 + 0.2) * 500 = 475
  light_scene sc(40, {square(10, 10, 19, 19, 4.5f)});
  const auto o = support::run([&] { raster::light1(sc.s, 1, {0, 0, 1}, 10.0f, {}); });
  ASSERT_FALSE(o.end);
  const std::vector<float> v = lights();
  ASSERT_EQ(v.size(), 10u);
  EXPECT_FLOAT_EQ(v[0], 500.0f);
  for (std::size_t i = 1; i < 10; ++i) EXPECT_FLOAT_EQ(v[i], 475.0f) << i;
  EXPECT_EQ(o.out.rfind(" will compute light for 10", 0), 0u);
  EXPECT_NE(o.out.find("Computing light at level 10\n"), std::string::npos);
  EXPECT_NE(o.out.find("specpart = 0.9375"), std::string::npos);
}

// The slanted polygon runs from z 3 to z 5, so its centre is at 4. The level at 4 still reads 500,
// and only from the level at 3 down does the light drop.
TEST_F(Light, ACentreExactlyAtALevelCastsNoShadowThere) {
  write_ref();
  // levels at 5, 4, 3, ..; the polygon's centre lies at 4
  light_scene sc(40, {{{10, 10, 3.0f}, {19, 10, 3.0f}, {19, 19, 5.0f}, {10, 19, 5.0f}}});
  support::run([&] { raster::light1(sc.s, 1, {0, 0, 1}, 10.0f, {}); });
  const std::vector<float> v = lights();
  ASSERT_EQ(v.size(), 10u);
  EXPECT_FLOAT_EQ(v[0], 500.0f);
  EXPECT_FLOAT_EQ(v[1], 500.0f);
  EXPECT_LT(v[2], 500.0f);
}

// A sun of (1, 0, 0) has a zero third component. light1 ends the child process with status 1 and
// names that component on standard error.
TEST_F(Light, ASunOnTheHorizonStops) {
  write_ref();
  light_scene sc(40, {square(10, 10, 19, 19, 4.5f)});
  const auto e = support::run_child([&] { raster::light1(sc.s, 1, {1, 0, 0}, 10.0f, {}); });
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find("sun(3) = 0"), std::string::npos);
}

}  // namespace
