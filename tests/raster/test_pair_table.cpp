#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"
#include "raster/pair_table.hpp"
#include "support/scratch.hpp"

namespace fs = std::filesystem;
using state::sharedef;

namespace {

using support::outcome;
using support::run;

// A shared state holding just the pair table of n polygons and m entries.
sharedef table_state(std::int32_t n, std::int64_t m) {
  sharedef s;
  s.pairs.allocate(m, "a pair table");
  s.pairs.islot.assign(n + 1, 0);
  s.isc.assign(n + 1, 0);
  s.pairs.islotfull.assign(n + 1, 0);
  return s;
}

sharedef slotted(std::int32_t n, std::int64_t m) {
  sharedef s = table_state(n, m);
  run([&] { pairtab::getfun(s.pairs.islot, n, n, m); });
  return s;
}

struct entry {
  std::int32_t i, j, count;
  bool operator==(const entry&) const = default;
};

// Occupied entries in table order.
std::vector<entry> entries(const sharedef& s) {
  std::vector<entry> v;
  for (std::int64_t e = 1; e < s.pairs.entries.size(); ++e)
    if (s.pairs[e].ia != 0) v.push_back({s.pairs[e].ia, s.pairs[e].ja, s.pairs[e].an});
  return v;
}

std::vector<std::int32_t> words_of(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size() % 4, 0u) << name;
  std::vector<std::int32_t> v;
  for (std::size_t k = 0; k + 4 <= bytes.size(); k += 4) {
    const auto b = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k + i]));
    };
    v.push_back(static_cast<std::int32_t>(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24));
  }
  return v;
}

std::string text_of(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Dumps are written into the current directory: each such test gets its own.
class PairDumps : public support::scratch_dir_test {};

}  // namespace

// ---------------------------------------------------------------- row slots

TEST(RowSlots, SpreadRowsByTheirPairCount) {
  // N = 5, M = 100: cell = 10; rows 2, 3, 4 start 20, 10 and 0 cells after their predecessor
  sharedef s = table_state(5, 100);
  const outcome o = run([&] { pairtab::getfun(s.pairs.islot, 5, 5, 100); });
  EXPECT_EQ(s.pairs.islot, (std::vector<std::int64_t>{0, 0, 20, 30, 30, 5}));
  EXPECT_EQ(o.out, "   >>slot is   10.0000\n   >>slots assigned.\n");
}

TEST(RowSlots, RowWhoseLastHomeLeavesTheTableIsLowered) {
  // N = 7, M = 4: cell = 8/42; row 3 would start at 2 with the home of (3, 7)
  // at 2 + mod(7, 4) = 5 > 4, so it is lowered by 1; later rows build on it.
  sharedef s = table_state(7, 4);
  run([&] { pairtab::getfun(s.pairs.islot, 7, 7, 4); });
  EXPECT_EQ(s.pairs.islot, (std::vector<std::int64_t>{0, 0, 1, 1, 1, 1, 1, 7}));
}

TEST(RowSlots, RowStepsOfTwoToThe23AndAboveAreAlreadyWhole) {
  // N = 4, M = 50331654: cell = 2M / 12 is 8388609 in single precision, an odd
  // whole number that adding one half would round up to the next even one
  std::vector<std::int64_t> islot(5, 0);
  run([&] { pairtab::getfun(islot, 4, 4, 50331654); });
  EXPECT_EQ(islot, (std::vector<std::int64_t>{0, 0, 8388609, 8388609, 4}));
}

// ---------------------------------------------------------------- insertion

