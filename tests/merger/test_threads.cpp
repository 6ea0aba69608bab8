// The merger on several threads: the same files and console lines as on one,
// whatever the order of the entries inside a dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "merger/dump_presort.hpp"
#include "merger/pair_sort.hpp"
#include "merger_fixture.hpp"

namespace {

using dumps = mtest::dumps;
using mtest::entry;
namespace fs = mtest::fs;

using fileset = std::map<std::string, std::string>;

// Every file of the current directory, by name.
fileset all_files() {
  fileset f;
  for (const std::string& name : mtest::files()) f[name] = mtest::read_text(name);
  return f;
}

struct outcome {
  fail::run_end end{-1, "returned", fail::channel::none};
  std::string out;  // console lines
  fileset files;    // every file left
};

class Threads : public mtest::workdir {
 protected:
  // The merge of d over s in a subdirectory of its own, on nthreads threads.
  outcome merge(const std::string& sub, const mtest::scene& s, const dumps& d, int nthreads,
                std::int64_t capacity = 0, const std::vector<std::string>& words = {}) {
    fs::create_directory(dir_ / sub);
    fs::current_path(dir_ / sub);
    mtest::write_inputs(s, d);
    merger::run_options opt;
    opt.capacity = capacity;
    opt.threads = nthreads;
    outcome o;
    ::testing::internal::CaptureStdout();
    try {
      merger::shellme(words, opt);
    } catch (const fail::run_end& e) {
      o.end = e;
    }
    std::fflush(stdout);
    o.out = ::testing::internal::GetCapturedStdout();
    o.files = all_files();
    fs::current_path(dir_);
    return o;
  }
};

// Dumps long enough that the filter, the pairing and the sort are split
// between the threads (each part holds at least 2^16 entries).
dumps long_dumps(const mtest::scene& s, int ndump, int per, unsigned seed) {
  return mtest::random_dumps(s, ndump, per, seed);
}

TEST_F(Threads, SameFilesAndLinesAsOneThread) {
  const mtest::scene s = mtest::stacked(3000);
  const dumps d = long_dumps(s, 3, 150000, 7);
  const outcome one = merge("one", s, d, 1);
  ASSERT_EQ(one.end.message, "Merging done.");
  for (const int n : {2, 4, 7}) {
    const outcome many = merge("t" + std::to_string(n), s, d, n);
    EXPECT_EQ(many.end.message, one.end.message) << n;
    EXPECT_EQ(many.end.status, one.end.status) << n;
    EXPECT_EQ(many.out, one.out) << n;
    EXPECT_TRUE(many.files == one.files) << n << " threads: the files differ";
  }
  // and the merged table is the sum of the dumps
  fs::current_path(dir_ / "t4");
  EXPECT_EQ(mtest::read_merged(s.n), mtest::reference(d, s));
}

TEST_F(Threads, DiskPathSameAsOneThread) {
  // a capacity that holds about one dump with its reciprocals: several batches
  // spilled as scratch sets, then merge rounds
  const mtest::scene s = mtest::stacked(2000);
  const dumps d = long_dumps(s, 4, 140000, 11);
  const outcome one = merge("one", s, d, 1, 400000);
  ASSERT_EQ(one.end.message, "Merging done.");
  ASSERT_NE(one.out.find("FINAL MERGE"), std::string::npos);
  const outcome many = merge("many", s, d, 5, 400000);
  EXPECT_EQ(many.out, one.out);
  EXPECT_TRUE(many.files == one.files) << "the files differ";
}

TEST_F(Threads, OrderOfEntriesInsideADumpDoesNotMatter) {
  const mtest::scene s = mtest::stacked(2500);
  const dumps d = long_dumps(s, 2, 140000, 23);
  dumps shuffled = d;
  std::mt19937 gen(5);
  for (auto& one : shuffled) std::shuffle(one.begin(), one.end(), gen);
  // reversed as well: equal pairs meet in the other order
  dumps reversed = d;
  for (auto& one : reversed) std::reverse(one.begin(), one.end());
  for (const int n : {1, 4}) {
    const outcome a = merge("a" + std::to_string(n), s, d, n);
    const outcome b = merge("b" + std::to_string(n), s, shuffled, n);
    const outcome c = merge("c" + std::to_string(n), s, reversed, n);
    for (const char* f : {"table1.000", "table2.000", "vfnum.dat"}) {
      EXPECT_EQ(b.files.at(f), a.files.at(f)) << f << " " << n;
      EXPECT_EQ(c.files.at(f), a.files.at(f)) << f << " " << n;
    }
  }
  // small dumps take the same path on one thread or many
  const mtest::scene small = mtest::stacked(30);
  const dumps sd = mtest::random_dumps(small, 3, 400, 3);
  dumps ssh = sd;
  for (auto& one : ssh) std::shuffle(one.begin(), one.end(), gen);
  EXPECT_EQ(merge("s1", small, sd, 1).files, merge("s2", small, ssh, 3).files);
}

TEST_F(Threads, TheFirstBadEntryStopsTheRun) {
  const std::string damaged =
      ": the dump is damaged; run scanopy -size N again (N the resolution of the chain, with inf for the "
      "endless scene, or the split runs gathered by tools/gather-split), then tabjoin again";
  // two bad ids in one long dump, far apart: the earlier one is named, as on one thread
  const mtest::scene s = mtest::stacked(500);
  dumps d = long_dumps(s, 1, 200000, 31);
  d[0][150000].b = 900;
  d[0][70000].a = -777;
  for (const int n : {1, 4}) {
    const outcome o = merge("t" + std::to_string(n), s, d, n);
    EXPECT_EQ(o.end.status, 1);
    EXPECT_EQ(o.end.message, "invalid polygon id -777 in entry 70001 of \"table1.001\" (500 polygons)" + damaged)
        << n;
    EXPECT_EQ(o.files.count("table1.001"), 1u) << "the dump stays";
  }
  // a negative pixel count before a bad id, in another part of the dump
  d[0][40000].c = -3;
  for (const int n : {1, 4}) {
    const outcome o = merge("c" + std::to_string(n), s, d, n);
    EXPECT_EQ(o.end.status, 1);
    EXPECT_EQ(o.end.message, "invalid pixel count -3 in entry 40001 of \"table3.001\"" + damaged) << n;
  }
  // bad entries in several dumps, the dumps checked side by side: that of
  // the first dump is named, the console lines are those of one thread, and
  // the directory stays as it was
  dumps several = mtest::random_dumps(s, 6, 30000, 37);
  several[5][10].a = 600;
  several[3][20000].a = -501;
  several[4][5].c = -1;
  const outcome one = merge("s1", s, several, 1);
  EXPECT_EQ(one.end.message, "invalid polygon id -501 in entry 20001 of \"table1.004\" (500 polygons)" + damaged);
  EXPECT_TRUE(one.out.ends_with(" overfolow : -501\n err due to unreasonable an\n")) << one.out;
  for (const int n : {3, 6, 9}) {
    const outcome many = merge("s" + std::to_string(n), s, several, n);
    EXPECT_EQ(many.end.message, one.end.message) << n;
    EXPECT_EQ(many.out, one.out) << n;
    EXPECT_TRUE(many.files == one.files) << n;
  }
}

// Pixel counts of one pair that pass the 32-bit range only in their sum over
// several dumps, the dumps summed side by side: the entry at which the sum
// passes is named as on one thread, and a sum at the range merges.
TEST_F(Threads, PairSumsPastTheRangeAsOnOneThread) {
  const mtest::scene s = mtest::stacked(500);
  dumps d = mtest::random_dumps(s, 6, 30000, 41);
  d[1][100] = {1, 2, 1500000000};
  d[4][200] = {2, 1, 700000000};
  const outcome one = merge("p1", s, d, 1);
  EXPECT_EQ(one.end.message.rfind("overflow\nthe pixel counts of the pair (2, 1) pass 2147483647 in their sum at "
                                  "entry 201 of \"table3.005\"; the largest, 1500000000, is entry 101 of "
                                  "\"table3.002\"",
                                  0),
            0u)
      << one.end.message;
  for (const int n : {3, 6}) {
    const outcome many = merge("p" + std::to_string(n), s, d, n);
    EXPECT_EQ(many.end.message, one.end.message) << n;
    EXPECT_TRUE(many.files == one.files) << n;
  }
  // 2,140,000,000 in all, within the range, while both facets of the pair
  // pass it with their other pairs
  d[4][200].c = 640000000;
  d[2][300] = {1, 3, 100000000};
  d[3][400] = {2, 3, 100000000};
  const outcome within = merge("w1", s, d, 1);
  ASSERT_EQ(within.end.message, "Merging done.");
  EXPECT_TRUE(merge("w4", s, d, 4).files == within.files);
}

// Entries with their n + 1 group marks.
struct table {
  std::vector<std::int32_t> ia, ja, an;
  std::vector<std::uint8_t> mark;
};

TEST(SortPairsThreads, SameEntriesAndMarksAsOneThread) {
  // groups of the caller's marks: a long one, a short one, a long one of
  // few distinct pairs (long runs of equal pairs), and a long one of one pair
  std::mt19937 gen(3);
  table t;
  const auto add = [&](int n, std::uint32_t keys_a, std::uint32_t keys_b) {
    for (int i = 0; i < n; ++i) {
      t.ia.push_back(static_cast<std::int32_t>(gen() % keys_a) + 1);
      t.ja.push_back(static_cast<std::int32_t>(gen() % keys_b) + 1);
      t.an.push_back(static_cast<std::int32_t>(t.an.size()));  // tells equal pairs apart
      t.mark.push_back(i == 0 ? '1' : 0);
    }
  };
  add(300000, 100000, 200000);
  add(40, 5, 5);
  add(200000, 7, 3);
  add(70000, 1, 1);
  t.mark.push_back('1');
  table one = t, many = t;
  const std::int64_t n = static_cast<std::int64_t>(t.ia.size());
  testing::internal::CaptureStdout();
  merger::sort_pairs(one.ia.data(), one.ja.data(), one.an.data(), one.mark.data(), n, 1);
  const std::string lines1 = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  merger::sort_pairs(many.ia.data(), many.ja.data(), many.an.data(), many.mark.data(), n, 6);
  const std::string lines6 = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lines6, lines1);
  EXPECT_TRUE(many.ia == one.ia);
  EXPECT_TRUE(many.ja == one.ja);
  EXPECT_TRUE(many.an == one.an) << "equal pairs in another order";
  EXPECT_TRUE(many.mark == one.mark);
  // and sorted within each group
  for (std::int64_t p = 1; p < n; ++p)
    if (one.mark[p] == 0 || (one.ia[p] == one.ia[p - 1] && one.ja[p] == one.ja[p - 1])) {
      const auto key = [&](std::int64_t i) {
        return std::make_pair(std::uint32_t(one.ia[i]), std::uint32_t(one.ja[i]));
      };
      ASSERT_LE(key(p - 1), key(p)) << p;
    }
}

