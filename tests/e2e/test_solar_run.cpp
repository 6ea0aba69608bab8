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

// A trunk object stands on the texture discs of its category: without one
// (no "texture.in", a category without discs, a disc list that ends at its
// first disc) it is drawn as nothing. The view-factor and solar-direct runs
// name it on the console and go on; the chain ends with status 0, the trunk
// without sun ("subdarea.dat": "2 0" and a mean of 0). With a disc it has
// its six faces and no such line.
TEST(SolarDirectRun, TrunkObjectWithoutTextureDiscsIsDrawnAsNothing) {
  const std::string no_file =
      "   >>polygon 2 of poly.in, a trunk object, is drawn as nothing: without texture.in category 2 has no "
      "texture disc";
  const std::string no_disc =
      "   >>polygon 2 of poly.in, a trunk object, is drawn as nothing: category 2 has no texture disc in "
      "texture.in";
  const struct {
    const char* what;
    const char* texture;  // "texture.in", or none
    bool inf;
    std::string line;  // of the view-factor and solar-direct runs, or none
  } cases[] = {
      {"without texture.in", nullptr, false, no_file},
      {"without texture.in, endless", nullptr, true, no_file},
      {"no disc for the trunk's category", "2\nsoil\n1 1.0 1.0\n0.3 0.3 0.1\ntrunk\n0 0.6 0.6\n", false,
       no_disc},
      {"a disc list that ends at once", "2\nsoil\n0 1.0 1.0\ntrunk\n1 0.6 0.6\n0.0 0.0 0.12\n", true,
       no_disc},
      {"one disc", "2\nsoil\n0 1.0 1.0\ntrunk\n1 0.6 0.6\n0.3 0.3 0.12\n", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    d.put("poly.in",
          "4.0\n4.0\n2\n"
          "4 1 0.12 0.00 0.25 0.00 0.05 0.00 0 0 0 0 0 0\n0 0 0\n4 0 0\n4 4 0\n0 4 0\n"
          "4 1 0.20 0.00 0.35 0.00 0.06 0.00 0.05 0 0.1 2.0 200.0 0\n"
          "1.7 1.7 0.01\n2.3 1.7 0.01\n2.3 2.3 0.01\n1.7 2.3 0.01\n");
    const std::string blocks = "soil\n0.12 0.25\n0.00 0.00\ntrunk\n0.20 0.35\n0.00 0.00\n";
    d.put("optics.in", "2 2 1.0\nw 670 860\n" + blocks);
    d.put("optics.cat", "2 2 1.0\nc\n" + blocks);
    d.put("ref.in", "20.0 60.0\n12\n0.2 0.3\n1000 800\n1.0\n0.0001 100\n0\n0\n0\n0\n1.5\n10\n");
    if (c.texture) d.put("texture.in", c.texture);
    const std::string inf = c.inf ? "inf " : "";
    for (const std::string& words : {inf + "-size 200", inf + "spec -size 200"}) {
      const run_result r = d.scanopy(words);
      ASSERT_EQ(r.status, 0) << words << "\n" << r.err;
      EXPECT_EQ(r.err, "") << words;
      std::size_t named = 0;
      for (const std::string& l : lines_of(r.out))
        named += l.find("a trunk object, is drawn") != std::string::npos;
      EXPECT_EQ(named, c.line.empty() ? 0u : 1u) << words;
      if (!c.line.empty()) {
        EXPECT_TRUE(has_line(r, c.line)) << words << "\n" << r.out;
      }
    }
    EXPECT_EQ(d.run("tabjoin", "").status, 0);
    const run_result solve = d.run("fluxeq", "");
    EXPECT_EQ(solve.status, 0) << solve.err;
    const std::vector<std::string> sub = lines_of(d.get("subdarea.dat"));
    ASSERT_EQ(sub.size(), 2u);
    if (c.line.empty()) {
      EXPECT_EQ(sub[0], "   2  6\r");
      EXPECT_GT(darea_of(d, 2) + darea_of(d, 4), 0.01);
    } else {
      EXPECT_EQ(sub[0], "   2  0\r");
      EXPECT_EQ(sub[1], "0.0000 \r");
      EXPECT_EQ(darea_of(d, 2) + darea_of(d, 4), 0.0);
    }
  }
}

// A leaf area index above 0 and at most 1e-5 makes a trunk object in the
// sun picture too, as in every other step: trunk 17 of examples/crowns
// ("poly.in" record 84, 0.05) gets the direct sun and the element shares
// of its trunk at any such value (drawn as a solid polygon it showed no
// element and got no sun), and crown 22 (record 109) at 1e-5 is a trunk
// object whose element shares fit their field ("******" before).
TEST(SolarDirectRun, AnyLeafAreaIndexAbove0IsATrunkObjectInTheSunPicture) {
  const auto spec = [](std::size_t record, const std::string& from, const std::string& plai) {
    rundir d;
    put_example(d, "crowns");
    std::string line = lines_of(d.get("poly.in")).at(record - 1);
    line.replace(line.find(from), from.size(), " " + plai + " ");
    d.put("poly.in", with_record(d.get("poly.in"), record, line));
    const run_result r = d.scanopy("spec -size 150");
    EXPECT_EQ(r.status, 0) << plai << "\n" << r.err;
    return std::pair{lines_of(d.get("darea.dat")), lines_of(d.get("subdarea.dat"))};
  };
  const auto [darea, subdarea] = spec(84, " 0.05 ", "0.05");
  ASSERT_GT(darea.size(), 4u + 41u);
  // the direct-sun factor of a record of "darea.dat"
  const auto factor = [](const std::string& record) {
    std::istringstream in(record);
    int facet = 0;
    double value = -1.0;
    in >> facet >> value;
    return value;
  };
  ASSERT_GT(factor(darea[4 + 16]), 0.0);  // facet 17 is lit
  for (const std::string plai : {"1e-5", "5e-6", "1e-6", "1e-45"}) {
    SCOPED_TRACE(plai);
    const auto [d, sub] = spec(84, " 0.05 ", plai);
    ASSERT_EQ(d.size(), darea.size());
    EXPECT_EQ(d[4 + 16], darea[4 + 16]);  // facet 17
    EXPECT_EQ(d[4 + 40], darea[4 + 40]);  // facet 41
    EXPECT_EQ(sub, subdarea);
  }
  const auto [d, sub] = spec(109, " 0.41 ", "1e-5");
  for (const std::string& l : sub) EXPECT_EQ(l.find('*'), std::string::npos) << l;
  EXPECT_GT(factor(d.at(4 + 21)), 0.0);  // facet 22
}

}  // namespace