TEST(AddPairs, KeyOrderFoldingAndSelfPairs) {
  sharedef s = slotted(100, 1000);
  std::int32_t ifull = 0;
  struct {
    std::int32_t a, b;
    std::vector<entry> stored;  // the entry the call adds, if any
    std::int32_t self;          // polygon whose self count it raises, if any
  } cases[] = {
      {7, -3, {{-3, 7, 1}}, 0},    // smaller magnitude first, each with its sign
      {102, -5, {{2, -5, 1}}, 0},  // replica id folded back, sign kept
      {-105, 3, {{3, -5, 1}}, 0},  // negative replica id moves toward zero
      {104, -104, {}, 0},          // two replica ids: ignored
      {4, -104, {}, 4},            // folds onto itself: self view of polygon 4
      {-9, -9, {}, 9},             // self view whatever the signs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.a << ", " << c.b << ")");
    sharedef t = slotted(100, 1000);  // a fresh table per case
    std::int32_t fill = 0;
    const std::int64_t e = pairtab::addq(t, 100, 1000, c.a, c.b, 1, fill, 100);
    EXPECT_EQ(entries(t), c.stored);
    EXPECT_EQ(e != 0, !c.stored.empty());  // the entry that holds the pair, 0 for none
    EXPECT_EQ(fill, static_cast<std::int32_t>(c.stored.size()));
    for (std::int32_t k = 1; k <= 100; ++k) EXPECT_EQ(t.isc[k], k == c.self ? 1 : 0) << k;
  }
  // repeated signed pairs add up; the signs are part of the key
  pairtab::addq(s, 100, 1000, 3, -5, 1, ifull, 100);
  pairtab::addq(s, 100, 1000, -5, 3, 1, ifull, 100);
  pairtab::addq(s, 100, 1000, -3, 5, 1, ifull, 100);
  EXPECT_EQ(ifull, 2);
  const auto v = entries(s);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NE(std::find(v.begin(), v.end(), entry{3, -5, 2}), v.end());
  EXPECT_NE(std::find(v.begin(), v.end(), entry{-3, 5, 1}), v.end());
}

TEST(AddPairs, ProbesFromOnePastHomeAndWrapsToEntryOne) {
  // N = 3, M = 5, row 1 based at 5: the home of (1, 2) is 5 + mod(2, 2) = 5,
  // the table's last entry, so the first probe is entry 1.
  sharedef s = table_state(3, 5);
  s.pairs.islot = {0, 5, 5, 3};
  std::int32_t ifull = 0;
  EXPECT_EQ(pairtab::addq(s, 3, 5, 1, 2, 1, ifull, 3), 1);
  EXPECT_EQ(s.pairs[1].ia, 1);
  EXPECT_EQ(s.pairs[1].ja, 2);
  EXPECT_EQ(s.pairs.nhash, 1);
  // another key with the same home takes the next entry, two probes away
  pairtab::addq(s, 3, 5, -2, -1, 1, ifull, 3);
  EXPECT_EQ(s.pairs[2].ia, -1);
  EXPECT_EQ(s.pairs[2].ja, -2);
  EXPECT_EQ(s.pairs.nhash, 2);
  EXPECT_FLOAT_EQ(pairtab::getnhash(s), 2.0f);
  pairtab::setnhash(s);
  EXPECT_EQ(s.pairs.nhash, 0);
  // a known pair further along the chain is incremented in place
  EXPECT_EQ(pairtab::addq(s, 3, 5, -1, -2, 1, ifull, 3), 2);
  EXPECT_EQ(s.pairs[2].an, 2);
  EXPECT_EQ(s.pairs.nhash, 2);
  EXPECT_EQ(ifull, 2);
}

TEST(AddPairs, FullTableDropsNewPairsAndStillCountsKnownOnes) {
  sharedef s = table_state(4, 3);
  s.pairs.islot = {0, 0, 1, 2, 4};
  s.cpu_time = [] {
    static float t = 0.0f;
    return t += 0.25f;
  };
  std::int32_t ifull = 0;
  pairtab::addq(s, 4, 3, 1, 2, 1, ifull, 4);
  pairtab::addq(s, 4, 3, 1, 3, 1, ifull, 4);
  pairtab::addq(s, 4, 3, 2, 3, 1, ifull, 4);
  ASSERT_EQ(ifull, 3);
  const auto before = entries(s);
  std::int64_t dropped = -1;
  const outcome o = run([&] { dropped = pairtab::addq(s, 4, 3, -2, 4, 1, ifull, 4); });
  EXPECT_EQ(dropped, 0);
  EXPECT_FALSE(o.end);
  EXPECT_EQ(entries(s), before);
  EXPECT_EQ(ifull, 3);
  EXPECT_EQ(s.pairs.islotfull[2], 1);
  // ihs 2, jhs 4, row 2 is islot[3] - islot[2] = 1 long, probe counter M + 1 = 4
  EXPECT_EQ(o.out, "     >>hash tab full at,  2   4   1   4\n");
  EXPECT_FLOAT_EQ(s.run_time[1], 0.25f);  // one clock step between start and end of the search
  // known pairs still grow
  pairtab::addq(s, 4, 3, 3, 2, 1, ifull, 4);
  EXPECT_EQ(entries(s)[1], (entry{2, 3, 2}));
}

