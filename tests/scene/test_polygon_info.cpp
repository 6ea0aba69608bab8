#include "scene/polygon_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/textio.hpp"
#include "scanopy/prepared.hpp"
#include "support/scratch.hpp"

using state::point3;
using testing_scanopy::prepared;
using testing_scanopy::put;
using testing_scanopy::put_scene;
using testing_scanopy::ref_in;
using testing_scanopy::test_poly;

namespace {

class Polyinfo : public support::scratch_dir_test {};

// Normal, area and centre of a polygon computed here in double precision:
// normal from the first three corners, area as two triangles split along
// the diagonal 1-3.
struct expected_geometry {
  std::array<double, 3> normal{};
  double area = 0.0;
  std::array<double, 3> centre{};
};

std::array<double, 3> cross_of(const point3& o, const point3& p, const point3& q) {
  const double u[3] = {double(p[0]) - o[0], double(p[1]) - o[1], double(p[2]) - o[2]};
  const double v[3] = {double(q[0]) - o[0], double(q[1]) - o[1], double(q[2]) - o[2]};
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

double length(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

expected_geometry geometry(const std::vector<point3>& v) {
  expected_geometry g;
  const auto n = cross_of(v[0], v[1], v[2]);
  const double len = length(n);
  for (int k = 0; k < 3; ++k) g.normal[k] = len > 0 ? n[k] / len : 0.0;
  g.area = 0.5 * len;
  if (v.size() == 4) g.area += 0.5 * length(cross_of(v[2], v[3], v[0]));
  for (const auto& c : v)
    for (int k = 0; k < 3; ++k) g.centre[k] += c[k] / static_cast<double>(v.size());
  return g;
}

// Runs the pass on a prepared scene; returns what it printed.
std::string run_polyinfo(prepared& p) {
  const support::outcome o =
      support::run([&] { scene::polyinfo(*p.s, p.npoly, 0.5f * p.delx, p.a, p.b, p.c, p.d); });
  EXPECT_FALSE(o.end.has_value()) << (o.end ? o.end->message : "");
  return o.out;
}

bool has_line(const std::string& out, const std::string& line) {
  return out.find("\n" + line + "\n") != std::string::npos || out.rfind(line + "\n", 0) == 0;
}

// Corner count that later readers see for polygon k.
std::int32_t corners(const prepared& p, std::int32_t k) { return p.s->nlist[p.s->ind[k]]; }

}  // namespace

// Areas, normals, centres and soil flags against values computed here, for
// tilted, upside-down and vertical polygons; the printed lines in order.
TEST_F(Polyinfo, GeometryOfEveryPolygonAndTheLinesPrinted) {
  const std::vector<test_poly> scene = {
      {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}},
      {{{2, 2, 1}, {3, 2, 1.2f}, {2.5f, 3, 1.1f}}, true},
      {{{4, 6, 0.8f}, {5, 6, 0.9f}, {5, 7, 1}, {4, 7, 0.9f}}, true},
      {{{6, 6, 2}, {6, 7, 2}, {7, 6, 2}}, true},                  // faces down
      {{{1, 8, 0}, {2, 8, 0}, {2, 8, 1}, {1, 8, 1}}, true},       // vertical
      {{{7, 2, 0.5f}, {8.5f, 2.2f, 0.7f}, {8, 3.5f, 1.4f}, {7.2f, 3, 0.9f}}, true},
  };
  put_scene(scene);
  prepared p({"-size", "200"});
  const std::string out = run_polyinfo(p);

  for (std::size_t i = 0; i < scene.size(); ++i) {
    const auto k = static_cast<std::int32_t>(i + 1);
    const expected_geometry g = geometry(scene[i].v);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(p.s->pnorm[k][c], g.normal[c], 1e-6) << "polygon " << k;
      EXPECT_NEAR(p.s->pcenter[k][c], g.centre[c], 1e-6) << "polygon " << k;
    }
    EXPECT_NEAR(p.s->psize[k], g.area, 1e-5 * g.area) << "polygon " << k;
    EXPECT_EQ(corners(p, k), static_cast<std::int32_t>(scene[i].v.size())) << "polygon " << k;
    EXPECT_EQ(p.s->soilhigh[k], g.centre[2] <= 0.001 ? 1 : 0) << "polygon " << k;
  }

