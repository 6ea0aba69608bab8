#include "merger/dump_presort.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/geometry.hpp"
#include "merger_fixture.hpp"

namespace {

using mtest::entry;

using mtest::make_state;

std::vector<entry> entries(const merger::sharedef& sd, std::int64_t from, std::int64_t n) {
  std::vector<entry> e;
  for (std::int64_t i = from; i < from + n; ++i) e.push_back({sd.ia[i], sd.ja[i], sd.an[i]});
  return e;
}

void put(merger::sharedef& sd, std::int64_t at, const std::vector<entry>& e) {
  for (const entry& x : e) {
    sd.ia[at] = x.a;
    sd.ja[at] = x.b;
    sd.an[at] = x.c;
    ++at;
  }
}

TEST(Sizing, CapacityFollowsThePolygonCount) {
  EXPECT_EQ(merger::capacity(1), 60000000);
  EXPECT_EQ(merger::capacity(49999), 60000000);
  EXPECT_EQ(merger::capacity(50000), 202500000);
  EXPECT_EQ(merger::capacity(100000), 410000000);
  EXPECT_EQ(merger::capacity(150000), 622499968);  // single precision, not 622,500,000
}

float epsprod() { return 2.0f * std::cos(math::rad(85.0f)); }

TEST(Compr4, ThresholdValue) { EXPECT_NEAR(epsprod(), 0.1743116f, 1e-7f); }

// Polygon 1 at the origin, polygon 2 one metre along x: the centre line is
// u = (1, 0, 0), so pri is the x component of polygon 1's normal, prj 0.
struct edge_case {
  const char* what;
  float nx1;          // x component of polygon 1's normal
  float lai1, lai2;   // leaf area indices
  bool same_centre;   // both centres at the origin
  bool passes;
};

class EdgeOn : public ::testing::TestWithParam<edge_case> {};

TEST_P(EdgeOn, FilterDecision) {
  const edge_case& c = GetParam();
  merger::sharedef sd = make_state(2, 16);
  mtest::set(sd.pnorm, {c.nx1, 0, 0, 0, 0, 1});
  mtest::set(sd.pcenter, {0, 0, 0, c.same_centre ? 0.0f : 1.0f, 0, 0});
  mtest::set(sd.plai, {c.lai1, c.lai2});
  put(sd, 0, {{1, -2, 7}});
  std::int64_t n = 1, ielim = 3;
  ::testing::internal::CaptureStdout();
  merger::compr4(sd, sd.ia.data(), sd.ja.data(), sd.an.data(), ielim, n, 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(n, c.passes ? 1 : 0);
  EXPECT_EQ(ielim, c.passes ? 3 : 4);
  EXPECT_EQ(out, std::string(" 1\n after compression ") + (c.passes ? "1" : "0") + "\n");
}

const float below = std::nextafter(2.0f * std::cos(math::rad(85.0f)), 0.0f);

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeOn,
    ::testing::Values(edge_case{"at the threshold", 2.0f * std::cos(math::rad(85.0f)), 0, 0, false, true},
                      edge_case{"just below", below, 0, 0, false, false},
                      edge_case{"below, first porous", below, 0.5f, 0, false, true},
                      edge_case{"below, second porous", below, 0, 0.5f, false, true},
                      edge_case{"coincident centres", 1.0f, 0, 0, true, false},
                      edge_case{"coincident centres, porous", 1.0f, 0, 2.0f, true, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Compr4, KeepsOrderOfPassingEntries) {
  merger::sharedef sd = make_state(3, 16);
  // self pairs of solid polygons are edge-on (coincident centres)
  put(sd, 4, {{1, 2, 10}, {2, 2, 11}, {-3, 1, 12}, {3, -3, 13}, {2, -1, 14}});
  std::int64_t n = 5, ielim = 0;
  merger::compr4(sd, sd.ia.data() + 4, sd.ja.data() + 4, sd.an.data() + 4, ielim, n, 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(ielim, 2);
  EXPECT_EQ(entries(sd, 4, 3), (std::vector<entry>{{1, 2, 10}, {-3, 1, 12}, {2, -1, 14}}));
}

// Ids and pixel counts are checked where the dump entries enter; a pair
// that the filter drops (the solid self pair {3, 3}) is checked as well. A
// count of 0 passes (the sums drop it later, as any count not above the
// limit); only a negative count stops.
TEST(Compr4, IdsAndCountsCheckedOnEntry) {
  struct bad {
    entry e;
    std::string message;  // empty: the entry is kept
  };
  // the line runs have always printed, then the file and the entry; each
  // stop names the view-factor run to repeat
  const std::string damaged =
      ": the dump is damaged; run scanopy -size N again (N the resolution of the chain, with inf for the "
      "endless scene, or the split runs gathered by tools/gather-split), then tabjoin again";
  const std::string zero_id =
      "invalid v.f. in compr 4\ninvalid polygon id 0 in entry 2 of \"table1.007\" (3 polygons)" + damaged;
  for (const bad& b :
       {bad{{0, 1, 1}, zero_id},
        bad{{4, 1, 1}, "invalid polygon id 4 in entry 2 of \"table1.007\" (3 polygons)" + damaged},
        bad{{-4, 1, 1}, "invalid polygon id -4 in entry 2 of \"table1.007\" (3 polygons)" + damaged},
        bad{{1, 0, 1}, "invalid polygon id 0 in entry 2 of \"table2.007\" (3 polygons)" + damaged},
        bad{{1, -9, 1}, "invalid polygon id -9 in entry 2 of \"table2.007\" (3 polygons)" + damaged},
        bad{{-3, 1, 1}, ""},  // the last polygon, side 2
        bad{{1, 2, 0}, ""}, bad{{1, 2, -1}, "invalid pixel count -1 in entry 2 of \"table3.007\"" + damaged},
        bad{{3, 3, -5}, "invalid pixel count -5 in entry 2 of \"table3.007\"" + damaged},
        bad{{-2, 1, INT32_MIN}, "invalid pixel count -2147483648 in entry 2 of \"table3.007\"" + damaged},
        // an id out of range is named before the count of its entry
        bad{{9, 1, -1}, "invalid polygon id 9 in entry 2 of \"table1.007\" (3 polygons)" + damaged}}) {
    merger::sharedef sd = make_state(3, 16);
    put(sd, 0, {{1, 2, 1}, b.e});
    std::int64_t n = 2, ielim = 0;
    ::testing::internal::CaptureStdout();
    try {
      merger::compr4(sd, sd.ia.data(), sd.ja.data(), sd.an.data(), ielim, n, 7);
      if (!b.message.empty()) {
        ADD_FAILURE() << "no stop for " << b.message;
      } else {
        EXPECT_EQ(entries(sd, 0, n), (std::vector<entry>{{1, 2, 1}, b.e}));
      }
    } catch (const fail::run_end& e) {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.message, b.message.empty() ? "(kept)" : b.message);
    }
    ::testing::internal::GetCapturedStdout();
  }
}

TEST(Pairing, SignedIdsBecomeFacetsBothWays) {
  merger::sharedef sd = make_state(10, 16);
  put(sd, 2, {{3, -7, 5}, {-4, 6, 9}, {2, 2, 1}});
  merger::add_reciprocals(sd, 2, 3);
  // (3, -7): side 1 of 3 sees side 2 of 7 and the reverse
  EXPECT_EQ(entries(sd, 2, 6), (std::vector<entry>{{5, 17, 5}, {8, 6, 9}, {3, 2, 1}, {14, 3, 5}, {11, 14, 9}, {3, 2, 1}}));
}

TEST(Compr3, LimitZeroKeepsOneDropsZero) {
  merger::sharedef sd = make_state(4, 32);
  put(sd, 0, {{1, 2, 3}, {1, 2, 4}, {1, 3, 0}, {1, 4, 1}, {3, 3, 1}, {3, 3, 1}, {3, 3, 9}, {4, 1, 0}});
  std::int64_t n = 8;
  merger::compr3(sd, n, 0);
  EXPECT_EQ(entries(sd, 0, n), (std::vector<entry>{{1, 2, 7}, {1, 4, 1}, {3, 3, 11}}));

  put(sd, 0, {{1, 2, 6}, {1, 2, 4}, {1, 3, 11}, {2, 4, 3}, {2, 4, 8}});
  n = 5;
  merger::compr3(sd, n, 10);
  EXPECT_EQ(entries(sd, 0, n), (std::vector<entry>{{1, 3, 11}, {2, 4, 11}}));

  n = 0;
  merger::compr3(sd, n, 0);
  EXPECT_EQ(n, 0);
}

TEST(Compr3, OverflowStops) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  for (const auto& run : {std::vector<entry>{{1, 2, big}, {1, 2, 1}}, std::vector<entry>{{1, 2, 5}, {1, 2, -1}},
                          std::vector<entry>{{1, 2, big - 1}, {1, 2, 1}, {1, 2, 1}}}) {
    merger::sharedef sd = make_state(2, 8);
    put(sd, 0, run);
    std::int64_t n = static_cast<std::int64_t>(run.size());
    try {
      merger::compr3(sd, n, 0);
      ADD_FAILURE() << "no overflow stop";
    } catch (const fail::run_end& e) {
      EXPECT_EQ(e.message, "overflow");
    }
  }
  // the largest count that fits is kept
  merger::sharedef sd = make_state(2, 8);
  put(sd, 0, {{1, 2, big - 1}, {1, 2, 1}});
  std::int64_t n = 2;
  merger::compr3(sd, n, 0);
  EXPECT_EQ(entries(sd, 0, n), (std::vector<entry>{{1, 2, big}}));
}

TEST(Isoverflow, ScansNewEntriesAndWhatLiesBeyond) {
  merger::sharedef sd = make_state(5, 20);
  put(sd, 0, {{1, 1, 1}, {-5, 1, 1}, {2, 1, 1}, {9, 1, 1}});
  sd.written = 4;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(merger::isoverflow(sd, 1, 2), 0);     // entries 1..2
  EXPECT_EQ(merger::isoverflow(sd, 1, 4 * 20), 1);  // to the end of the arrays
  EXPECT_EQ(merger::isoverflow(sd, 5, 4 * 20), 0);  // zeros only
  sd.ia[1] = -6;
  EXPECT_EQ(merger::isoverflow(sd, 2, 1), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " overfolow : 9\n overfolow : -6\n");
}

class Presort : public mtest::workdir {};

TEST_F(Presort, ThirdDumpStartsSecondBatch) {
  merger::sharedef sd = make_state(4, 12);
  mtest::write_dump(1, {{1, 2, 1}, {-3, 4, 2}});
  mtest::write_dump(2, {{1, 2, 5}, {2, 1, 1}});
  mtest::write_dump(3, {{4, 3, 1}, {4, 3, 1}, {-1, -2, 3}, {1, 4, 1}, {2, 3, 1}});
  std::int64_t hashlen = -1;
  bool disksort = false;
  std::int32_t istore = 0;
  std::string out;
  ::testing::internal::CaptureStdout();
  merger::presort(sd, hashlen, 3, 0, disksort, istore, true);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(disksort);
  EXPECT_EQ(istore, 2);
  EXPECT_NE(out.find(" read 2  files, up to 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" 0  view factors eliminated\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("managed to read all"), std::string::npos);
  // the batches, paired, sorted and summed
  EXPECT_EQ(mtest::read_set(2, 1), (std::vector<entry>{{1, 2, 7}, {3, 1, 7}, {6, 4, 2}, {7, 7, 2}}));
  EXPECT_EQ(mtest::read_set(2, 2), (std::vector<entry>{{1, 4, 1}, {2, 6, 3}, {3, 3, 1}, {4, 5, 3}, {5, 2, 1},
                                                       {5, 4, 2}, {7, 1, 1}, {7, 3, 2}}));
  // the dumps stay until the driver has the whole merged table
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(mtest::fs::exists(mtest::name(1, 1, i)));
}

TEST_F(Presort, InMemoryKeepsDumpsForTheCaller) {
  merger::sharedef sd = make_state(10, 64);
  mtest::write_dump(1, {{3, -7, 5}});
  mtest::write_dump(2, {{-7, 3, 2}, {-3, -3, 4}});
  std::int64_t hashlen = 0;
  bool disksort = true;
  std::int32_t istore = 9;
  std::string out;
  ::testing::internal::CaptureStdout();
  merger::presort(sd, hashlen, 2, 0, disksort, istore, true);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(disksort);
  EXPECT_EQ(istore, 0);
  // (-3, -3) is a self pair of a solid polygon: edge-on
  EXPECT_EQ(entries(sd, 0, hashlen), (std::vector<entry>{{5, 17, 7}, {14, 3, 7}}));
  EXPECT_NE(out.find(" managed to read all 2  files at once\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" 1  view factors eliminated\n"), std::string::npos) << out;
  EXPECT_TRUE(mtest::fs::exists(mtest::name(1, 3, 2)));  // deleted by the driver after the merged table is out
}

// The id check also sees the stray bytes of a dump that is not a whole
// number of entries long (here the id 16 of 3 polygons).
TEST_F(Presort, IdCheckSeesAPartialLastEntry) {
  merger::sharedef sd = make_state(3, 16);
  mtest::write_dump(1, {{1, 2, 3}});
  for (int t = 1; t <= 3; ++t) {
    std::ofstream f(mtest::name(1, t, 1), std::ios::binary | std::ios::app);
    f.write("\x10\0", 2);
  }
  std::int64_t hashlen = 0;
  bool disksort = false;
  std::int32_t istore = 0;
  ::testing::internal::CaptureStdout();
  merger::presort(sd, hashlen, 1, 0, disksort, istore, false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" overfolow : 16\n err due to unreasonable an\n"), std::string::npos) << out;
  EXPECT_EQ(entries(sd, 0, hashlen), (std::vector<entry>{{1, 2, 3}, {3, 1, 3}}));
}

TEST_F(Presort, FirstDumpOfABatchMustFit) {
  merger::sharedef sd = make_state(4, 12);
  mtest::write_dump(1, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {2, 3, 1}, {2, 4, 1}, {3, 4, 1}, {4, 1, 1}});
  std::int64_t hashlen = 0;
  bool disksort = false;
  std::int32_t istore = 0;
  ::testing::internal::CaptureStdout();
  try {
    merger::presort(sd, hashlen, 1, 0, disksort, istore, true);
    ADD_FAILURE() << "no stop";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.message, "cannot read even 1 table.");
    EXPECT_EQ(e.status, 1);
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(mtest::fs::exists(mtest::name(1, 1, 1)));
}

}  // namespace
