// Whole runs of scanopy's scene preparation: polygon information, porous
// attributes and the normals and centres files, on small fixture scenes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scanopy_run.hpp"
#include "support/scene_text.hpp"

namespace {

using namespace scanopy_e2e;
using support::point;
using support::test_poly;

// A view-factor run of a finite scene goes on from the scene preparation to
// its projections and ends normally, with nothing on standard error.
const std::string finished;

void put_scene(const rundir& d, const std::vector<test_poly>& polys, const std::string& ref = support::ref_in()) {
  d.put("poly.in", support::poly_in(polys));
  d.put("optics.in", support::optics_two);
  d.put("optics.cat", support::optics_cat_two());
  d.put("ref.in", ref);
}

// A normals or centres file: N, then N records of three reals, each record
// ending with CR LF.
std::vector<point> read_points(const std::string& text) {
  std::vector<std::string> records;
  std::size_t p = 0;
  for (std::size_t e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2) records.push_back(text.substr(p, e - p));
  EXPECT_EQ(p, text.size()) << "text after the last record end";
  if (records.empty()) return {};
  const int n = std::stoi(records[0]);
  EXPECT_EQ(records.size(), static_cast<std::size_t>(n) + 1);
  std::vector<point> pts;
  for (std::size_t i = 1; i < records.size(); ++i) {
    std::istringstream in(records[i]);
    point q{};
    in >> q[0] >> q[1] >> q[2];
    EXPECT_FALSE(in.fail()) << records[i];
    pts.push_back(q);
  }
  return pts;
}

// Unit normal (from the first three corners) and centre (corner mean),
// computed here in double precision.
std::array<double, 3> normal_of(const std::vector<point>& v) {
  const double u[3] = {double(v[1][0]) - v[0][0], double(v[1][1]) - v[0][1], double(v[1][2]) - v[0][2]};
  const double w[3] = {double(v[2][0]) - v[0][0], double(v[2][1]) - v[0][1], double(v[2][2]) - v[0][2]};
  const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return {n[0] / len, n[1] / len, n[2] / len};
}
std::array<double, 3> centre_of(const std::vector<point>& v) {
  std::array<double, 3> c{};
  for (const auto& p : v)
    for (int k = 0; k < 3; ++k) c[k] += p[k] / static_cast<double>(v.size());
  return c;
}

// Checks "pnorm.dat" and "pcenter.dat" against the scene: normals computed
// here, (1, 0, 0) for the polygons expected to be marked.
void check_files(const rundir& d, const std::vector<test_poly>& scene, const std::vector<bool>& marked) {
  const auto normals = read_points(d.get("pnorm.dat"));
  const auto centres = read_points(d.get("pcenter.dat"));
  ASSERT_EQ(normals.size(), scene.size());
  ASSERT_EQ(centres.size(), scene.size());
  for (std::size_t i = 0; i < scene.size(); ++i) {
    const std::array<double, 3> n = marked[i] ? std::array<double, 3>{1, 0, 0} : normal_of(scene[i].v);
    const std::array<double, 3> c = centre_of(scene[i].v);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(normals[i][k], n[k], 1e-6) << "polygon " << i + 1;
      EXPECT_NEAR(centres[i][k], c[k], 1e-5 * (1.0 + std::fabs(c[k]))) << "polygon " << i + 1;
    }
  }
}

const std::vector<point> ground{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

}  // namespace

// A solid scene: the preparation runs through to the pair table's row slots
// and writes both files; tilted, upside-down and vertical polygons.
TEST(ScanopyPreparation, SolidSceneNormalsAndCentres) {
  const std::vector<test_poly> scene = {
      {ground},
      {{{2, 2, 1}, {3, 2, 1.2f}, {2.5f, 3, 1.1f}}, true},
      {{{4, 6, 0.8f}, {5, 6, 0.9f}, {5, 7, 1}, {4, 7, 0.9f}}, true},
      {{{6, 6, 2}, {6, 7, 2}, {7, 6, 2}}, true},
      {{{1, 8, 0.2f}, {2, 8, 0.2f}, {2, 8, 1.2f}, {1, 8, 1.2f}}, true},
      {{{7, 2, 0.5f}, {8.5f, 2.2f, 0.7f}, {8, 3.5f, 1.4f}, {7.2f, 3, 0.9f}}, true},
  };
  rundir d;
  put_scene(d, scene);
  const run_result r = d.scanopy("-size 100");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, finished);
  const std::vector<std::string> order{"   >>Computing centers, normals and sizes...",
                                       "     >>reading texture.in and leaf_clump.in for HETOBJ",
                                       "     >>reading pnorm.dat,pcenter.dat", "   >>slots assigned."};
  long last = -1;
  for (const auto& l : order) {
    const long at = line_pos(r, l);
    EXPECT_GT(at, last) << l << "\n" << r.out;
    last = at;
  }
  EXPECT_NE(r.out.find("\n     ->after polyinfo "), std::string::npos);
  check_files(d, scene, std::vector<bool>(scene.size(), false));
}

