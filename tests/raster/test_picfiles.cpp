#include "raster/picfiles.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/fail.hpp"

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
