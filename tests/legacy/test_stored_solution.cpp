/*
 * Tests fxsol, which reads rows of six numbers, putting the first three in x and the last three in
 * rhs. A slot whose zpoint names another slot takes that slot's row. A representative beyond the
 * slots ends the run.
 */
#include "legacy/stored_solution.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using state::sharedef;
using support::outcome;
using support::run;

TEST(StoredSolution, SharedVerticesTakeTheirRepresentativesRow) {
  sharedef s;
  s.zpoint = {0, 1, 2, 1, 4};  // slot 3 is vertex 1
  const std::string text = " 1 2 3 4 5 6\r\n 7 8 9 10 11 12\r\n 13 14 15 16 17 18\r\n";
  // The process id keeps the file name apart between concurrent runs.
  const std::string path =
      (fs::temp_directory_path() / ("xsol-" + std::to_string(::getpid()) + ".dat")).string();
  std::ofstream(path, std::ios::binary) << text;
  const legacy::stored_solution sol = legacy::fxsol(s, 4, path);
  fs::remove(path);
  EXPECT_EQ(sol.x[1], (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(sol.rhs[2], (std::array<float, 3>{10, 11, 12}));
  EXPECT_EQ(sol.x[3], sol.x[1]);
  EXPECT_EQ(sol.rhs[3], sol.rhs[1]);
  EXPECT_EQ(sol.x[4], (std::array<float, 3>{13, 14, 15}));
  // Slot 3 now names 9, beyond the four slots, so fxsol ends the run instead of returning.
  s.zpoint[3] = 9;  // a representative outside the slots
  std::ofstream(path, std::ios::binary) << text;
  const outcome o = run([&] { legacy::fxsol(s, 4, path); });
  fs::remove(path);
  EXPECT_TRUE(o.end);
}

}  // namespace
