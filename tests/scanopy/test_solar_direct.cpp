// Direct-sun factors and lit fractions from the sunlit counters, and the
// layout of "darea.dat".
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "scanopy/prepared.hpp"
#include "scanopy/run_sequence.hpp"
#include "scanopy/solar_direct.hpp"
#include "scene/workdir.hpp"
#include "viewfactors/scene_state.hpp"

namespace {

using testing_scene::read_file;
using testing_scene::workdir;
using testing_scene::write_file;

// A scene of n polygons with the per-polygon and per-facet arrays sized.
std::unique_ptr<state::sharedef> scene(std::int32_t n) {
  auto s = std::make_unique<state::sharedef>();
  const auto facets = static_cast<std::size_t>(2 * n + 1);
  const auto polys = static_cast<std::size_t>(n + 1);
  s->pint.assign(facets, 0.0f);
  s->irea.assign(facets, 0);
  s->irea2.assign(facets, 0);
  s->darea.assign(facets, 0.0f);
  s->xsol.assign(facets, 0.0f);
  s->pnorm.assign(polys, {0.0f, 0.0f, 1.0f});
  s->plai.assign(polys, 0.0f);
  s->fsign.assign(polys, 1);
  s->psize.assign(polys, 1.0f);
  return s;
}

struct polygon_case {
  const char* what;
  float plai;
  std::array<float, 3> normal;
  std::int16_t discs;  // texture discs of its category
  float pint;
  std::int32_t irea1, irean1, irea21, irea2n1;  // irea(k), irea(N+k), irea2(k), irea2(N+k)
  float darea1, xsol1, darea2, xsol2;           // expected, facets k and N+k
};

TEST(DirectSunFactors, EachKindOfPolygonOnBothSides) {
  // sun at 60 degrees zenith in the x-z plane: cos to the vertical 0.5
  const float sun[3] = {std::sqrt(0.75f), 0.0f, 0.5f};
  const polygon_case cases[] = {
      // solid: |c| times the lit share; the unlit side gets nothing
      {"solid lit on side 1", 0.0f, {0, 0, 1}, 0, 200, 150, 150, 0, 0, 0.375f, 0.75f, 0.0f, 0.0f},
      {"solid lit on side 2", 0.0f, {0, 0, -1}, 0, 200, 0, 0, 200, 200, 0.0f, 0.0f, 0.5f, 1.0f},
      {"plai 0.95 counts as solid", 0.95f, {0, 0, 1}, 0, 100, 100, 100, 0, 0, 0.5f, 1.0f, 0.0f, 0.0f},
      {"solid edge-on to the sun", 0.0f, {0, 1, 0}, 0, 100, 0, 0, 80, 80, 0.0f, 0.0f, 0.0f, 0.8f},
      // porous: the counters carry the cosine; capped at 1, xsol of side 2 not capped
      {"crown, sun on side 1", 0.5f, {0, 0, 1}, 0, 100, 40, 70, 10, 20, 0.4f, 0.7f, 0.1f, 0.2f},
      {"crown, sun on side 2", 0.5f, {0, 0, -1}, 0, 100, 40, 70, 10, 20, 0.1f, 0.2f, 0.4f, 0.7f},
      {"crown, counters above pint", 0.5f, {0, 0, 1}, 0, 100, 150, 130, 120, 110, 1.0f, 1.0f, 1.0f, 1.1f},
      // heterogeneous object facing slightly up while the sun is below its plane: side-1 formulas
      {"textured, normal up, sun on side 2",
       0.5f,
       {-0.99498744f, 0, 0.1f},
       3,
       100,
       40,
       70,
       10,
       20,
       0.4f,
       0.7f,
       0.1f,
       0.2f},
      {"textured, normal down, sun on side 2",
       0.5f,
       {0, 0, -1},
       3,
       100,
       40,
       70,
       10,
       20,
       0.1f,
       0.2f,
       0.4f,
       0.7f},
      // rough soil: darea only on the side toward the sun
      {"rough soil facing the sun", 1.0f, {0, 0, 1}, 0, 100, 45, 90, 45, 90, 0.45f, 0.9f, 0.0f, 0.9f},
      {"rough soil facing away", 1.0f, {0, 0, -1}, 0, 100, 45, 90, 45, 90, 0.0f, 0.9f, 0.45f, 0.9f},
  };
  for (const polygon_case& c : cases) {
    auto s = scene(1);
    s->plai[1] = c.plai;
    s->pnorm[1] = c.normal;
    s->ntextures[1] = c.discs;
    s->pint[1] = s->pint[2] = c.pint;
    s->irea[1] = c.irea1;
    s->irea[2] = c.irean1;
    s->irea2[1] = c.irea21;
    s->irea2[2] = c.irea2n1;
    scanopy::direct_sun_factors(*s, 1, sun);
    EXPECT_NEAR(s->darea[1], c.darea1, 1e-6f) << c.what;
    EXPECT_NEAR(s->xsol[1], c.xsol1, 1e-6f) << c.what;
    EXPECT_NEAR(s->darea[2], c.darea2, 1e-6f) << c.what;
    EXPECT_NEAR(s->xsol[2], c.xsol2, 1e-6f) << c.what;
  }
}

TEST(DirectSunFactors, PolygonWithoutPixelsKeepsItsLitFraction) {
  const float sun[3] = {0.0f, 0.0f, 1.0f};
  auto s = scene(1);
  s->darea[1] = s->darea[2] = 0.7f;
  s->xsol[1] = 0.3f;
  s->xsol[2] = 0.4f;
  s->irea[1] = 50;
  scanopy::direct_sun_factors(*s, 1, sun);
  EXPECT_EQ(s->darea[1], 0.0f);
  EXPECT_EQ(s->darea[2], 0.0f);
  EXPECT_EQ(s->xsol[1], 0.3f);
  EXPECT_EQ(s->xsol[2], 0.4f);
}

// Facets 1..4 of a two-polygon scene as written.
std::string darea_text(const std::string& facets) {
  const std::string head =
      " specular part of E; number of polygons is\r\n"
      " 2\r\n"
      " sun zenith = 30 ,azimuth = 90\r\n"
      " facet no., darea(n), %lit, irea(n), 2.pint(index)/nn, psize(n), polygon no.\r\n";
  return head + facets + " \r\n";
}

TEST(DareaFile, RecordLayoutByteForByte) {
  workdir wd;
  auto s = scene(2);
  const float zen = math::rad(30.0f), azim = math::rad(90.0f);
  const float sun[3] = {0.0f, std::sin(zen), std::cos(zen)};
  // polygon 1: solid, fully lit from above; polygon 2: no pixels
  s->pnorm[1] = {0.0f, 0.0f, 1.0f};
  s->pint[1] = s->pint[3] = 1234.0f;
  s->irea[1] = s->irea[3] = 1234;
  s->psize[1] = 2.5f;
  s->psize[2] = 0.125f;
  testing::internal::CaptureStdout();
  scanopy::write_darea(*s, 2, zen, azim, sun);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "     >>iterate each polygon for darea\n     >>darea stored in \"darea.dat\"\n");

