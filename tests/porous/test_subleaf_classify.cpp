// Sub-leaf classification of the base scene on small hand-made pictures, the
// sub-leaf view table "subview.dat", the map variants and the older
// classifier.
#include <algorithm>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/textio.hpp"
#include "porous/elements.hpp"
#include "porous/porous_scene.hpp"
#include "porous/subleaf_classify.hpp"
#include "porous/sunlit_fractions.hpp"
#include "porous/view_to_sun_map.hpp"
#include "state/view_transform.hpp"
#include "support/scratch.hpp"

namespace {

using support::run;

std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// A unit square (polygon 1) on an 8 x 8 picture, seen and lit from the
// zenith: its view-to-sun map is the identity with steps 1, so a view pixel
// looks at the same sun pixel and its 3 x 3 neighbourhood.
struct square_scene : poroustest::scene {
  float xh[3], yh[3], zh[3];
  std::int32_t npoly;

  // npoly unit squares, all with the attributes a.
  explicit square_scene(const poroustest::attrs& a = {.plai = 0.0f}, std::int32_t npoly_ = 1)
      : poroustest::scene(npoly_), npoly(npoly_) {
    for (std::int32_t k = 1; k <= npoly; ++k) {
      polygon(k, poroustest::rect(0.0f, 0.0f, 1.0f, 1.0f), a);
      s.psize[k] = 1.0f;
    }
    s.mxpic = s.mypic = 8;
    const auto image = static_cast<std::int64_t>(state::image_size(8, 8));
    state::assign(s.pic, image, 0);
    state::assign(s.pic2, image, 0);
    state::assign(s.pic_sub, image, 0);
    state::assign(s.pic_sub_sun, image, 0);
    s.xvw = {0.5f, 0.5f, 0.0f};
    s.scalea = s.scaleb = 4.0f;
    s.offa = s.offb = 4.0f;
    s.polyidtodraw = 1;
    s.nmaxnumleaf = 2000;
    viewing::view2(0.0f, 0.0f, xh, yh, zh);
  }
  void view(std::int32_t x, std::int32_t y, std::int32_t id, std::int16_t code = 0) {
    s.pic[state::pixel(8, x, y)] = id;
    s.pic_sub[state::pixel(8, x, y)] = code;
  }
  void sun(std::int32_t x, std::int32_t y, std::int32_t id, std::int16_t code = 0) {
    s.pic2[state::pixel(8, x, y)] = id;
    s.pic_sub_sun[state::pixel(8, x, y)] = code;
  }
  support::outcome classify(porous::hist5_counts& c) {
    const porous::picture_pair pics{s.pic, s.pic2, s.pic_sub, s.pic_sub_sun};
    const porous::view_sun_frame f{xh, yh, xh, yh, 4.0f, 4.0f, 4.0f, 4.0f};
    return run([&] { c = porous::hist5new(s, npoly, pics, f); });
  }
  // The whole-scene form, the sun at the zenith like the viewer.
  support::outcome classify_scene(porous::hist5_counts& c) {
    const porous::picture_pair pics{s.pic, s.pic2, s.pic_sub, s.pic_sub_sun};
    const porous::view_sun_frame f{xh, yh, xh, yh, 4.0f, 4.0f, 4.0f, 4.0f};
    return run([&] { c = porous::hist5new_scene(s, npoly, pics, f, 0.0f, 0.0f); });
  }
};

class SubleafClassification : public support::scratch_dir_test {};

TEST_F(SubleafClassification, NoPixelGivesZeroCountsAndAnUndefinedPercentage) {
  square_scene sc;
  sc.s.irea = {0, 5, 5};
  sc.s.irea2 = {0, 5, 5};
  porous::hist5_counts c;
  const auto r = sc.classify(c);
  ASSERT_FALSE(r.end);
  EXPECT_EQ(sc.s.irea, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(sc.s.irea2, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(c.sunlit + c.shaded, 0);
  const std::string expected =
      "   >> NaN % lit, ( 0 ) 0  skipped\n"
      "     >>isun  = 0\n"
      "     >>idark = 0\n"
      "     >>total = 0\n"
      "     >>xspmax = 1\n"
      "     >>yspmax = 1\n"
      "     >>ixzero = 0\n"
      "     >>iyzero = 0\n";
  EXPECT_EQ(r.out, expected);
  // the sub-leaf view table now exists, empty
  EXPECT_TRUE(std::filesystem::exists("subview.dat"));
  EXPECT_EQ(slurp("subview.dat"), "");
}

TEST_F(SubleafClassification, SolidNeighbourhoodNeedsMoreThanAQuarter) {
  // the view pixel maps onto an empty sun pixel; lit only when more than a
  // quarter of the neighbourhood inside the picture shows the polygon
  struct Case {
    std::int32_t x, y;        // view pixel = mapped sun pixel
    std::int32_t neighbours;  // neighbourhood pixels showing the polygon
    bool lit;
  };
  const Case cases[] = {
      {4, 4, 2, false},  // 9 counted: 2 is not above 2.25
      {4, 4, 3, true},
      {1, 1, 1, false},  // corner: 4 counted, 1 is not above 1
      {1, 1, 2, true},   // the pixels outside the picture do not enter the count
  };
  for (const Case& k : cases) {
    square_scene sc;
    sc.view(k.x, k.y, 1);
    std::int32_t put_n = 0;
    for (std::int32_t y = k.y - 1; y <= k.y + 1; ++y)
      for (std::int32_t x = k.x - 1; x <= k.x + 1; ++x)
        if (x >= 1 && y >= 1 && !(x == k.x && y == k.y) && put_n < k.neighbours) {
          sc.sun(x, y, -1);  // either sign shows the polygon
          ++put_n;
        }
    porous::hist5_counts c;
    ASSERT_FALSE(sc.classify(c).end);
    EXPECT_EQ(sc.s.irea[1], k.lit ? 1 : 0) << k.x << " " << k.neighbours;
    EXPECT_EQ(sc.s.irea2[1], k.lit ? 0 : 1) << k.x << " " << k.neighbours;
    EXPECT_EQ(sc.s.irea[2], 0);
  }
}

TEST_F(SubleafClassification, DegenerateElementAndMissingCornersCountShaded) {
  // every pixel of the sun picture shows the polygon, yet an element
  // without a map (corners on one point) or a polygon of fewer than three
  // corners is shaded: its pixels map outside the picture
  for (const bool few_corners : {false, true}) {
    square_scene sc;
    if (few_corners)
      sc.s.nlist[4] = 2;
    else
      for (std::int32_t l = 1; l <= 4; ++l) sc.s.za[l] = {0.5f, 0.5f, 0.0f};
    for (std::int32_t y = 1; y <= 8; ++y)
      for (std::int32_t x = 1; x <= 8; ++x) sc.sun(x, y, 1);
    sc.view(3, 3, 1);
    sc.view(5, 6, 1);
    sc.view(0, 4, 1);  // column 0 is never counted
    porous::hist5_counts c;
    const auto r = sc.classify(c);
    ASSERT_FALSE(r.end);
    EXPECT_EQ(sc.s.irea[1], 0);
    EXPECT_EQ(sc.s.irea2[1], 2);
    const std::string rows56 =
        few_corners ? "     >>xspmax = -1\n     >>yspmax = -1\n" : "     >>xspmax = 0\n     >>yspmax = 0\n";
    EXPECT_NE(r.out.find(rows56), std::string::npos) << r.out;
  }
}

TEST_F(SubleafClassification, PorousLayerOfOneSubleafSidesAndShare) {
  // a leaf layer with one sub-leaf is mapped through its own plane (the
  // identity here) and judged with the share 0.15
  square_scene sc({.plai = 0.5f, .ph = 0.01f, .plsize = 300.0f});
  {
    auto l = poroustest::call(porous::list_porous_leaf, sc.s, 1);
    ASSERT_EQ(l->count, 1);
  }
  // direct hit with the codes of opposite sign: side 1
  sc.view(2, 2, 1, -1);
  sc.sun(2, 2, 1, 1);
  // (6, 6) maps onto a pixel of another element; its neighbourhood holds 2
  // pixels of the same code sign and 3 of the opposite one: lit (2 > 1.35),
  // counted on side 2
  sc.view(6, 6, 1, 1);
  sc.sun(6, 6, 1, 7);
  sc.sun(5, 5, 1, 1);
  sc.sun(7, 7, 1, 1);
  sc.sun(5, 6, -1, -1);
  sc.sun(7, 6, 1, -1);
  sc.sun(6, 7, 1, -1);
  // (4, 7): one same-sign pixel of 9 is not enough
  sc.view(4, 7, 1, 1);
  sc.sun(3, 8, 1, 1);
  porous::hist5_counts c;
  ASSERT_FALSE(sc.classify(c).end);
  EXPECT_EQ(sc.s.irea[1], 1);
  EXPECT_EQ(sc.s.irea[2], 1);
  EXPECT_EQ(sc.s.irea2[1], 1);
  EXPECT_EQ(sc.s.irea2[2], 0);
  EXPECT_EQ(c.sunlit, 2);
  EXPECT_EQ(c.shaded, 1);
}

// Outside the base mode no polygon is named, and a crown drawn as points
// leaves point numbers beyond its element list in the view codes: such
// pixels read no map and count as shaded, even on a direct hit.
TEST_F(SubleafClassification, NoNamedPolygonOrCodeBeyondTheElementsCountsShaded) {
  struct guard_case {
    std::int32_t named;  // polyidtodraw
    std::int16_t code;   // view and sun code of the pixel
  } cases[] = {{0, 1}, {1, 2}, {1, 5000}, {1, -32000}, {1, 1}};
  for (const guard_case& g : cases) {
    square_scene sc({.plai = 0.5f, .ph = 0.01f, .plsize = 300.0f});  // one sub-leaf
    sc.s.polyidtodraw = g.named;
    sc.view(3, 3, 1, g.code);
    sc.sun(3, 3, 1, g.code);
    porous::hist5_counts c;
    ASSERT_FALSE(sc.classify(c).end) << g.named << " " << g.code;
    const bool lit = g.named == 1 && g.code == 1;  // the only mapped element
    EXPECT_EQ(sc.s.irea[1], lit ? 1 : 0) << g.named << " " << g.code;
    EXPECT_EQ(sc.s.irea2[1], lit ? 0 : 1) << g.named << " " << g.code;
  }
}

TEST_F(SubleafClassification, SubviewFileKeptAndItsValuesRead) {
  // records as they stand; a polygon listed twice overwrites the sub-leaves it covers
  const std::string text = "2 3\n5 -1 127\n1 2\n-128\n4\r\n2 1\n9\n1 0\n\n";
  put("subview.dat", text);
  square_scene sc;
  porous::hist5_counts c;
  ASSERT_FALSE(sc.classify(c).end);
  EXPECT_EQ(slurp("subview.dat"), text);

  porous::subview_table t;
  const auto r = run([&] { porous::read_subview(t, 4, 2); });
  ASSERT_FALSE(r.end) << r.end->message;
  ASSERT_EQ(t.rows, 4);
  ASSERT_EQ(t.cols, 2);
  const std::vector<std::int8_t> expected{-128, 4, 0, 0, 9, -1, 127, 0};
  EXPECT_EQ(t.v, expected);
}

TEST_F(SubleafClassification, SubviewRecordsOutsideTheFormatStop) {
  const char* bad[] = {
      "3 1\n1\n",          // polygon beyond N = 2
      "0 1\n1\n",          // polygon 0
      "1 5\n1 1 1 1 1\n",  // more sub-leaves than nmaxnumleaf = 4
      "1 2\n1 128\n",      // value beyond one byte
      "1 1\n-129\n",
  };
  for (const char* text : bad) {
    put("subview.dat", text);
    porous::subview_table t;
    const auto r = run([&] { porous::read_subview(t, 4, 2); });
    ASSERT_TRUE(r.end) << text;
    EXPECT_EQ(r.end->status, 1) << text;
    EXPECT_NE(r.end->message.find("subview.dat"), std::string::npos) << r.end->message;
  }
  // a pair cut short is an input failure
  put("subview.dat", "1 3\n1 2\n");
  porous::subview_table t;
  const auto r = run([&] { porous::read_subview(t, 4, 2); });
  ASSERT_TRUE(r.end);
  EXPECT_NE(r.end->status, 0);
}

// ---------------------------------------------------------------- the whole-scene form

// Two solid squares: the base form judges only the named polygon, the
// whole-scene form every polygon seen, whatever polyidtodraw holds.
TEST_F(SubleafClassification, WholeSceneFormJudgesEveryPolygon) {
  struct form_case {
    bool scene;               // hist5new_scene, else hist5new
    std::int32_t named;       // polyidtodraw
    std::int32_t lit1, lit2;  // irea(1), irea(2); the other pixels are shaded
  } cases[] = {{false, 1, 1, 0}, {false, 0, 0, 0}, {true, 0, 1, 1}, {true, 1, 1, 1}, {true, 2, 1, 1}};
  for (const form_case& k : cases) {
    square_scene sc({.plai = 0.0f}, 2);
    sc.s.polyidtodraw = k.named;
    sc.view(3, 3, 1);
    sc.sun(3, 3, 1);
    sc.view(6, 6, 2);
    sc.sun(6, 6, -2);
    sc.view(5, 2, 2);  // the sun sees polygon 1 there
    sc.sun(5, 2, 1);
    porous::hist5_counts c;
    ASSERT_FALSE((k.scene ? sc.classify_scene(c) : sc.classify(c)).end);
    EXPECT_EQ(sc.s.irea[1], k.lit1) << k.scene << " " << k.named;
    EXPECT_EQ(sc.s.irea[2], k.lit2) << k.scene << " " << k.named;
    EXPECT_EQ(sc.s.irea2[1] + sc.s.irea2[2], 3 - k.lit1 - k.lit2) << k.scene << " " << k.named;
    EXPECT_EQ(sc.s.irea[3] + sc.s.irea[4] + sc.s.irea2[3] + sc.s.irea2[4], 0);
    EXPECT_EQ(c.sunlit, k.lit1 + k.lit2);
  }
}

// A layer of one sub-leaf seen and lit from the zenith (every element map
// is then the identity): its code reads the sub-leaf's map; a code 0, a
// code beyond its one sub-leaf, or a layer drawn as random points
// ("gapall") reads none and counts shaded, even on a direct hit.
TEST_F(SubleafClassification, WholeSceneFormReadsOnlyDrawnElements) {
  struct code_case {
    bool gapall;
    std::int16_t code;  // view and sun code of the pixel
    bool lit;
  } cases[] = {{false, 1, true}, {false, -1, true}, {false, 0, false}, {false, 2, false}, {true, 1, false}};
  for (const code_case& k : cases) {
    square_scene sc({.plai = 0.5f, .ph = 0.01f, .plsize = 300.0f});
    sc.s.mustgap = k.gapall;
    sc.view(3, 3, 1, k.code);
    sc.sun(3, 3, 1, k.code);
    porous::hist5_counts c;
    ASSERT_FALSE(sc.classify_scene(c).end) << k.code;
    EXPECT_EQ(sc.s.irea[1], k.lit ? 1 : 0) << k.gapall << " " << k.code;
    EXPECT_EQ(sc.s.irea2[1], k.lit ? 0 : 1) << k.gapall << " " << k.code;
  }
}

// Rough soil is judged through its 36 triangles (codes 1..36, each seen and
// lit from the zenith through the identity map): a direct hit of the same
// triangle is sunlit, an empty sun pixel or a code beyond the triangles is
// shaded. A trunk object without texture discs lists no face: its pixels
// have no map and count shaded, even on a direct hit.
TEST_F(SubleafClassification, WholeSceneFormRoughSoilAndTrunks) {
  struct kind_case {
    const char* what;
    float plai;
    std::int16_t view_code, sun_code;  // sun_code 0: nothing in the sun picture
    bool lit;
  } cases[] = {
      {"soil triangle hit", 1.0f, 5, 5, true},         {"soil triangle, other face code", 1.0f, -5, 5, true},
      {"soil triangle in shade", 1.0f, 5, 0, false},   {"soil code beyond 36", 1.0f, 37, 37, false},
      {"trunk without discs", 0.05f, 1, 1, false},
  };
  for (const kind_case& k : cases) {
    square_scene sc({.plai = k.plai, .ph = 0.01f, .plsize = 20.0f});
    sc.view(3, 3, 1, k.view_code);
    if (k.sun_code != 0) sc.sun(3, 3, 1, k.sun_code);
    porous::hist5_counts c;
    ASSERT_FALSE(sc.classify_scene(c).end) << k.what;
    EXPECT_EQ(sc.s.irea[1], k.lit ? 1 : 0) << k.what;
    EXPECT_EQ(sc.s.irea2[1], k.lit ? 0 : 1) << k.what;
    EXPECT_EQ(sc.s.irea[2], 0) << k.what;
  }
}

// The sub-leaf split of a textured scene: a layer of three sub-leaves whose
// ten seen pixels carry no element code (so no map: it stands for a crown
// drawn as points) all count shaded and get irea(k) = trunc(10 f), f the
// mean of the sub-leaves' sunlit shares weighted by their pixels in this
// view (crsubleaf), each share read from "subdarea.dat" as the value over
// the sub-leaf's cosine to the sun. Untextured scenes, rough soil, a single
// listed sub-leaf, sub-leaves without pixels in the view and a layer whose
// pixels carry sub-leaf codes (drawn as sub-leaves: the pixel verdict
// stands) keep the counts.
TEST_F(SubleafClassification, SubleafSplitByTheSunlitSharesOfSubdarea) {
  struct split_case {
    const char* what;
    std::int16_t textures;
    float plai;
    std::int32_t listed;          // values in "subdarea.dat"
    std::array<float, 3> share;   // sunlit share of sub-leaves 1..3
    std::array<float, 3> weight;  // their pixels in this view
    std::int32_t lit;             // irea(1) after the split
    std::int16_t code = 0;        // element code of the seen pixels
  } cases[] = {
      {"weighted mean", 1, 0.5f, 3, {1.0f, 0.5f, 0.0f}, {2, 1, 1}, 6},  // f = 2.5 / 4
      {"share capped at 1", 1, 0.5f, 3, {1.5f, 1.0f, 1.0f}, {1, 1, 2}, 10},
      {"no pixel in this view", 1, 0.5f, 3, {1.0f, 1.0f, 1.0f}, {0, 0, 0}, 0},
      {"untextured", 0, 0.5f, 3, {1.0f, 0.5f, 0.0f}, {2, 1, 1}, 0},
      {"one sub-leaf listed", 1, 0.5f, 1, {1.0f, 0.0f, 0.0f}, {2, 1, 1}, 0},
      {"rough soil", 1, 1.0f, 3, {1.0f, 0.5f, 0.0f}, {2, 1, 1}, 0},
      {"drawn as sub-leaves", 1, 0.5f, 3, {1.0f, 0.5f, 0.0f}, {2, 1, 1}, 0, 1},
  };
  for (const split_case& k : cases) {
    square_scene sc({.plai = k.plai, .ph = 0.2f, .plsize = 40.0f});
    sc.s.scalea = sc.s.scaleb = 100.0f;  // room for three sub-leaves of 40 cm
    sc.s.ntexture = k.textures;
    state::allocate_subleaf(sc.s, 2000, 1);
    // the cosines of the three sub-leaves toward the sun at the zenith
    auto list = std::make_unique<porous::element_list>();
    const float up[3] = {0.0f, 0.0f, 1.0f};
    porous::element_terms terms;
    run([&] { terms = porous::element_sun_terms(sc.s, 1, 0.0f, 0.0f, up, 2000, *list); });
    if (k.plai < 0.9f) {
      ASSERT_EQ(terms.n, 3) << k.what;
    }
    std::string values = "0.5000";
    for (std::size_t m = 1; m <= static_cast<std::size_t>(k.listed); ++m) {
      const float c = k.plai < 0.9f ? std::fabs(terms.subcos[m]) : 1.0f;
      // a value of the file is a share times a cosine, at most 1
      values += " " + textio::fmt_f(std::min(k.share[m - 1] * c, 1.0f), 6, 4);
      sc.s.crsubleaf(static_cast<std::int32_t>(m), 1) = k.weight[m - 1];
    }
    put("subdarea.dat", " 1 " + std::to_string(k.listed) + "\r\n" + values + "\r\n");
    for (std::int32_t i = 1; i <= 5; ++i) {
      sc.view(i, 2, 1, k.code);
      sc.view(i, 4, 1, k.code);
    }
    porous::hist5_counts c;
    ASSERT_FALSE(sc.classify_scene(c).end) << k.what;
    EXPECT_EQ(c.shaded, 10) << k.what;  // the summary counts the pixel classification
    EXPECT_EQ(sc.s.irea[1], k.lit) << k.what;
    EXPECT_EQ(sc.s.irea2[1], 10 - k.lit) << k.what;
    EXPECT_EQ(sc.s.irea[2], 0) << k.what;
  }
}

// ---------------------------------------------------------------- map variants

TEST(PixelMapVariants, VectorFormMatchesTheTableForm) {
  float xh[3], yh[3], zh[3], xhs[3], yhs[3], zhs[3];
  viewing::view2(0.6f, 1.1f, xh, yh, zh);
  viewing::view2(0.3f, 2.0f, xhs, yhs, zhs);
  const float centre[3] = {0.5f, 0.5f, 0.1f};
  const float corner[3][3] = {{0.1f, 0.2f, 0.1f}, {0.4f, 0.25f, 0.15f}, {0.2f, 0.5f, 0.05f}};
  double pt[3][2], vec[3][3];
  poroustest::map_inputs(centre, corner, xh, yh, pt, vec);
  porous::pixel_map m;
  m.allocate(1, 1);
  const float det = porous::create_pxpy(1, 1, m, pt, vec, xhs, yhs, 20.0f, 50.0f, 20.0f, 60.0f);
  std::array<float, 4> px{-1, -1, -1, -1}, py{-1, -1, -1, -1};
  EXPECT_EQ(porous::create_pxpy_mpi(pt, vec, xhs, yhs, 20.0f, 50.0f, 20.0f, 60.0f, px, py), det);
  EXPECT_EQ(px, (std::array<float, 4>{m.px0(1, 1), m.px1(1, 1), m.px2(1, 1), static_cast<float>(m.xsp[0])}));
  EXPECT_EQ(py, (std::array<float, 4>{m.py0(1, 1), m.py1(1, 1), m.py2(1, 1), static_cast<float>(m.ysp[0])}));

  // collinear corners leave all eight tables and both vectors as they were
  porous::pixel_map keep;
  keep.allocate(1, 1);
  for (state::real_table* tb : {&keep.px0, &keep.px1, &keep.px2, &keep.py0, &keep.py1, &keep.py2})
    (*tb)(1, 1) = 3.0f;
  keep.xsp[0] = keep.ysp[0] = 4;
  const double flat[3][2] = {{1, 2}, {2, 3}, {3, 4}};
  EXPECT_LT(porous::create_pxpy(1, 1, keep, flat, vec, xhs, yhs, 1, 0, 1, 0), 1e-5f);
  for (const state::real_table* tb : {&keep.px0, &keep.px1, &keep.px2, &keep.py0, &keep.py1, &keep.py2})
    EXPECT_EQ((*tb)(1, 1), 3.0f);
  EXPECT_EQ(keep.xsp[0], 4);
  EXPECT_EQ(keep.ysp[0], 4);
  const double line[3][2] = {{0, 0}, {1, 1}, {2, 2}};
  std::array<float, 4> qx{7, 7, 7, 7}, qy{7, 7, 7, 7};
  EXPECT_LT(porous::create_pxpy_mpi(line, vec, xhs, yhs, 1, 0, 1, 0, qx, qy), 1e-5f);
  EXPECT_EQ(qx, (std::array<float, 4>{7, 7, 7, 7}));
  EXPECT_EQ(qy, (std::array<float, 4>{7, 7, 7, 7}));
}

TEST(PixelMapVariants, ShootMapCarriesCornersOntoTheSunPicture) {
  // view from the zenith, sun from the zenith turned by 90 degrees of
  // azimuth: the shoot map is a pure rotation, exact at every corner
  float xh[3], yh[3], zh[3], xhs[3], yhs[3], zhs[3];
  viewing::view2(0.0f, 0.0f, xh, yh, zh);
  viewing::view2(0.0f, 1.5707964f, xhs, yhs, zhs);
  const state::point3 centre{0.5f, 0.5f, 0.0f};
  const state::point3 corner[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  porous::pixel_map m;
  m.allocate(2, 2);
  const float a = 10.0f, b = 30.0f, d = 40.0f;
  EXPECT_NEAR(porous::shoot_pxpy(2, 1, m, corner, centre, xh, yh, xhs, yhs, a, b, a, d), 1.0f, 1e-5f);
  for (const auto& c : corner) {
    float u = 0, v = 0, us = 0, vs = 0;
    viewing::look(centre.data(), c.data(), xh, yh, u, v);
    viewing::look(centre.data(), c.data(), xhs, yhs, us, vs);
    const float X = a * u + b, Y = a * v + d;
    EXPECT_NEAR(m.px0(1, 2) + m.px1(1, 2) * X + m.px2(1, 2) * Y, a * us + b, 1e-3f);
    EXPECT_NEAR(m.py0(1, 2) + m.py1(1, 2) * X + m.py2(1, 2) * Y, a * vs + d, 1e-3f);
  }
  EXPECT_EQ(m.xsp[m.at(1, 2)], 2);
  EXPECT_EQ(m.ysp[m.at(1, 2)], 2);
  EXPECT_EQ(m.px1(1, 1), 0.0f);
}

// ---------------------------------------------------------------- older classifier

TEST(OlderClassifier, SolidPolygonLitWhereTheSunPictureShowsIt) {
  square_scene sc;
  // view pixels over columns 2..5 of row 3; the sun picture shows the
  // polygon over columns 1..3 only
  for (std::int32_t x = 2; x <= 5; ++x) sc.view(x, 3, 1);
  for (std::int32_t x = 1; x <= 3; ++x)
    for (std::int32_t y = 2; y <= 4; ++y) sc.sun(x, y, 1);
  const porous::picture_pair pics{sc.s.pic, sc.s.pic2, sc.s.pic_sub, sc.s.pic_sub_sun};
  const porous::view_sun_frame f{sc.xh, sc.yh, sc.xh, sc.yh, 4.0f, 4.0f, 4.0f, 4.0f};
  const std::vector<std::uint8_t> elem(state::image_size(8, 8), 0);
  ASSERT_FALSE(run([&] { porous::hist5(sc.s, 1, pics, elem, f); }).end);
  // column 4 finds 3 of 9 (above a quarter), column 5 none
  EXPECT_EQ(sc.s.irea[1], 3);
  EXPECT_EQ(sc.s.irea2[1], 1);
}

}  // namespace