TEST(AddPairs, CountPassingTheLargestIntegerStopsTheRun) {
  sharedef s = slotted(10, 50);
  std::int32_t ifull = 0;
  pairtab::addq(s, 10, 50, 1, 2, 1, ifull, 10);
  for (auto& e : s.pairs.entries)
    if (e.an != 0) e.an = INT_MAX;
  const outcome o = run([&] { pairtab::addq(s, 10, 50, 2, 1, 1, ifull, 10); });
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->status, 1);
  EXPECT_EQ(o.end->message, "too many increments");
}

TEST(AddPairs, LongSearchesGoOnPastTheShortProbes) {
  // a table crowded over more than the inline probe run: the pair lands in
  // the first free entry after it and nhash records the whole search
  const std::int64_t m = 3 * pairtab::detail::short_probes;
  sharedef s = table_state(3, m);
  s.pairs.islot = {0, 0, 0, 3};
  const std::int64_t taken = pairtab::detail::short_probes + 10;
  for (std::int64_t e = 1; e <= taken; ++e) s.pairs[e] = {2, 3, 1};  // another key throughout
  std::int32_t ifull = 0;
  pairtab::addq(s, 3, m, 1, 2, 1, ifull, 3);  // home 0 + mod(2, 2) = 0, first probe entry 1
  EXPECT_EQ(s.pairs[taken + 1].ia, 1);
  EXPECT_EQ(s.pairs.nhash, taken + 1);
  EXPECT_EQ(ifull, 1);
}

// The home position from the row's cached reciprocal is the plain remainder
// islot[ihs] + jhs mod (islot[N] - ihs), for small and large divisors and
// dividends up to the largest id; a row whose divisor changes is recomputed.
TEST(AddPairs, HomePositionIsTheExactRemainder) {
  const std::int32_t big = INT_MAX;
  const std::int32_t moduli[] = {1, 2, 3, 7, 10, 641, 65535, 65536, 65537, 1000003, big - 2, big - 1};
  const std::int32_t ids[] = {1, 2, 3, 6, 7, 8, 640, 641, 642, 65535, 65536, 1 << 24, big - 2, big - 1, big};
  for (const std::int32_t modulus : moduli) {
    state::pair_store t;
    t.islot = {0, 17, std::int64_t{modulus} + 1};  // N = 2, row 1 based at 17: divisor islot[2] - 1
    for (const std::int32_t jhs : ids) {
      SCOPED_TRACE(testing::Message() << jhs << " mod " << modulus);
      EXPECT_EQ(pairtab::detail::home(t, 2, 1, jhs), std::int64_t{17} + jhs % modulus);
    }
  }
  state::pair_store t;
  t.islot = {0, 0, 11};
  EXPECT_EQ(pairtab::detail::home(t, 2, 1, 25), 25 % 10);
  t.islot[2] = 8;  // same row, another divisor
  EXPECT_EQ(pairtab::detail::home(t, 2, 1, 25), 25 % 7);
}

