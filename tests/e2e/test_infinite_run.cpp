// Whole view-factor runs of scanopy with "inf": the scene tile repeated in x
// and y. Sky fractions of a tile-covering soil, pairs with the copies of the
// neighbouring tiles in the dumps, and the "-infsize" range.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/table_files.hpp"
#include "scanopy_run.hpp"
#include "support/env.hpp"
#include "support/scene_text.hpp"

namespace {

using namespace scanopy_e2e;
using support::test_poly;

// A horizontal square over x, y in -5..5 at height z, side 1 up: the tile.
test_poly ground(float z) { return {{{-5, -5, z}, {5, -5, z}, {5, 5, z}, {-5, 5, z}}}; }

// A leaf wall in the plane x = x0 over y in -4..4, height 0..3, side 1 facing +x.
test_poly wall(float x0) { return {{{x0, -4, 0}, {x0, 4, 0}, {x0, 4, 3}, {x0, -4, 3}}, true}; }

// The scene with nn sky directions; soil and leaf categories, or soil alone.
void put_scene(const rundir& d, const std::vector<test_poly>& polys, int nn, bool soil_only = false) {
  d.put("poly.in", support::poly_in(polys));
  if (soil_only) {
    d.put("optics.in", "1 2 1.0\nwl 660 860\nsoil\n0.10 0.25\n0.00 0.00\n");
    d.put("optics.cat", "1 2 1.0\nreference\nsoil\n0.10 0.25\n0.00 0.00\n");
  } else {
    d.put("optics.in", support::optics_two);
    d.put("optics.cat", support::optics_cat_two());
  }
  std::string ref = support::ref_in();
  ref.replace(ref.find("\n200\n"), 5, "\n" + std::to_string(nn) + "\n");
  d.put("ref.in", ref);
}

// Sky fraction and pixel total of facet k from "fd.dat".
struct fd_row {
  double fd = -1, pint = -1;
};
fd_row facet(const rundir& d, int k) {
  const auto lines = lines_of(d.get("fd.dat"));
  for (std::size_t i = 4; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    int f = 0;
    fd_row r;
    if (in >> f >> r.fd >> r.pint && f == k) return r;
  }
  return {};
}

struct pair_entry {
  std::int32_t i, j, count;
};

// The pairs of the dump sets 1..fileno, read back through the table-file layer.
std::vector<pair_entry> dumped_pairs(const rundir& d) {
  const fs::path home = fs::current_path();
  fs::current_path(d.work());
  std::vector<pair_entry> v;
  const int sets = std::stoi(d.get("fileno.dat"));
  for (int index = 1; index <= sets; ++index) {
    std::int64_t size = 0;
    tables::getsiz(tables::kind_table, 1, index, size);
    std::vector<std::int32_t> t[3];
    for (int table = 1; table <= 3; ++table) {
      t[table - 1].resize(static_cast<std::size_t>(size / 4));
      std::int64_t got = 0;
      bool big = false;
      tables::readfi(t[table - 1].data(), size, tables::kind_table, table, index, got, big, true);
    }
    for (std::size_t e = 0; e < t[0].size(); ++e) v.push_back({t[0][e], t[1][e], t[2][e]});
  }
  fs::current_path(home);
  return v;
}

std::int32_t count_of(const std::vector<pair_entry>& v, std::int32_t i, std::int32_t j) {
  std::int32_t n = 0;
  for (const pair_entry& p : v)
    if (p.i == i && p.j == j) n += p.count;
  return n;
}

}  // namespace

