#include "raster/picture_files.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/run_end.hpp"
#include "support/scratch.hpp"

namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh working directory of its own.
class PictureFiles : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("raster_pic_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static std::vector<unsigned char> bytes(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  fs::path old_, dir_;
};

}  // namespace

TEST_F(PictureFiles, Names) {
  EXPECT_EQ(raster::picname(0), "s0.raw");
  EXPECT_EQ(raster::picname(10), "s10.raw");
  EXPECT_EQ(raster::picname(999), "s999.raw");
  EXPECT_EQ(raster::picname(9999), "s9999.raw");
  EXPECT_EQ(raster::picsubname(0), "sub0.raw");
  EXPECT_EQ(raster::picsubname(12), "sub12.raw");
  EXPECT_EQ(raster::picsubname(999), "sub999.raw");
}

// A 3 x 2 picture: rows 1..2 of columns 1..3, little-endian, row 0 and
// column 0 left out.
TEST_F(PictureFiles, IdImageLayoutAndLines) {
  // (w + 1) x (h + 1) = 4 x 3 values; v(x, y) = 10 y + x, negative in row 2
  std::vector<std::int32_t> pic = {900, 901, 902, 903,  //
                                   910, 11,  12,  13,   //
                                   920, -21, 22,  0x01020304};
  testing::internal::CaptureStdout();
  raster::writepic(0, pic.data(), 3, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "     >>Saving projected Image s0.raw          ...\n     >>save done \n");
  const std::vector<unsigned char> want = {11, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0,  //
                                           0xEB, 0xFF, 0xFF, 0xFF, 22, 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(bytes("s0.raw"), want);
}

TEST_F(PictureFiles, SubElementImageLayoutAndLines) {
  std::vector<std::int16_t> pic = {900, 901, 902, 903,  //
                                   910, 11,  12,  13,   //
                                   920, -21, 22,  0x0102};
  testing::internal::CaptureStdout();
  raster::writepicsub(10, pic.data(), 3, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "     >>saving projected picsub Image sub10.raw  ...\n     >>save done \n");
  const std::vector<unsigned char> want = {11, 0, 12, 0, 13, 0, 0xEB, 0xFF, 22, 0, 2, 1};
  EXPECT_EQ(bytes("sub10.raw"), want);
}

// An existing file is replaced, not appended to.
TEST_F(PictureFiles, ReplacesAnExistingFile) {
  { std::ofstream("s7.raw") << std::string(100, 'x'); }
  std::vector<std::int32_t> pic(4, 5);
  testing::internal::CaptureStdout();
  raster::writepic(7, pic.data(), 1, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bytes("s7.raw"), (std::vector<unsigned char>{5, 0, 0, 0}));
}

// A file that cannot be created is an unchecked failure (exit 255);
// writepic has printed its first line by then, writepicsub nothing. The
// pictures are written under their working names first.
TEST_F(PictureFiles, UnwritableFileIsAnUncheckedFailure) {
  fs::create_directory("s3.raw.tmp");
  fs::create_directory("sub3.raw.tmp");
  std::vector<std::int32_t> pic(4, 0);
  std::vector<std::int16_t> sub(4, 0);
  auto status = [](auto&& body) {
    try {
      body();
    } catch (const fail::run_end& e) {
      return e.status;
    }
    return -1;
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(status([&] { raster::writepic(3, pic.data(), 1, 1); }), 255);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "     >>Saving projected Image s3.raw          ...\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(status([&] { raster::writepicsub(3, sub.data(), 1, 1); }), 255);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(PictureFiles, OtherNamesOfTheFamily) {
  EXPECT_EQ(raster::rawname('r', 0), "r0.raw");
  EXPECT_EQ(raster::rawname('x', 57), "x57.raw");
  EXPECT_EQ(raster::rawname('s', 1234), "s1234.raw");
}

// Id images written by writepic and writeraw come back through readpic and
// readraw into rows 1..h, columns 1..w; row 0 and column 0 keep what the
// picture held.
TEST_F(PictureFiles, IdImagesReadBack) {
  const std::int32_t w = 5, h = 3;
  std::vector<std::int32_t> pic(static_cast<std::size_t>((w + 1) * (h + 1)));
  for (std::size_t k = 0; k < pic.size(); ++k) pic[k] = static_cast<std::int32_t>(k * 7919) - 20000;
  pic.back() = INT32_MIN;
  const auto drawn = [&](const std::vector<std::int32_t>& got) {
    for (std::int32_t y = 0; y <= h; ++y)
      for (std::int32_t x = 0; x <= w; ++x) {
        const std::size_t k = static_cast<std::size_t>(x + (w + 1) * y);
        EXPECT_EQ(got[k], x == 0 || y == 0 ? -1 : pic[k]) << x << "," << y;
      }
  };

  testing::internal::CaptureStdout();
  raster::writepic(12, pic.data(), w, h);
  raster::writeraw('q', 3, pic.data(), w, h);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "     >>Saving projected Image s12.raw         ...\n     >>save done \n"
            "     >>Saving projected Image q3.raw          ...\n     >>save done \n");
  EXPECT_EQ(bytes("q3.raw"), bytes("s12.raw"));  // the same layout under another name

  std::vector<std::int32_t> got(pic.size(), -1);
  testing::internal::CaptureStdout();
  raster::readpic(12, got.data(), w, h);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " restoring projected Image\n restore done\n");
  drawn(got);

  std::vector<std::int32_t> raw(pic.size(), -1);
  testing::internal::CaptureStdout();
  raster::readraw('q', 3, raw.data(), w, h);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  drawn(raw);
}

