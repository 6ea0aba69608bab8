// The compare-or-update step of the golden tests, on a case root of the
// test's own: a golden test must fail on any changed, missing or extra
// file, and an update must leave exactly the run's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "support/process.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using support::match_golden_files;

// Each test runs in its own scratch directory dir_ from the base fixture, and root() puts the
// golden case root under it, so the cases written here stay inside that directory.
class GoldenSupport : public support::scratch_dir_test {
 protected:
  fs::path root() const { return dir_ / "root"; }
};

TEST_F(GoldenSupport, UpdateWritesTheCaseAndCompareFindsEveryDifference) {
  const std::map<std::string, std::string> run{{"a.dat", "one\r\ntwo\r\n"}, {"stdout.txt", " x\n"}};
  fs::create_directories(root() / "c");
  std::ofstream(root() / "c" / "stale.txt") << "old";
  // With the last argument true the case is rewritten: the stale file left beforehand must vanish,
  // and each file must hold the run's bytes unchanged, line ends included.
  ASSERT_TRUE(match_golden_files(root(), "c", run, true));
  EXPECT_FALSE(fs::exists(root() / "c" / "stale.txt"));
  EXPECT_EQ(support::slurp(root() / "c" / "a.dat"), "one\r\ntwo\r\n");
  EXPECT_TRUE(match_golden_files(root(), "c", run, false));

  // These are checked against the case just written: "one byte changed" turns the 'o' at index 7
  // of "one\r\ntwo\r\n" into 'O', on the second line, and "cut short" keeps 5 of the 10 bytes.
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    const char* said;  // part of the failure text
  } cases[] = {
      {"one byte changed",
       {{"a.dat", "one\r\ntwO\r\n"}, {"stdout.txt", " x\n"}},
       "first difference at byte 7, line 2"},
      {"a file more",
       {{"a.dat", "one\r\ntwo\r\n"}, {"stdout.txt", " x\n"}, {"b.dat", ""}},
       "b.dat: written now"},
      {"a file less", {{"a.dat", "one\r\ntwo\r\n"}}, "stdout.txt: in the golden case, not written now"},
      {"cut short", {{"a.dat", "one\r\n"}, {"stdout.txt", " x\n"}}, "sizes 10 (golden) and 5 (now)"},
  };
  for (const auto& c : cases) {
    const ::testing::AssertionResult r = match_golden_files(root(), "c", c.files, false);
    EXPECT_FALSE(r) << c.what;
    EXPECT_NE(std::string(r.message()).find(c.said), std::string::npos) << c.what << ": " << r.message();
  }
  const ::testing::AssertionResult none = match_golden_files(root(), "absent", run, false);
  EXPECT_FALSE(none);
  EXPECT_NE(std::string(none.message()).find("CANOPY_UPDATE_GOLDEN=1"), std::string::npos);
  // a file too large for a fixture is refused in both modes
  const std::map<std::string, std::string> big{{"big.raw", std::string(support::golden_file_limit + 1, 'x')}};
  // In update mode the oversized file is refused before anything is written, so the case directory
  // is never created; the file is then placed by hand to show that compare mode refuses it too.
  EXPECT_FALSE(match_golden_files(root(), "big", big, true));
  EXPECT_FALSE(fs::exists(root() / "big"));
  fs::create_directories(root() / "big");
  std::ofstream(root() / "big" / "big.raw") << big.at("big.raw");
  EXPECT_FALSE(match_golden_files(root(), "big", big, false));
}

TEST_F(GoldenSupport, RunCollectsNewRewrittenAndRemovedFiles) {
  std::ofstream("kept.in") << "same";
  std::ofstream("changed.in") << "before";
  std::ofstream("gone.in") << "x";
  // The run is taken after the three inputs exist, so later writes count against that state:
  // kept.in is unchanged and left out, changed.in and new.out appear with their contents, and the
  // deleted gone.in is listed in removed.txt.
  support::golden_run g;
  std::ofstream("changed.in") << "after";
  std::ofstream("new.out") << "made";
  fs::remove("gone.in");
  g.add("stdout.txt", "console");
  const std::map<std::string, std::string> want{
      {"changed.in", "after"}, {"new.out", "made"}, {"removed.txt", "gone.in\n"}, {"stdout.txt", "console"}};
  EXPECT_EQ(g.outputs(), want);
}

TEST(GoldenTexts, DigestsAndCompactFormsAreExact) {
  support::digest d;
  // Runs of equal values print as value*count and -0 stays apart from 0; the 15 image values at 3
  // x 5 give five rows of three, with equal neighbouring rows merged into one range.
  d.values("f", std::vector<float>{0.1f, 0.1f, 0.1f, -0.0f, 0.0f, 1e-30f})
      .values("i", std::vector<int>{7})
      .value("d", 0.1)
      .image("img", std::vector<int>{0, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 1}, 3, 5);
  EXPECT_EQ(d.text(),
            "f [6]: 0.100000001*3 -0 0 1e-30\ni [1]: 7\nd = 0.10000000000000001\n"
            "img [3 x 5]\n  row 0: 0*2 1\n  rows 1-3: 2*3\n  row 4: 0*2 1\n");

  // Words are 4 bytes, shown in file byte order: bytes 5 and 9 make the words at 4 and 8 share one
  // line, the word at 24 starts another after zero words, and the 2 bytes past 40 that fill no
  // word are the tail.
  std::string raw(40, '\0');
  raw[5] = 1;
  raw[9] = '\xff';
  raw[24] = 2;
  raw += "\x03\x04";
  EXPECT_EQ(support::nonzero_words(raw), "size 42\n4: 00000100 0000ff00\n24: 00000002\ntail: 03 04\n");
  // Each weekday, month, day, time and year stamp becomes <date>, and the text around it is kept.
  EXPECT_EQ(support::without_dates("   1 Mon Dec  4 21:45:57 2026  82.0\n    >>Tue Jan 14 01:02:03 2025\n"),
            "   1 <date>  82.0\n    >><date>\n");
}

}  // namespace
