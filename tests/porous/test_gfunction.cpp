// Leaf angle distributions and the G-function.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "porous/gfunction.hpp"
#include "porous_scene.hpp"
#include "support/scratch.hpp"

namespace {

using poroustest::scene;
constexpr float deg = 3.1415925f / 180.0f;

// Leaf inclination densities of the classic distribution kinds, as functions
// of the class angle theta (radians); filed as plad frequencies.
struct lad_kind {
  const char* name;
  std::function<float(float)> density;
};
const std::vector<lad_kind>& lad_kinds() {
  static const std::vector<lad_kind> kinds{
      {"spherical", [](float t) { return std::sin(t); }},
      {"planophile", [](float t) { return 1.0f + std::cos(2.0f * t); }},
      {"erectophile", [](float t) { return 1.0f - std::cos(2.0f * t); }},
      {"plagiophile", [](float t) { return 1.0f - std::cos(4.0f * t); }},
      {"extremophile", [](float t) { return 1.0f + std::cos(4.0f * t); }},
      {"uniform", [](float) { return 1.0f; }},
      {"all vertical", [](float t) { return t > 86.0f * deg ? 1.0f : 0.0f; }},
      {"all horizontal", [](float t) { return t < 3.0f * deg ? 1.0f : 0.0f; }},
  };
  return kinds;
}

// Category k + 1 holds distribution kind k.
void file_kinds(scene& sc) {
  const auto& kinds = lad_kinds();
  for (std::size_t k = 0; k < kinds.size(); ++k)
    for (std::int32_t i = 1; i <= 18; ++i)
      sc.s.plad[k + 1][i] = kinds[k].density(static_cast<float>(92 - 5 * i) * deg);
}

TEST(GFunction, SphericalDefaultStaysNearOneHalfInEveryDirection) {
  scene sc(0);
  float lo = 1.0f, hi = 0.0f;
  for (int zen = 0; zen <= 89; ++zen) {
    for (int az = 0; az < 360; az += 45) {
      porous::g_all(sc.s, zen * deg, az * deg);
      for (std::int32_t c = 1; c <= 40; ++c) {
        lo = std::min(lo, sc.s.gveg[c]);
        hi = std::max(hi, sc.s.gveg[c]);
      }
    }
  }
  EXPECT_GE(lo, 0.497f);
  EXPECT_LE(hi, 0.505f);
  const struct { float zen, g; } at[] = {{0.0f, 0.505f}, {60.0f, 0.4996f}, {89.0f, 0.498f}};
  for (const auto& a : at) {
    porous::g_all(sc.s, a.zen * deg, 0.0f);
    EXPECT_NEAR(sc.s.gveg[7], a.g, 5e-4f) << "zenith " << a.zen;
  }
}

TEST(GFunction, SingleClassDistributions) {
  scene sc(0);
  sc.single_class(1, 18);       // near-horizontal leaves (2 degrees)
  sc.single_class(2, 1);        // near-vertical leaves (87 degrees)
  sc.single_class(3, 1, 0.0f);  // no leaves at all
  const struct {
    std::int32_t cat;
    float zen, g;
  } cases[] = {
      {1, 0.0f, 0.9994f}, {1, 89.0f, 0.025f}, {2, 0.0f, 0.0523f}, {2, 89.0f, 0.634f}, {3, 30.0f, 0.5f},
  };
  for (const auto& c : cases) {
    porous::g_all(sc.s, c.zen * deg, 0.0f);
    EXPECT_NEAR(sc.s.gveg[c.cat], c.g, 5e-4f) << "category " << c.cat << " zenith " << c.zen;
  }
}

// Any leaf angle distribution projects, averaged over the 2 pi sr of the
// hemisphere, half its leaf area.
TEST(GFunction, HemisphericMeanIsOneHalfForEveryDistribution) {
  scene sc(0);
  file_kinds(sc);
  const int nmu = 90, nphi = 24;
  std::vector<double> mean(41, 0.0);
  for (int i = 0; i < nmu; ++i) {
    const float mu = (static_cast<float>(i) + 0.5f) / nmu;  // cos zenith, equal solid angle per band
    for (int j = 0; j < nphi; ++j) {
      porous::g_all(sc.s, std::acos(mu), (static_cast<float>(j) + 0.5f) * 2.0f * 3.1415925f / nphi);
      for (std::int32_t c = 1; c <= 40; ++c) mean[c] += sc.s.gveg[c];
    }
  }
  for (std::size_t k = 0; k < lad_kinds().size(); ++k)
    EXPECT_NEAR(mean[k + 1] / (nmu * nphi), 0.5, 0.005) << lad_kinds()[k].name;
}

TEST(GFunction, GetGReadsThePolygonCategoryWhateverTheSign) {
  scene sc(3);
  sc.single_class(5, 18);
  sc.polygon(1, poroustest::rect(0, 0, 1, 1), {.fsign = 5});
  sc.polygon(2, poroustest::rect(0, 0, 1, 1), {.fsign = 0});   // read as category 1
  sc.polygon(3, poroustest::rect(0, 0, 1, 1), {.fsign = 60});  // no leaf angle data
  porous::g_all(sc.s, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(porous::get_g(sc.s, 1), sc.s.gveg[5]);
  EXPECT_FLOAT_EQ(porous::get_g(sc.s, -1), sc.s.gveg[5]);
  EXPECT_FLOAT_EQ(porous::get_g(sc.s, -2), sc.s.gveg[1]);
  EXPECT_FLOAT_EQ(porous::get_g(sc.s, 3), 0.5f);
  EXPECT_NEAR(sc.s.gveg[5], 0.9994f, 1e-4f);
}

// Cumulative sums of the spherical default's class frequencies, normalised.
std::vector<double> spherical_cumulative() {
  std::vector<double> cum(19, 0.0);
  for (std::int32_t i = 1; i <= 18; ++i) cum[i] = cum[i - 1] + poroustest::spherical(i);
  for (std::int32_t i = 1; i <= 18; ++i) cum[i] /= cum[18];
  return cum;
}

TEST(CumulativeDistribution, SphericalDefaultCumulatesItsClassFrequencies) {
  scene sc(0);
  porous::class_table pdf{};
  std::int32_t cat = 0;
  porous::getpdflad(sc.s, cat, pdf);
  EXPECT_EQ(cat, 1);  // category 0 is read, and written back, as 1
  const std::vector<double> cum = spherical_cumulative();
  for (std::int32_t i = 1; i <= 18; ++i) EXPECT_NEAR(pdf[i], cum[i], 2e-6) << "class " << i;
  // near-vertical classes weigh most, as the leaves of a sphere do
  EXPECT_NEAR(pdf[1], 0.08789, 1e-5);
  EXPECT_NEAR(pdf[9], 0.71075, 1e-5);  // classes of 47 degrees and more
  EXPECT_EQ(pdf[18], 1.0f);
}

TEST(CumulativeDistribution, NormalisedOnlyWhenTheTotalIsOffByMoreThanAThousandth) {
  scene sc(0);
  const struct {
    float total;
    float last;
  } cases[] = {{0.9995f, 0.9995f}, {0.998f, 1.0f}, {3.0f, 1.0f}};
  for (const auto& c : cases) {
    // frequencies totalling `total`, spread over classes 4 and 11
    for (std::int32_t i = 1; i <= 18; ++i) sc.s.plad[2][i] = 0.0f;
    sc.s.plad[2][4] = 0.25f * c.total;
    sc.s.plad[2][11] = 0.75f * c.total;
    porous::class_table pdf{};
    std::int32_t cat = 2;
    porous::getpdflad(sc.s, cat, pdf);
    EXPECT_NEAR(pdf[18], c.last, 1e-6f) << "total " << c.total;
    EXPECT_EQ(pdf[3], 0.0f);
    EXPECT_NEAR(pdf[4], 0.25f * c.last, 1e-6f);
    EXPECT_EQ(pdf[10], pdf[4]);
    EXPECT_EQ(pdf[18], pdf[11]);
  }
  // normalised totals end at exactly 1
  porous::class_table pdf{};
  std::int32_t cat = 2;
  porous::getpdflad(sc.s, cat, pdf);
  EXPECT_EQ(pdf[18], 1.0f);
}

TEST(CumulativeDistribution, EmptyCategoryReadsAsSpherical) {
  scene sc(0);
  sc.single_class(9, 1, 0.0f);
  porous::class_table pdf{};
  std::int32_t cat = 9;
  porous::getpdflad(sc.s, cat, pdf);
  const std::vector<double> cum = spherical_cumulative();
  for (std::int32_t i = 1; i <= 18; ++i) {
    EXPECT_TRUE(std::isfinite(pdf[i]));
    EXPECT_NEAR(pdf[i], cum[i], 2e-6);
  }
}

TEST(PolygonGFunction, SplitsIntoUpperAndLowerPartsAndAgreesWithTheTable) {
  scene sc(3);
  file_kinds(sc);
  sc.polygon(1, poroustest::rect(0, 0, 1, 1));                        // horizontal
  sc.polygon(2, {{0, 0, 0}, {1, 0, 0.5f}, {1, 1, 0.5f}, {0, 1, 0}});  // tilted
  sc.polygon(3, {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}});                  // nearly vertical
  sc.s.pnorm[3] = {0.0f, -1.0f, 0.0f};
  const float dirs[][2] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.2f, 4.0f}, {1.55f, 2.5f}};
  for (std::int32_t k = 1; k <= 3; ++k) {
    for (std::size_t kind = 0; kind < lad_kinds().size(); ++kind) {
      sc.s.fsign[k] = static_cast<std::int8_t>(kind + 1);
      for (const auto& d : dirs) {
        float fupper = -1, sub1 = -1, sub2 = -1;
        const float g = porous::g_porous_leaf(sc.s, 4, k, d[0], d[1], fupper, sub1, sub2);
        porous::g_all(sc.s, d[0], d[1]);
        SCOPED_TRACE(std::string(lad_kinds()[kind].name) + " polygon " + std::to_string(k));
        EXPECT_NEAR(sub1 + sub2, g, 2e-5f);
        EXPECT_NEAR(g, sc.s.gveg[kind + 1], 2e-5f);
        EXPECT_GE(fupper, 0.5f);
        EXPECT_LE(fupper, 1.0f);
        EXPECT_GE(sub1, sub2);
      }
    }
  }
  // flat leaves on a flat polygon: every leaf faces up
  sc.single_class(1, 18);
  sc.s.fsign[1] = 0;  // read as category 1
  float fupper = 0, sub1 = 0, sub2 = 0;
  const float g = porous::g_porous_leaf(sc.s, 4, -1, 0.0f, 0.0f, fupper, sub1, sub2);
  EXPECT_NEAR(g, 0.9994f, 1e-4f);
  EXPECT_NEAR(fupper, 1.0f, 1e-3f);
  EXPECT_NEAR(sub2, 0.0f, 1e-3f);
}

