// Golden outputs of the legacy raster graphics: the one-colour and shaded
// triangle fills, the fan fills, the row-table walkers and their pixel sum,
// colour packing, the routines that stop at once, the picture-window writer
// (a TGA file), the early scene scale and the vertex de-duplication step.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/random.hpp"
#include "legacy/raster_graphics.hpp"
#include "support/golden.hpp"
#include "support/scratch.hpp"

namespace {

using raster::tri_i;

class GoldenRasterGraphics : public support::scratch_dir_test {};

// An id image of (0:mx, 0:my), columns fastest.
struct image {
  std::int32_t mx, my;
  std::vector<std::int32_t> pic;
  image(std::int32_t x, std::int32_t y) : mx(x), my(y), pic(static_cast<std::size_t>(x + 1) * (y + 1), 0) {}
  void into(support::digest& d, const std::string& name) const { d.image(name, pic, mx + 1, my + 1); }
};

TEST_F(GoldenRasterGraphics, FillsWalkersAndPackedColours) {
  support::golden_run g;
  support::digest d;

  // one-colour triangles: general, flat top, flat bottom, one row, clipped at every border
  image flat(24, 20);
  const std::array<tri_i, 2> tris[] = {
      {tri_i{2, 11, 5}, tri_i{2, 6, 13}},     {tri_i{13, 22, 17}, tri_i{2, 2, 9}},
      {tri_i{14, 23, 20}, tri_i{18, 18, 11}}, {tri_i{9, 3, 6}, tri_i{16, 16, 16}},
      {tri_i{-4, 8, 30}, tri_i{19, 25, 14}},
  };
  std::int32_t colour = 1;
  for (const auto& t : tris) raster::trian3(t[0], t[1], colour++, flat.pic, flat.mx, flat.my);
  flat.into(d, "trian3");

  // fan fills of a pentagon: polyfa packs its colour, pfilc takes it as given
  const std::vector<float> xp{3.4f, 12.6f, 15.5f, 9.2f, 2.49f}, yp{2.5f, 3.1f, 9.8f, 14.4f, 10.0f};
  image fa(18, 16), fc(18, 16);
  raster::polyfa(xp, yp, 5, {3, 17, 29}, fa.pic, fa.mx, fa.my);
  raster::pfilc(xp, yp, 5, 777, fc.pic, fc.mx, fc.my);
  fa.into(d, "polyfa");
  fc.into(d, "pfilc");

  // shaded fills with their own depth buffer and the colour dither of one generator
  rng::uniform gen;
  image shaded(24, 20);
  std::vector<float> zb(shaded.pic.size(), -1e9f);
  const std::vector<std::array<std::int32_t, 3>> quad_cols{{31, 0, 0}, {0, 31, 0}, {0, 0, 31}, {20, 20, 20}};
  raster::polyfb(std::vector<float>{2.2f, 17.7f, 19.1f, 3.0f}, std::vector<float>{1.6f, 2.4f, 15.5f, 12.2f},
                 std::vector<float>{1.0f, 2.0f, 3.0f, 0.5f}, 4, shaded.pic, shaded.mx, shaded.my, quad_cols,
                 zb, gen);
  raster::polyfb(std::vector<float>{6.0f, 23.4f, 14.0f}, std::vector<float>{8.0f, 9.0f, 19.6f},
                 std::vector<float>{2.5f, 2.5f, 0.0f}, 3, shaded.pic, shaded.mx, shaded.my,
                 std::vector<std::array<std::int32_t, 3>>{{5, 10, 15}, {25, 20, 15}, {31, 31, 0}}, zb, gen);
  raster::trian9({4, 12, 20}, {18, 18, 18}, shaded.pic, shaded.mx, shaded.my, zb,
                 {{{1, 2, 3}, {30, 29, 28}, {16, 16, 16}}}, {9.0f, 9.0f, 9.0f}, gen);
  shaded.into(d, "polyfb and trian9");
  d.image("depth", zb, shaded.mx + 1, shaded.my + 1);
  d.value("generator state", gen.state);

  // the walkers into one row table, and the pixel sum of its rows
  raster::row_table t;
  const tri_i xx{3, 40, 11}, yy{-2, 5, 12};
  raster::lnabs2(0, 2, 0, xx, yy, t, 50, 10);
  raster::lnabs2(0, 1, 1, xx, yy, t, 50, 10);
  raster::lnabs2(1, 2, 1, xx, yy, t, 50, 10);
  raster::lnabs2(1, 1, 0, xx, yy, t, 50, 10);
  raster::lnabs3(0, 2, 0, yy, {0.5f, -1.0f, 2.25f}, t, 10);
  raster::lnabs3(1, 1, 1, yy, {0.5f, -1.0f, 2.25f}, t, 10);
  rng::uniform walk;
  for (int ch = 0; ch < 3; ++ch)
    raster::lnabs4(0, 2, 0, yy, {{{0, 10, 31}, {5, 5, 5}, {31, 20, 0}}}, ch, t, 10, 0.6f, walk);
  std::vector<std::int32_t> cols, rgb;
  std::vector<float> depths;
  for (int r = 0; r <= 12; ++r) {
    cols.insert(cols.end(), t.col[r].begin(), t.col[r].end());
    depths.insert(depths.end(), t.depth[r].begin(), t.depth[r].end());
    for (int ch = 0; ch < 3; ++ch) rgb.insert(rgb.end(), t.rgb[r][ch].begin(), t.rgb[r][ch].end());
  }
  std::int32_t npixel = -1;
  raster::triadd(-3, 8, t, npixel);
  d.values("row table columns, rows 0-12", cols)
      .values("row table depths", depths)
      .values("row table colours", rgb);
  d.value("triadd", npixel).value("walk generator state", walk.state);

  // colour packing both ways
  std::vector<std::int32_t> packed, unpacked;
  for (const std::array<std::int32_t, 3> c :
       std::vector<std::array<std::int32_t, 3>>{{0, 0, 0}, {31, 31, 31}, {17, 3, 30}, {1, 0, 31}}) {
    std::int32_t p = 0;
    raster::jrgb(p, c);
    packed.push_back(p);
    std::array<std::int32_t, 3> back{};
    raster::srgb(p + 1, back);
    unpacked.insert(unpacked.end(), back.begin(), back.end());
  }
  d.values("jrgb", packed).values("srgb of jrgb + 1", unpacked);

  // the routines that were never adapted to the current images stop at once
  std::vector<std::int16_t> p16(10);
  std::vector<std::int32_t> p32(11 * 966);
  const std::vector<float> xs(5, 1.0f);
  std::int32_t n = 0;
  std::string console;
  for (const std::function<void()>& stop : std::vector<std::function<void()>>{
           [&] { raster::line(1, 1, 2, 2, 1, 1, p16); },
           [&] { raster::point(1, 1, 1, 1, p16); },
           [&] { raster::polyf1(xs, xs, 3, 1, p32, 10, 10, n); },
           [&] {
             raster::trian4({1, 2, 3}, {1, 2, 3}, 1, p16, n);
           },
           [&] { raster::scale1(); },
           [&] {
             raster::trian3({1, 2, 3}, {1, 2, 3}, 1, p32, 10, 965);
           },
       })
    console += support::console_of(support::run(stop));

  g.add("arrays.txt", d.text());
  g.add("stdout.txt", console);
  EXPECT_TRUE(g.matches("legacy_gfx_fills"));
}

TEST_F(GoldenRasterGraphics, WindowWriterScaleAndVertexTable) {
  support::golden_run g;
  support::digest d;

  // a 40 x 30 window of a picture larger than the display, under a numbered name
  image big(600, 500);
  for (std::int32_t y = 0; y <= 40; ++y)
    for (std::int32_t x = 0; x <= 60; ++x)
      big.pic[static_cast<std::size_t>(x) + (big.mx + 1) * y] = (x / 4 + y / 3) % 5 * 1057;
  std::int32_t isize = -1, empty = -1;
  const support::outcome o = support::run([&] {
    raster::save("picXXX.tga", 7, big.pic, big.mx, big.my, isize, 5, 2, 40, 30);
    raster::save("winXXXa.tga", 1234, big.pic, big.mx, big.my, empty, 520, 0, 5, 5);  // off the display
  });
  ASSERT_FALSE(o.end) << support::console_of(o);
  d.value("save isize", isize).value("save isize off the display", empty);

  // the early scene scale over a box off the origin (zpoint names vertices 1..8)
  std::vector<state::point3> za(9);
  int k = 1;
  for (float x : {10.0f, 14.5f})
    for (float y : {-3.0f, 1.25f})
      for (float z : {0.0f, 2.0f}) za[k++] = {x, y, z};
  const std::vector<std::int32_t> zpoint{0, 1, 2, 3, 8, 4};
  float a = 0, b = 0, c = 0, dd = 0, dist = 0, delx = 0, dely = 0;
  state::point3 xvw{};
  raster::scale(a, b, c, dd, xvw, dist, za, zpoint, 5, delx, dely);
  d.value("scale a", a).value("scale b", b).value("scale c", c).value("scale d", dd);
  d.values("scale xvw", xvw).value("scale dist", dist).value("scale delx", delx).value("scale dely", dely);

  // vertex de-duplication: repeats found, new points appended, a search starting above 1
  std::vector<state::point3> table(8);
  std::vector<std::int32_t> ncol(8, 0), zp(9, 0);
  std::int32_t jza = 0;
  const std::array<float, 3> pts[] = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {0, 0, 0}, {4, 5, 6}, {1, 2, 3}};
  const std::int32_t from[] = {1, 1, 1, 1, 1, 3};
  for (std::int32_t i = 0; i < 6; ++i) raster::scan(10 + i, ncol, pts[i], table, zp, from[i], jza, i + 1, 7);
  std::vector<float> flat;
  for (const auto& p : table) flat.insert(flat.end(), p.begin(), p.end());
  d.value("scan jza", jza).values("scan zpoint", zp).values("scan ncol", ncol).values("scan za", flat);

  g.add("arrays.txt", d.text());
  g.add("stdout.txt", o.out);
  EXPECT_TRUE(g.matches("legacy_gfx_files"));
}

}  // namespace
