// Whole solar-direct runs of scanopy ("spec"), and the chain from a scene to
// the radiosities: view factors, merge, solar direct, solver.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "scanopy_run.hpp"
#include "support/scene_text.hpp"

namespace {

using namespace scanopy_e2e;
using support::test_poly;

// A 10 m soil square with two leaves above it, the sun 30 degrees off the zenith.
void put_scene(const rundir& d) {
  const std::vector<test_poly> polys{{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}},
                                     {{{2, 2, 1}, {5, 2, 1.2f}, {3, 6, 1.1f}}, true},
                                     {{{6, 6, 2}, {8, 6, 2}, {6, 8, 2}}, true}};
  d.put("poly.in", support::poly_in(polys));
  d.put("optics.in", support::optics_two);
  d.put("optics.cat", support::optics_cat_two());
  std::string ref = support::ref_in();
  ref.replace(0, 10, "30.0 120.0");
  ref.replace(ref.find("\n200\n"), 5, "\n40\n");
  d.put("ref.in", ref);
}

// Direct-sun factor of facet i from "darea.dat".
double darea_of(const rundir& d, int i) {
  const auto lines = lines_of(d.get("darea.dat"));
  std::istringstream in(lines.at(static_cast<std::size_t>(3 + i)));
  int facet = 0;
  double darea = -1.0;
  in >> facet >> darea;
  return facet == i ? darea : -1.0;
}

TEST(SolarDirectRun, ChainFromASceneToTheRadiosities) {
  rundir d;
  put_scene(d);
  const run_result vf = d.scanopy("-size 200");
  ASSERT_EQ(vf.status, 0) << vf.err;
  const run_result merge = d.run("tabjoin", "");
  ASSERT_EQ(merge.status, 0) << merge.err;
  const run_result spec = d.scanopy("spec -size 200");
  ASSERT_EQ(spec.status, 0) << spec.err;
  EXPECT_EQ(spec.err, "");
  EXPECT_EQ(lines_of(spec.out).back(), "   >>Specular part done.");
  for (const char* name : {"darea.dat", "subdarea.dat", "s0.raw", "sub0.raw"})
    EXPECT_TRUE(d.has(name)) << name;
  EXPECT_FALSE(d.has("darea.dat.tmp"));
  // 4 header records, 6 facets, the closing blank record
  EXPECT_EQ(lines_of(d.get("darea.dat")).size(), 11u);
  // leaves lit from above, the soil but for their shadows, nothing from below
  const double cos30 = std::cos(30.0 * 3.1415925 / 180.0);
  EXPECT_GT(darea_of(d, 1), 0.9 * cos30);
  EXPECT_LT(darea_of(d, 1), cos30);
  EXPECT_GT(darea_of(d, 3), 0.95 * cos30);
  for (const int i : {4, 5, 6}) EXPECT_EQ(darea_of(d, i), 0.0) << i;

  const run_result solve = d.run("fluxeq", "");
  EXPECT_EQ(solve.status, 0) << solve.err;
  EXPECT_EQ(solve.err, "Solving done.\n");
  EXPECT_TRUE(d.has("radflux.dat"));
}

TEST(SolarDirectRun, InfiniteSceneEndsTheSameWayWithoutFarPatches) {
  rundir d;
  put_scene(d);
  const run_result spec = d.scanopy("inf spec -size 200");
  ASSERT_EQ(spec.status, 0) << spec.err;
  EXPECT_EQ(lines_of(spec.out).back(), "   >>Specular part done.");
  EXPECT_FALSE(has_line(spec, "   >>begin do_far"));
  EXPECT_TRUE(has_line(spec, "   >>begin hist_for_irad"));
  EXPECT_EQ(lines_of(d.get("darea.dat")).size(), 11u);
}

}  // namespace