TEST(LitSideShares, ColumnsSumToOneAndFollowTheViewer) {
  scene sc(0);
  file_kinds(sc);
  sc.single_class(20, 3, 0.0f);  // an empty category
  porous::side_shares f{};
  const float pairs[][4] = {{0.3f, 0.0f, 0.3f, 0.0f},
                            {0.3f, 0.0f, 2.8416f, 3.1416f},
                            {0.5f, 1.0f, 1.2f, 4.0f},
                            {1.4f, 2.0f, 0.0f, 0.0f},
                            {0.0f, 0.0f, 1.5f, 0.7f}};
  for (const auto& p : pairs) {
    porous::side_het(sc.s, p[0], p[1], p[2], p[3], f);
    for (std::int32_t c = 1; c <= 40; ++c) {
      EXPECT_NEAR(f[c][1] + f[c][2], 1.0f, 1e-5f) << "category " << c;
      EXPECT_GE(f[c][1], 0.0f);
      EXPECT_GE(f[c][2], 0.0f);
    }
  }
  porous::side_het(sc.s, 0.6f, 1.0f, 0.6f, 1.0f, f);  // the viewer looks along the sun
  for (std::int32_t c = 1; c <= 40; ++c) EXPECT_FLOAT_EQ(f[c][1], 1.0f);
  porous::side_het(sc.s, 0.6f, 1.0f, 3.1415925f - 0.6f, 1.0f + 3.1415925f, f);  // against the sun
  for (std::int32_t c = 1; c <= 40; ++c) EXPECT_NEAR(f[c][2], 1.0f, 1e-6f);
}