TEST_F(PictureFiles, MissingOrShortFileIsAnInputFailure) {
  std::vector<std::int32_t> pic(12, 0);
  for (const auto& read :
       std::vector<std::function<void()>>{[&] { raster::readpic(4, pic.data(), 3, 2); },
                                          [&] { raster::readraw('z', 4, pic.data(), 3, 2); }}) {
    // the message of an unchecked failure
    const auto failure = [&] {
      const support::outcome o = support::run(read);
      EXPECT_TRUE(o.end.has_value());
      EXPECT_EQ(o.end ? o.end->status : 0, 255);
      return o.end ? o.end->message : std::string();
    };
    fs::remove("s4.raw");
    fs::remove("z4.raw");
    EXPECT_NE(failure().find("cannot open picture file"), std::string::npos);
    // one row of two
    std::ofstream("s4.raw", std::ios::binary).write("123456789012", 12);
    std::ofstream("z4.raw", std::ios::binary).write("123456789012", 12);
    EXPECT_NE(failure().find("bytes expected 12, read 0"), std::string::npos);
  }
}

// The edge work image: w x h cells from 1, no row or column 0, in the
// layout of the id-image files.
TEST_F(PictureFiles, EdgeWorkImage) {
  // cells (1..3, 1..2), and a picture whose drawable area holds the same values
  const std::vector<std::int32_t> pad = {11, 12, 13, -21, 22, 0x01020304};
  const std::vector<std::int32_t> pic = {0, 0, 0, 0, 0, 11, 12, 13, 0, -21, 22, 0x01020304};
  testing::internal::CaptureStdout();
  raster::writepad(0, pad.data(), 3, 2);
  raster::writepad(17, pad.data(), 3, 1);
  raster::writepic(5, pic.data(), 3, 2);
  const std::string lines = "     >>saving PAD Image pad0.raw\n     >>saving PAD Image pad17.raw\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, lines.size()), lines);
  const std::vector<unsigned char> want = bytes("s5.raw");
  EXPECT_EQ(want.size(), 24u);
  EXPECT_EQ(bytes("pad0.raw"), want);
  EXPECT_EQ(bytes("pad17.raw"), std::vector<unsigned char>(want.begin(), want.begin() + 12));  // row 1
}

// Written under the working name and renamed once complete: a picture that
// cannot be completed (a full disk) or moved into place leaves no partial
// file under its name and no working file, and the message counts bytes.
TEST_F(PictureFiles, IncompletePictureLeavesNoFile) {
  std::vector<std::int32_t> pic(101 * 101, 7);
  auto ended = [](auto&& body) {
    try {
      body();
    } catch (const fail::run_end& e) {
      return e;
    }
    return fail::run_end{-1, {}, fail::channel::none};
  };
  // the working name leads to a device that is always full
  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", "s4.raw.tmp");
    testing::internal::CaptureStdout();
    const fail::run_end e = ended([&] { raster::writepic(4, pic.data(), 100, 100); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.status, 255);
    EXPECT_EQ(e.message.rfind("? Error: cannot write picture file \"s4.raw\": ", 0), 0u) << e.message;
    EXPECT_NE(e.message.find(" of 40000 bytes"), std::string::npos) << e.message;
    EXPECT_FALSE(fs::exists("s4.raw"));
    EXPECT_FALSE(fs::is_symlink("s4.raw.tmp"));
  }
  // the final name is taken by a directory: the rename fails
  fs::create_directory("s5.raw");
  testing::internal::CaptureStdout();
  const fail::run_end e = ended([&] { raster::writepic(5, pic.data(), 100, 100); });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(e.status, 255);
  EXPECT_EQ(e.message.rfind("? Error: cannot rename picture file \"s5.raw.tmp\" to \"s5.raw\"", 0), 0u)
      << e.message;
  EXPECT_FALSE(fs::exists("s5.raw.tmp"));
  // a complete picture replaces the earlier one and leaves no working file
  testing::internal::CaptureStdout();
  raster::writepic(6, pic.data(), 100, 100);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(fs::file_size("s6.raw"), 40000u);
  EXPECT_FALSE(fs::exists("s6.raw.tmp"));
}