  const std::string lai_line = out.substr(out.find("   >>pixel & real LAI is 2 "));
  EXPECT_EQ(out.substr(0, out.find("   >>pixel & real LAI is 2 ")),
            " default soil high limit = 0.001\n"
            " no. of soil cat & the order: 1 1\n"
            " no. of leaf cat & the order: 1 2\n"
            "   >>a = c = " + textio::shortest(p.a) + "\n"
            "   >>b     = 100\n"
            "   >>d     = 100\n"
            "   >>Computing centers, normals and sizes...\n");
  EXPECT_EQ(lai_line.substr(lai_line.find('\n') + 1),
            "   >>LAD cannot be computed at this time.\n"
            "   >>XLAD cannot be computed at this time.\n");
  EXPECT_EQ(std::count(p.s->pic.begin(), p.s->pic.end(), 0), static_cast<long>(p.s->pic.size()));
}

// Face-on footprints at 10 pixels per metre (the "ref.in" override): leaves
// of 2 to 5 pixels keep their normals; a leaf well below one pixel and a
// quadrilateral whose first three corners are collinear are marked, and
// still get their area and centre.
TEST_F(Polyinfo, SmallLeavesKeepTheirNormalsAndSubPixelOnesAreMarked) {
  struct leaf_case {
    const char* what;
    std::vector<point3> v;
    bool marked;
  };
  const std::vector<leaf_case> leaves = {
      {"triangle of 2.4 pixels", {{1, 1, 1}, {1.2f, 1, 1}, {1, 1.24f, 1}}, false},
      {"triangle of 3.5 pixels, tilted", {{2, 1, 1}, {2.2f, 1, 1.05f}, {2, 1.35f, 1}}, false},
      {"triangle of 4.5 pixels", {{3, 1, 1}, {3.2f, 1, 1}, {3, 1.45f, 1}}, false},
      {"quadrilateral of 2.5 pixels", {{4, 1, 1}, {4.1f, 1, 1}, {4.1f, 1.25f, 1}, {4, 1.25f, 1}}, false},
      {"quadrilateral of 5.5 pixels", {{5, 1, 1}, {5.2f, 1, 1}, {5.2f, 1.275f, 1}, {5, 1.275f, 1}}, false},
      {"triangle of 30 pixels", {{6, 1, 1}, {6.6f, 1, 1}, {6, 2, 1.2f}}, false},
      {"triangle of 0.125 pixel", {{7, 1, 1}, {7.05f, 1, 1}, {7, 1.05f, 1}}, true},
      {"first three corners collinear", {{1, 5, 1}, {2, 5, 1}, {3, 5, 1}, {2, 6, 1}}, true},
  };
  std::vector<test_poly> scene = {{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}}};
  for (const auto& l : leaves) scene.push_back({l.v, true});
  put_scene(scene, ref_in(10.0f, 100.0f, 100.0f));
  prepared p({"-size", "200"});
  run_polyinfo(p);
  EXPECT_EQ(p.a, 10.0f);

  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const auto k = static_cast<std::int32_t>(i + 2);
    const expected_geometry g = geometry(leaves[i].v);
    const std::array<double, 3> normal = leaves[i].marked ? std::array<double, 3>{1, 0, 0} : g.normal;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(p.s->pnorm[k][c], normal[c], 1e-6) << leaves[i].what;
      EXPECT_NEAR(p.s->pcenter[k][c], g.centre[c], 1e-6) << leaves[i].what;
    }
    EXPECT_NEAR(p.s->psize[k], g.area, 1e-5 * g.area) << leaves[i].what;
    EXPECT_GT(p.s->psize[k], 0.0f) << leaves[i].what;
    EXPECT_EQ(corners(p, k), leaves[i].marked ? 2 : static_cast<std::int32_t>(leaves[i].v.size()))
        << leaves[i].what;
  }
}