// Leaves of 2 to 5 pixels face-on (10 pixels per metre by the "ref.in"
// override) keep their normals; a leaf well below one pixel is marked.
TEST(ScanopyPreparation, SmallLeavesKeepTheirNormals) {
  const std::vector<test_poly> scene = {
      {ground},
      {{{1, 1, 1}, {1.2f, 1, 1}, {1, 1.24f, 1}}, true},                     // 2.4 pixels
      {{{2, 1, 1}, {2.2f, 1, 1.05f}, {2, 1.35f, 1}}, true},                 // 3.5 pixels, tilted
      {{{3, 1, 1}, {3.2f, 1, 1}, {3, 1.45f, 1}}, true},                     // 4.5 pixels
      {{{4, 1, 1}, {4.1f, 1, 1}, {4.1f, 1.25f, 1}, {4, 1.25f, 1}}, true},   // 2.5 pixels
      {{{5, 1, 1}, {5.2f, 1, 1}, {5.2f, 1.275f, 1}, {5, 1.275f, 1}}, true}, // 5.5 pixels
      {{{7, 1, 1}, {7.05f, 1, 1}, {7, 1.05f, 1}}, true},                    // 0.125 pixel
  };
  rundir d;
  put_scene(d, scene, support::ref_in(10.0f, 100.0f, 100.0f));
  const run_result r = d.scanopy("-size 200");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, finished);
  EXPECT_TRUE(has_line(r, "   >>a = c = 10"));
  check_files(d, scene, {false, false, false, false, false, false, true});
}

// The worked example as a run: 100 pixels per metre, a porous leaf layer of
// 1 m^2 leaf area with 2 cm leaves over a 2 m x 1 m ground, and a
// "leaf_clump.in" whose last pair is followed by blank lines.
TEST(ScanopyPreparation, WorkedExampleLinesAndClumpingFileWithBlankLines) {
  const std::vector<test_poly> scene = {
      {{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}},
      {{{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {0, 1, 1}}, true, 0.5f, 2.0f},
  };
  rundir d;
  put_scene(d, scene, support::ref_in(100.0f, 150.0f, 150.0f));
  d.put("leaf_clump.in", "2 1.0\r\n\r\n   \r\n\n");
  const run_result r = d.scanopy("-size 300");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, finished);
  for (const std::string l : {"   >>pixel & real LAI is 2 1 1", "     >>Max number of sub-leafs = 833",
                              "   >>LAD cannot be computed at this time.", "   >>XLAD cannot be computed at this time."})
    EXPECT_TRUE(has_line(r, l)) << l << "\n" << r.out;
  // 3 m^2 (2 of ground, 1 of leaves) over the 2 m^2 box, less the ground
  const std::string pai = "\n     >>PAI = ";
  const std::size_t at = r.out.find(pai);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NEAR(std::stod(r.out.substr(at + pai.size())), 0.5, 1e-6);
  EXPECT_EQ(r.out.substr(r.out.find('\n', at + 1) - 7, 7), " m2*m-2");
  check_files(d, scene, {false, false});
  EXPECT_FALSE(d.has("lad.dat") || d.has("xlad.dat") || d.has("zbin.dat"));

  // a record that holds something unreadable still ends the run
  d.put("leaf_clump.in", "2 1.0\nnext\n");
  const run_result bad = d.scanopy("-size 300");
  EXPECT_EQ(bad.status, 255);
  EXPECT_EQ(bad.err.rfind("? ", 0), 0u) << bad.err;
}