  // (|c| 1234) / 1234 in single precision lies one step above cos 30 degrees.
  // header texts, then i9,2x,2e16.8,2x,i6,2x,2e16.8,2x,i9 per facet, then a blank record
  const std::string want = darea_text(
      "        1    0.86602545E+00  0.10000000E+01    1234    0.12340000E+04  0.25000000E+01          1\r\n"
      "        2    0.00000000E+00  0.00000000E+00       0    0.00000000E+00  0.12500000E+00          2\r\n"
      "        3    0.00000000E+00  0.00000000E+00       0    0.12340000E+04  0.25000000E+01          1\r\n"
      "        4    0.00000000E+00  0.00000000E+00       0    0.00000000E+00  0.12500000E+00          2\r\n");
  EXPECT_EQ(read_file("darea.dat"), want);
  EXPECT_FALSE(std::filesystem::exists(fileops::working_name("darea.dat")));
}

TEST(DareaFile, LitCountColumnAndCappedFraction) {
  workdir wd;
  const float sun[3] = {0.0f, 0.0f, 1.0f};
  auto s = scene(1);
  // plane containing the sun: darea 0, the lit column shows 0 but the pixel count stays
  s->pnorm[1] = {1.0f, 0.0f, 0.0f};
  s->pint[1] = s->pint[2] = 2000000.0f;
  s->irea[1] = s->irea[2] = 1500000;
  testing::internal::CaptureStdout();
  scanopy::write_darea(*s, 1, 0.0f, 0.0f, sun);
  testing::internal::GetCapturedStdout();
  const std::string text = read_file("darea.dat");
  // a lit count above 999999 does not fit its six characters
  EXPECT_NE(text.find("        1    0.00000000E+00  0.00000000E+00  ******    0.20000000E+07"),
            std::string::npos)
      << text;

  // a lit fraction above 1 is written as 1 (porous side 2 is not capped when computed)
  auto p = scene(1);
  p->plai[1] = 0.5f;
  p->pint[1] = p->pint[2] = 10.0f;
  p->irea[1] = 5;
  p->irea2[1] = 5;
  p->irea2[2] = 15;
  testing::internal::CaptureStdout();
  scanopy::write_darea(*p, 1, 0.0f, 0.0f, sun);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(read_file("darea.dat").find("        2    0.50000000E+00  0.10000000E+01      10"),
            std::string::npos);
}