// The soil height limit: 0.001 m without "soilhigh.in", else its leading
// value; a centre exactly at the limit is soil.
TEST_F(Polyinfo, SoilHeightLimit) {
  struct limit_case {
    const char* file;  // "soilhigh.in" text; null: absent
    const char* line;
    std::vector<std::uint8_t> soil;  // per polygon
  };
  // centre heights: 0, 0.001 (corners 0 and 0.002), 0.0011, 0.5, 0.6, and a leaf at 3
  const std::vector<test_poly> scene = {
      {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}},
      {{{1, 1, 0}, {2, 1, 0}, {2, 2, 0.002f}, {1, 2, 0.002f}}},
      {{{3, 1, 0.0011f}, {4, 1, 0.0011f}, {3, 2, 0.0011f}}},
      {{{5, 1, 0.5f}, {6, 1, 0.5f}, {5, 2, 0.5f}}},
      {{{7, 1, 0.6f}, {8, 1, 0.6f}, {7, 2, 0.6f}}},
      {{{2, 5, 3}, {3, 5, 3}, {2, 6, 3}}, true},
  };
  const std::vector<limit_case> cases = {
      {nullptr, " default soil high limit = 0.001", {1, 1, 0, 0, 0}},
      {"0.5 metres\n", " read from FILE soilhigh.in", {1, 1, 1, 1, 0}},
      {"-1\n", " read from FILE soilhigh.in", {0, 0, 0, 0, 0}},
  };
  for (const auto& k : cases) {
    std::filesystem::remove("soilhigh.in");
    std::filesystem::remove("cat.rt");
    if (k.file) put("soilhigh.in", k.file);
    put_scene(scene);
    prepared p({"-size", "100"});
    const std::string out = run_polyinfo(p);
    EXPECT_EQ(out.substr(0, out.find('\n')), k.line);
    EXPECT_EQ(std::vector<std::uint8_t>(p.s->soilhigh.begin() + 1, p.s->soilhigh.begin() + 6), k.soil)
        << (k.file ? k.file : "no file");
  }
  // a file without a readable first value is an unchecked failure
  put("soilhigh.in", "high\n");
  prepared p({"-size", "100"});
  const support::outcome o =
      support::run([&] { scene::polyinfo(*p.s, p.npoly, 0.5f * p.delx, p.a, p.b, p.c, p.d); });
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(o.end->status, 255);
}

