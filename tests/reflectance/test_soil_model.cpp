#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <string>

#include "reflectance/soil_model.hpp"
#include "support/scratch.hpp"

namespace {

using support::outcome;
using support::run;

const std::string acos_message = "x>1 in acos(x) in Jmnd's soil model!";

soil::cjmnd params(float h, float b, float c, float bp, float cp) {
  soil::cjmnd p;
  p.xpar = {0.0f, h, b, c, bp, cp};
  return p;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// [1..3] = albedo of bands 1..3
using bands = std::array<float, 4>;

class SoilParameters : public support::scratch_dir_test {};

}  // namespace

// Cases whose reflectance follows from the model by hand. mu = 0.5 is a view
// zenith of 60 degrees: with the sun in the same direction cos g = 1 and
// cos g' = mu^2 - (1 - mu^2) = -0.5; an albedo of 0.75 gives sqrt(1 - w) = 0.5
// and H(0.5) = 2 / 1.5; an albedo of 1 gives H(mu) = 1 + 2 mu.
TEST(SoilBrf, HandComputedCases) {
  const float mu60 = 0.5f;
  const float az = 0.7f;
  // mup, phip, mu, phi
  const std::array<float, 4> hot_spot{mu60, az, mu60, az};
  const std::array<float, 4> sun_overhead{1.0f, 0.0f, mu60, 2.0f};
  // B = 1 / (1 + 2 tan 30) with h = 0.5; H(1) = 3, H(0.5) = 2 for w = 1
  const float peak = (1 + 1 / (1 + 2 * std::tan(0.5235988f)) + 6 - 1) / 4 / 1.5f;
  const struct {
    const char* what;
    soil::cjmnd par;
    std::array<float, 4> dirs;
    bands albedo;
    bands expected;
  } cases[] = {
      // sun = view, no phase terms: B = 1, P = 1; w = 1: (2 + 4 - 1) / 4 / 1
      {"hot spot, P = 1",
       params(1.0f, 0, 0, 0, 0),
       hot_spot,
       {0, 0.0f, 1.0f, 0.75f},
       {0, 0.0f, 1.25f, 0.75f / 4 * (2.0f + 16.0f / 9 - 1)}},
      // P = 1 + 0.5 + 0.2 + 0.4 (-0.5) + 0.8 (3 0.25 - 1) / 2 = 1.4
      {"hot spot, phase terms",
       params(1.0f, 0.5f, 0.2f, 0.4f, 0.8f),
       hot_spot,
       {0, 1.0f, 0.75f, 0.0f},
       {0, (2 * 1.4f + 3) / 4, 0.75f / 4 * (2 * 1.4f + 16.0f / 9 - 1), 0.0f}},
      // sun at the zenith, view at 60 degrees: g = g' = 60 degrees
      {"opposition peak",
       params(0.5f, 0, 0, 0, 0),
       sun_overhead,
       {0, 1.0f, 0.0f, 1.0f},
       {0, peak, 0.0f, peak}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bands sbrf{-7, -7, -7, -7};
    bool done = false;
    const outcome o = run(
        [&] { done = soil::soilbrf(3, c.dirs[0], c.dirs[1], c.dirs[2], c.dirs[3], c.albedo, sbrf, c.par); });
    ASSERT_FALSE(o.end);
    EXPECT_TRUE(done);
    EXPECT_EQ(o.out, "");  // cos g of 1 or just below it: no message
    EXPECT_EQ(sbrf[0], -7.0f);
    for (int b = 1; b <= 3; ++b) EXPECT_NEAR(sbrf[b], c.expected[b], 2e-4f * std::fabs(c.expected[b])) << b;
  }
  // an albedo of 0 gives exactly 0
  bands z{};
  ASSERT_TRUE(
      soil::soilbrf(3, 0.8f, 0.1f, 0.3f, 2.5f, bands{0, 0, 0, 0}, z, params(0.3f, 0.2f, 0.1f, 0.3f, 0.4f)));
  EXPECT_EQ(z, (bands{0, 0, 0, 0}));
}

TEST(SoilBrf, PhaseCosineOfMinusOneTakesTheModelsPi) {
  // sun and view just above opposite horizons: s1 = s2 = 1 in single
  // precision, so cos g = 1e-8 - 1 rounds to -1
  const float mu = 1e-4f;
  const float pi_f = 3.1415927f;
  const soil::cjmnd par = params(1e6f, 0, 0, 0, 0);
  bands sbrf{};
  const bands w{0, 1.0f, 1.0f, 1.0f};
  const outcome o = run([&] { ASSERT_TRUE(soil::soilbrf(3, mu, pi_f, mu, 0.0f, w, sbrf, par)); });
  EXPECT_EQ(o.out, " " + acos_message + "\n");
  // g = 3.1416 lies past pi, so tan(g / 2) is about -2.76e5 and B about 1.38;
  // with g = pi itself B would be about -0.05
  const double b = 1.0 / (1.0 + 1e-6 * std::tan(static_cast<double>(3.1416f) / 2.0));
  const double h = (1.0 + 2.0 * mu) / 1.0;
  const double expected = 0.25 * ((1.0 + b) + h * h - 1.0) / (2.0 * mu);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(sbrf[i], expected, 1e-4 * expected) << i;
}

TEST(SoilBrf, NoValueBelowTheHorizonAndFactorsOfOne) {
  const soil::cjmnd par = params(0.5f, 0.1f, 0.1f, 0.1f, 0.1f);
  const bands w{0, 0.3f, 0.6f, 0.9f};
  const bands lambert{0, 0.2f, 0.0f, 0.5f};
  for (const auto& [mup, mu] : {std::pair{0.0f, 0.0f}, std::pair{0.2f, -0.5f}}) {
    bands raw{-1, -1, -1, -1};
    EXPECT_FALSE(soil::soilbrf(3, mup, 0.0f, mu, 1.0f, w, raw, par));
    EXPECT_EQ(raw, (bands{-1, -1, -1, -1}));
    bands f{};
    soil::soil_factor(3, mup, 0.0f, mu, 1.0f, w, lambert, f, par);
    EXPECT_EQ(f, (bands{0, 1, 1, 1}));
  }
  // above the horizon: divided by the Lambertian reflectance where it is positive
  bands raw{}, f{};
  ASSERT_TRUE(soil::soilbrf(3, 0.9f, 0.0f, 0.6f, 1.0f, w, raw, par));
  soil::soil_factor(3, 0.9f, 0.0f, 0.6f, 1.0f, w, lambert, f, par);
  EXPECT_FLOAT_EQ(f[1], raw[1] / 0.2f);
  EXPECT_FLOAT_EQ(f[2], raw[2]);
  EXPECT_FLOAT_EQ(f[3], raw[3] / 0.5f);
}

TEST_F(SoilParameters, ReadsParametersAndAlbedosAcrossRecords) {
  std::ofstream("spara.in", std::ios::binary) << "0.06 0.3 0.1 -0.2 0.4 extra\r\n0.1 0.2\r\n1.0\r\n0.7\r\n";
  soil::cjmnd par;
  std::array<float, 100> asoil{};
  const outcome o = run([&] { soil::soil_brf(3, asoil, par); });
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(par.xpar, (std::array<float, 6>{0.0f, 0.06f, 0.3f, 0.1f, -0.2f, 0.4f}));
  EXPECT_EQ(asoil[0], 0.0f);
  EXPECT_EQ(asoil[1], 0.1f);
  EXPECT_EQ(asoil[2], 0.2f);
  EXPECT_EQ(asoil[3], 1.0f);
  EXPECT_EQ(asoil[4], 0.0f);
  EXPECT_EQ(o.out.rfind(" xpar = ", 0), 0u) << o.out;
  EXPECT_EQ(count_of(o.out, "\n"), 1u);
  EXPECT_NE(o.out.find("0.600000E-01"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("0.400000"), std::string::npos) << o.out;
}

TEST_F(SoilParameters, RefusedAndMissingInputs) {
  const struct {
    const char* text;
    int status;
  } cases[] = {
      {"0 0 0 0 0\n0.5 0.5\n", 1},      // no opposition peak width
      {"-0.1 0 0 0 0\n0.5 0.5\n", 1},   // negative width
      {"0.1 0 0 0 0\n0.5 1.5\n", 1},    // albedo above 1
      {"0.1 0 0 0 0\n-0.01 0.5\n", 1},  // albedo below 0
      {"0.1 0 0 0 0\n0.5\n", 255},      // one albedo short
      {"0.1 0 0 0 0\n0.0 1.0\n", 0},    // both ends of the albedo range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream("spara.in", std::ios::binary) << c.text;
    soil::cjmnd par;
    std::array<float, 100> asoil{};
    const outcome o = run([&] { soil::soil_brf(2, asoil, par); });
    if (c.status == 0) {
      EXPECT_FALSE(o.end);
      continue;
    }
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, c.status);
    EXPECT_NE(o.end->message.find("spara.in"), std::string::npos) << o.end->message;
  }
  std::filesystem::remove("spara.in");
  soil::cjmnd par;
  std::array<float, 100> asoil{};
  const outcome o = run([&] { soil::soil_brf(2, asoil, par); });
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->status, 255);
}