// More than 3000 polygons: the ground, about 44 pixels wide at this
// resolution, keeps its footprint and normal (an edge work image of
// 64 / 1.5 pixels would refuse it); the 3000 small leaves are below a pixel.
TEST(ScanopyPreparation, LargeGroundOfASceneAboveThreeThousandPolygons) {
  std::vector<test_poly> scene = {{ground}};
  for (int k = 0; k < 3000; ++k) {
    const float x = 0.5f + 0.15f * static_cast<float>(k % 60), y = 0.5f + 0.15f * static_cast<float>(k / 60);
    scene.push_back({{{x, y, 1}, {x + 0.1f, y, 1}, {x, y + 0.1f, 1}}, true});
  }
  rundir d;
  put_scene(d, scene);
  const run_result r = d.scanopy("-size 64");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, finished);
  EXPECT_TRUE(has_line(r, "     >>Polygon number is 3001"));
  EXPECT_EQ(r.out.find("has x span"), std::string::npos);
  std::vector<bool> marked(scene.size(), true);
  marked[0] = false;
  check_files(d, scene, marked);
}

// Gives each named file the time stamp of an hour ago plus its seconds.
void stamp(const rundir& d, const std::vector<std::pair<std::string, int>>& files) {
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& [name, seconds] : files)
    fs::last_write_time(d.work() / name, base + std::chrono::seconds(seconds));
}

const std::string stale_normals = "     >>pnorm.dat,pcenter.dat older than poly.in, written again";

// The derived files of a scene ("cat.rt", "pnorm.dat", "pcenter.dat") are
// reused only while they are at least as new as every file they are made
// from, and otherwise made again with a line saying so: a second scene of
// the same polygon count gets its own normals and categories, while a file
// written by hand after its inputs is used as it stands.
TEST(ScanopyPreparation, DerivedFilesFollowTheScene) {
  const std::vector<test_poly> scene = {{ground}, {{{2, 2, 1}, {3, 2, 1.2f}, {2.5f, 3, 1.1f}}, true}};
  rundir d;
  put_scene(d, scene);
  ASSERT_EQ(d.scanopy("-size 64").err, finished);
  const std::string pnorm = d.get("pnorm.dat"), pcenter = d.get("pcenter.dat"), catrt = d.get("cat.rt");

  // nothing newer: both reused without a line
  run_result r = d.scanopy("inf -size 64");
  EXPECT_EQ(r.err, finished);
  EXPECT_TRUE(has_line(r, "   >>cat.rt found, read cats from \"cat.rt\"..."));
  EXPECT_FALSE(has_line(r, stale_normals));
  EXPECT_EQ(d.get("pnorm.dat"), pnorm);
  EXPECT_EQ(d.get("pcenter.dat"), pcenter);

  // a second scene of the same polygon count: the leaf first, tilted the other way
  const std::vector<test_poly> second = {{{{2, 2, 1}, {3, 2, 0.8f}, {2.5f, 3, 1.1f}}, true}, {ground}};
  d.put("poly.in", support::poly_in(second));
  stamp(d, {{"optics.in", 0},
            {"optics.cat", 0},
            {"cat.rt", 10},
            {"pnorm.dat", 10},
            {"pcenter.dat", 10},
            {"poly.in", 20}});
  r = d.scanopy("inf -size 64");
  EXPECT_EQ(r.err, finished);
  EXPECT_TRUE(has_line(r, "   >>cat.rt is older than poly.in, establish it again for each poly...")) << r.out;
  EXPECT_TRUE(has_line(r, stale_normals)) << r.out;
  check_files(d, second, {false, false});
  rundir fresh;
  put_scene(fresh, second);
  ASSERT_EQ(fresh.scanopy("-size 64").err, finished);
  EXPECT_EQ(d.get("cat.rt"), fresh.get("cat.rt"));
  EXPECT_NE(d.get("cat.rt"), catrt);  // the categories follow the polygons' order

  // a newer "optics.cat" (names and order of the categories) makes the map
  // again, and leaves the normals
  stamp(d, {{"optics.in", 0},
            {"poly.in", 0},
            {"cat.rt", 10},
            {"pnorm.dat", 10},
            {"pcenter.dat", 10},
            {"optics.cat", 20}});
  r = d.scanopy("inf -size 64");
  EXPECT_TRUE(has_line(r, "   >>cat.rt is older than optics.cat, establish it again for each poly..."))
      << r.out;
  EXPECT_FALSE(has_line(r, stale_normals));
  EXPECT_EQ(d.get("cat.rt"), fresh.get("cat.rt"));

  // a newer "optics.in" (optical values changed) leaves the map as it
  // stands: its categories come from the polygons and the names of "optics.cat"
  stamp(d, {{"poly.in", 0},
            {"optics.cat", 0},
            {"cat.rt", 10},
            {"pnorm.dat", 10},
            {"pcenter.dat", 10},
            {"optics.in", 20}});
  r = d.scanopy("inf -size 64");
  EXPECT_EQ(r.err, finished);
  EXPECT_TRUE(has_line(r, "   >>cat.rt found, read cats from \"cat.rt\"...")) << r.out;
  EXPECT_EQ(d.get("cat.rt"), fresh.get("cat.rt"));

  // written by hand after the scene: used as it stands
  const std::string hand = " 2\r\n 0 0 1\r\n 0 0 1\r\n";
  d.put("pnorm.dat", hand);
  stamp(d, {{"poly.in", 0}, {"pnorm.dat", 10}});
  r = d.scanopy("inf -size 64");
  EXPECT_FALSE(has_line(r, stale_normals));
  EXPECT_EQ(d.get("pnorm.dat"), hand);

  // a map older than the scene cannot be made again without "optics.cat"
  fs::remove(d.work() / "optics.cat");
  const std::string map = d.get("cat.rt");
  stamp(d, {{"cat.rt", 0}, {"poly.in", 10}});
  r = d.scanopy("inf -size 64");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "cat.rt is older than poly.in and cannot be established again without optics.cat (a cat.rt written "
      "after its inputs is used as it stands)\n");
  EXPECT_EQ(d.get("cat.rt"), map);

  // a solar-direct run writes both files whatever their age
  fresh.put("pnorm.dat", hand);
  stamp(fresh, {{"poly.in", 0}, {"pnorm.dat", 10}});
  r = fresh.scanopy("spec -size 64");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_of(r.out).back(), "   >>Specular part done.");
  check_files(fresh, second, {false, false});
}