TEST(DareaFile, InvalidDotProductLeavesNoNewFile) {
  workdir wd;
  write_file("darea.dat", "earlier run\r\n");
  const float sun[3] = {0.0f, 0.0f, 1.0f};
  auto s = scene(2);
  s->pint[2] = 10.0f;
  s->pnorm[2] = {0.0f, 0.0f, 1.01f};  // not a unit normal
  testing::internal::CaptureStdout();
  const fail::run_end end = testing_scene::run_end_of([&] { scanopy::write_darea(*s, 2, 0.0f, 0.0f, sun); });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.message, "invalid dot product");
  EXPECT_EQ(read_file("darea.dat"), "earlier run\r\n");
  EXPECT_FALSE(std::filesystem::exists(fileops::working_name("darea.dat")));
}

// ---------------------------------------------------------------- the whole branch on small scenes

// A solar-direct run over a prepared scene with the sun at (zen_deg, azim_deg).
struct sun_run {
  state::sharedef s;
  scanopy::solar_run run;
  support::outcome out;
};

std::unique_ptr<sun_run> solar_direct_on(const std::vector<testscene::polygon>& polys, float zen_deg,
                                         float azim_deg, std::int32_t res = 200, float a = 20.0f,
                                         bool inf = false) {
  auto r = std::make_unique<sun_run>();
  r->s = testscene::build(polys, res, a);
  state::sharedef& s = r->s;
  const auto n = static_cast<std::int32_t>(polys.size());
  s.darea.assign(2 * static_cast<std::size_t>(n) + 1, 0.0f);
  s.xsol.assign(2 * static_cast<std::size_t>(n) + 1, 0.0f);
  s.nmaxnumleaf = 50;
  s.draw_picsub = true;
  s.theta_sun = zen_deg;
  s.phi_sun = azim_deg;
  scanopy::solar_run& run = r->run;
  run.zen = math::rad(zen_deg);
  run.azim = math::rad(azim_deg);
  run.sun = viewfactors::direction_vector(run.zen, run.azim);
  run.map.pix.a = run.map.pix.c = s.scalea;
  run.map.pix.b = s.offa;
  run.map.pix.d = s.offb;
  run.npoly = n;
  run.maxhash = static_cast<std::int64_t>(s.pairs.entries.size()) - 1;
  run.map.smin = {-100.0f, -100.0f, -100.0f, 0.0f};
  run.map.smax = {100.0f, 100.0f, 100.0f, 0.0f};
  run.inf = inf;
  // tiles of the infinite scene: the extents of the scene, reach twice its radius
  float xlo = 1e7f, xhi = -1e7f, ylo = 1e7f, yhi = -1e7f, reach = 0.0f;
  for (const testscene::polygon& p : polys)
    for (const state::point3& q : p.corners) {
      xlo = std::min(xlo, q[0]);
      xhi = std::max(xhi, q[0]);
      ylo = std::min(ylo, q[1]);
      yhi = std::max(yhi, q[1]);
      reach = std::max(reach, std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
    }
  run.map.dx = xhi - xlo;
  run.map.dy = yhi - ylo;
  run.map.delx = run.map.dely = 2.0f * reach;
  r->out = support::run([&] { scanopy::solar_direct(s, run); });
  return r;
}

class SolarDirect : public testscene::work_dir_test {};

TEST_F(SolarDirect, UnobstructedHorizontalPolygonGetsTheSunCosineOnItsUpperSide) {
  for (const float zen : {0.0f, 30.0f, 60.0f}) {
    // facing up, and facing down beside it
    const auto r = solar_direct_on(
        {testscene::square(-2.0f, 0.0f, 0.0f, 1.0f), testscene::square(2.0f, 0.0f, 0.0f, 1.0f, true)}, zen,
        40.0f);
    ASSERT_FALSE(r->out.end) << r->out.end->message;
    const state::sharedef& s = r->s;
    const float cosz = std::cos(math::rad(zen));
    // the pixel total may hold a few pixels more than the picture shows
    EXPECT_GT(s.pint[1], 300.0f);
    EXPECT_NEAR(s.darea[1], cosz, 3.0f / s.pint[1]) << zen;
    EXPECT_NEAR(s.xsol[1], 1.0f, 3.0f / s.pint[1]) << zen;
    EXPECT_EQ(s.darea[3], 0.0f) << zen;
    EXPECT_EQ(s.darea[2], 0.0f) << zen;
    EXPECT_NEAR(s.darea[4], cosz, 3.0f / s.pint[2]) << zen;
    EXPECT_FALSE(s.crsubleaf.allocated);
  }
}

TEST_F(SolarDirect, PolygonInTheShadowOfAnotherIsNotLit) {
  // a small square 1 m under a large one, sun 20 degrees off the zenith
  const auto r = solar_direct_on(
      {testscene::square(0.0f, 0.0f, 0.0f, 0.5f), testscene::square(0.0f, 0.0f, 1.0f, 2.0f)}, 20.0f, 0.0f);
  ASSERT_FALSE(r->out.end) << r->out.end->message;
  const state::sharedef& s = r->s;
  EXPECT_GT(s.pint[1], 50.0f);  // drawn, then covered
  EXPECT_EQ(s.darea[1], 0.0f);
  EXPECT_EQ(s.xsol[1], 0.0f);
  EXPECT_NEAR(s.darea[2], std::cos(math::rad(20.0f)), 3.0f / s.pint[2]);
  const std::string darea = read_file("darea.dat");
  EXPECT_NE(darea.find("        1    0.00000000E+00  0.00000000E+00       0"), std::string::npos) << darea;
}

TEST_F(SolarDirect, ProgressLinesAndFilesOfTheBranch) {
  const auto r = solar_direct_on({testscene::square(0.0f, 0.0f, 0.0f, 1.0f)}, 30.0f, 0.0f, 50, 10.0f);
  ASSERT_FALSE(r->out.end) << r->out.end->message;
  EXPECT_EQ(r->out.out,
            "   >>doing solar direct light projection\n"
            "   >>begin do_far\n"
            "     >>Saving projected Image s0.raw          ...\n"
            "     >>save done \n"
            "     >>saving projected picsub Image sub0.raw   ...\n"
            "     >>save done \n"
            "   >>begin hist_for_irad\n"
            "     >>subcos done for hist_for_irad\n"
            "     >>iterate each polygon for darea\n"
            "     >>darea stored in \"darea.dat\"\n"
            "     >>deallocate crsubleaf done.\n"
            "   >>Specular part done.\n");
  EXPECT_TRUE(r->s.do_far);
  // the sun picture: columns 1..50 of rows 1..50, 32-bit and 16-bit
  EXPECT_EQ(std::filesystem::file_size("s0.raw"), 50u * 50u * 4u);
  EXPECT_EQ(std::filesystem::file_size("sub0.raw"), 50u * 50u * 2u);
  EXPECT_TRUE(std::filesystem::exists("subdarea.dat"));
  EXPECT_EQ(read_file("darea.dat").substr(0, 44), " specular part of E; number of polygons is\r\n");
}

TEST_F(SolarDirect, InfiniteSceneTakesTheShadowOfTheNeighbouringTile) {
  // a 4 m floor tile with a raised plate near its -x edge; the sun 45 degrees
  // off the zenith toward +x throws the plate's shadow onto the -x neighbour,
  // so in the infinite scene the +x neighbour's plate shades 0.6 x 0.6 m of the floor
  const std::vector<testscene::polygon> tile{testscene::square(0.0f, 0.0f, 0.0f, 2.0f),
                                             testscene::square(-1.5f, 0.0f, 1.0f, 0.3f)};
  const auto finite = solar_direct_on(tile, 45.0f, 0.0f, 400, 40.0f);
  ASSERT_FALSE(finite->out.end) << finite->out.end->message;
  EXPECT_NEAR(finite->s.xsol[1], 1.0f, 0.005f);

  // the tiles' shared edges lose a pixel row or column to the neighbours: compare with the bare floor
  const auto bare = solar_direct_on({tile[0]}, 45.0f, 0.0f, 400, 40.0f, true);
  const auto inf = solar_direct_on(tile, 45.0f, 0.0f, 400, 40.0f, true);
  ASSERT_FALSE(bare->out.end) << bare->out.end->message;
  ASSERT_FALSE(inf->out.end) << inf->out.end->message;
  EXPECT_GT(bare->s.xsol[1], 0.95f);
  EXPECT_NEAR(bare->s.xsol[1] - inf->s.xsol[1], 0.36f / 16.0f, 0.004f);
  EXPECT_NEAR(inf->s.xsol[2], 1.0f, 0.02f);  // the plate itself stays lit
  EXPECT_EQ(inf->out.out.find(">>begin do_far"), std::string::npos);
  EXPECT_FALSE(inf->s.do_far);
}

// ---------------------------------------------------------------- whole runs of scanopy

std::vector<state::point3> flat(float x0, float y0, float x1, float y1, float z) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

support::outcome scanopy(const std::vector<std::string>& words) {
  return support::run([&] { scanopy::shel(words); });
}

// Facet records of "darea.dat": facet -> (darea, lit fraction).
std::vector<std::array<float, 2>> darea_facets(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::array<float, 2>> facets(1);
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);
  while (std::getline(in, line) && line.size() > 60)
    facets.push_back({std::stof(line.substr(11, 16)), std::stof(line.substr(27, 16))});
  return facets;
}

