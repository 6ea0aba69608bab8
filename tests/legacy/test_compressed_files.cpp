/*
 * Checks that erasecomf deletes only the name with ".Z" added, ignores trailing blanks in the
 * name, and returns quietly when nothing matches.
 */
#include "legacy/compressed_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch.hpp"

namespace fs = std::filesystem;

using CompressedFiles = support::scratch_dir_test;

TEST_F(CompressedFiles, RemovesTheCompressedFormOnly) {
  for (const char* n : {"table1.001", "table1.001.Z", "fd.dat.Z"}) std::ofstream(n) << "x";
  legacy::erasecomf("table1.001");
  EXPECT_FALSE(fs::exists("table1.001.Z"));
  EXPECT_TRUE(fs::exists("table1.001"));
  legacy::erasecomf("fd.dat    ");  // a blank-padded name
  EXPECT_FALSE(fs::exists("fd.dat.Z"));
  legacy::erasecomf("missing");  // no error
  EXPECT_TRUE(fs::exists("table1.001"));
}