// Lit-side share (column 1) by an integration of its own: leaf normals n
// over azimuth (3600 steps) for the given inclinations (radians) and weights,
// each counting |s.n| toward the viewer's side when s.n and v.n agree in sign.
double lit_share(const std::vector<std::pair<double, double>>& classes, const double* s, const double* v) {
  double same = 0.0, all = 0.0;
  const int steps = 3600;
  for (const auto& [theta, weight] : classes) {
    for (int k = 0; k < steps; ++k) {
      const double phi = (k + 0.5) * 2.0 * M_PI / steps;
      const double n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
      const double a = s[0] * n[0] + s[1] * n[1] + s[2] * n[2];
      const double b = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
      all += weight * std::fabs(a);
      if (a * b > 0.0) same += weight * std::fabs(a);
    }
  }
  return same / all;
}

// side_het weighs class i by its frequency: at intermediate sun and view
// directions its lit-side shares are those of an independent integration,
// over the continuous spherical distribution (inclinations with density
// sin theta) for the default table, and over the three listed inclinations
// for a table of three classes. The tolerance covers side_het's 10-degree
// azimuth steps and 5-degree classes; weighing by frequency / sin(class
// angle) would be off by 0.1 to 0.19 here.
TEST(LitSideShares, MatchAnIndependentIntegrationAtIntermediateDirections) {
  scene sc(0);
  for (std::int32_t i = 1; i <= 18; ++i) sc.s.plad[2][i] = 0.0f;
  sc.s.plad[2][3] = 0.2f;   // 77 degrees
  sc.s.plad[2][9] = 0.5f;   // 47 degrees
  sc.s.plad[2][15] = 0.3f;  // 17 degrees
  std::vector<std::pair<double, double>> sphere, three;
  for (int k = 0; k < 300; ++k) {
    const double theta = (k + 0.5) * M_PI / 2.0 / 300;
    sphere.emplace_back(theta, std::sin(theta));
  }
  for (const auto& [i, w] : {std::pair{3, 0.2}, {9, 0.5}, {15, 0.3}})
    three.emplace_back((92 - 5 * i) * M_PI / 180.0, w);
  // sun zenith, azimuth; view zenith, azimuth (radians)
  const double pairs[][4] = {{0.5, 1.0, 1.2, 4.0}, {1.0, 0.3, 0.8, 3.5}, {0.3, 0.0, 1.3, 3.14}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << p[2] << " " << p[3]);
    porous::side_shares f{};
    porous::side_het(sc.s, static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                     static_cast<float>(p[3]), f);
    const double s[3] = {std::sin(p[0]) * std::cos(p[1]), std::sin(p[0]) * std::sin(p[1]), std::cos(p[0])};
    const double v[3] = {std::sin(p[2]) * std::cos(p[3]), std::sin(p[2]) * std::sin(p[3]), std::cos(p[2])};
    EXPECT_NEAR(f[1][1], lit_share(sphere, s, v), 0.015) << "spherical default";
    EXPECT_NEAR(f[2][1], lit_share(three, s, v), 0.015) << "three classes";
    EXPECT_NEAR(f[1][1] + f[1][2], 1.0f, 1e-5f);
  }
}