TEST(FilterThreads, KeepsTheOrderAndTheCountsOfOneThread) {
  // every third entry edge-on (a self pair of a solid polygon): the kept
  // entries keep their order across the parts of the threads
  merger::sharedef one = mtest::make_state(1000, 1000000);
  merger::sharedef many = mtest::make_state(1000, 1000000);
  many.threads = 4;
  std::mt19937 gen(9);
  const std::int64_t count = 300001;
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int32_t p = static_cast<std::int32_t>(gen() % 1000) + 1;
    const std::int32_t q = k % 3 == 0 ? p : static_cast<std::int32_t>(gen() % 1000) + 1;
    for (merger::sharedef* sd : {&one, &many}) {
      sd->ia[k] = gen() % 2 ? p : -p;
      sd->ja[k] = q;
      sd->an[k] = static_cast<std::int32_t>(k);
    }
  }
  // the same signs in both
  for (std::int64_t k = 0; k < count; ++k) many.ia[k] = one.ia[k];
  std::int64_t elim1 = 5, elim4 = 5, n1 = count, n4 = count;
  testing::internal::CaptureStdout();
  merger::compr4(one, one.ia.data(), one.ja.data(), one.an.data(), elim1, n1, 1);
  merger::compr4(many, many.ia.data(), many.ja.data(), many.an.data(), elim4, n4, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(n4, n1);
  EXPECT_EQ(elim4, elim1);
  EXPECT_GT(elim1, 5 + count / 4);
  for (std::int64_t k = 0; k < n1; ++k) {
    ASSERT_EQ(many.ia[k], one.ia[k]) << k;
    ASSERT_EQ(many.ja[k], one.ja[k]) << k;
    ASSERT_EQ(many.an[k], one.an[k]) << k;
  }
  // pairing on four threads
  merger::add_reciprocals(one, 0, n1);
  merger::add_reciprocals(many, 0, n4);
  for (std::int64_t k = 0; k < 2 * n1; ++k) {
    ASSERT_EQ(many.ia[k], one.ia[k]) << k;
    ASSERT_EQ(many.ja[k], one.ja[k]) << k;
    ASSERT_EQ(many.an[k], one.an[k]) << k;
  }
}

}  // namespace

