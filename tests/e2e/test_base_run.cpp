// Whole base runs ("scanopy base"): one base-scene table per category of
// porous polygons, drawn from the category's first porous polygon as the
// standard 1 m x 1 m leaf layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "scanopy_run.hpp"
#include "support/scene_text.hpp"

namespace {

using namespace scanopy_e2e;
using support::point;

constexpr int categories = 12;

// One polygon: its category c selects optics that no other category has,
// so the scene reader numbers categories in order of first appearance.
struct poly {
  std::vector<point> v;
  int c = 1;
  float plai = 0.0f;
  float ph = 0.0f;
  float plsize = 5.0f;
};

std::string optics_of(int c) {
  std::ostringstream o;
  o << 0.01 * c << " " << 0.005 * c << " " << 0.01 * c << " " << 0.005 * c << " " << 0.01 * c << " "
    << 0.005 * c;
  return o.str();
}

std::string poly_in(const std::vector<poly>& polys) {
  std::ostringstream o;
  o << "10.0\n10.0\n" << polys.size() << "\n";
  for (const poly& p : polys) {
    o << p.v.size() << " 1 " << optics_of(p.c) << " " << p.plai << " 1 0.8 " << p.ph << " " << p.plsize
      << " 0.1\n";
    for (const point& c : p.v) o << c[0] << " " << c[1] << " " << c[2] << "\n";
  }
  return o.str();
}

// Optics of categories 1..n, as many as the scene uses.
std::string optics(const char* label, int n) {
  std::ostringstream o;
  o << n << " 2 1.0\n" << label << "\n";
  for (int c = 1; c <= n; ++c)
    o << "cat" << c << "\n" << 0.01 * c << " " << 0.01 * c << "\n" << 0.005 * c << " " << 0.005 * c << "\n";
  return o.str();
}

std::string view_file(const std::vector<std::pair<float, float>>& dirs) {
  std::ostringstream o;
  o << "1.0 0 m\n" << dirs.size() << "\n";
  for (const auto& [z, a] : dirs) o << z << " " << a << "\n";
  return o.str();
}

const std::vector<std::pair<float, float>> four_dirs{{0, 0}, {30, 120}, {45, 300}, {60, 0}};

void put_run(const rundir& d, const std::vector<poly>& polys,
             const std::vector<std::pair<float, float>>& dirs = four_dirs) {
  d.put("poly.in", poly_in(polys));
  int n = 0;
  for (const poly& p : polys) n = std::max(n, p.c);
  d.put("optics.in", optics("wl 660 860", n));
  d.put("optics.cat", optics("reference", n));
  d.put("ref.in", support::ref_in());
  d.put("viewbidir.dat", view_file(dirs));
}

std::vector<point> rect(float x0, float y0, float x1, float y1, float z) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

const poly ground{rect(0, 0, 10, 10, 0), 1};

// Records of a CR LF file.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> r;
  std::size_t p = 0;
  for (std::size_t e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2)
    r.push_back(text.substr(p, e - p));
  return r;
}

// The five values of each direction record of a table.
std::vector<std::vector<double>> values(const std::string& table) {
  std::vector<std::vector<double>> rows;
  const auto r = records(table);
  for (std::size_t i = 2; i < r.size(); ++i) {
    std::istringstream in(r[i].substr(14));
    std::vector<double> v(5);
    for (double& x : v) in >> x;
    rows.push_back(v);
  }
  return rows;
}

run_result base(const rundir& d, const std::string& words = "base -size 200") {
  run_result r = d.scanopy(words);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "  >>leaf_view*.dat done for porous components\n");
  return r;
}