// The derived-scene and base modes end the run after the normals and centres
// files, before the pair table's row slots; "hom" counts only with textures,
// and comes before "base", which comes before "leafs".
TEST(ScanopyPreparation, DerivedSceneModesEndBeforeTheRowSlots) {
  const std::vector<test_poly> scene = {{ground}, {{{2, 2, 1}, {3, 2, 1.2f}, {2.5f, 3, 1.1f}}, true}};
  const char* texture = "1\nleaf\n1 2.0 2.0\n1.0 1.0 0.5\n";
  const std::string base = "  >>leaf_view*.dat done for porous components\n";
  const std::string leafs = "  >>create leaf scene done\n";
  const std::string hom = "  >>HET scene to HOM scene done.\n";
  struct mode_case {
    const char* words;
    const char* texture;  // "texture.in"; null: absent
    int status;
    std::string err;
    bool slots;
  };
  const std::vector<mode_case> cases = {
      {"base -size 64", nullptr, 0, base, false},
      {"leafs -size 64", nullptr, 0, leafs, false},
      {"base leafs -size 64", nullptr, 0, base, false},
      {"hom -size 64", nullptr, 0, finished, true},
      {"hom -size 64", texture, 0, hom, false},
      {"hom leafs -size 64", texture, 0, hom, false},
      {"hom base -size 64", nullptr, 0, base, false},
      {"hom leafs -size 64", nullptr, 0, leafs, false},
  };
  for (const auto& k : cases) {
    rundir d;
    put_scene(d, scene);
    if (k.texture) d.put("texture.in", k.texture);
    d.put("viewbidir.dat", "1.0 0 m\n0\n");  // the base mode's view file
    const run_result r = d.scanopy(k.words);
    EXPECT_EQ(r.status, k.status) << k.words;
    EXPECT_EQ(r.err, k.err) << k.words;
    EXPECT_EQ(has_line(r, "   >>slots assigned."), k.slots) << k.words;
    EXPECT_EQ(d.has("poly_HOM.in"), k.err == hom) << k.words;
    EXPECT_EQ(d.has("poly_real.in"), k.err == leafs) << k.words;
    check_files(d, scene, {false, false});
  }
}
