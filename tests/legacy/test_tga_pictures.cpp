/*
 * Tests the legacy picture routines by writing files and reading them back: polygon filling and
 * line drawing on a fill grid, little-endian byte helpers, TGA writing with putpic, reading with
 * getpic and gttpic, and the raw dumps. Each picture carries its own header in its first elements,
 * written by set_header; putpic and getpic take the file name, origin and size from there, and
 * getpic writes the file's origin and size back into it. The LegacyPics fixture gives each test a
 * scratch directory, so plain names such as "w.tga" are created there. support::run captures
 * printed output, and run_child captures the exit status and error text of calls that end the
 * process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "legacy/tga_pictures.hpp"
#include "picture_header.hpp"
#include "support/process.hpp"
#include "support/scratch.hpp"

namespace {

using legacy::pic_at;
using legacy::pic_cols;
using legacy::pic_rows;

// Cast before multiplying so the element count is computed in size_t rather than int.
constexpr std::size_t pic_size = static_cast<std::size_t>(pic_cols) * pic_rows;

using picturetest::set_header;

// Reads a whole written file and turns it into unsigned bytes, so it can be compared with the
// expected byte lists below.
std::vector<unsigned char> bytes(const std::string& name) {
  const std::string s = support::slurp(name);
  return {s.begin(), s.end()};
}

class LegacyPics : public support::scratch_dir_test {};

// Picture cells are addressed 1-based through pic_at. count receives the number of cells filled,
// and a refused polygon leaves both count and the picture untouched.
TEST(Fillpoly, FillsABoxAndRefusesBoxesOffTheGridOrPicture) {
  legacy::fill_grid g;
  std::vector<std::int16_t> pic(pic_size, 0);
  std::int32_t count = -1;
  // Vertices are x,y pairs; the inclusive box 11..20 by 21..30 covers 10 * 10 = 100 cells.
  const std::vector<std::int32_t> square = {11, 21, 20, 21, 20, 30, 11, 30};
  legacy::fillpoly(g, square, 4, 7, pic, count);
  EXPECT_EQ(count, 100);
  int set = 0;
  for (int y = 1; y <= pic_rows; ++y)
    for (int x = 1; x <= pic_cols; ++x)
      if (pic[pic_at(x, y)] != 0) {
        ++set;
        EXPECT_TRUE(x >= 11 && x <= 20 && y >= 21 && y <= 30) << x << "," << y;
        EXPECT_EQ(pic[pic_at(x, y)], 7);
      }
  EXPECT_EQ(set, 100);
  // One fill leaves the grid marker at 1; gridclear at the end resets it to 0.
  EXPECT_EQ(g.marker, 1);

  // a triangle: each row from the first to the last outline cell
  std::fill(pic.begin(), pic.end(), std::int16_t{0});
  // Triangle (1,1), (5,1), (1,5): rows 1 to 5 span 5, 4, 3, 2 and 1 cells.
  legacy::fillpoly(g, std::vector<std::int32_t>{1, 1, 5, 1, 1, 5}, 3, 2, pic, count);
  EXPECT_EQ(count, 5 + 4 + 3 + 2 + 1);

  // Column 0 and row 0 lie outside the 1-based picture, extents of 200 exceed the fill grid, and
  // the last two boxes run past the picture's 512 columns or 482 rows.
  const std::vector<std::vector<std::int32_t>> refused = {
      {0, 5, 10, 5, 10, 9},      // column 0
      {5, 0, 10, 0, 10, 9},      // row 0
      {1, 1, 200, 1, 200, 9},    // 200 wide
      {1, 1, 9, 1, 9, 200},      // 200 high
      {500, 5, 513, 5, 513, 9},  // past column 512
      {5, 480, 9, 480, 9, 483},  // past row 482
  };
  for (const auto& v : refused) {
    std::vector<std::int16_t> clean(pic_size, 0);
    legacy::fillpoly(g, v, 3, 9, clean, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(clean, std::vector<std::int16_t>(pic_size, 0));
  }
  // 199 wide still fits
  legacy::fillpoly(g, std::vector<std::int32_t>{1, 1, 199, 1, 199, 1}, 3, 1, pic, count);
  // A single row from x = 1 to x = 199 inclusive fills 199 cells, so the width limit lies between
  // 199 and 200.
  EXPECT_EQ(count, 199);
  legacy::gridclear(g);
  EXPECT_EQ(g.marker, 0);
}

// Grid cells are indexed y * 200 + x, so the fill grid is 200 cells wide.
TEST(Gridline, SetsBothEndsAndOneCellForAPoint) {
  legacy::fill_grid g;
  g.marker = 3;
  legacy::gridline(g, 4, 4, 4, 4);
  EXPECT_EQ(std::count(g.cells.begin(), g.cells.end(), 3), 1);
  legacy::gridline(g, 0, 0, 6, 2);
  EXPECT_EQ(g.cells[0], 3);
  EXPECT_EQ(g.cells[200 * 2 + 6], 3);
  // The single point set one cell, and the line from (0,0) to (6,2) added seven more, including
  // both ends.
  EXPECT_EQ(std::count(g.cells.begin(), g.cells.end(), 3), 1 + 7);
}

// putshort appends the low byte first, so -1 gives two 0xFF bytes. mkshort takes the low byte
// first as well.
TEST(ByteHelpers, LittleEndianShorts) {
  std::vector<std::uint8_t> b;
  legacy::putshort(b, 0x1234);
  legacy::putshort(b, -1);
  EXPECT_EQ(b, (std::vector<std::uint8_t>{0x34, 0x12, 0xFF, 0xFF}));
  EXPECT_EQ(legacy::lobyte(0x1FF), 0xFF);
  EXPECT_EQ(legacy::mkshort(0x34, 0x12), 0x1234);
}

TEST_F(LegacyPics, PutpicPacketsAndHeader) {
  std::vector<std::int32_t> pic(pic_size, 0);
  // second row's header values replace the first row's
  for (int i = 0; i < 35; ++i) pic[pic_cols + i] = 100 + i;
  // window row 2 (y0 = 2): 7 7 7 1 2
  const std::int32_t row[5] = {7, 7, 7, 1, 2};
  for (int i = 0; i < 5; ++i) pic[2 * pic_cols + 3 + i] = row[i];
  set_header(pic, 0, 3, 2, 5, 1, "w.tga");
  const auto o = support::run([&] { EXPECT_EQ(legacy::putpic(pic, 0, 0, 0), 0); });
  // putpic prints the file name and its size in bytes.
  EXPECT_EQ(o.out, "file = w.tga, \nfile size = 26\n");
  // An 18-byte header with type 10, origin (3,2), size 5 x 1 and 16 bits per pixel, then two
  // packets. 0x82 is a run of (0x02 + 1) = 3 copies of pixel 7, and 0x01 is a raw packet of two
  // pixels, 1 and 2. That makes 18 + 3 + 2 * 2 = 26 bytes.
  const std::vector<unsigned char> want = {0, 0, 10, 0,  0, 0,    0, 0, 3,    0, 2, 0, 5,
                                           0, 1, 0,  16, 0, 0x82, 7, 0, 0x01, 1, 0, 2, 0};
  EXPECT_EQ(bytes("w.tga"), want);
  EXPECT_EQ(pic[0], 0);  // 26 bytes: 0 kilobytes, rounded
  for (int i = 1; i < 35; ++i) EXPECT_EQ(pic[i], 100 + i);
}

// The left half of each row is constant, so it compresses into runs. The right half varies and is
// masked to 15 bits, so every value fits a 16-bit pixel.
TEST_F(LegacyPics, PictureReadsBackThroughGetpic) {
  std::vector<std::int32_t> pic(pic_size, 0);
  for (int y = 10; y < 20; ++y)
    for (int x = 0; x < 300; ++x)
      pic[static_cast<std::size_t>(y) * pic_cols + x] = x < 150 ? 5 : (x * 7 + y) & 0x7FFF;
  set_header(pic, 0, 0, 10, 300, 10, "r.tga");
  support::run([&] { ASSERT_EQ(legacy::putpic(pic, 0, 0, 0), 0); });

  // The 99 fill checks that getpic clears every cell the image does not cover.
  std::vector<std::int16_t> back(pic_size, 99);
  set_header(back, 0, 0, 0, 0, 0, "r.tga");
  const auto o = support::run([&] { EXPECT_EQ(legacy::getpic(back), 0); });
  // getpic reports the type from the header, then origin and size, then 300 * 10 = 3000 pixels
  // read.
  EXPECT_EQ(o.out, " fyle= r.tga\n image type= 10\n x1,y1,xx,yy = 0 10 300 10\n image data read= 3000\n");
  for (int y = 10; y < 20; ++y)
    for (int x = 0; x < pic_cols; ++x)
      ASSERT_EQ(back[static_cast<std::size_t>(y) * pic_cols + x],
                x < 300 ? pic[static_cast<std::size_t>(y) * pic_cols + x] : 0)
          << x << "," << y;
  EXPECT_EQ(back[pic_cols * 30 + 7], 0);  // outside the image: cleared
  EXPECT_EQ(back[1], 0);
  EXPECT_EQ(back[2], 10);
  EXPECT_EQ(back[3], 300);
  EXPECT_EQ(back[4], 10);
}

// Pixels pack three five-bit channels as r * 1024 + g * 32 + b. The picture is twice as wide and
// twice as high, and putpic with 1024, 964 halves it; c picks colour (0) or grey (1).
TEST_F(LegacyPics, ReductionAveragesBlocksInColourAndGrey) {
  for (const int c : {0, 1}) {
    std::vector<std::int32_t> pic(pic_size * 4, 0);
    const int wide = 2 * pic_cols;
    // block (0, 1): channels (4, 8, 12), (8, 0, 4), (0, 8, 0), (4, 0, 4)
    const std::int32_t v[4] = {4 * 1024 + 8 * 32 + 12, 8 * 1024 + 0 + 4, 0 + 8 * 32 + 0, 4 * 1024 + 4};
    const std::size_t q = static_cast<std::size_t>(2) * wide;  // rows 2 and 3, columns 0 and 1
    pic[q] = v[0];
    pic[q + 1] = v[1];
    pic[q + wide] = v[2];
    pic[q + wide + 1] = v[3];
    set_header(pic, 0, 0, 0, 512, 482, "g.tga");
    support::run([&] { ASSERT_EQ(legacy::putpic(pic, 1024, 964, c), 0); });
    std::vector<std::int16_t> back(pic_size, 0);
    set_header(back, 3, 0, 0, 0, 0, "g.tga");
    support::run([&] { ASSERT_EQ(legacy::getpic(back), 0); });
    // grey takes the level in the low five bits: 12, 4, 0, 4
    const std::int32_t want = c == 0 ? 4 * 1024 + 4 * 32 + 5 : 5 * 1024 + 5 * 32 + 5;
    EXPECT_EQ(back[pic_cols * 1], want) << "c = " << c;
    EXPECT_EQ(back[pic_cols * 1 + 1], 0);
  }
}

// Unlike getpic, gttpic leaves the picture's existing value wherever the file holds a zero pixel.
TEST_F(LegacyPics, GttpicOverlaysOnlyNonZeroPixels) {
  std::vector<std::int32_t> pic(pic_size, 0);
  pic[40 * pic_cols + 20] = 3;
  pic[40 * pic_cols + 22] = 4;
  set_header(pic, 0, 20, 40, 4, 1, "o.tga");
  support::run([&] { ASSERT_EQ(legacy::putpic(pic, 0, 0, 0), 0); });

  std::vector<std::int16_t> under(pic_size, 8);
  set_header(under, 0, 0, 0, 0, 0, "o.tga");
  support::run([&] { ASSERT_EQ(legacy::gttpic(under), 0); });
  EXPECT_EQ(under[40 * pic_cols + 20], 3);
  EXPECT_EQ(under[40 * pic_cols + 21], 8);
  EXPECT_EQ(under[40 * pic_cols + 22], 4);
  EXPECT_EQ(under[40 * pic_cols + 23], 8);
  EXPECT_EQ(under[41 * pic_cols + 20], 8);

  // moved to a negative origin: only what falls inside is written
  std::vector<std::int16_t> moved(pic_size, 8);
  // Mode 2 places the image at the origin given in the header, here x = -1, row 3. The pixel at
  // image column 2 lands at column 1, and the one at column 0 falls outside and is dropped.
  set_header(moved, 2, -1, 3, 0, 0, "o.tga");
  support::run([&] { ASSERT_EQ(legacy::gttpic(moved), 0); });
  EXPECT_EQ(moved[3 * pic_cols + 1], 4);
  EXPECT_EQ(moved[1], -1);  // header elements hold the origin and size afterwards
  // Elements 0..34 hold the header, and exactly one pixel changed past them, so pic_size - 35 - 1
  // cells keep 8.
  EXPECT_EQ(std::count(moved.begin() + 35, moved.end(), 8), static_cast<long>(pic_size - 36));
}

TEST_F(LegacyPics, GetpicClipsAnImagePassingThePictureEdge) {
  std::vector<std::int32_t> pic(pic_size, 0);
  for (int x = 0; x < 20; ++x) pic[static_cast<std::size_t>(5) * pic_cols + x] = x + 1;
  set_header(pic, 0, 0, 5, 20, 1, "e.tga");
  support::run([&] { ASSERT_EQ(legacy::putpic(pic, 0, 0, 0), 0); });

  // Only the first pic_size elements are passed, so the 77s past them show nothing is written
  // beyond the span.
  std::vector<std::int16_t> back(pic_size + 64, 77);  // guard beyond the picture
  set_header(back, 2, 500, 481, 0, 0, "e.tga");
  support::run([&] { ASSERT_EQ(legacy::getpic(std::span<std::int16_t>(back.data(), pic_size)), 0); });
  // From column 500, only columns 500..511 fit, so 12 of the 20 pixels land, on row 481, the last
  // row.
  for (int x = 0; x < 12; ++x) EXPECT_EQ(back[481 * pic_cols + 500 + x], x + 1);
  for (std::size_t i = pic_size; i < back.size(); ++i) EXPECT_EQ(back[i], 77);

  // an origin beyond the picture, or a size larger than it, is refused
  set_header(back, 2, 512, 0, 0, 0, "e.tga");
  support::run([&] { EXPECT_EQ(legacy::getpic(std::span<std::int16_t>(back.data(), pic_size)), 1); });
  set_header(back, 0, 0, 0, 0, 0, "missing.tga");
  const auto o =
      support::run([&] { EXPECT_EQ(legacy::getpic(std::span<std::int16_t>(back.data(), pic_size)), 1); });
  EXPECT_EQ(o.out, " fyle= missing.tga\n fopen error.\n");
}

// Directory parts, "..", and an empty name end the process with status 1, so each call runs in a
// child.
TEST_F(LegacyPics, NamesFromThePictureMustBePlain) {
  for (const std::string name : {"../x.tga", "d/x.tga", "..", ""}) {
    std::vector<std::int32_t> pic(pic_size, 0);
    set_header(pic, 0, 0, 0, 1, 1, name);
    const auto e = support::run_child([&] { legacy::putpic(pic, 0, 0, 0); });
    EXPECT_EQ(e.status, 1) << name;
    EXPECT_NE(e.err.find("is not a plain file name"), std::string::npos) << name;
  }
}

// Each of the 1024 x 964 pixels becomes six floats (24 bytes), looked up by polygon id. A positive
// id reads t1 + t2 at 6 * id + k, and a negative id reads t3 + t4 at 6 * |id| + k. For example, id
// 3 gives t1[18 + k] + 1000, and id 0 gives 0.
TEST_F(LegacyPics, DumprawLayout) {
  std::vector<std::int32_t> ids(static_cast<std::size_t>(1024) * 964, 0);
  ids[0] = 3;
  ids[1] = -2;
  ids[1024] = 99;
  std::vector<float> t1(600), t2(600), t3(600), t4(600);
  for (int k = 0; k < 600; ++k) {
    t1[k] = static_cast<float>(k);
    t2[k] = 1000.0f;
    t3[k] = -static_cast<float>(k);
    t4[k] = 0.5f;
  }
  ASSERT_EQ(legacy::dumpraw(-5, ids, t1, t2, t3, t4), 0);
  const auto b = bytes("-5.raw");
  ASSERT_EQ(b.size(), static_cast<std::size_t>(1024) * 964 * 24);
  auto value = [&](std::size_t pixel, int k) {
    float f;
    std::memcpy(&f, b.data() + pixel * 24 + 4 * k, 4);
    return f;
  };
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(value(0, k), 18.0f + k + 1000.0f);
    EXPECT_FLOAT_EQ(value(1, k), -(12.0f + k) + 0.5f);
    EXPECT_FLOAT_EQ(value(2, k), 0.0f);
    EXPECT_FLOAT_EQ(value(1024, k), 594.0f + k + 1000.0f);
  }
  // dumpraw also writes a.txt with two bytes for each of the 964 rows.
  EXPECT_EQ(support::slurp("a.txt").size(), 964u * 2);

  // With 600 entries per table, ids reach at most 99; id 100 ends the process.
  ids[5] = 100;
  const auto e = support::run_child([&] { legacy::dumpraw(1, ids, t1, t2, t3, t4); });
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find("dumpraw: polygon id 100"), std::string::npos);
}

// dumpsunraw writes rows 1..rows and columns 1..cols of a picture with rows 5001 wide, as 32-bit
// ints, into "sun<n>.raw", skipping row 0 and column 0.
TEST_F(LegacyPics, DumpsunrawLayout) {
  std::vector<std::int32_t> pic(static_cast<std::size_t>(5001) * 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5001; ++x) pic[static_cast<std::size_t>(y) * 5001 + x] = 10 * y + x;
  pic[5001 + 1] = -1;
  const auto o = support::run([&] { EXPECT_EQ(legacy::dumpsunraw(7, pic, 2, 3), 0); });
  EXPECT_EQ(o.out, "saving pic......\nfile = sun7.raw, \n");
  const auto b = bytes("sun7.raw");
  ASSERT_EQ(b.size(), 24u);
  std::int32_t v[6];
  std::memcpy(v, b.data(), 24);
  // Value 10 * y + x, with (1,1) overwritten to -1: row 1 gives -1, 12, 13 and row 2 gives 21, 22,
  // 23.
  EXPECT_EQ(std::vector<std::int32_t>(v, v + 6), (std::vector<std::int32_t>{-1, 12, 13, 21, 22, 23}));

  // cols of 5001, or four rows when the buffer has only rows 0..3, end the process with the
  // 5001-wide message.
  for (const auto& [rows, cols] : std::vector<std::pair<int, int>>{{2, 5001}, {4, 3}}) {
    const auto e = support::run_child([&] { legacy::dumpsunraw(1, pic, rows, cols); });
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find("pass the 5001-wide picture"), std::string::npos);
  }
}

}  // namespace
