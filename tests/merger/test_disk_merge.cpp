/*
 * Drives merger::merge2 on scratch sets that the test writes, then checks the set left on disk,
 * the files in the directory and the console lines. A merge that is not final keeps every entry,
 * ordered by (a, b) with input 1 first on equal pairs, and leaves only set kout. A final merge
 * sums equal pairs, drops sums not above the limit and leaves only table set 0. Each merge gets a
 * fresh four-polygon state from the Merge2 fixture, whose capacity sets the buffer sizes.
 */
#include "merger/disk_merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "merger/dump_presort.hpp"
#include "merger_fixture.hpp"

namespace {

using mtest::entry;
using set = std::vector<entry>;
// Table kind of the scratch sets: set i of it lies in temp1.00i to temp3.00i, as the file lists
// below show.
constexpr int temp = 2;

class Merge2 : public mtest::workdir {
 protected:
  // Runs one merge with standard output captured.
  fail::run_end merge(std::int64_t cap, int kin1, int kin2, int kout, bool final, int limit = 0) {
    merger::sharedef sd = mtest::make_state(4, cap);
    ::testing::internal::CaptureStdout();
    // Status -1 marks a merge that returned without stopping; a stop replaces it with the thrown
    // run_end.
    fail::run_end end{-1, "", fail::channel::none};
    try {
      merger::merge2(sd, kin1, kin2, kout, final, limit);
    } catch (const fail::run_end& e) {
      end = e;
    }
    out = ::testing::internal::GetCapturedStdout();
    return end;
  }
  std::string out;
};

TEST_F(Merge2, EqualPairsStayAdjacentInputOneFirst) {
  mtest::write_set(temp, 1, {{1, 2, 5}, {3, 1, 1}});
  mtest::write_set(temp, 2, {{1, 2, 7}, {2, 1, 1}});
  // Both inputs hold the pair (1, 2): the output keeps both counts apart, 5 from input 1 before 7
  // from input 2.
  EXPECT_EQ(merge(64, 1, 2, 1, false).status, -1);
  EXPECT_EQ(mtest::read_set(temp, 1), (set{{1, 2, 5}, {1, 2, 7}, {2, 1, 1}, {3, 1, 1}}));
  // written as "tempx" and renamed to set 1; set 2 is gone
  EXPECT_EQ(mtest::files(), (std::set<std::string>{"temp1.001", "temp2.001", "temp3.001"}));
  EXPECT_NE(out.find(" will merge 4  elements"), std::string::npos) << out;
}

TEST_F(Merge2, FinalMergeSumsIntoTheMergedSet) {
  mtest::write_set(temp, 1, {{1, 2, 5}, {3, 1, 1}});
  mtest::write_set(temp, 2, {{1, 2, 7}, {2, 1, 1}});
  merge(64, 1, 2, 1, true);
  // The same inputs merged as final: 5 + 7 gives one (1, 2) entry of 12.
  EXPECT_EQ(mtest::read_set(1, 0), (set{{1, 2, 12}, {2, 1, 1}, {3, 1, 1}}));
  EXPECT_EQ(mtest::files(), (std::set<std::string>{"table1.000", "table2.000", "table3.000"}));
  EXPECT_EQ(out.rfind(" FINAL MERGE\n", 0), 0u) << out;
}

TEST_F(Merge2, SetsThreeAndFourIntoTwo) {
  mtest::write_set(temp, 3, {{2, 2, 1}});
  mtest::write_set(temp, 4, {{1, 1, 1}, {4, 4, 4}});
  merge(64, 3, 4, 2, false);
  EXPECT_EQ(mtest::read_set(temp, 2), (set{{1, 1, 1}, {2, 2, 1}, {4, 4, 4}}));
  EXPECT_EQ(mtest::files(), (std::set<std::string>{"temp1.002", "temp2.002", "temp3.002"}));
}

TEST_F(Merge2, OneInputEmpty) {
  const set data{{1, 3, 2}, {1, 3, 4}, {2, 1, 1}};  // a repeated pair from an earlier merge
  // One side is empty in each pass: the plain merge copies data unchanged, repeat included, and
  // the final merge sums (1, 3) to 2 + 4 = 6.
  for (bool first_empty : {true, false}) {
    mtest::write_set(temp, 1, first_empty ? set{} : data);
    mtest::write_set(temp, 2, first_empty ? data : set{});
    merge(64, 1, 2, 1, false);
    EXPECT_EQ(mtest::read_set(temp, 1), data);
    // The merge removed set 2, so an empty one is written again before the final merge reads it.
    mtest::write_set(temp, 2, {});
    merge(64, 1, 2, 1, true);
    EXPECT_EQ(mtest::read_set(1, 0), (set{{1, 3, 6}, {2, 1, 1}}));
  }
}

TEST_F(Merge2, BothInputsEmpty) {
  mtest::write_set(temp, 1, {});
  mtest::write_set(temp, 2, {});
  merge(64, 1, 2, 1, false);
  EXPECT_NE(out.find(" WARNING: files empty!\n"), std::string::npos) << out;
  EXPECT_EQ(mtest::read_set(temp, 1), set{});  // an empty set, not a missing one
  mtest::write_set(temp, 2, {});
  merge(64, 1, 2, 1, true);
  // the merged set holds the placeholder entry, as on the in-memory path
  EXPECT_EQ(mtest::read_set(1, 0), (set{{1, 2, 0}}));
}

TEST_F(Merge2, FinalOutputMustReplaceAnInput) {
  mtest::write_set(temp, 1, {{1, 1, 1}});
  mtest::write_set(temp, 2, {{1, 1, 1}});
  // With final set, an output set 3 that is neither input stops the run with status 1.
  const fail::run_end e = merge(64, 1, 2, 3, true);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.message, "logic error 1");
}