// ---------------------------------------------------------------- long groups of awkward key spreads

// n entries whose pairs gen draws; an numbers the entries so that every
// entry can be told from every other. One group.
template <class Draw>
table one_group(std::int64_t n, Draw draw) {
  table t;
  for (std::int64_t i = 0; i < n; ++i) {
    const auto [a, b] = draw(i);
    t.ia.push_back(a);
    t.ja.push_back(b);
    t.an.push_back(static_cast<std::int32_t>(i));
    t.mark.push_back(i == 0 ? '1' : 0);
  }
  t.mark.push_back('1');
  return t;
}

std::string sorted_as(table& t, int nthreads) {
  testing::internal::CaptureStdout();
  merger::sort_pairs(t.ia.data(), t.ja.data(), t.an.data(), t.mark.data(),
                     static_cast<std::int64_t>(t.ia.size()), nthreads);
  return testing::internal::GetCapturedStdout();
}

TEST(SortPairsThreads, SpreadsThatFillBucketsUnevenly) {
  // spreads where the stripes of a pass run out of room in their buckets
  // (one bucket nearly all, a few huge buckets, entries sorted backwards),
  // buckets long enough for stable passes (wide), pairs all equal, pairs
  // that differ only in ja, negative ids (large unsigned keys) and zero ids
  using pair = std::pair<std::int32_t, std::int32_t>;
  std::mt19937 gen(17);
  const auto rnd = [&](std::uint32_t m) { return static_cast<std::int32_t>(gen() % m); };
  struct spread {
    const char* name;
    std::int64_t n;
    std::function<pair(std::int64_t)> draw;
  };
  const std::vector<spread> spreads = {
      {"one bucket nearly all", 200000,
       [&](std::int64_t) {
         return gen() % 50 ? pair{7, 9} : pair{rnd(5000) + 1, rnd(99) + 1};
       }},
      {"three huge buckets", 150000,
       [&](std::int64_t i) {
         return pair{static_cast<std::int32_t>(1 + 40000 * (i % 3)), rnd(3) + 1};
       }},
      {"backwards", 131072,
       [&](std::int64_t i) {
         return pair{static_cast<std::int32_t>(200000 - i), 1};
       }},
      {"wide", 1500000,
       [&](std::int64_t) {
         return pair{rnd(300000) + 1, rnd(300000) + 1};
       }},
      {"all equal", 70000,
       [&](std::int64_t) {
         return pair{3, 4};
       }},
      {"only ja differs", 90000,
       [&](std::int64_t) {
         return pair{11, rnd(100000) + 1};
       }},
      {"negative ids", 100000,
       [&](std::int64_t) {
         return pair{rnd(2) ? rnd(1000) + 1 : -rnd(1000) - 1, -rnd(50) - 1};
       }},
      {"zero pairs", 65536,
       [&](std::int64_t i) {
         return i % 4 ? pair{0, 0} : pair{0, rnd(4)};
       }},
  };
  for (const spread& sp : spreads) {
    SCOPED_TRACE(sp.name);
    const table t = one_group(sp.n, sp.draw);
    table one = t;
    const std::string lines = sorted_as(one, 1);
    // the entries are those given (an tells them apart), in order of pairs
    std::vector<std::int32_t> seen = one.an;
    std::sort(seen.begin(), seen.end());
    for (std::int64_t i = 0; i < sp.n; ++i) ASSERT_EQ(seen[i], i);
    for (std::int64_t p = 0; p < sp.n; ++p) {
      const std::int32_t k = one.an[p];
      ASSERT_EQ(one.ia[p], t.ia[k]);
      ASSERT_EQ(one.ja[p], t.ja[k]);
    }
    const auto key = [&](std::int64_t i) {
      return std::make_pair(std::uint32_t(one.ia[i]), std::uint32_t(one.ja[i]));
    };
    for (std::int64_t p = 1; p < sp.n; ++p) {
      ASSERT_LE(key(p - 1), key(p)) << p;
      ASSERT_EQ(one.mark[p] != 0, key(p - 1) != key(p)) << p;
    }
    // and the same entries, order of equal pairs and marks on other thread counts
    for (const int n : {2, 5, 16}) {
      table many = t;
      EXPECT_EQ(sorted_as(many, n), lines) << n;
      EXPECT_TRUE(many.ia == one.ia && many.ja == one.ja && many.an == one.an) << n << " threads";
      EXPECT_TRUE(many.mark == one.mark) << n << " threads";
    }
  }
}

