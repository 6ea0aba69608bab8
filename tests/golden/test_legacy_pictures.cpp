// Golden outputs of the older fixed-size picture helpers: the grid polygon
// fill, TGA pictures written (plain and reduced from 1024 x 964, in colour
// and grey, named in the picture or asked on the console) and read back
// (getpic, gttpic), and the two raw dumps.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "legacy/picture_header.hpp"
#include "legacy/tga_pictures.hpp"
#include "support/golden.hpp"
#include "support/scratch.hpp"

namespace {

using legacy::pic_cols;
using legacy::pic_rows;

constexpr std::size_t pic_size = static_cast<std::size_t>(pic_cols) * pic_rows;

class GoldenLegacyPictures : public support::scratch_dir_test {};

using picturetest::set_header;

TEST_F(GoldenLegacyPictures, FillWriteAndReadBack) {
  support::golden_run g;
  support::digest d;
  std::string console;

  // grid fills into one 16-bit picture: a square, a triangle, a concave
  // pentagon, and boxes the fill refuses
  legacy::fill_grid grid;
  std::vector<std::int16_t> filled(pic_size, 0);
  const std::vector<std::vector<std::int32_t>> polys = {
      {11, 21, 20, 21, 20, 30, 11, 30},
      {1, 1, 9, 1, 1, 7},
      {30, 5, 48, 9, 40, 14, 44, 24, 28, 20},
      {0, 5, 10, 5, 10, 9},
      {500, 5, 513, 5, 513, 9},
      {1, 1, 200, 1, 200, 9},
  };
  std::vector<std::int32_t> counts;
  std::int16_t value = 1;
  for (const auto& v : polys) {
    std::int32_t count = -1;
    legacy::fillpoly(grid, v, static_cast<int>(v.size() / 2), value++, filled, count);
    counts.push_back(count);
  }
  d.values("fillpoly counts", counts).value("fillpoly marker", grid.marker);
  d.image("fillpoly picture", filled, pic_cols, pic_rows);

  // putpic: a 60 x 12 window with runs and literals
  std::vector<std::int32_t> pic(pic_size, 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x)
      pic[static_cast<std::size_t>(y) * pic_cols + x] =
          x < 20 ? 5 : (x * 7 + y * 3) % 9 * 1057 + (x % 3 == 0);
  for (int i = 0; i < 35; ++i) pic[pic_cols + i] = 100 + i;  // the second row's header values
  pic[static_cast<std::size_t>(9) * pic_cols + 33] = 40000;  // the 16th bit set: kept by mode 3 only
  set_header(pic, 0, 10, 8, 60, 12, "w.tga");
  console += support::console_of(support::run([&] { legacy::putpic(pic, 0, 0, 0); }));
  d.values("putpic header elements", std::vector<std::int32_t>(pic.begin(), pic.begin() + 35));

  // putpic of a 1024 x 964 picture reduced by 2 x 2 means, in colour and in grey
  for (const int c : {0, 1}) {
    std::vector<std::int32_t> large(pic_size * 4, 0);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x)
        large[static_cast<std::size_t>(y) * 2 * pic_cols + x] =
            ((x + 2 * y) % 32) * 1024 + (x % 32) * 32 + (31 - y);
    set_header(large, 0, 0, 0, 20, 12, c == 0 ? "colour.tga" : "grey.tga");
    console += support::console_of(support::run([&] { legacy::putpic(large, 1024, 964, c); }));
  }

  // getpic into a cleared picture, at the file's origin and moved (mode 2);
  // gttpic over a picture that keeps its pixels where the file has zeros
  const struct {
    const char* what;
    int mode, x0, y0;
    bool overlay;
  } reads[] = {
      {"getpic at the origin of the file", 0, 0, 0, false},
      {"getpic mode 2, moved", 2, 480, 475, false},
      {"getpic mode 3 (all 16 bits)", 3, 0, 0, false},
      {"gttpic mode 2, moved off the corner", 2, -5, -3, true},
  };
  for (const auto& r : reads) {
    std::vector<std::int16_t> back(pic_size, 3);
    set_header(back, r.mode, r.x0, r.y0, 0, 0, "w.tga");
    std::int32_t status = -1;
    console += support::console_of(
        support::run([&] { status = r.overlay ? legacy::gttpic(back) : legacy::getpic(back); }));
    d.line(r.what).value("  status", status).image("  picture", back, pic_cols, pic_rows);
  }

  // mode -1: the whole picture written and read back under a name asked on the console
  std::vector<std::int32_t> asked(pic_size, 0);
  for (int x = 40; x < 90; ++x) asked[static_cast<std::size_t>(300) * pic_cols + x] = x * 64;
  asked[0] = -1;
  std::vector<std::int16_t> back(pic_size, 3);
  back[0] = -1;
  std::istringstream answers("asked.tga\nasked.tga  \r\n");
  std::streambuf* const keyboard = std::cin.rdbuf(answers.rdbuf());
  std::int32_t put_status = -1, get_status = -1;
  console += support::console_of(support::run([&] {
    put_status = legacy::putpic(asked, 0, 0, 0);
    get_status = legacy::getpic(back);
  }));
  std::cin.rdbuf(keyboard);
  d.line("asked names").value("  putpic", put_status).value("  getpic", get_status);
  d.image("  picture", back, pic_cols, pic_rows);

  g.add("arrays.txt", d.text());
  g.add("stdout.txt", console);
  EXPECT_TRUE(g.matches("legacy_pics_tga"));
}

TEST_F(GoldenLegacyPictures, RawDumps) {
  support::golden_run g;
  std::vector<std::int32_t> ids(static_cast<std::size_t>(legacy::dump_cols) * legacy::dump_rows, 0);
  for (int x = 0; x < 6; ++x) ids[static_cast<std::size_t>(x)] = x - 2;
  ids[1024 * 500 + 700] = 99;
  ids[1024 * 963 + 1023] = -99;
  std::vector<float> t1(600), t2(600), t3(600), t4(600);
  for (int k = 0; k < 600; ++k) {
    t1[k] = static_cast<float>(k) * 0.25f;
    t2[k] = 1000.0f;
    t3[k] = -static_cast<float>(k);
    t4[k] = 0.5f / static_cast<float>(k + 1);
  }
  std::vector<std::int32_t> sun(static_cast<std::size_t>(legacy::sun_width) * 5, 0);
  for (std::size_t i = 0; i < sun.size(); ++i) sun[i] = static_cast<std::int32_t>(i % 7919) - 300;
  std::int32_t raw_status = -1, sun_status = -1;
  const support::outcome o = support::run([&] {
    raw_status = legacy::dumpraw(-5, ids, t1, t2, t3, t4);
    sun_status = legacy::dumpsunraw(7, sun, 4, 9);
  });
  ASSERT_FALSE(o.end) << support::console_of(o);
  // the 23 MB id dump is kept as its size and its nonzero words
  g.add("-5.raw.nonzero.txt", support::nonzero_words(support::slurp("-5.raw")));
  std::filesystem::remove("-5.raw");
  support::digest d;
  d.value("dumpraw", raw_status).value("dumpsunraw", sun_status);
  g.add("arrays.txt", d.text());
  g.add("stdout.txt", o.out);
  EXPECT_TRUE(g.matches("legacy_pics_raw"));
}

}  // namespace