// Pixel reports of one polygon after another, each pixel given to addq one
// by one in one table and gathered per polygon in another: both tables
// must end entry for entry the same (positions included, which the dumps
// and the merger see), with the same fill counter, self views, longest
// probe and printed lines. Tight rows make the pairs collide, polygons of
// hundreds of pairs overflow the front, and a table too small for them
// runs full, so that the gatherer hands pixels straight on and the full
// table drops and reports each pixel.
TEST(GatherPairs, SameTableAsPixelByPixel) {
  struct setup {
    const char* name;
    std::int32_t n;      // polygons
    std::int64_t m;      // capacity
    bool tight_rows;     // every row based at entry 0 instead of getfun's rows
    std::int32_t polys;  // polygons drawn
    bool runs_full;      // the table fills up
  } setups[] = {
      {"spread rows", 400, 40000, false, 60, false},
      {"colliding rows", 400, 40000, true, 60, false},
      {"table running full", 60, 700, true, 12, true},
  };
  for (const setup& u : setups) {
    SCOPED_TRACE(u.name);
    auto make = [&] {
      sharedef s = table_state(u.n, u.m);
      if (u.tight_rows) {
        s.pairs.islot[u.n] = u.n;
      } else {
        run([&] { pairtab::getfun(s.pairs.islot, u.n, u.n, u.m); });
      }
      s.cpu_time = [] { return 0.0f; };
      return s;
    };
    sharedef one = make(), gathered = make();
    std::int32_t fill_one = 0, fill_gathered = 0;
    std::minstd_rand gen(12345);
    std::string out_one, out_gathered;
    for (std::int32_t k = 1; k <= u.polys; ++k) {
      // one polygon: runs of pixels over owners, with replica ids, self
      // views, ids naming no polygon, and both signs
      const std::int32_t drawn = static_cast<std::int32_t>(gen() % u.n) + 1;
      const std::int32_t sign = gen() % 2 ? 1 : -1;
      std::vector<std::pair<std::int32_t, std::int32_t>> pixels;
      const std::int32_t owners = 1 + static_cast<std::int32_t>(gen() % 600);
      for (std::int32_t r = 0; r < owners; ++r) {
        std::int32_t owner = static_cast<std::int32_t>(gen() % (2 * u.n + 3));  // 0..2N + 2
        if (gen() % 2) owner = -owner;
        const std::int32_t run_length = 1 + static_cast<std::int32_t>(gen() % 5);
        const bool nearer = gen() % 2;
        for (std::int32_t i = 0; i < run_length; ++i)
          pixels.push_back(nearer ? std::pair{-sign * drawn, owner} : std::pair{sign * drawn, -owner});
      }
      // the rows drawn again: the same pairs once more, in another order
      const std::size_t first_rows = pixels.size();
      for (std::size_t i = 0; i < first_rows; i += 3) pixels.push_back(pixels[first_rows - 1 - i]);
      out_one += run([&] {
                   for (const auto& [a, b] : pixels) pairtab::addq(one, u.n, u.m, a, b, 1, fill_one, u.n);
                 }).out;
      out_gathered += run([&] {
                        pairtab::pair_gatherer g(pairtab::table_of(gathered), u.n, u.m, fill_gathered, u.n);
                        for (const auto& [a, b] : pixels) g.add(a, b);
                        g.flush();
                      }).out;
    }
    ASSERT_GT(fill_one, 0);
    for (std::int64_t e = 1; e <= u.m; ++e) {
      ASSERT_EQ(entry(one.pairs[e].ia, one.pairs[e].ja, one.pairs[e].an),
                entry(gathered.pairs[e].ia, gathered.pairs[e].ja, gathered.pairs[e].an))
          << "entry " << e;
    }
    EXPECT_EQ(fill_gathered, fill_one);
    EXPECT_EQ(gathered.pairs.occupied, one.pairs.occupied);
    EXPECT_EQ(gathered.pairs.nhash, one.pairs.nhash);
    EXPECT_EQ(gathered.isc, one.isc);
    EXPECT_EQ(gathered.pairs.islotfull, one.pairs.islotfull);
    EXPECT_EQ(out_gathered, out_one);
    EXPECT_EQ(out_one.find("hash tab full") != std::string::npos, u.runs_full);
  }
}

// ---------------------------------------------------------------- packing and dumps

TEST(Packing, MovesEntriesToTheEndInOrder) {
  sharedef s = table_state(5, 8);
  state::assign(
      s.pairs,
      {{0, 0, 0}, {0, 0, 0}, {1, 4, 7}, {0, 0, 0}, {-2, 5, 8}, {0, 0, 0}, {3, -4, 9}, {0, 0, 0}, {0, 0, 0}});
  std::int64_t hashstart = 0;
  const outcome o = run([&] { pairtab::compr2(s.pairs, 8, hashstart); });
  EXPECT_EQ(hashstart, 6);
  EXPECT_EQ((std::vector<entry>{{s.pairs[6].ia, s.pairs[6].ja, s.pairs[6].an},
                                {s.pairs[7].ia, s.pairs[7].ja, s.pairs[7].an},
                                {s.pairs[8].ia, s.pairs[8].ja, s.pairs[8].an}}),
            (std::vector<entry>{{1, 4, 7}, {-2, 5, 8}, {3, -4, 9}}));
  EXPECT_EQ(s.pairs[2].ia, 1);  // entries below hashstart keep what they held
  EXPECT_EQ(o.out, " Compressing...\n number of view factors found =   3\n");
}

