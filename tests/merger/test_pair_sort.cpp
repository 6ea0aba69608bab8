#include "merger/pair_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/sorting.hpp"
#include "merger_fixture.hpp"

namespace {

using vi = std::vector<std::int32_t>;
using mtest::entry;

// Entries with their n + 1 group marks.
struct table {
  vi ia, ja, an;
  std::vector<std::uint8_t> mark;
  std::int64_t n() const { return std::int64_t(ia.size()); }
};

// The two radix exchange passes that the merger's sort stands in for.
std::string by_two_passes(table& t) {
  testing::internal::CaptureStdout();
  sorting::bitsortl(t.ia.data(), t.ja.data(), t.an.data(), t.mark.data(), t.n());
  sorting::bitsortl(t.ja.data(), t.ia.data(), t.an.data(), t.mark.data(), t.n());
  return testing::internal::GetCapturedStdout();
}

std::string by_sort_pairs(table& t) {
  testing::internal::CaptureStdout();
  merger::sort_pairs(t.ia.data(), t.ja.data(), t.an.data(), t.mark.data(), t.n());
  return testing::internal::GetCapturedStdout();
}

// Counts of every stretch between two marks, each stretch in ascending
// order: what must agree when equal pairs may come out in any order.
std::vector<vi> counts_per_run(const table& t) {
  std::vector<vi> runs;
  for (std::int64_t p = 0; p < t.n(); ++p) {
    if (p == 0 || t.mark[p] != 0) runs.emplace_back();
    runs.back().push_back(t.an[p]);
  }
  for (vi& r : runs) std::sort(r.begin(), r.end());
  return runs;
}

TEST(SortPairs, TwoKeyExampleWithLinesAndMarks) {
  table t{{2, 1, 2, 1}, {9, 4, 3, 8}, {29, 14, 23, 18}, {'1', 0, 0, 0, '1'}};
  EXPECT_EQ(by_sort_pairs(t),
            "will sort 4 elements...\nmax. = 2\nshift = 2\n"
            "will sort 4 elements...\nmax. = 9\nshift = 4\n");
  EXPECT_EQ(t.ia, (vi{1, 1, 2, 2}));
  EXPECT_EQ(t.ja, (vi{4, 8, 3, 9}));
  EXPECT_EQ(t.an, (vi{14, 18, 23, 29}));
  // the radix passes write 1 over the caller's first mark
  EXPECT_EQ(t.mark, (std::vector<std::uint8_t>{1, 1, 1, 1, '1'}));
}

// Random tables: keys from lo up to lo + span - 1 (wrapping as unsigned
// 32-bit numbers), caller marks about every `every` entries (0: one group),
// the caller's value for them, and whether position 0 carries one.
struct random_case {
  const char* name;
  std::int64_t n;
  std::uint32_t ia_lo, ia_span, ja_lo, ja_span;
  int every;
  std::uint8_t value;
  bool mark_first;
};

class RandomTables : public ::testing::TestWithParam<random_case> {};

TEST_P(RandomTables, KeysMarksAndRunsOfTheTwoPasses) {
  const random_case c = GetParam();
  std::mt19937 gen(static_cast<unsigned>(c.n) + c.ia_span);
  table want;
  const auto draw = [&gen](std::uint32_t lo, std::uint32_t span) {
    const std::uint32_t r = span == 0 ? std::uint32_t(gen()) : std::uint32_t(gen() % span);
    return static_cast<std::int32_t>(lo + r);
  };
  for (std::int64_t p = 0; p < c.n; ++p) {
    want.ia.push_back(draw(c.ia_lo, c.ia_span));
    want.ja.push_back(draw(c.ja_lo, c.ja_span));
    want.an.push_back(std::int32_t(p));  // the entry's own position: no two alike
  }
  want.mark.assign(c.n + 1, 0);
  want.mark[0] = c.mark_first ? c.value : 0;
  want.mark[c.n] = c.value;
  if (c.every > 0)
    for (std::int64_t p = 1; p < c.n; ++p)
      if (gen() % c.every == 0) want.mark[p] = c.value;
  table got = want;

  const std::string lines = by_two_passes(want);
  EXPECT_EQ(by_sort_pairs(got), lines);
  ASSERT_EQ(got.ia, want.ia);
  ASSERT_EQ(got.ja, want.ja);
  ASSERT_EQ(got.mark, want.mark);
  // the same entries in every run of equal pairs, hence in every group
  EXPECT_EQ(counts_per_run(got), counts_per_run(want));
}

constexpr std::uint32_t big = 0x80000000u;

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomTables,
    ::testing::Values(random_case{"Single", 1, 0, 5, 0, 5, 0, '1', true},
                      random_case{"ZeroPairAlone", 1, 0, 1, 0, 1, 0, '1', true},
                      random_case{"FewEntries", 20, 1, 6, 1, 6, 0, '1', true},
                      random_case{"ManyDuplicates", 5000, 0, 10, 0, 10, 0, '1', true},
                      random_case{"AllEqual", 3000, 7, 1, 9, 1, 0, '1', true},
                      random_case{"LikeTheMerger", 200000, 1, 200000, 1, 100000, 0, '1', true},
                      random_case{"WideSecondKey", 60000, 1, 40, 1, 0, 0, '1', true},
                      random_case{"CallerGroups", 40000, 0, 60, 0, 60, 40, 1, true},
                      random_case{"TinyGroups", 3000, 0, 4, 0, 4, 3, '1', true},
                      random_case{"NoMarkAtZero", 2000, 0, 3, 0, 3, 0, '1', false},
                      random_case{"NoMarkAtZeroZeroPairs", 500, 0, 1, 0, 2, 0, 1, false},
                      random_case{"GroupsNoMarkAtZero", 4000, 0, 2, 0, 2, 50, 1, false},
                      random_case{"AroundTheSignBit", 50000, big - 300, 600, big - 300, 600, 0, '1', true},
                      random_case{"TopOfTheRange", 50000, 0xFFFFFC00u, 1024, 0xFFFFFF00u, 256, 200, 1, true},
                      random_case{"WholeRange", 100000, 0, 0, 0, 0, 1000, '1', true},
                      random_case{"WholeRangeFewValues", 30000, big, 3, 0xFFFFFFFEu, 2, 0, '1', true}),
    [](const auto& info) { return std::string(info.param.name); });