// The leaf-area-index lines: leaf footprint and area per soil footprint and
// area, per category named "leaf..."; undefined without soil pixels.
TEST_F(Polyinfo, LeafAreaIndexLines) {
  const std::vector<point3> ground{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  auto lifted = [&](float z) {
    std::vector<point3> v = ground;
    for (auto& c : v) c[2] = z;
    return v;
  };
  struct lai_case {
    const char* what;
    std::vector<test_poly> scene;
    const char* catrt;  // null: established from the scene
    std::vector<std::string> lines;  // the lines between "Computing..." and "LAD..."
  };
  const std::vector<lai_case> cases = {
      {"two leaves as large as the soil",
       {{ground}, {lifted(1), true}, {lifted(2), true}},
       nullptr,
       {"   >>pixel & real LAI is 2 2 2"}},
      {"no category named soil",
       {{ground}, {lifted(1), true}},
       "2 1 2\n1 ground\n2 leaf\n2\n1 2\n",
       {"   >>leaf area index is undefined"}},
      {"soil below one pixel",
       {{{{1, 1, 0}, {1.001f, 1, 0}, {1, 1.001f, 0}}}, {lifted(1), true}},
       nullptr,
       {"   >>leaf area index is undefined"}},
      {"prefix matches, case counts, a leaf category without polygons",
       {{ground}, {lifted(1), true}, {lifted(2)}},
       "4 1 2 3 4\n1 soil\n2 leafy\n3 Soil\n4 leaf\n3\n1 2 1\n",
       {"   >>pixel & real LAI is 2 0.5 0.5", "   >>pixel & real LAI is 4 0 0"}},
  };
  for (const auto& k : cases) {
    std::filesystem::remove("cat.rt");
    put_scene(k.scene);
    if (k.catrt) put("cat.rt", k.catrt);  // written after its inputs: used as it stands
    prepared p({"-size", "100"});
    const std::string out = run_polyinfo(p);
    const std::string from = "   >>Computing centers, normals and sizes...\n";
    const std::size_t b = out.find(from) + from.size();
    const std::size_t e = out.find("   >>LAD cannot");
    std::string want;
    for (const auto& l : k.lines) want += l + "\n";
    EXPECT_EQ(out.substr(b, e - b), want) << k.what;
  }
}

// The override of "ref.in" records 7 to 9 is applied before the footprints
// and handed back; a footprint at least as wide as the edge work image is
// reported, and one wider than it is refused and marked.
TEST_F(Polyinfo, MappingOverrideAndSpanMessages) {
  const std::vector<test_poly> scene = {
      {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}},
      {{{2, 2, 1}, {3, 2, 1}, {3, 3, 1}, {2, 3, 1}}, true},
  };
  struct override_case {
    float xa, xb, xd;
    float a, b, d;                 // mapping after the pass (c = a)
    std::vector<std::int32_t> nl;  // corner counts after the pass
    std::vector<std::string> spans;
  };
  const std::vector<override_case> cases = {
      {0, 0, 0, 0, 50, 50, {4, 4}, {}},  // a from the mapping, b = d = 50
      {0.05f, 0, 7, 0.05f, 50, 7, {2, 2}, {}},  // every footprint below one pixel
      {20.0f, 3, 0, 20.0f, 3, 50, {2, 4}, {"    >>poly # 1  has x span 200", "    >>poly # 1  has y span 200"}},
      {9.9f, 0, 0, 9.9f, 50, 50, {4, 4}, {}},  // 99 pixels wide: drawn
  };
  for (const auto& k : cases) {
    std::filesystem::remove("cat.rt");
    put_scene(scene, ref_in(k.xa, k.xb, k.xd));
    prepared p({"-size", "100"});
    const float computed = p.a;
    const std::string out = run_polyinfo(p);
    EXPECT_EQ(p.a, k.a == 0 ? computed : k.a) << k.xa;
    EXPECT_EQ(p.c, p.a) << k.xa;
    EXPECT_EQ(p.b, k.b) << k.xa;
    EXPECT_EQ(p.d, k.d) << k.xa;
    EXPECT_EQ((std::vector<std::int32_t>{corners(p, 1), corners(p, 2)}), k.nl) << k.xa;
    for (const auto& l : k.spans) EXPECT_TRUE(has_line(out, " " + l)) << k.xa << "\n" << out;
    if (k.spans.empty()) {
      EXPECT_EQ(out.find("span"), std::string::npos) << k.xa;
    }
  }
}

// The scale override is bounded by the scene's radius, also at the smallest
// pictures, where the computed scale is 0 (size 2) or negative (size 1) and
// says nothing about the radius.
TEST_F(Polyinfo, ScaleOverrideAtTheSmallestSizes) {
  put_scene({{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}}, {{{1, 1, 1}, {2, 1, 1}, {1, 2, 1}}, true}},
            ref_in(20.0f, 0.0f, 0.0f));
  for (const char* size : {"1", "2", "100"}) {
    SCOPED_TRACE(size);
    prepared p({"-size", size});
    run_polyinfo(p);
    EXPECT_EQ(p.a, 20.0f);
    EXPECT_EQ(p.c, 20.0f);
  }
}