TEST(RandomInclinations, SameDrawsWhateverCameBefore) {
  scene sc(0);
  file_kinds(sc);
  sc.single_class(30, 1, 0.0f);  // empty: equal weights
  porous::lad_draws z1{}, z2{};
  porous::azimuth_draws a1{}, a2{};
  porous::rand_lad(sc.s, z1, a1);
  for (int i = 0; i < 17; ++i) rng::ranf(sc.s.generator);
  const std::int32_t seed_before = sc.s.iseed;
  porous::rand_lad(sc.s, z2, a2);
  EXPECT_EQ(z1, z2);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(sc.s.iseed, seed_before);  // the seed member is not touched

  // the generator stands after the draws of category 40 and the 100 azimuths
  rng::uniform g;
  rng::ranf(g, 40 + 1234);
  for (int i = 0; i < 200; ++i) rng::ranf(g);
  EXPECT_EQ(sc.s.generator.state, g.state);

  // inclination values: 0.03 for class 1, (i - 1)/18 for class i
  for (std::int32_t j = 1; j <= 100; ++j) {
    EXPECT_FLOAT_EQ(z1[j][7], 0.03f) << "all vertical";            // kind 7: class 1 only
    EXPECT_FLOAT_EQ(z1[j][8], 17.0f / 18.0f) << "all horizontal";  // kind 8: class 18 only
    EXPECT_GE(a1[j], 0.0f);
    EXPECT_LT(a1[j], 1.0f);
  }
  int distinct = 0;
  for (std::int32_t i = 2; i <= 18; ++i) {
    bool seen = false;
    for (std::int32_t j = 1; j <= 100; ++j) seen = seen || z1[j][30] == static_cast<float>(i - 1) / 18.0f;
    distinct += seen;
  }
  EXPECT_GE(distinct, 12) << "an empty category draws every class alike";
}