// ---------------------------------------------------------------- sums of equal pairs

TEST(Compr3Threads, SameSumsAndStopsAsOneThread) {
  // long sorted tables whose runs of equal pairs cross the parts' nominal
  // bounds: short runs, one run over half the table, runs of zeros, a limit
  struct kind {
    const char* name;
    std::int64_t n;
    int run;  // entries per pair: 0 random 1..9
    std::int32_t limit;
  };
  std::mt19937 gen(29);
  for (const kind& k :
       {kind{"short runs", 400000, 0, 0}, kind{"pairs of two", 300001, 2, 0}, kind{"limit", 350000, 0, 12},
        kind{"one long run", 262144, 131072, 0}, kind{"each alone", 270000, 1, 0}}) {
    SCOPED_TRACE(k.name);
    merger::sharedef one = mtest::make_state(1000, k.n);
    merger::sharedef many = mtest::make_state(1000, k.n);
    merger::sharedef steps =
        mtest::make_state(1000, k.n);  // the two steps apart, as the disk merge takes them
    many.threads = 6;
    std::int32_t a = 1, b = 1;
    int left = 0;
    for (std::int64_t i = 0; i < k.n; ++i) {
      if (left == 0) {
        left = k.run > 0 ? k.run : static_cast<int>(gen() % 9) + 1;
        if (++b > 2000) {
          b = 1;
          ++a;
        }
      }
      --left;
      const std::int32_t c = gen() % 7 == 0 ? 0 : static_cast<std::int32_t>(gen() % 5);
      for (merger::sharedef* sd : {&one, &many, &steps}) {
        sd->ia[i] = a;
        sd->ja[i] = b;
        sd->an[i] = c;
      }
    }
    std::int64_t n1 = k.n, n6 = k.n;
    merger::compr3(one, n1, k.limit);
    merger::compr3(many, n6, k.limit);
    std::int64_t n2 = k.n;
    merger::sum_pairs(steps.ia.data(), steps.ja.data(), steps.an.data(), n2, 6);
    merger::keep_above(steps.ia.data(), steps.ja.data(), steps.an.data(), n2, k.limit, 6);
    ASSERT_EQ(n2, n1);
    for (std::int64_t i = 0; i < n1; ++i) {
      ASSERT_EQ(steps.ia[i], one.ia[i]) << i;
      ASSERT_EQ(steps.ja[i], one.ja[i]) << i;
      ASSERT_EQ(steps.an[i], one.an[i]) << i;
    }
    ASSERT_EQ(n6, n1);
    ASSERT_GT(n1, 0);
    // the viewing facets left beyond the table too (read by the next id check)
    for (std::int64_t i = n1; i < k.n; ++i) ASSERT_EQ(many.ia[i], one.ia[i]) << i;
    for (std::int64_t i = 0; i < n1; ++i) {
      ASSERT_EQ(many.ia[i], one.ia[i]) << i;
      ASSERT_EQ(many.ja[i], one.ja[i]) << i;
      ASSERT_EQ(many.an[i], one.an[i]) << i;
      ASSERT_GT(one.an[i], k.limit) << i;
      if (i > 0) {
        ASSERT_TRUE(one.ia[i] != one.ia[i - 1] || one.ja[i] != one.ja[i - 1]) << i;
      }
    }
  }
}