// Whole merger runs over many repeated pairs, large enough for several radix
// digits: the in-memory path and the disk path (forced by a small capacity)
// write the reference table, byte for byte the same files.
class WholeRun : public mtest::workdir {};

TEST_F(WholeRun, BothPathsWriteTheReferenceTable) {
  mtest::scene s;
  s.n = 40;
  for (int k = 1; k <= s.n; ++k) s.plai.push_back(k % 4 == 0 ? 0.5f : 0.0f);
  std::mt19937 gen(2024);
  std::vector<std::vector<entry>> d(3);
  for (auto& one : d)
    for (int e = 0; e < 3000; ++e) {
      const int p = int(gen() % s.n) + 1, q = int(gen() % s.n) + 1;
      one.push_back({gen() % 2 ? p : -p, gen() % 2 ? q : -q, int(gen() % 50) + 1});
    }
  std::string files[2][3];
  for (int pass = 0; pass < 2; ++pass) {
    const mtest::fs::path sub = dir_ / (pass == 0 ? "memory" : "disk");
    mtest::fs::create_directory(sub);
    mtest::fs::current_path(sub);
    mtest::write_scene(s);
    for (int i = 0; i < 3; ++i) mtest::write_dump(i + 1, d[i]);
    mtest::write_fileno(3);
    std::string out;
    // one dump and its reciprocals per batch on the disk path
    const fail::run_end e = mtest::run_captured(out, {}, pass == 0 ? 0 : 4 * 3000 - 1);
    EXPECT_EQ(e.message, "Merging done.");
    EXPECT_EQ(out.find("FINAL MERGE") != std::string::npos, pass == 1) << out;
    EXPECT_EQ(mtest::read_merged(s.n), mtest::reference(d, s));
    const char* names[3] = {"table1.000", "table2.000", "vfnum.dat"};
    for (int f = 0; f < 3; ++f) files[pass][f] = mtest::read_text(names[f]);
  }
  for (int f = 0; f < 3; ++f) EXPECT_EQ(files[0][f], files[1][f]) << f;
}

}  // namespace