TEST(UpperSideFractions, WeightedMeanOfTheUpperShare) {
  scene sc(0);
  sc.single_class(1, 18);  // class angle 0 degrees: only the upper side
  sc.single_class(2, 1);   // 85 degrees
  sc.single_class(3, 1, 0.0f);
  sc.s.plad[4][1] = 0.0f;
  for (std::int32_t j = 1; j <= 18; ++j)
    sc.s.plad[4][j] = j == 6 || j == 12 ? 2.0f : 0.0f;  // 60 and 30 degrees
  porous::upper_shares up{};
  porous::darea_upcoef(sc.s, up);
  EXPECT_NEAR(up[1], 1.0f, 1e-6f);
  EXPECT_NEAR(up[2], (1.0f + std::cos(85.0f * deg)) / 2.0f, 1e-5f);
  EXPECT_NEAR(up[4], 0.5f * ((1.0f + 0.5f) / 2.0f + (1.0f + std::cos(30.0f * deg)) / 2.0f), 1e-5f);
  EXPECT_TRUE(std::isfinite(up[3]));
  EXPECT_GT(up[3], 0.5f);
  EXPECT_LT(up[3], 1.0f);
}

TEST(EffectiveNormal, TiltedByTheMeanLeafInclination) {
  scene sc(3);
  sc.single_class(1, 6);  // 60 degrees: mean |cos| 0.5
  sc.polygon(1, poroustest::rect(0, 0, 1, 1), {.fsign = 1});
  sc.polygon(2, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {.fsign = 1});           // normal down
  sc.polygon(3, poroustest::rect(0, 0, 1, 1), {.plai = 0.0f, .fsign = 1});  // solid
  sc.s.pnorm[1] = {0.0f, 0.0f, 1.0f};
  porous::eff_pnorm(sc.s, 1);
  porous::eff_pnorm(sc.s, 2);
  porous::eff_pnorm(sc.s, 3);
  EXPECT_NEAR(sc.s.pnorm[1][2], 0.5f, 1e-5f);
  EXPECT_NEAR(sc.s.pnorm[2][2], -0.5f, 1e-5f);
  EXPECT_NEAR(std::hypot(sc.s.pnorm[1][0], sc.s.pnorm[1][1]), std::sqrt(0.75f), 1e-5f);
  EXPECT_FLOAT_EQ(sc.s.pnorm[3][2], 1.0f);
}

