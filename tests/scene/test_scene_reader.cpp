/*
 * Tests of scene::getpol, which reads a scene from "poly.in", sorts its polygons into categories
 * by their optical values (or takes them from a stored "cat.rt"), writes that map, and fills
 * leaf-angle and shoot tables from "leaf_lad.in" and "shoot.in". The helpers build file text: tri
 * makes one triangle record, scene adds the extents and polygon count, and reference builds an
 * "optics.cat". reader_run sizes and allocates a shared state the way a run does and then calls
 * getpol once. Each test opens a workdir first and writes its files before constructing
 * reader_run.
 */
#include "scene/scene_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "scanopy/sizing.hpp"
#include "workdir.hpp"

namespace {

using testing_scene::read_file;
using testing_scene::run_end_of;
using testing_scene::workdir;
using testing_scene::write_file;

// A triangle with the six optical values given as text, at height z.
std::string tri(const std::string& optics, float z = 0.0f, float ph = 0.0f, float plai = 0.0f) {
  std::ostringstream o;
  // The header holds fourteen values: vertex count 3, visibility 1, the six optical values, then
  // plai, ilad, pr, ph, plsize and plthick, so ph is the twelfth value.
  o << "3 1 " << optics << " " << plai << " 0 0 " << ph << " 0 0\n";
  // A right triangle of area 0.5 lying flat at height z.
  o << "0 0 " << z << "\n1 0 " << z << "\n0 1 " << z << "\n";
  return o.str();
}

// The two extent records are passed to getpol but dx and dy come from the vertices, as
// BoundingBoxAndExtentsComeFromTheVertices shows with "999" and "-5".
std::string scene(const std::vector<std::string>& polygons, const char* extents = "10\n10\n") {
  std::string text = extents + std::to_string(polygons.size()) + "\n";
  for (const std::string& p : polygons) text += p;
  return text;
}

// optics.cat with one entry per (name, six optical values).
std::string reference(const std::vector<std::pair<std::string, std::string>>& entries, const char* coef = "1.0") {
  // Header record: entry count, 3 bands and the scale coefficient, then a title record.
  std::string text = std::to_string(entries.size()) + " 3 " + coef + "\ntitle\n";
  for (const auto& [name, v] : entries) {
    std::istringstream in(v);
    std::string r1, t1, r2, t2, r3, t3;
    in >> r1 >> t1 >> r2 >> t2 >> r3 >> t3;
    // The values arrive interleaved as in a polygon header (rho1 tau1 rho2 ...) and are regrouped
    // into one rho record and one tau record per entry.
    text += name + "\n" + r1 + " " + r2 + " " + r3 + "\n" + t1 + " " + t2 + " " + t3 + "\n";
  }
  return text;
}

// The shared state sized for the scene in the working directory, and the
// results of one getpol call.
struct reader_run {
  std::unique_ptr<state::sharedef> s = std::make_unique<state::sharedef>();
  scanopy::run_sizes z;
  std::int32_t jj = 0, npoly = 0;
  float dx = 0, dy = 0;
  // Start values far outside any test scene so the first vertex replaces them; getpol leaves the
  // fourth component alone, as BoundingBoxAndExtentsComeFromTheVertices checks.
  std::array<float, 4> smin{1e7f, 1e7f, 1e7f, 1e7f};
  std::array<float, 4> smax{-1e7f, -1e7f, -1e7f, -1e7f};