// Block i of "optics.in" is filed under the category of entry i of "cat.rt"
// record 1: a polygon stops when its category has no block by that rule, as
// fluxeq judges it (category 1 spared: it takes the optical values of the
// last polygon header), and when its number lies beyond the blocks, which
// bound the per-category tables of every run. optics.in counts 2 blocks.
TEST_F(Polyinfo, CategoriesAreJudgedByTheirBlocks) {
  const std::string remake =
      "delete cat.rt and run scanopy -size N again (N the resolution of the chain, with inf for the endless "
      "scene, or the split runs gathered by tools/gather-split) to make it";
  const struct {
    const char* what;
    const char* catrt;
    std::string stop;
  } cases[] = {
      {"category 2 filed under block 2", "3 3 2 1\n1 soil\n2 leaf\n3 bark\n2\n1 2\n", ""},
      {"category 3 filed under block 1", "3 3 1 2\n1 soil\n2 leaf\n3 bark\n2\n3 1\n",
       "bad cat\ncat.rt: polygon 1 is of category 3, more than the 2 blocks that optics.in record 1 counts: "
       "give optics.in one block for each category of cat.rt, in the order of optics.cat, or correct the "
       "polygon's category in cat.rt"},
      {"category 2 filed under block 3", "3 3 1 2\n1 soil\n2 leaf\n3 bark\n2\n1 2\n",
       "bad cat\ncat.rt: polygon 2 is of category 2, filed under block 3 (cat.rt record 1), more than the 2 "
       "blocks that optics.in record 1 counts: give optics.in one block for each category of cat.rt, in the "
       "order of optics.cat, or correct the polygon's category in cat.rt"},
      {"category 2 not listed", "1 1\n1 soil\n2\n1 2\n",
       "bad cat\ncat.rt: polygon 2 is of category 2, which record 1 of cat.rt does not list, so that no block "
       "of optics.in is filed under it: correct the category of polygon 2 in cat.rt to one that record 1 "
       "lists (1), or " + remake},
      // two entries of optics.cat that match one category: the map made again is the same
      {"category 2 not listed, two entries filed under category 1", "2 1 1\n1 soil\n2 leaf\n2\n1 2\n",
       "bad cat\ncat.rt: polygon 2 is of category 2, which record 1 of cat.rt does not list, so that no block "
       "of optics.in is filed under it: entries 1 and 2 of optics.cat both match category 1, and none "
       "category 2: give each entry of optics.cat the optical values of one category of poly.in (those of "
       "polygon 2 for category 2), then " + remake},
      {"category 1 without a block", "3 2 3 1\n1 soil\n2 leaf\n3 bark\n2\n1 1\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put_scene({{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}}, {{{1, 1, 1}, {2, 1, 1}, {1, 2, 1}}, true}});
    put("cat.rt", c.catrt);
    prepared p({"-size", "100"});
    const support::outcome o =
        support::run([&] { scene::polyinfo(*p.s, p.npoly, 0.5f * p.delx, p.a, p.b, p.c, p.d); });
    EXPECT_EQ(o.end ? o.end->message : std::string(), c.stop);
    std::filesystem::remove("cat.rt");
  }
}

// A category outside 1..maxcat stops the run.
TEST_F(Polyinfo, CategoryBeyondTheOpticsStops) {
  put_scene({{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}}, {{{1, 1, 1}, {2, 1, 1}, {1, 2, 1}}, true}});
  put("cat.rt", "3 1 2 3\n1 soil\n2 leaf\n3 bark\n2\n1 3\n");
  prepared p({"-size", "100"});
  const support::outcome o =
      support::run([&] { scene::polyinfo(*p.s, p.npoly, 0.5f * p.delx, p.a, p.b, p.c, p.d); });
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(o.end->status, 1);
  EXPECT_EQ(
      o.end->message,
      "bad cat\ncat.rt: polygon 2 is of category 3, more than the 2 blocks that optics.in record 1 counts: "
      "give optics.in one block for each category of cat.rt, in the order of optics.cat, or correct the "
      "polygon's category in cat.rt");
}