TEST(InfiniteRun, TileCoveringSoilHasSkyFractionOne) {
  // The soil (centre at the soil limit) keeps every projected pixel: the
  // front copies of the neighbouring tiles are not pasted over soil. The same
  // square raised above the soil limit loses its border pixels to them.
  struct {
    const char* what;
    float z;
    bool whole_sky;
  } cases[] = {{"soil", 0.0f, true}, {"raised", 0.5f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    put_scene(d, {ground(c.z)}, 20, true);
    const run_result r = d.scanopy("inf -size 120");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r, " CASE OF INFINITE CANOPY nn =  20"));
    EXPECT_EQ(lines_of(r.out).back(), "   >>Diffuse part done.");
    const fd_row up = facet(d, 1);
    ASSERT_GT(up.pint, 0.0);
    if (c.whole_sky)
      EXPECT_EQ(up.fd, 1.0);
    else
      EXPECT_LT(up.fd, 0.999);
    EXPECT_EQ(facet(d, 2).fd, 0.0);  // the underside sees no sky
    // the empty "ireavoran.txt" is left by finite view-factor runs only
    EXPECT_FALSE(d.has("ireavoran.txt"));
  }
}

TEST(InfiniteRun, WallsPairWithTheCopiesOfTheNeighbouringTiles) {
  // Soil (1) under leaf walls facing +x at x = -2.5 (2) and +2.5 (3). Alone,
  // wall 2's front sees wall 3's back: (+2, -3). Repeated every 10 m, wall
  // 3's front also sees the back of wall 2's copy at x = 7.5: (-2, +3),
  // counted through the replica id and folded back in the dumps.
  const std::vector<test_poly> scene{ground(0), wall(-2.5f), wall(2.5f)};
  rundir finite, inf;
  put_scene(finite, scene, 30);
  put_scene(inf, scene, 30);
  ASSERT_EQ(finite.scanopy("-size 120").status, 0);
  ASSERT_EQ(inf.scanopy("inf -size 120").status, 0);
  const auto fp = dumped_pairs(finite);
  const auto ip = dumped_pairs(inf);
  EXPECT_GT(count_of(fp, 2, -3), 0);
  EXPECT_GT(count_of(ip, 2, -3), 0);
  EXPECT_EQ(count_of(fp, -2, 3), 0);
  EXPECT_GT(count_of(ip, -2, 3), 0);
  for (const pair_entry& p : ip) {
    EXPECT_TRUE(p.i != 0 && std::abs(p.i) < std::abs(p.j) && std::abs(p.j) <= 3) << p.i << " " << p.j;
    EXPECT_GT(p.count, 0);
  }
  // the copies take sky from the walls' fronts
  for (int k : {2, 3}) EXPECT_LT(facet(inf, k).fd, facet(finite, k).fd) << k;
}

TEST(InfiniteRun, SearchRangeOption) {
  const support::scoped_env one_thread("CANOPY_THREADS", "1");  // dumps compared file by file
  // Range 0 or below would give no copies, the finite tile's files: it stops
  // with the command line. A range above the bound stops before the first
  // direction; without "inf" the range is unused.
  const std::vector<test_poly> scene{ground(0), wall(-2.5f), wall(2.5f)};
  rundir finite;
  put_scene(finite, scene, 8);
  ASSERT_EQ(finite.scanopy("-size 100").status, 0);
  for (const char* range : {"0", "-5"}) {
    SCOPED_TRACE(range);
    rundir d;
    put_scene(d, scene, 8);
    const run_result r = d.scanopy(std::string("inf -infsize ") + range + " -size 100");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("-infsize ") + range +
                         " is too small: the infinite scene is replicated 1 or more tile widths each way\n");
    EXPECT_FALSE(has_line(r, "   >>allocate all done"));
    EXPECT_FALSE(d.has("fd.dat"));
  }
  {
    rundir d;
    put_scene(d, scene, 8);
    const run_result r = d.scanopy("inf -infsize 10001 -size 100");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "-infsize 10001 is too large: a replica search beyond 10000 tile widths each way cannot finish in "
        "reasonable time\n");
    // before the loop starts (and before the files of an earlier run go)
    EXPECT_FALSE(has_line(r, " CASE OF INFINITE CANOPY nn =  8"));
    EXPECT_FALSE(d.has("table1.001"));
    EXPECT_FALSE(d.has("fd.dat"));
  }
  {
    rundir d;
    put_scene(d, scene, 8);
    const run_result r = d.scanopy("-infsize 50000 -size 100");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.get("fd.dat"), finite.get("fd.dat"));
  }
}