  reader_run() {
    state::set_start_values(*s);
    s->mxpic = s->mypic = 8;
    // Sizes depend on the files already in the working directory, so poly.in must exist before
    // construction.
    z = scanopy::read_sizes(*s, false);
    scanopy::allocate_all(*s, z);
    scanopy::clear_all(*s, z);
    npoly = z.n;
  }
  // A negative maxpoint takes the sized vertex slot count; MoreVerticesThanSlotsStop passes 5
  // where two triangles need 6.
  void run(std::int32_t maxpoint = -1) {
    scene::getpol(*s, "poly.in", jj, npoly, dx, dy, maxpoint < 0 ? z.maxpoint : maxpoint, smin, smax);
  }
  std::vector<int> cats() const {
    std::vector<int> c;
    // fsign is indexed from 1; slot 0 is not a polygon.
    for (std::int32_t k = 1; k <= npoly; ++k) c.push_back(s->fsign[static_cast<std::size_t>(k)]);
    return c;
  }
};

TEST(SceneReader, CategoriesAreNumberedByFirstAppearanceWithinTolerance) {
  workdir wd;
  // 0.1005 joins 0.1000 (0.0005 apart); 0.1007 agrees with 0.1005 but the
  // reference stays 0.1000, so it starts category 3; 0.1010 joins 3; 0.1004
  // agrees with 2 and 3 and joins 2
  write_file("poly.in", scene({tri("0.5 0 0 0 0 0"), tri("0.1000 0 0 0 0 0"), tri("0.1005 0 0 0 0 0"),
                               tri("0.1007 0 0 0 0 0"), tri("0.1010 0 0 0 0 0"), tri("0.5 0 0 0 0 0.0006"),
                               tri("0.5 0 0 0 0 0.0007"), tri("0.1004 0 0 0 0 0")}));
  write_file("optics.in", "4 3 1.0\n");
  write_file("optics.cat", reference({{"c", "0.1007 0 0 0 0 0"},
                                      {"a", "0.5 0 0 0 0 0"},
                                      {"d", "0.5 0 0 0 0 0.0007"},
                                      {"b", "0.1000 0 0 0 0 0"}}));
  reader_run r;
  r.run();
  // Polygon 6 differs from category 1 by 0.0006 in its last value and joins it; polygon 7 differs
  // by 0.0007 and starts category 4.
  EXPECT_EQ(r.cats(), (std::vector<int>{1, 2, 2, 3, 3, 1, 4, 2}));
  // idxcat maps an optics.cat entry number to its category: entry 1 ("c") is category 3, entry 2
  // ("a") category 1.
  EXPECT_EQ(r.s->idxcat[1], 3);
  EXPECT_EQ(r.s->idxcat[2], 1);
  EXPECT_EQ(r.s->idxcat[3], 4);
  EXPECT_EQ(r.s->idxcat[4], 2);
  // Layout: category count and idxcat, one line per category with its name in ten columns and rho,
  // tau per band to four decimals, then the polygon count and each polygon's category, every
  // record ending in CR LF.
  EXPECT_EQ(read_file("cat.rt"),
            "  4  3  1  4  2\r\n"
            " 1  a         0.5000  0.0000  0.0000  0.0000  0.0000  0.0000  \r\n"
            " 2  b         0.1000  0.0000  0.0000  0.0000  0.0000  0.0000  \r\n"
            " 3  c         0.1007  0.0000  0.0000  0.0000  0.0000  0.0000  \r\n"
            " 4  d         0.5000  0.0000  0.0000  0.0000  0.0000  0.0007  \r\n"
            " 8\r\n"
            " 1 2 2 3 3 1 4 2\r\n");
}

TEST(SceneReader, FilingExampleBThenA) {
  workdir wd;
  // the scene shows B first; optics.cat, optics.in and leaf_lad.in list A first
  write_file("poly.in", scene({tri("0.2 0.1 0.3 0.2 0 0"), tri("0.1 0.05 0.4 0.3 0 0"), tri("0.2 0.1 0.3 0.2 0 0")}));
  write_file("optics.in", "2 2 1.0\nwl 660 860\nA\n0.1 0.4\n0.05 0.3\nB\n0.2 0.3\n0.1 0.2\n");
  // The coefficient 100 scales each entry to the polygon values, so A reads as 0.1 0.4 / 0.05 0.3.
  write_file("optics.cat", "2 2 100.0\nref\nA\n0.001 0.004\n0.0005 0.003\nB\n0.002 0.003\n0.001 0.002\n");
  // Header: two blocks of 18 angle classes with factor 2.0; block A's frequencies 1..18 continue
  // from one record into the next after the ninth.
  std::string lad = "2 18 2.0\ntitle\nA\n";
  for (int j = 1; j <= 18; ++j) lad += std::to_string(j) + (j == 9 ? "\n" : " ");
  lad += "\nB\n";
  for (int j = 1; j <= 18; ++j) lad += "0.5 ";
  write_file("leaf_lad.in", lad + "\n");
  reader_run r;
  r.run();
  EXPECT_EQ(r.cats(), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(r.s->idxcat[1], 2);
  EXPECT_EQ(r.s->idxcat[2], 1);
  EXPECT_EQ(read_file("cat.rt"),
            "  2  2  1\r\n"
            " 1  B         0.2000  0.1000  0.3000  0.2000  \r\n"
            " 2  A         0.1000  0.0500  0.4000  0.3000  \r\n"
            " 3\r\n"
            " 1 2 1\r\n");
  // block 1 (A) of leaf_lad.in reaches category 2, block 2 (B) category 1
  for (int j = 1; j <= 18; ++j) {
    // Each frequency is multiplied by the factor: A's j becomes 2j, B's 0.5 becomes 1.
    EXPECT_EQ(r.s->plad[2][static_cast<std::size_t>(j)], static_cast<float>(j) * 2.0f) << j;
    EXPECT_EQ(r.s->plad[1][static_cast<std::size_t>(j)], 1.0f) << j;
  }
  // mean leaf angle: frequency-weighted class angle 90 - 5j
  float w = 0, sum = 0;
  for (int j = 1; j <= 18; ++j) {
    w = w + static_cast<float>(90 - 5 * j) * (static_cast<float>(j) * 2.0f);
    sum = sum + static_cast<float>(j) * 2.0f;
  }
  // The reference is summed in the same order so the float results agree exactly.
  EXPECT_EQ(r.s->mla[2], w / sum);
  // B is uniform, so its mean is the mean of 85..0 in steps of 5, which is 42.5.
  EXPECT_FLOAT_EQ(r.s->mla[1], 42.5f);

  // the second run reuses the map as stored
  const std::string first = read_file("cat.rt");
  // The map written by the first run is read back, giving the same categories and an unchanged
  // file.
  reader_run again;
  again.run();
  EXPECT_EQ(again.cats(), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(again.s->idxcat[1], 2);
  EXPECT_EQ(again.s->idxcat[2], 1);
  EXPECT_EQ(read_file("cat.rt"), first);
}

TEST(SceneReader, OnlyTheBandsOfOpticsInAreCompared) {
  workdir wd;
  write_file("poly.in", scene({tri("0.1 0.1 0.2 0.2 0.9 0.9"), tri("0.1 0.1 0.2 0.2 0.0 0.0")}));
  // Two bands counted, so the third band's 0.9 against 0.0 does not split the polygons.
  write_file("optics.in", "1 2 1.0\n");
  write_file("optics.cat", "1 2 1.0\nt\nleaf\n0.1 0.2\n0.1 0.2\n");
  reader_run r;
  r.run();
  EXPECT_EQ(r.cats(), (std::vector<int>{1, 1}));
  EXPECT_EQ(read_file("cat.rt"), "  1  1\r\n 1  leaf      0.1000  0.1000  0.2000  0.2000  \r\n 2\r\n 1 1\r\n");
}

TEST(SceneReader, FiftyCategoriesAtMost) {
  workdir wd;
  std::vector<std::string> polys;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int c = 1; c <= 51; ++c) {
    const std::string v = std::to_string(0.01 * c) + " 0 0 0 0 0";
    polys.push_back(tri(v));
    entries.emplace_back("c" + std::to_string(c), v);
  }
  // Fifty distinct sets of values fill categories up to 50 without a stop.
  write_file("optics.in", "50 3 1.0\n");
  write_file("poly.in", scene(std::vector<std::string>(polys.begin(), polys.end() - 1)));
  write_file("optics.cat", reference(std::vector<std::pair<std::string, std::string>>(entries.begin(), entries.end() - 1)));
  {
    reader_run r;
    r.run();
    EXPECT_EQ(r.s->fsign[50], 50);
    EXPECT_EQ(r.s->idxcat[50], 50);
  }
  // Removed so the next run sorts the 51 polygons afresh instead of meeting a stored map of
  // another polygon count.
  std::filesystem::remove("cat.rt");
  write_file("poly.in", scene(polys));
  write_file("optics.in", "99 3 1.0\n");
  reader_run r;
  const fail::run_end e = run_end_of([&] { r.run(); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.message, "cat # >10- increasing maxcat!!");
  // The stop comes before cat.rt is written.
  EXPECT_FALSE(std::filesystem::exists("cat.rt"));
}

TEST(SceneReader, StoredMapIsUsedAsStoredWhenThePolygonCountAgrees) {
  workdir wd;
  write_file("poly.in", scene({tri("0.1 0 0 0 0 0"), tri("0.1 0 0 0 0 0"), tri("0.1 0 0 0 0 0")}));
  write_file("optics.in", "3 2 1.0\n");
  // from another scene: categories that the optics do not support
  const std::string stored = "  3  3  1  2\r\n 1  soil\r\n 2  leaf\r\n 3  stem\r\n 3\r\n 2 3 1\r\n";
  write_file("cat.rt", stored);
  reader_run r;
  r.run();
  EXPECT_EQ(r.cats(), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(r.s->idxcat[1], 3);
  EXPECT_EQ(r.s->idxcat[2], 1);
  EXPECT_EQ(r.s->idxcat[3], 2);
  EXPECT_EQ(read_file("cat.rt"), stored);
  // leaf angle default for the optics.in categories
  for (int c = 1; c <= 3; ++c)
    for (int j = 1; j <= 18; ++j)
      EXPECT_EQ(r.s->plad[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)],
                std::sin(static_cast<float>(92 - 5 * j) * 0.017453f));
  // Category 4 lies beyond the three of optics.in and keeps 0; the default sets no mean leaf
  // angle.
  EXPECT_EQ(r.s->plad[4][1], 0.0f);
  EXPECT_EQ(r.s->mla[1], 0.0f);
}

TEST(SceneReader, StoredMapOfAnotherPolygonCountStops) {
  workdir wd;
  write_file("poly.in", scene({tri("0.1 0 0 0 0 0"), tri("0.1 0 0 0 0 0")}));
  write_file("optics.in", "1 2 1.0\n");
  std::string many = "1 1\n1 a\n200\n";  // more polygons than the run holds
  for (int k = 0; k < 200; ++k) many += "1\n";
  // Maps of 3, 200 and 1 polygons against the scene's 2 all stop with the same message.
  for (const std::string& map : {std::string("1 1\n1 a\n3\n1 1 1\n"), many, std::string("1 1\n1 a\n1\n1\n")}) {
    write_file("cat.rt", map);
    reader_run r;
    const fail::run_end e = run_end_of([&] { r.run(); });
    EXPECT_EQ(e.status, 1) << map;
    EXPECT_EQ(e.message, "# of polygon not match between cat.rt and poly.in!!");
  }
}

TEST(SceneReader, BoundingBoxAndExtentsComeFromTheVertices) {
  workdir wd;
  const std::string porous = "4 1 0.1 0 0 0 0 0 0.5 1 1.5 2.0 5 0\n-3 -1 1\n4 -1 1\n4 2 1\n-3 2 1\n";
  const std::string flat = "3 1 0.1 0 0 0 0 0 0 0 0 0 0 0\n0 0 2.5\n1 0 0\n0 6 0\n";
  write_file("poly.in", scene({porous, flat}, "999\n-5\n"));
  write_file("optics.in", "1 1 1.0\n");
  write_file("optics.cat", "1 1 1.0\nt\nx\n0.1\n0\n");
  reader_run r;
  r.run();
  // Seven vertex slots: four for the quadrilateral and three for the triangle.
  EXPECT_EQ(r.jj, 7);
  // x runs from -3 to 4 and y from -1 to 6, both spans 7.
  EXPECT_EQ(r.dx, 7.0f);
  EXPECT_EQ(r.dy, 7.0f);
  EXPECT_EQ(r.smin, (std::array<float, 4>{-3.0f, -1.0f, 0.0f, 1e7f}));
  // The triangle gives z minimum 0; the porous quadrilateral at z 1 with ph 2 gives the top 3.
  EXPECT_EQ(r.smax, (std::array<float, 4>{4.0f, 6.0f, 3.0f, -1e7f}));  // z + ph of the porous polygon
  EXPECT_EQ(r.s->ishole, 1);
  // nlist holds the vertex count in the last slot of each polygon and 1 in the others.
  EXPECT_EQ(r.s->nlist[4], 4);
  EXPECT_EQ(r.s->nlist[7], 3);
  for (int slot : {1, 2, 3, 5, 6}) EXPECT_EQ(r.s->nlist[static_cast<std::size_t>(slot)], 1) << slot;
  // zpoint numbers each vertex slot with its own index.
  for (int slot = 1; slot <= 7; ++slot) EXPECT_EQ(r.s->zpoint[static_cast<std::size_t>(slot)], slot);
  // Slot 5 is the first vertex of the triangle.
  EXPECT_EQ(r.s->za[5], (std::array<float, 3>{0.0f, 0.0f, 2.5f}));
  // The header values 0.5 1 1.5 2.0 5 fill plai, ilad, pr, ph and plsize in that order.
  EXPECT_EQ(r.s->plai[1], 0.5f);
  EXPECT_EQ(r.s->ilad[1], 1);
  EXPECT_EQ(r.s->pr[1], 1.5f);
  EXPECT_EQ(r.s->ph[1], 2.0f);
  EXPECT_EQ(r.s->plsize[1], 5.0f);
  EXPECT_EQ(r.s->visib[2], 1);
}

// A box whose squared span is still finite in single precision is read as it
// is, however far out (the span 1.8e19 squares to 3.24e38, below the largest
// float 3.4e38).
TEST(SceneReader, ExtentsUpToTheLargestFiniteSquareAreRead) {
  workdir wd;
  write_file("poly.in", scene({"3 1 0.1 0 0 0 0 0 0 0 0 0 0 0\n-9e18 0 0\n9e18 0 0\n0 1 0\n"}));
  write_file("optics.in", "1 1 1.0\n");
  write_file("optics.cat", "1 1 1.0\nt\nx\n0.1\n0\n");
  reader_run r;
  const fail::run_end e = run_end_of([&] { r.run(); });
  // run_end_of reports "returned" when getpol finishes without a stop.
  EXPECT_EQ(e.message, "returned");
  EXPECT_EQ(r.dx, 1.8e19f);
}

TEST(SceneReader, StopsOfTheSceneAndItsCategoryFiles) {
  const std::string ok = tri("0.1 0 0 0 0 0");
  struct row {
    std::string poly, optics_cat, lad, message;
  };
  const std::string cut = ": cut it into triangles and quadrilaterals, each with a header record and its 3 or 4 "
                          "vertex records";
  const std::string extent =
      " is out of range (the span of the scene, squared, and its centre must be finite in single precision)";
  const row rows[] = {
      {scene({ok, "5 1 0.1 0 0 0 0 0 0 0 0 0 0 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n"}), "", "",
       "invalid number of vertices\npoly.in: polygon 2 in record 8 has 5 vertices (3 or 4 expected)" + cut},
      {scene({"2 1 0.1 0 0 0 0 0 0 0 0 0 0 0\n0 0 0\n1 0 0\n"}), "", "",
       "invalid number of vertices\npoly.in: polygon 1 in record 4 has 2 vertices (3 or 4 expected)" + cut},
      // the first polygon of each set of optical values is named, so that a stray one can be found
      {scene({ok, ok, tri("0.2 0 0 0 0 0"), ok, tri("0.3 0 0 0 0 0")}), "2 3 1.0\nt\n", "",
       "cat. # not match!!\noptics.cat record 1 counts 2 entries, but the polygon headers of poly.in hold 3 sets "
       "of optical values, first seen at polygon 1 (record 4), polygon 3 (record 12) and polygon 5 (record 20): "
       "give optics.cat one entry for each set, or correct the values of a polygon that should share a set"},
      {scene({ok}), "2 3 1.0\nt\n", "",
       "cat. # not match!!\noptics.cat record 1 counts 2 entries, but the polygon headers of poly.in hold 1 set "
       "of optical values, first seen at polygon 1 (record 4): give optics.cat one entry for each set, or "
       "correct the values of a polygon that should share a set"},
      // a vertex far enough out that the span of the box, or its square, overflows single precision
      {scene({ok, "3 1 0.1 0 0 0 0 0 0 0 0 0 0 0\n0 0 0\n3e38 0 0\n0 1 0\n"}), "", "",
       "poly.in: a vertex coordinate 3e+38 of polygon 2 in record 10" + extent},
      {scene({ok, "3 1 0.1 0 0 0 0 0 0 0 0 0 0 0\n0 -1.5e19 0\n0 1.5e19 0\n1 0 0\n"}), "", "",
       "poly.in: a vertex coordinate 1.5e+19 of polygon 2 in record 10" + extent},
      {scene({ok, "3 1 0.1 0 0 0 0 0 0 0 0 0 0 0\n0 0 -2e19\n1 0 0\n0 1 0\n"}), "", "",
       "poly.in: a vertex coordinate -2e+19 of polygon 2 in record 9" + extent},
      // the sum of the squared spans overflows along the narrower axis this vertex widened
      {scene({ok, "3 1 0.1 0 0 0 0 0 0 0 0 0 0 0\n0 0 0\n1.5e19 0 0\n0 1.2e19 0\n"}), "", "",
       "poly.in: a vertex coordinate 1.2e+19 of polygon 2 in record 11" + extent},
      // the top of a porous layer counts in the box
      {scene({ok, tri("0.1 0 0 0 0 0", 1.0f, 3e38f, 0.3f)}), "", "",
       "poly.in: the layer height 3e+38 of polygon 2 in record 8 is out of range (the top of its layer, this "
       "height above z 1, counts in the scene: the span of the scene, squared, and its centre must be finite in "
       "single precision)"},
      {scene({ok}), "1 3 1.0\nt\nx\n0.3 0 0\n0 0 0\n", "", "cannot find proper cat. in optics.cat!"},
      {scene({ok}), "1 3 1.0\nt\nx\n0.1 0 0\n0 0 0\n", "1 17 1.0\nt\n", "angle number must be 18 in leaf_lad.in"},
  };
  for (const row& r : rows) {
    // Each row gets its own workdir; optics.cat and leaf_lad.in are written only when the row
    // gives text.
    workdir wd;
    write_file("poly.in", r.poly);
    write_file("optics.in", "1 3 1.0\n");
    if (!r.optics_cat.empty()) write_file("optics.cat", r.optics_cat);
    if (!r.lad.empty()) write_file("leaf_lad.in", r.lad);
    reader_run run;
    const fail::run_end e = run_end_of([&] { run.run(); });
    // The 1.2e19 row shows the squares are summed: 1.5e19 squared is 2.25e38 and 1.2e19 squared
    // 1.44e38, together 3.69e38, above the largest float.
    EXPECT_EQ(e.status, 1) << r.message;
    EXPECT_EQ(e.message, r.message);
    // "cat.rt" is written only after the scene and "optics.cat" are read whole
    if (r.lad.empty()) {
      EXPECT_FALSE(std::filesystem::exists("cat.rt")) << r.message;
    }
  }
}

TEST(SceneReader, MoreVerticesThanSlotsStop) {
  workdir wd;
  write_file("poly.in", scene({tri("0.1 0 0 0 0 0"), tri("0.1 0 0 0 0 0")}));
  write_file("optics.in", "1 3 1.0\n");
  reader_run r;
  const fail::run_end e = run_end_of([&] { r.run(5); });
  EXPECT_EQ(e.message, "getpol: too many vertices");
}

TEST(SceneReader, LeafAngleBlocksMustHaveAPlaceInTheTable) {
  workdir wd;
  write_file("poly.in", scene({tri("0.1 0 0 0 0 0")}));
  std::string block = "x\n";
  for (int j = 0; j < 18; ++j) block += "1 ";
  block += "\n";
  // optics.in counts two categories, cat.rt only one: block 2 has no category
  write_file("optics.in", "2 3 1.0\n");
  // A stored map of one category while optics.in counts two, so block 2 of leaf_lad.in has no
  // category.
  write_file("cat.rt", "1 1\n1 x\n1\n1\n");
  write_file("leaf_lad.in", "2 18 1.0\nt\n" + block + block);
  {
    reader_run r;
    const fail::run_end e = run_end_of([&] { r.run(); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message.rfind("leaf_lad.in: block 2", 0), 0u) << e.message;
  }
  // a category beyond the 40 of the leaf angle table
  write_file("optics.in", "1 3 1.0\n");
  // The map files entry 1 under category 41, one past the 40 rows of the leaf-angle table.
  write_file("cat.rt", "1 41\n1 x\n1\n1\n");
  write_file("leaf_lad.in", "1 18 1.0\nt\n" + block);
  reader_run r;
  const fail::run_end e = run_end_of([&] { r.run(); });
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.message.find("41"), std::string::npos) << e.message;
  EXPECT_EQ(e.message.rfind("leaf_lad.in", 0), 0u) << e.message;
}

TEST(SceneReader, TitleRecordsAreReadAsOneWord) {
  workdir wd;
  // each title is read as a value: the blank record before it is passed over
  write_file("poly.in", scene({tri("0.1 0 0 0 0 0")}));
  write_file("optics.in", "1 1 1.0\n");
  // Blank records before the title are passed over and the title "reference optics" is read as one
  // word.
  write_file("optics.cat", "1 1 1.0\n\n  \nreference optics\nx\n0.1\n0\n");
  write_file("shoot.in", "1 2\n\ntitle\npine\n2 9\n");
  // "18*3" is a repeat count, giving 18 values of 3.
  write_file("leaf_lad.in", "1 18 1.0\n\nangles\nx\n18*3\n");
  reader_run r;
  r.run();
  EXPECT_EQ(r.s->idxcat[1], 1);
  // Only the two values given replace slots 1 and 2; slots 3 to 5 keep their defaults 6, 45 and
  // 123.
  EXPECT_EQ(r.s->pshoot[1], (std::array<float, 6>{0, 2, 9, 6, 45, 123}));
  EXPECT_EQ(r.s->plad[1][18], 3.0f);
  EXPECT_EQ(read_file("cat.rt"), "  1  1\r\n 1  x         0.1000  0.0000  \r\n 1\r\n 1\r\n");
}

TEST(SceneReader, ShootParametersDefaultAndFromFile) {
  workdir wd;
  write_file("poly.in", scene({tri("0.1 0 0 0 0 0")}));
  write_file("optics.in", "3 3 1.0\n");
  write_file("cat.rt", "1 1\n1 x\n1\n1\n");
  {
    reader_run r;
    r.run();
    // One row for each of the three optics.in categories plus the unused row 0.
    ASSERT_EQ(r.s->pshoot.size(), 4u);
    for (int c = 1; c <= 3; ++c)
      EXPECT_EQ(r.s->pshoot[static_cast<std::size_t>(c)], (std::array<float, 6>{0, 1, 8, 6, 45, 123}));
  }
  // Two blocks of up to three values; fir's third value continues into the next record, and
  // category 3 keeps the defaults.
  write_file("shoot.in", "2 3\ntitle\npine\n2 9 7\nfir\n3 4\n5\n");
  {
    reader_run r;
    r.run();
    EXPECT_EQ(r.s->pshoot[1], (std::array<float, 6>{0, 2, 9, 7, 45, 123}));
    EXPECT_EQ(r.s->pshoot[2], (std::array<float, 6>{0, 3, 4, 5, 45, 123}));
    EXPECT_EQ(r.s->pshoot[3], (std::array<float, 6>{0, 1, 8, 6, 45, 123}));
  }
  for (const char* bad : {"4 3\nt\n", "1 6\nt\n"}) {
    write_file("shoot.in", bad);
    reader_run r;
    // Both contents stop with a message naming shoot.in.
    const fail::run_end e = run_end_of([&] { r.run(); });
    EXPECT_EQ(e.status, 1) << bad;
    EXPECT_EQ(e.message.rfind("shoot.in: ", 0), 0u) << e.message;
  }
}

}  // namespace