class SpecRun : public testscene::work_dir_test {};

TEST_F(SpecRun, WritesTheSunPicturesTheSunlitFilesAndEnds) {
  // a soil square and a leaf triangle above it
  testing_scanopy::put_scene({{flat(0, 0, 10, 10, 0)}, {{{2, 2, 1}, {5, 2, 1.2f}, {3, 6, 1.1f}}, true}});
  const support::outcome r = scanopy({"spec", "-size", "120", "-sza", "30"});
  ASSERT_FALSE(r.end) << r.end->message;
  const auto at = [&](const std::string& l) { return r.out.find("\n" + l + "\n"); };
  EXPECT_LT(at("     >>sun zenith  is 30 30"), at("   >>doing solar direct light projection"));
  EXPECT_LT(at("   >>slots assigned."), at("   >>doing solar direct light projection"));
  EXPECT_LT(at("   >>begin hist_for_irad"), at("     >>darea stored in \"darea.dat\""));
  EXPECT_EQ(r.out.substr(r.out.size() - 25), "   >>Specular part done.\n");
  EXPECT_EQ(std::filesystem::file_size("s0.raw"), 120u * 120u * 4u);
  EXPECT_EQ(std::filesystem::file_size("sub0.raw"), 120u * 120u * 2u);
  EXPECT_EQ(read_file("subdarea.dat"), "");  // no porous object

  const std::string text = read_file("darea.dat");
  EXPECT_EQ(
      text.substr(0, 89),
      " specular part of E; number of polygons is\r\n 2\r\n sun zenith = 30 ,azimuth = 0\r\n facet no.");
  const auto f = darea_facets(text);
  ASSERT_EQ(f.size(), 5u);
  // the soil is lit but for the triangle's shadow; the triangle fully; nothing from below
  const float cos30 = std::cos(math::rad(30.0f));
  EXPECT_LT(f[1][1], 0.99f);
  EXPECT_GT(f[1][1], 0.9f);
  EXPECT_NEAR(f[1][0], cos30 * f[1][1], 1e-5f);
  EXPECT_GT(f[2][0], 0.8f);
  EXPECT_EQ(f[3][0], 0.0f);
  EXPECT_EQ(f[4][0], 0.0f);
}