TEST(Compr3Threads, OverflowStopsWhereverItLies) {
  // an overflowing sum early, late, or in a run across a part bound
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  const std::int64_t n = 300000;
  for (const std::int64_t at : {std::int64_t{5}, n / 2 - 1, n - 2}) {
    for (const int threads : {1, 4}) {
      merger::sharedef sd = mtest::make_state(1000, n);
      sd.threads = threads;
      for (std::int64_t i = 0; i < n; ++i) {
        sd.ia[i] = static_cast<std::int32_t>(i / 1000 + 1);
        sd.ja[i] = static_cast<std::int32_t>(i % 1000 + 1);
        sd.an[i] = 1;
      }
      sd.ja[at + 1] = sd.ja[at];
      sd.ia[at + 1] = sd.ia[at];
      sd.an[at] = big;
      std::int64_t len = n;
      merger::sharedef apart = mtest::make_state(1000, n);
      for (std::int64_t i = 0; i < n; ++i) {
        apart.ia[i] = sd.ia[i];
        apart.ja[i] = sd.ja[i];
        apart.an[i] = sd.an[i];
      }
      try {
        merger::compr3(sd, len, 0);
        ADD_FAILURE() << "no overflow stop at " << at << " on " << threads;
      } catch (const fail::run_end& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.message, "overflow");
      }
      len = n;
      try {
        merger::sum_pairs(apart.ia.data(), apart.ja.data(), apart.an.data(), len, threads);
        ADD_FAILURE() << "no overflow stop of sum_pairs at " << at << " on " << threads;
      } catch (const fail::run_end& e) {
        EXPECT_EQ(e.message, "overflow");
      }
    }
  }
}