TEST_F(Merge2, FinalLimit) {
  // capacity 8: input buffers of 2 entries, output buffer of 4; the pair
  // (1, 4) is split over two output buffers
  mtest::write_set(temp, 1, {{1, 1, 20}, {1, 3, 20}, {1, 4, 6}, {2, 2, 5}, {3, 1, 10}});
  mtest::write_set(temp, 2, {{1, 2, 20}, {1, 4, 6}, {2, 1, 20}, {2, 2, 5}, {3, 3, 11}});
  merge(8, 1, 2, 1, true, 10);
  // (2, 2) sums to 10 and goes, (3, 3) with 11 stays; (1, 4) is judged by its whole count
  EXPECT_EQ(mtest::read_set(1, 0), (set{{1, 1, 20}, {1, 2, 20}, {1, 3, 20}, {1, 4, 12}, {2, 1, 20}, {3, 3, 11}}));
}

// Streams sets much larger than the buffers: the output must be the ordered
// merge (input 1 first on equal pairs), or its sum in the final merge.
TEST_F(Merge2, OutputLargerThanTheBuffers) {
  std::mt19937 gen(7);
  auto make = [&](int n) {
    set s;
    for (int i = 0; i < n; ++i)
      s.push_back({int(gen() % 9) + 1, int(gen() % 9) + 1, int(gen() % 5) + 1});
    // Each input is sorted by (a, b) and passed through sum_pairs, which may shorten it to len
    // entries.
    std::sort(s.begin(), s.end(), [](const entry& x, const entry& y) { return std::tie(x.a, x.b) < std::tie(y.a, y.b); });
    std::int64_t len = n;
    std::vector<std::int32_t> a, b, c;
    for (auto& e : s) a.push_back(e.a), b.push_back(e.b), c.push_back(e.c);
    merger::sum_pairs(a.data(), b.data(), c.data(), len);
    set u;
    for (std::int64_t i = 0; i < len; ++i) u.push_back({a[i], b[i], c[i]});
    return u;
  };
  const set s1 = make(60), s2 = make(45);
  set expect;
  // std::merge takes from the first range on equal keys, the order that a non-final merge2 must
  // keep.
  std::merge(s1.begin(), s1.end(), s2.begin(), s2.end(), std::back_inserter(expect),
             [](const entry& x, const entry& y) { return std::tie(x.a, x.b) < std::tie(y.a, y.b); });
  // Capacities 8 and 13 give buffers of a few entries against up to 105 entries, so the sets
  // stream through many refills; 1000 is far above both sets.
  for (std::int64_t cap : {8, 13, 40, 1000}) {
    // Each capacity starts from an empty directory, since the last pass left table set 0 behind
    // and the three-file count would fail.
    for (const std::string& f : mtest::files()) mtest::fs::remove(f);
    mtest::write_set(temp, 1, s1);
    mtest::write_set(temp, 2, s2);
    merge(cap, 1, 2, 1, false);
    EXPECT_EQ(mtest::read_set(temp, 1), expect) << cap;
    EXPECT_EQ(mtest::files().size(), 3u);

    mtest::write_set(temp, 2, {});
    for (int limit : {0, 6}) {
      // Both sets are written again for each limit, since the final merge leaves only the three
      // table files.
      mtest::write_set(temp, 1, expect);
      mtest::write_set(temp, 2, {});
      merge(cap, 1, 2, 1, true, limit);
      set summed;
      // Expected final set: adjacent equal pairs of the ordered merge are summed, then sums of at
      // most limit are dropped. Counts start at 1, so limit 0 drops nothing, while limit 6 drops
      // every sum from 1 to 6.
      for (const entry& e : expect) {
        if (!summed.empty() && summed.back().a == e.a && summed.back().b == e.b)
          summed.back().c += e.c;
        else
          summed.push_back(e);
      }
      std::erase_if(summed, [&](const entry& e) { return e.c <= limit; });
      EXPECT_EQ(mtest::read_set(1, 0), summed) << cap << " " << limit;
      EXPECT_EQ(mtest::files().size(), 3u);
    }
  }
}

}  // namespace