TEST(BaseRun, OneTablePerCategoryFromItsFirstLayer) {
  rundir d;
  put_run(d, {ground,
              {rect(1, 1, 3, 3, 1), 2, 0.5f, 1e-6f},        // too thin: no table
              {rect(4, 4, 6, 6, 1), 3, 0.5f, 1.5f, 5.0f},   // the layer of category 3
              {rect(6, 6, 8, 8, 2), 3, 0.7f, 1.0f, 20.0f},  // a later one of category 3, not drawn
              {rect(1, 6, 3, 8, 1), 4, 0.1f, 1.5f}});       // plai 0.1: no table
  const run_result r = base(d);
  EXPECT_TRUE(has_line(r, " view directions: 4"));
  EXPECT_TRUE(has_line(r, " projecting into SUN direction..."));
  EXPECT_TRUE(has_line(r, " doing direction # 4  zen,azim = 60 0"));
  EXPECT_EQ(r.out.find(">>list  4using"), std::string::npos);
  for (const char* none : {"leaf_view01.dat", "leaf_view02.dat", "leaf_view04.dat", "leaf_view03.dat.tmp"})
    EXPECT_FALSE(d.has(none)) << none;
  ASSERT_TRUE(d.has("leaf_view03.dat"));
  const std::string table = d.get("leaf_view03.dat");
  const auto rec = records(table);
  ASSERT_EQ(rec.size(), 6u);
  EXPECT_EQ(rec[0], "   4 directions");
  EXPECT_EQ(rec[1], " zen  azim (frac up,down,shd) delta_sun(up,down)");
  EXPECT_EQ(rec[3].substr(0, 14), " 30.00  120.00");
  for (const auto& v : values(table)) {
    EXPECT_NEAR(v[0] + v[1] + v[2], 1.0, 1e-3);
    EXPECT_GT(v[0], 0.0);  // some of the layer is seen lit
    EXPECT_EQ(v[3], 0.0);  // no sub-leaf view values: all in the second mean
    EXPECT_GT(v[4], 0.0);
  }
  // the sub-leaf view table is left empty, "LAD.out" created empty
  EXPECT_TRUE(d.has("subview.dat"));
  EXPECT_EQ(d.get("subview.dat"), "");
  EXPECT_EQ(d.get("LAD.out"), "");
  for (const char* name : {"subdarea0.dat", "s0.raw", "sub0.raw"}) EXPECT_TRUE(d.has(name)) << name;

  // the same table without the later layer of category 3; the classification
  // changes nothing with "gap" or "gapall"; an existing "LAD.out" stays
  rundir e;
  put_run(e, {ground, {rect(1, 1, 3, 3, 1), 2, 0.5f, 1e-6f}, {rect(4, 4, 6, 6, 1), 3, 0.5f, 1.5f, 5.0f}});
  e.put("LAD.out", "kept\r\n");
  for (const char* words : {"base -size 200", "comp gap -size 200", "base gapall -size 200"}) {
    base(e, words);
    EXPECT_EQ(e.get("leaf_view03.dat"), table) << words;
  }
  EXPECT_EQ(e.get("LAD.out"), "kept\r\n");
}

TEST(BaseRun, TwoDigitNamesAndDirectionCounts) {
  // categories 1..12 in order; 7 and 12 porous
  std::vector<poly> polys{ground};
  for (int c = 2; c <= categories; ++c) {
    const float x = static_cast<float>(c % 4) * 2.0f, y = static_cast<float>(c / 4) * 2.0f;
    const bool layer = c == 7 || c == 12;
    polys.push_back({rect(x, y, x + 1, y + 1, 1), c, layer ? 0.5f : 0.0f, layer ? 1.0f : 0.0f});
  }
  rundir d;
  put_run(d, polys, {});
  base(d);
  for (const char* name : {"leaf_view07.dat", "leaf_view12.dat"}) {
    ASSERT_TRUE(d.has(name)) << name;
    EXPECT_EQ(records(d.get(name)).size(), 2u);
    EXPECT_EQ(records(d.get(name))[0], "   0 directions");
  }
  EXPECT_FALSE(d.has("leaf_view02.dat"));
  EXPECT_FALSE(d.has("leaf_view7.dat"));
}

TEST(BaseRun, TiltedAndTriangularLayersAndRoughSoil) {
  const std::vector<std::pair<float, float>> dirs{{20, 45}, {50, 200}};
  auto table_of = [&](const poly& layer) {
    rundir d;
    put_run(d, {ground, layer}, dirs);
    const run_result r = base(d);
    EXPECT_TRUE(d.has("leaf_view02.dat"));
    // sub-leaves listed for the layer
    const auto at = r.out.find("using");
    const long leaves = at == std::string::npos ? -1 : std::stol(r.out.substr(at + 5));
    // lit pixels of the sun picture (int32, columns 1..200 of rows 1..200)
    const std::string pic = d.get("s0.raw");
    std::int64_t lit = 0;
    for (std::size_t i = 0; i + 4 <= pic.size(); i += 4)
      if (pic[i] != 0 || pic[i + 1] != 0 || pic[i + 2] != 0 || pic[i + 3] != 0) ++lit;
    return std::make_tuple(d.get("leaf_view02.dat"), lit, leaves);
  };
  const auto flat = table_of({rect(2, 2, 5, 5, 1), 2, 0.5f, 1.5f, 5.0f});
  // a tilted first polygon becomes the same horizontal layer
  const auto tilted = table_of({{{2, 2, 1}, {5, 2, 1}, {5, 5, 3}, {2, 5, 3}}, 2, 0.5f, 1.5f, 5.0f});
  EXPECT_EQ(std::get<0>(tilted), std::get<0>(flat));
  EXPECT_EQ(std::get<1>(tilted), std::get<1>(flat));
  EXPECT_EQ(std::get<2>(flat), 200);  // LAI 0.5 over 1 m^2 in leaves of 5 cm
  for (const auto& v : values(std::get<0>(flat))) EXPECT_NEAR(v[0] + v[1] + v[2], 1.0, 1e-3);

  // a triangle is the half square
  const auto tri = table_of({{{2, 2, 1}, {5, 2, 1}, {5, 5, 1}}, 2, 0.5f, 1.5f, 5.0f});
  EXPECT_EQ(std::get<2>(tri), 100);
  EXPECT_GT(std::get<1>(tri), 0);
  EXPECT_LT(std::get<1>(tri), std::get<1>(flat));

  // rough soil as the first porous polygon of its category gets a table
  const auto soil = table_of({rect(2, 2, 5, 5, 0.5f), 2, 1.0f, 0.3f});
  const auto rows = values(std::get<0>(soil));
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& v : rows) EXPECT_NEAR(v[0] + v[1] + v[2], 1.0, 1e-3);
}