// ---------------------------------------------------------------- whole runs

TEST_F(Threads, DuplicatePairsAndMoreThreadsThanWork) {
  // the same pairs in several dumps (summed across dumps), more threads than
  // dumps, than buckets and than entries, on the memory and the disk path
  const mtest::scene s = mtest::stacked(1500);
  const dumps base = long_dumps(s, 1, 90000, 41);
  dumps repeated = {base[0], base[0], base[0]};
  std::mt19937 gen(8);
  std::shuffle(repeated[1].begin(), repeated[1].end(), gen);
  // few pairs of high-numbered polygons: the next batch's id check reads the
  // viewing facets the sums leave beyond the table, and names one above N
  dumps fewpairs(3);
  for (auto& one : fewpairs)
    for (int i = 0; i < 90000; ++i) {
      const int p = 1000 + int(gen() % 20), q = 1000 + int(gen() % 20);
      one.push_back({gen() % 2 ? p : -p, gen() % 2 ? q : -q, i % 10007 == 5 ? 0 : int(gen() % 3) + 1});
    }
  const mtest::scene tiny = mtest::stacked(4);
  const dumps few = {{{1, 2, 3}}, {{1, 2, 4}, {-2, 3, 1}}};
  struct run {
    const char* name;
    const mtest::scene& scene;
    const dumps& d;
    std::int64_t capacity;
    std::vector<int> threads;
    const char* says = "";  // a console line of the run
  };
  for (const run& r : {run{"repeated in memory", s, repeated, 0, {3, 24}},
                       run{"repeated on disk", s, repeated, 250000, {2, 9}},
                       run{"few pairs on disk", s, fewpairs, 250000, {4, 7}, "overfolow : "},
                       run{"few entries", tiny, few, 0, {64}}}) {
    SCOPED_TRACE(r.name);
    const outcome one = merge(std::string(r.name) + "-1", r.scene, r.d, 1, r.capacity);
    ASSERT_EQ(one.end.message, "Merging done.");
    EXPECT_NE(one.out.find(r.says), std::string::npos) << r.says;
    for (const int n : r.threads) {
      const outcome many = merge(std::string(r.name) + "-" + std::to_string(n), r.scene, r.d, n, r.capacity);
      EXPECT_EQ(many.out, one.out) << n;
      EXPECT_TRUE(many.files == one.files) << n << " threads: the files differ";
    }
    fs::current_path(dir_ / (std::string(r.name) + "-1"));
    EXPECT_EQ(mtest::read_merged(r.scene.n), mtest::reference(r.d, r.scene));
    fs::current_path(dir_);
  }
}