TEST_F(SpecRun, SoilUnderALeafLayerIsLitAsTheGapFractionTowardTheSun) {
  // LAI 0.8 of 20 cm leaves all at one inclination, in a layer of 1.5 m
  // from 1 m above a 6 m soil square in the middle of its 10 m: the sun 30
  // degrees off the zenith reaches the soil through the gaps,
  // exp(-G LAI / cos 30) with G = cos 30 cos(inclination) for leaves
  // inclined less than 60 degrees
  const std::vector<testing_scanopy::test_poly> scene{{flat(2, 2, 8, 8, 0)},
                                                      {flat(0, 0, 10, 10, 1.0f), true, 0.8f, 20.0f}};
  struct Case {
    std::int32_t leaf_class;  // inclination (92 - 5 class) degrees
    const char* tiling;
    const char* size;
  };
  // sub-leaves of about 20 pixels: each loses little to the pixel edges of its outline
  const Case cases[] = {{18, "", "2000"}, {18, "inf", "2000"}, {10, "", "2000"}};
  for (const Case& c : cases) {
    testing_scanopy::put_scene(scene);
    std::string lad = "2 18 1.0\ntitle\n";
    for (const char* cat : {"soil", "leaf"}) {
      lad += std::string(cat) + "\n";
      for (std::int32_t i = 1; i <= 18; ++i) lad += i == c.leaf_class ? "1 " : "0 ";
      lad += "\n";
    }
    testing_scanopy::put("leaf_lad.in", lad);
    std::vector<std::string> words{"spec", "-size", c.size, "-sza", "30"};
    if (*c.tiling) words.emplace_back(c.tiling);
    const support::outcome r = scanopy(words);
    ASSERT_FALSE(r.end) << r.end->message;
    const auto f = darea_facets(read_file("darea.dat"));
    ASSERT_EQ(f.size(), 5u);
    const float inclination = math::rad(static_cast<float>(92 - 5 * c.leaf_class));
    const float expected = std::exp(-0.8f * std::cos(inclination));
    EXPECT_NEAR(f[1][1], expected, 0.03f) << c.leaf_class << c.tiling << c.size;
    EXPECT_EQ(read_file("subdarea.dat").rfind("   2  ", 0), 0u);  // the layer's record
    EXPECT_EQ(r.out.find(">>begin do_far") == std::string::npos, *c.tiling != 0) << c.tiling;
  }
}

