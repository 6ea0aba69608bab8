/*
 * Checks merger::ranges, which reads the viewing facets of table1.000 in chunks of the state's
 * capacity and counts the entries of each of the 2 * npoly facets into vfnum. Also checks
 * write_vfnum, which writes those counts to vfnum.dat as fixed-width records. The Ranges fixture
 * writes the table and runs ranges with the console captured. It then keeps the returned entry
 * count, the state and the output for the checks.
 */
#include "merger/facet_counts.hpp"

#include <gtest/gtest.h>

#include "chain/program_end.hpp"
#include "merger_fixture.hpp"

namespace {

class Ranges : public mtest::workdir {
 protected:
  // Counts "table1.000" holding the viewing facets v for npoly polygons.
  fail::run_end count(const std::vector<std::int32_t>& v, int npoly, std::int64_t cap = 64) {
    mtest::write_raw("table1.000", v);
    return count_file(npoly, cap);
  }
  // Counts the "table1.000" that is there, if any.
  fail::run_end count_file(int npoly, std::int64_t cap) {
    sd = mtest::make_state(npoly, cap);
    ::testing::internal::CaptureStdout();
    fail::run_end end{-1, "", fail::channel::none};
    try {
      entries = merger::ranges(sd, npoly);
    } catch (const fail::run_end& e) {
      end = chain::advised(e);
    }
    out = ::testing::internal::GetCapturedStdout();
    return end;
  }
  merger::sharedef sd;
  // Stays -1 until a call of ranges returns.
  std::int64_t entries = -1;
  std::string out;
};

TEST_F(Ranges, CountsGroups) {
  // capacity 64, then 4 and 1: the groups continue across the chunks
  for (std::int64_t cap : {64, 4, 1}) {
    // Facets {1, 1, 2, 4, 4, 4, 6} of 3 polygons give counts 2, 1, 0, 3, 0, 1, and the empty
    // facets 3 and 5 give the line on 2 sides. At capacity 4 the three 4s span the first and
    // second chunks.
    EXPECT_EQ(count({1, 1, 2, 4, 4, 4, 6}, 3, cap).status, -1);
    EXPECT_EQ(entries, 7);
    EXPECT_EQ(mtest::values(sd.vfnum), (std::vector<std::int32_t>{2, 1, 0, 3, 0, 1})) << cap;
    EXPECT_EQ(out, " will scan 7  elements\n 2  sides have no view factors\n");
  }
}

TEST_F(Ranges, PlaceholderTable) {
  EXPECT_EQ(count({1}, 2).status, -1);
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(mtest::values(sd.vfnum), (std::vector<std::int32_t>{1, 0, 0, 0}));
  // one entry outside the facets counts for facet 1
  EXPECT_EQ(count({9}, 2).status, -1);
  EXPECT_EQ(mtest::values(sd.vfnum), (std::vector<std::int32_t>{1, 0, 0, 0}));
  EXPECT_NE(out.find(" bad last index\n"), std::string::npos);
}

TEST_F(Ranges, Stops) {
  struct stop_case {
    std::vector<std::int32_t> v;
    int status;
    const char* message;
    const char* line;  // a line printed before the stop
  };
  const stop_case cases[] = {
      {{}, 1, "file empty!", ""},
      {{1, 3, 2}, 1, "bad order", ""},
      {{0, 1}, 1, "bad index", " 0 2\n"},
      {{1, 5, 6}, 1, "bad index", " 5 2\n"},
      {{1, 2, 5}, 1, "", " bad last index\n"},  // silent error stop
  };
  for (const stop_case& c : cases) {
    const fail::run_end e = count(c.v, 2);
    EXPECT_EQ(e.status, c.status) << c.message;
    EXPECT_EQ(e.message, c.message);
    // An empty line is found in any output, so the first two cases check only status and message.
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

TEST_F(Ranges, UnreadBytesAfterTheLastEntry) {
  // 4 whole entries and 2 stray bytes, read in chunks of 4 entries
  mtest::write_raw("table1.000", {1, 1, 2, 2});
  {
    std::ofstream f("table1.000", std::ios::binary | std::ios::app);
    f.write("\0\0", 2);
  }
  // Four whole entries fill one chunk of capacity 4 exactly; the 2 bytes left over make ranges
  // stop with the irem1 message.
  EXPECT_EQ(count_file(2, 4).message, "bad logic (irem1)");
}

TEST_F(Ranges, MissingTableIsAHelperFailure) {
  // No table1.000 exists: the stop comes as a helper failure on the out channel, followed by the
  // advice on which runs write the file.
  const fail::run_end e = count_file(2, 4);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.where, fail::channel::out);
  EXPECT_EQ(
      e.message,
      "getsiz_: Cannot find file \"table1.000\"\ntable1.000: No such file or directory\n"
      "table1.000 is written by tabjoin from the dumps of a view-factor run: run scanopy -size N (N the "
      "resolution of the chain, with inf for the endless scene, or the split runs gathered by "
      "tools/gather-split), then tabjoin");
}

TEST_F(Ranges, VfnumRecords) {
  sd = mtest::make_state(2, 4);
  mtest::set(sd.vfnum, {123, 0, 7, 1000000});
  merger::write_vfnum(sd, 2);
  // Each record holds the facet, its count, the side (alternating 1 and 2) and the polygon, so
  // facet 3 is side 1 of polygon 2. Records end in CR LF, and a blank record closes the file.
  EXPECT_EQ(mtest::read_text("vfnum.dat"),
            "         1    123   1         1\r\n"
            "         2      0   2         1\r\n"
            "         3      7   1         2\r\n"
            "         4 1000000   2         2\r\n"  // too wide for six digits: written whole
            " \r\n");
}

}  // namespace