TEST(BaseRun, SubleafViewValuesSplitTheMeans) {
  // every sub-leaf of the layer (polygon 2) marked: all seen sub-leaves go to the first mean
  rundir d;
  put_run(d, {ground, {rect(2, 2, 5, 5, 1), 2, 0.5f, 1.5f, 5.0f}});
  std::string marks = "2 2000\n";
  for (int m = 0; m < 2000; ++m) marks += "1 ";
  marks += "\n";
  d.put("subview.dat", marks);
  base(d);
  EXPECT_EQ(d.get("subview.dat"), marks);
  for (const auto& v : values(d.get("leaf_view02.dat"))) {
    EXPECT_GT(v[3], 0.0);
    EXPECT_EQ(v[4], 0.0);
  }
}

TEST(BaseRun, ViewFileBeyondItsLimitsStops) {
  const poly layer{rect(2, 2, 5, 5, 1), 2, 0.5f, 1.5f, 5.0f};
  rundir d;
  put_run(d, {ground, layer});
  d.put("viewbidir.dat", "1.0 0 m\n1001\n");
  const run_result r = d.scanopy("base -size 200");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("viewbidir.dat"), std::string::npos) << r.err;
  EXPECT_FALSE(d.has("leaf_view02.dat"));

  // a sub-leaf view record for a polygon beyond the scene
  d.put("viewbidir.dat", view_file(four_dirs));
  d.put("subview.dat", "3 1\n1\n");
  const run_result bad = d.scanopy("base -size 200");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("subview.dat"), std::string::npos) << bad.err;
  EXPECT_FALSE(d.has("leaf_view02.dat"));
}

// A damaged "subview.dat" stops the run before it writes a file: the sun
// pictures and sub-leaf values of an earlier run stay as they were, and no
// table or "LAD.out" appears. A run that classifies no view (no direction)
// does not read the file.
TEST(BaseRun, DamagedSubleafViewTableStopsBeforeAnyFileIsWritten) {
  const poly layer{rect(2, 2, 5, 5, 1), 2, 0.5f, 1.5f, 5.0f};
  const struct {
    const char* marks;
    int status;
    std::string err;  // the start of standard error
  } cases[] = {
      {"3 1\n1\n", 1, "subview.dat, record 1: polygon 3 outside 1..2\n"},
      {"2 2\n1 1\n2 2\n1 500\n", 1, "subview.dat, record 4: value 500 outside -128..127\n"},
      {"2 2\n1 x\n", 255, "? Error reading file \"subview.dat\", record 2: "},
  };
  const std::vector<std::string> earlier{"s0.raw", "sub0.raw", "subdarea0.dat"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marks);
    rundir d;
    put_run(d, {ground, layer});
    for (const std::string& f : earlier) d.put(f, "earlier run\r\n");
    d.put("subview.dat", c.marks);
    const run_result r = d.scanopy("base -size 200");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    for (const std::string& f : earlier) EXPECT_EQ(d.get(f), "earlier run\r\n") << f;
    EXPECT_EQ(d.get("subview.dat"), c.marks);
    EXPECT_FALSE(d.has("LAD.out"));
    EXPECT_FALSE(d.has("leaf_view02.dat"));
  }
  rundir d;
  put_run(d, {ground, layer}, {});
  d.put("subview.dat", cases[0].marks);
  base(d);
  EXPECT_EQ(records(d.get("leaf_view02.dat"))[0], "   0 directions");
}

}  // namespace