TEST_F(PairDumps, PeriodicDumpWritesThreeTablesAndEmptiesTheTable) {
  sharedef s = table_state(5, 6);
  state::assign(s.pairs, {{0, 0, 0}, {0, 0, 0}, {1, 4, 7}, {0, 0, 0}, {-2, 5, 8}, {3, -4, 65536}, {0, 0, 0}});
  std::int64_t hashstart = 0;
  std::int32_t ifile = 0, ifull = 3;
  const outcome o =
      run([&] { pairtab::dumptables(s, 6, pairtab::dump_kind::periodic, hashstart, ifile, ifull); });
  ASSERT_FALSE(o.end);
  EXPECT_EQ(ifile, 1);
  EXPECT_EQ(ifull, 0);
  EXPECT_EQ(hashstart, 4);
  EXPECT_EQ(words_of("table1.001"), (std::vector<std::int32_t>{1, -2, 3}));
  EXPECT_EQ(words_of("table2.001"), (std::vector<std::int32_t>{4, 5, -4}));
  EXPECT_EQ(words_of("table3.001"), (std::vector<std::int32_t>{7, 8, 65536}));
  // raw little-endian words, no header
  EXPECT_EQ(text_of("table1.001"), std::string("\x01\0\0\0\xfe\xff\xff\xff\x03\0\0\0", 12));
  EXPECT_TRUE(entries(s).empty());
  EXPECT_EQ(o.out,
            " Compressing...\n number of view factors found =   3\n dumping tables...\n"
            "dumping into \"table1.001\", 12 bytes\n dumping #  1 done\n");
}

TEST_F(PairDumps, FinalDumpLeavesTheTableAndCountsOn) {
  sharedef s = table_state(5, 4);
  state::assign(s.pairs, {{0, 0, 0}, {2, -3, 5}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  std::int64_t hashstart = 0;
  std::int32_t ifile = 999, ifull = 1;
  const outcome o =
      run([&] { pairtab::dumptables(s, 4, pairtab::dump_kind::final, hashstart, ifile, ifull); });
  EXPECT_EQ(ifile, 1000);
  EXPECT_EQ(ifull, 1);
  EXPECT_EQ(words_of("table1.1000"), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(words_of("table2.1000"), (std::vector<std::int32_t>{-3}));
  EXPECT_EQ(words_of("table3.1000"), (std::vector<std::int32_t>{5}));
  EXPECT_EQ(entries(s),
            (std::vector<entry>{{2, -3, 5}, {2, -3, 5}}));  // packed copy at the end, stale one at 1
  EXPECT_EQ(o.out,
            " Compressing...\n number of view factors found =   1\n"
            "dumping into \"table1.1000\", 4 bytes\n");
}

TEST_F(PairDumps, EmptyTableDumpsTheTokenPair) {
  sharedef s = table_state(5, 10);
  std::int64_t hashstart = 0;
  std::int32_t ifile = 0, ifull = 0;
  const outcome o =
      run([&] { pairtab::dumptables(s, 10, pairtab::dump_kind::final, hashstart, ifile, ifull); });
  EXPECT_EQ(hashstart, 10);
  EXPECT_EQ(words_of("table1.001"), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(words_of("table2.001"), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(words_of("table3.001"), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(o.out,
            " Compressing...\n number of view factors found =   0\n Correcting 0 view factors now..\n"
            "dumping into \"table1.001\", 4 bytes\n");
}

TEST_F(PairDumps, RunOfInsertionsAndDumpsEndsInNumberedSetsAndFileCount) {
  // 2 % of 100 entries: the loop dumps before a direction once two pairs are new
  sharedef s = slotted(10, 100);
  std::int64_t hashstart = 0;
  std::int32_t ifile = 0, ifull = 0;
  const std::int32_t directions[][2] = {{1, -2}, {-3, 4}, {1, -2}, {5, 6}};
  run([&] {
    for (const auto& d : directions) {
      if (pairtab::dump_due(ifull, 100))
        pairtab::dumptables(s, 100, pairtab::dump_kind::periodic, hashstart, ifile, ifull);
      pairtab::addq(s, 10, 100, d[0], d[1], 1, ifull, 10);
    }
    pairtab::dumptables(s, 100, pairtab::dump_kind::final, hashstart, ifile, ifull);
    pairtab::write_fileno(ifile);
  });
  EXPECT_EQ(ifile, 2);
  EXPECT_EQ(words_of("table3.001"), (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(words_of("table1.002").size(), 2u);
  EXPECT_EQ(words_of("table3.002"), (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(text_of("fileno.dat"), "   2\r\n");
}

TEST(DumpTrigger, TwoPercentInSinglePrecision) {
  EXPECT_TRUE(pairtab::dump_due(2, 100));
  EXPECT_FALSE(pairtab::dump_due(1, 100));
  EXPECT_TRUE(pairtab::dump_due(200000, 10000000));
  EXPECT_FALSE(pairtab::dump_due(199999, 10000000));
  EXPECT_FALSE(pairtab::dump_due(0, 10000000));
}