TEST_F(SpecRun, SoilUnderASphericalLeafLayerApproachesBeersLaw) {
  // LAI 0.8 of 10 cm leaves with the default (spherical) leaf angle table,
  // in four 5 m squares making a layer of 1.5 m from 1 m above the soil of
  // an infinite 10 m tile; sun 40 degrees off the zenith. A random canopy of
  // spherical leaves (G = 0.5) leaves exp(-0.5 LAI / cos 40) = 0.593 of the
  // soil lit. The raster counts each sub-leaf a little larger than its area
  // (its border pixels count whole), so the lit fraction stays below that and
  // rises toward it as the resolution grows, the deficit about halving as
  // the resolution doubles: 2 f(4000) - f(2000) estimates the limit.
  std::vector<testing_scanopy::test_poly> scene{{flat(0, 0, 10, 10, 0)}};
  for (float x : {0.0f, 5.0f})
    for (float y : {0.0f, 5.0f}) scene.push_back({flat(x, y, x + 5, y + 5, 1.0f), true, 0.8f, 10.0f});
  const double beer = std::exp(-0.5 * 0.8 / std::cos(40.0 * M_PI / 180.0));
  EXPECT_NEAR(beer, 0.593, 5e-4);
  std::vector<double> lit;
  for (const char* size : {"2000", "4000"}) {
    testing_scanopy::put_scene(scene);
    const support::outcome r = scanopy({"spec", "inf", "-size", size, "-sza", "40"});
    ASSERT_FALSE(r.end) << r.end->message;
    ASSERT_NE(r.out.find("leaf_lad.in missing"), std::string::npos);  // the spherical default
    const auto f = darea_facets(read_file("darea.dat"));
    ASSERT_EQ(f.size(), 11u);
    lit.push_back(f[1][1]);
  }
  EXPECT_LT(lit[0], lit[1]);
  EXPECT_LT(lit[1], beer);
  EXPECT_NEAR(lit[0], 0.550, 0.005);  // 2000
  EXPECT_NEAR(lit[1], 0.570, 0.005);  // 4000
  EXPECT_NEAR(2.0 * lit[1] - lit[0], beer, 0.01);
}

}  // namespace
