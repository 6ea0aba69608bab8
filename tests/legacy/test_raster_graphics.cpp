/*
 * Tests the raster graphics routines on an int picture of (mx + 1) * (my + 1) cells, indexed x +
 * (mx + 1) * y. Colours pack three 5-bit channels. Flat and fan fills are compared pixel by pixel.
 * The z-buffered fills are checked for which surface wins each pixel. Routines that stop are run
 * in a child process and must exit with status 1 and an exact message. scale, scan and save are
 * checked on small scenes and on the written TGA header.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "legacy/raster_graphics.hpp"
#include "support/process.hpp"
#include "support/scratch.hpp"

namespace {

using raster::tri_i;

// Mirrors the picture layout, including row 0 and column 0, which the clipping tests expect to
// stay zero.
struct image {
  std::int32_t mx, my;
  std::vector<std::int32_t> pic;
  image(std::int32_t x, std::int32_t y) : mx(x), my(y), pic(static_cast<std::size_t>(x + 1) * (y + 1), 0) {}
  std::int32_t& at(std::int32_t x, std::int32_t y) { return pic[static_cast<std::size_t>(x) + (mx + 1) * y]; }
  int count(std::int32_t v) const { return static_cast<int>(std::count(pic.begin(), pic.end(), v)); }
};

TEST(Colours, SrgbInvertsJrgb) {
  for (const std::array<std::int32_t, 3>& c : std::vector<std::array<std::int32_t, 3>>{
           {0, 0, 0}, {31, 31, 31}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {17, 3, 30}, {31, 0, 31}}) {
    std::int32_t p = -1;
    raster::jrgb(p, c);
    // For example, (17, 3, 30) packs to 17 * 1024 + 3 * 32 + 30 = 17534.
    EXPECT_EQ(p, 1024 * c[0] + 32 * c[1] + c[2]);
    std::array<std::int32_t, 3> back{};
    raster::srgb(p, back);
    EXPECT_EQ(back, c);
  }
}

TEST(Trian3, FillsRowsBetweenItsEdges) {
  image im(20, 20);
  // The corners (2, 2), (8, 2) and (2, 8) give rows of 7 down to 1 pixels, 28 in all.
  raster::trian3({2, 8, 2}, {2, 2, 8}, 5, im.pic, im.mx, im.my);
  // right triangle: row 2 + k spans columns 2 .. 8 - k
  EXPECT_EQ(im.count(5), 7 + 6 + 5 + 4 + 3 + 2 + 1);
  for (int k = 0; k <= 6; ++k) {
    EXPECT_EQ(im.at(8 - k, 2 + k), 5) << k;
    // The column just right of the hypotenuse stays empty on every row.
    EXPECT_EQ(im.at(9 - k, 2 + k), 0) << k;
  }

  // corners on one row: between its outermost corners
  image flat(20, 20);
  // Columns 3..9 of row 4 give 7 pixels.
  raster::trian3({9, 3, 6}, {4, 4, 4}, 2, flat.pic, flat.mx, flat.my);
  EXPECT_EQ(flat.count(2), 7);
  EXPECT_EQ(flat.at(3, 4), 2);
  EXPECT_EQ(flat.at(9, 4), 2);

  // clipped to columns and rows 1..max; a triangle wholly outside is culled
  image clip(10, 10);
  // The fill is clipped to 1..10, so row 5 runs from column 1 to column 10, and column 0 and row 0
  // stay empty.
  raster::trian3({-5, 15, -5}, {5, 5, 15}, 1, clip.pic, clip.mx, clip.my);
  for (int x = 0; x <= 10; ++x) EXPECT_EQ(clip.at(x, 0), 0);
  EXPECT_EQ(clip.at(0, 5), 0);
  EXPECT_EQ(clip.at(1, 5), 1);
  EXPECT_EQ(clip.at(10, 5), 1);
  image none(10, 10);
  // Every x is above mx = 10, so not one pixel is written.
  raster::trian3({11, 15, 12}, {1, 5, 9}, 1, none.pic, none.mx, none.my);
  EXPECT_EQ(none.count(0), static_cast<int>(none.pic.size()));
}

// The quad covers columns 2..7 and rows 2..6, 30 pixels. polyfa packs (1, 2, 3) as 1024 + 64 + 3 =
// 1091, which is the code pfilc is given directly, so both pictures must match exactly.
TEST(FanFills, PolyfaAndPfilcCoverAQuad) {
  const std::vector<float> xp{2.0f, 7.0f, 7.0f, 2.0f}, yp{2.0f, 2.0f, 6.0f, 6.0f};
  image a(10, 10), b(10, 10);
  raster::polyfa(xp, yp, 4, {1, 2, 3}, a.pic, a.mx, a.my);
  raster::pfilc(xp, yp, 4, 1091, b.pic, b.mx, b.my);
  EXPECT_EQ(a.count(1024 + 64 + 3), 6 * 5);
  EXPECT_EQ(a.pic, b.pic);
}

TEST(Polyfb, ShadedFillKeepsTheNearerSurface) {
  image im(12, 12);
  // The z-buffer starts far below any depth, so the first fill takes every pixel it covers.
  std::vector<float> zb(im.pic.size(), -1e9f);
  rng::uniform gen;
  const std::vector<std::array<std::int32_t, 3>> red(4, {31, 0, 0}), blue(4, {0, 0, 31});
  const std::vector<float> xp{2, 10, 10, 2}, yp{2, 2, 10, 10};
  raster::polyfb(xp, yp, std::vector<float>{1, 1, 1, 1}, 4, im.pic, im.mx, im.my, red, zb, gen);
  const int covered = im.count(31 * 1024);
  // Columns and rows 2..10 give 9 * 9 pixels of packed red.
  EXPECT_EQ(covered, 9 * 9);
  // a farther quad changes nothing, a nearer one takes every pixel
  raster::polyfb(xp, yp, std::vector<float>{0, 0, 0, 0}, 4, im.pic, im.mx, im.my, blue, zb, gen);
  EXPECT_EQ(im.count(31 * 1024), covered);
  raster::polyfb(xp, yp, std::vector<float>{2, 2, 2, 2}, 4, im.pic, im.mx, im.my, blue, zb, gen);
  EXPECT_EQ(im.count(31), covered);
  // two vertices draw nothing
  image two(12, 12);
  // Called with only two vertices, polyfb writes nothing.
  raster::polyfb(xp, yp, std::vector<float>{5, 5}, 2, two.pic, two.mx, two.my, blue, zb, gen);
  EXPECT_EQ(two.count(0), static_cast<int>(two.pic.size()));
}

TEST(Trian9, DitheredChannelsStayInRange) {
  image im(40, 40);
  std::vector<float> zb(im.pic.size(), -1e9f);
  rng::uniform gen;
  raster::trian9({1, 40, 1}, {1, 1, 40}, im.pic, im.mx, im.my, zb, {{{0, 31, 16}, {31, 0, 16}, {31, 31, 31}}},
                 {0, 0, 0}, gen);
  int drawn = 0;
  for (std::int32_t v : im.pic) {
    if (v == 0) continue;
    ++drawn;
    std::array<std::int32_t, 3> c{};
    raster::srgb(v, c);
    for (std::int32_t ch : c) EXPECT_TRUE(ch >= 0 && ch <= 31) << v;
  }
  // The right triangle with 40-pixel legs covers 40 + 39 + ... + 1 = 820 pixels.
  EXPECT_EQ(drawn, 40 * 41 / 2);
}

TEST(Triadd, SumsTheRowSpans) {
  raster::row_table t;
  t.col[3] = {5, 2};
  t.col[4] = {2, 2};
  t.col[5] = {1, 9};
  std::int32_t n = 0;
  // Each span counts its pixels inclusively in either order: {5, 2} gives 4, {2, 2} gives 1 and
  // {1, 9} gives 9.
  raster::triadd(3, 5, t, n);
  EXPECT_EQ(n, 4 + 1 + 9);
}

TEST(LegacyStops, EachStopEndsWithItsMessage) {
  std::vector<std::int16_t> p16(10);
  // Rows 0..965 of width 11, enough for the my = 965 calls that must stop.
  std::vector<std::int32_t> p32(11 * 966);
  std::vector<float> zb(p32.size());
  const std::vector<float> xs(5, 1.0f);
  const std::vector<std::array<std::int32_t, 3>> cols(5);
  rng::uniform gen;
  std::int32_t n = 0;
  const std::vector<std::pair<std::function<void()>, std::string>> rows = {
      {[&] { raster::line(1, 1, 2, 2, 1, 1, p16); }, "subroutine line - not adjusted for MXPIC,MYPIC\n"},
      {[&] { raster::point(1, 1, 1, 1, p16); }, "subroutine point - not adjusted for MXPIC,MYPIC\n"},
      {[&] { raster::polyf1(xs, xs, 3, 1, p32, 10, 10, n); }, " not modified for pic\n"},
      {[&] {
         raster::trian4({1, 2, 3}, {1, 2, 3}, 1, p16, n);
       },
       "not ready for pic\n"},
      {[&] { raster::scale1(); }, "not ready for pic\n"},
      {[&] { raster::polyfb(xs, xs, xs, 5, p32, 10, 10, cols, zb, gen); },
       "cannot handle more than 4 vertices...\n"},
      {[&] {
         raster::trian3({1, 2, 3}, {1, 2, 3}, 1, p32, 10, 965);
       },
       "MYPIC too large\n"},
      {[&] {
         raster::trian9({1, 2, 3}, {1, 2, 3}, p32, 10, 965, zb, {}, {}, gen);
       },
       "MYPIC too large\n"},
  };
  for (const auto& [body, message] : rows) {
    // Each body runs in a child process, so the stop ends only the child.
    const auto e = support::run_child(body);
    EXPECT_EQ(e.status, 1) << message;
    EXPECT_EQ(e.err, message);
  }
  // 964 rows are still accepted
  raster::trian3({1, 2, 3}, {1, 2, 3}, 1, p32, 10, 964);
}

// The box spans x 10..14, y -3..1 and z 0..2. Its centre is (12, -1, 1), and its radius is the
// half diagonal sqrt(2^2 + 2^2 + 1^2) = 3. Zero-based, zpoint names vertices 1, 2, 3, 8 and 4.
TEST(Scale, CentresTheSceneInTheWindow) {
  // a box scene off the origin; zpoint names vertices 1..8
  std::vector<state::point3> za(9);
  int k = 1;
  for (float x : {10.0f, 14.0f})
    for (float y : {-3.0f, 1.0f})
      for (float z : {0.0f, 2.0f}) za[k++] = {x, y, z};
  std::vector<std::int32_t> zpoint{0, 1, 2, 3, 8, 4};
  float a, b, c, d, dist, delx, dely;
  state::point3 xvw{};
  raster::scale(a, b, c, d, xvw, dist, za, zpoint, 5, delx, dely);
  const float rad = std::sqrt(4.0f + 4.0f + 1.0f);
  EXPECT_EQ(xvw, (state::point3{12.0f, -1.0f, 1.0f}));
  EXPECT_FLOAT_EQ(dist, rad);
  EXPECT_FLOAT_EQ(delx, 2 * rad);
  // With rad = 3 this is min(464 / 7.8, 489 / 6), about 59.5, so the vertical bound decides.
  EXPECT_FLOAT_EQ(a, std::min(464.0f / (2 * rad * 1.3f), 489.0f / (2 * rad)));
  EXPECT_FLOAT_EQ(c, 1.3f * a);
  // the scene's circle fits the 491 x 466 window around its centre
  EXPECT_FLOAT_EQ(b, 245.5f);
  EXPECT_FLOAT_EQ(d, 233.0f);
  EXPECT_LE(b + a * rad, 491.0f);
  EXPECT_GE(b - a * rad, 0.0f);
  EXPECT_LE(d + c * rad, 466.0f);
  EXPECT_GE(d - c * rad, 0.0f);
}

TEST(Scan, FindsEqualPointsAndAppendsNewOnes) {
  std::vector<state::point3> za(4);
  std::vector<std::int32_t> ncol(4), zpoint(6);
  std::int32_t jza = 0;
  // The third call repeats the first point, so slot 3 reuses point 1 and jza stays at 2.
  raster::scan(7, ncol, {1, 2, 3}, za, zpoint, 1, jza, 1, 3);
  raster::scan(8, ncol, {4, 5, 6}, za, zpoint, 1, jza, 2, 3);
  raster::scan(9, ncol, {1, 2, 3}, za, zpoint, 1, jza, 3, 3);
  EXPECT_EQ(jza, 2);
  EXPECT_EQ(zpoint, (std::vector<std::int32_t>{0, 1, 2, 1, 0, 0}));
  // ncol[2] holds the id from the call that created point 2.
  EXPECT_EQ(ncol[2], 8);
  // below jza0 no match is sought
  raster::scan(5, ncol, {1, 2, 3}, za, zpoint, 2, jza, 4, 3);
  EXPECT_EQ(zpoint[4], 3);
  // za has slots 0..3, so a fourth new point stops the child with "jza>".
  const auto e = support::run_child([&] { raster::scan(1, ncol, {0, 0, 9}, za, zpoint, 1, jza, 5, 3); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "jza>\n");
}

class Save : public support::scratch_dir_test {};

// XXX becomes the zero-padded file number, so 7 gives pic007.tga. isize is the file size in KiB,
// rounded to nearest by the + 512.
TEST_F(Save, WritesTheWindowUnderTheNumberedName) {
  image im(600, 500);
  im.at(3, 2) = 1057;
  std::int32_t isize = -1;
  auto o = support::run([&] { raster::save("picXXX.tga", 7, im.pic, im.mx, im.my, isize, -4, 0, 1000, 10); });
  EXPECT_EQ(o.out.rfind("file = pic007.tga, \nfile size = ", 0), 0u);
  EXPECT_EQ(isize, static_cast<std::int32_t>((std::filesystem::file_size("pic007.tga") + 512) / 1024));
  // header: origin (0, 0), width cut to 512, height 10
  const std::string f = support::slurp("pic007.tga");
  ASSERT_GE(f.size(), 18u);
  // The width is read from header bytes 12..13, little-endian.
  EXPECT_EQ(static_cast<unsigned char>(f[12]) | static_cast<unsigned char>(f[13]) << 8, 512);
  EXPECT_EQ(static_cast<unsigned char>(f[14]), 10);

  // With these window values the image has zero length, and save prints a notice instead of
  // writing the file.
  o = support::run([&] { raster::save("picXXX.tga", 12, im.pic, im.mx, im.my, isize, 520, 0, 5, 5); });
  EXPECT_EQ(o.out, "pic012.tga  has zero length; not written.\n");
  EXPECT_FALSE(std::filesystem::exists("pic012.tga"));
}

}  // namespace