TEST(LeafSideProducts, SunAndViewCosinesOnOneLeafNormal) {
  const float pi = 3.1415925f;
  const struct {
    float ts, ps, tv, pv, finc, faz, want;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 1.0f},           // flat leaf, sun and view at the zenith
      {pi / 2, 0.0f, pi / 2, pi, 1.0f, 0.0f, -1.0f},        // vertical leaf between sun and viewer
      {pi / 3, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f},         // flat leaf, sun at 60 degrees
      {pi / 2, pi / 2, pi / 2, pi / 2, 1.0f, 0.25f, 1.0f},  // facing both, azimuth 90 degrees
  };
  for (const auto& c : cases)
    EXPECT_NEAR(porous::side_pixel(c.ts, c.ps, c.tv, c.pv, c.finc, c.faz), c.want, 1e-5f);
}

TEST(LeafSideProducts, SameSideShareLessGTimesUpperFraction) {
  scene sc(1);
  sc.single_class(1, 18);
  sc.polygon(1, poroustest::rect(0, 0, 1, 1));
  // sun and view at the zenith over flat leaves: all seen lit, G and fupper near 1
  const float d = porous::side_porous_leaf(sc.s, 1, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(d, 1.0f - std::cos(2.0f * deg) * (1.0f + std::cos(2.0f * deg)) / 2.0f, 1e-4f);
  // viewer under the leaves: nothing seen lit
  const float below = porous::side_porous_leaf(sc.s, 1, 0.0f, 0.0f, 3.1415925f, 0.0f);
  EXPECT_NEAR(below, -std::cos(2.0f * deg) * (1.0f + std::cos(2.0f * deg)) / 2.0f, 1e-4f);
}

class CorrIrea : public support::scratch_dir_test {};

TEST_F(CorrIrea, MovesLitPixelsToTheUpperSideAndWritesTheTable) {
  scene sc(4);
  sc.single_class(1, 18);  // flat leaves, sun at the zenith: every lit leaf shows its upper side
  sc.s.theta_sun = 0.0f;
  sc.polygon(1, poroustest::rect(0, 0, 1, 1), {.plai = 0.5f, .fsign = 1});
  sc.polygon(2, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {.plai = 0.5f, .fsign = 1});  // side 1 down
  sc.polygon(3, poroustest::rect(0, 0, 1, 1), {.plai = 0.0f, .fsign = 1});                  // solid
  sc.polygon(4, poroustest::rect(0, 0, 1, 1), {.plai = 0.5f, .fsign = 11});                 // beyond 10
  const std::int32_t n = 4;
  for (std::int32_t k = 1; k <= n; ++k) {
    sc.s.irea[k] = 30;
    sc.s.irea[n + k] = 70;
  }
  porous::corr_irea(sc.s, n);
  const std::int32_t want[][2] = {{100, 0}, {0, 100}, {30, 70}, {30, 70}};
  for (std::int32_t k = 1; k <= n; ++k) {
    EXPECT_EQ(sc.s.irea[k], want[k - 1][0]) << "polygon " << k;
    EXPECT_EQ(sc.s.irea[n + k], want[k - 1][1]) << "polygon " << k;
  }
  std::ifstream in("irea489.dat");
  ASSERT_TRUE(in.good());
  std::int32_t k = 0, a = 0, b = 0, records = 0;
  while (in >> k >> a >> b) {
    ++records;
    EXPECT_EQ(a, sc.s.irea[k]);
    EXPECT_EQ(b, sc.s.irea[n + k]);
  }
  EXPECT_EQ(records, n);
}

}  // namespace
