/*
 * Tests how a run is sized: the pair-table capacity for a polygon count and mode, the edge work
 * image width, and how counts read from "poly.in" and "optics.in" drive allocation, clearing and
 * release of the shared state, with bad or missing counts ending the run.
 */
#include "scanopy/sizing.hpp"

#include <gtest/gtest.h>

#include "scene/workdir.hpp"

namespace {

using testing_scene::run_end_of;
using testing_scene::workdir;
using testing_scene::write_file;

TEST(Sizing, PairTableCapacityFollowsModeAndCap) {
  struct row {
    std::int32_t n;
    bool loadb, dospec;
    std::int64_t maxhash;
  };
  // Capacity stops at 10000000: 3329 polygons still fit below it without loadb, while 3330 hit it;
  // with loadb the step is at 9901 and 9902.
  const row rows[] = {
      {2000, false, false, 6004000},  {2000, true, false, 2004000},   {2000, false, true, 120000},
      {2000, true, true, 120000},     {3329, false, false, 9998083},  {3330, false, false, 10000000},
      {9901, true, false, 9999030},   {9902, true, false, 10000000},  {200000, false, true, 10000000},
      {1, false, false, 3000},        {1, true, false, 1000},
  };
  for (const row& r : rows)
    EXPECT_EQ(scanopy::size_maxhash(r.n, r.loadb, r.dospec), r.maxhash)
        << "N=" << r.n << " loadb=" << r.loadb << " dospec=" << r.dospec;
}

TEST(Sizing, EdgeWorkImageIsAsWideAsThePictureForEveryPolygonCount) {
  for (const std::int32_t n : {1, 3000, 3001, 5000, 100000}) {
    EXPECT_EQ(scanopy::size_npad(n, 5000), 5000) << n;
    EXPECT_EQ(scanopy::size_npad(n, 1200), 1200) << n;
  }
}

TEST(Sizing, ReadsCountsAllocatesAndClears) {
  workdir wd;
  // Only the third line of "poly.in" gives the polygon count 3, so facets come out as 6, two per
  // polygon.
  write_file("poly.in", "12.5\n7\n3 extra values\n");
  write_file("optics.in", "4 5 1.0 ignored\n");
  state::sharedef s;
  state::set_start_values(s);
  s.mxpic = s.mypic = 20;
  const scanopy::run_sizes z = scanopy::read_sizes(s, false);
  EXPECT_EQ(z.n, 3);
  EXPECT_EQ(z.facets, 6);
  EXPECT_EQ(z.maxpoint, 12);
  EXPECT_EQ(z.maxhash, 9000);
  EXPECT_EQ(s.maxcat, 4);
  EXPECT_EQ(s.maxband, 5);
  EXPECT_EQ(s.npad, 20);

  // Each per-index array has one more slot than its count, so index 0 goes unused; for example 4
  // polygon slots for n = 3 and 9001 pair entries for maxhash 9000.
  scanopy::allocate_all(s, z);
  EXPECT_EQ(s.plai.size(), 4u);
  EXPECT_EQ(s.pint.size(), 7u);
  EXPECT_EQ(s.za.size(), 13u);
  EXPECT_EQ(s.marker.size(), 23u);
  EXPECT_EQ(s.skips.size(), 13u + 4u);  // four spare edge-code slots after the scene's
  EXPECT_EQ(s.pairs.entries.size(), 9001u);
  // The picture is (mxpic + 1) by (mypic + 1), but the edge work image is npad by npad.
  EXPECT_EQ(s.pic.size(), 21u * 21u);
  EXPECT_EQ(s.pic_sub.size(), 21u * 21u);
  EXPECT_EQ(s.pad.size(), 400u);

  s.pairs[9000].ia = 7;
  s.plai[3] = 0.5f;
  scanopy::clear_all(s, z);
  EXPECT_EQ(s.pairs[9000].ia, 0);
  EXPECT_EQ(s.plai[3], 0.0f);
  // Clearing sets nlist entries 1 to maxpoint to 1, not 0.
  for (std::int32_t i = 1; i <= z.maxpoint; ++i) EXPECT_EQ(s.nlist[static_cast<std::size_t>(i)], 1) << i;

  scanopy::release_all(s);
  EXPECT_TRUE(s.plai.empty());
  EXPECT_TRUE(s.pairs.entries.empty());
  EXPECT_FALSE(s.pic.empty());  // images stay until the process ends
  EXPECT_FALSE(s.isc.empty());
}

TEST(Sizing, CountsThatCannotSizeTheRunStopNamingTheFile) {
  workdir wd;
  state::sharedef s;
  state::set_start_values(s);
  struct row {
    const char* poly;
    const char* optics;
    const char* file;
  };
  const row rows[] = {
      {"1\n1\n0\n", "1 1 1.0\n", "poly.in"},
      {"1\n1\n-4\n", "1 1 1.0\n", "poly.in"},
      {"1\n1\n5\n", "100 2 1.0\n", "optics.in"},
      {"1\n1\n5\n", "2 100 1.0\n", "optics.in"},
      {"1\n1\n5\n", "-1 2 1.0\n", "optics.in"},
  };
  for (const row& r : rows) {
    write_file("poly.in", r.poly);
    write_file("optics.in", r.optics);
    const fail::run_end e = run_end_of([&] { scanopy::read_sizes(s, false); });
    EXPECT_EQ(e.status, 1) << r.poly << r.optics;
    // rfind at position 0 checks that the message begins with the file name.
    EXPECT_EQ(e.message.rfind(r.file, 0), 0u) << e.message;
  }
  std::filesystem::remove("poly.in");
  // A missing "poly.in" ends with status 255, while bad counts end with status 1.
  EXPECT_EQ(run_end_of([&] { scanopy::read_sizes(s, false); }).status, 255);
}

}  // namespace
