/*
 * Tests the tiled product stage, sub_products, which writes scene and category files from
 * sub_sums, then releases the sun's element codes and the tables. The SubProducts fixture writes
 * optics.in, fills the sums with values encoding band, direction and category, and allocates
 * pic_sub_sun before each run so its release can be checked. Cases cover the byte layout and
 * albedo, direction counts, solar, thermal and broad bands, file names, an empty sensor.in, the
 * three product variants, and the hundredths each stage writes for band temperatures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"
#include "reflectance/directional_products.hpp"
#include "reflectance/product_stage.hpp"
#include "support/scratch.hpp"
#include "support/workfiles.hpp"

namespace {

namespace fs = std::filesystem;
using reflectance::product_variant;

std::string slurp(const std::string& name) { return support::slurp(name); }
std::vector<std::string> records(const std::string& name) { return support::file_records(name); }
using support::files_here;

// Sums of a tiled run: value 0.2 b + 0.01 d + 0.001 c in every slot, 200
// pixels per direction, 60 sunlit and 50 shaded per category.
class SubProducts : public support::scratch_dir_test {
 protected:
  void SetUp() override {
    scratch_dir_test::SetUp();
    // The name is padded to 40 characters like the view file name in the shared state.
    s.viewfile = textio::padded("viewbidir.dat", 40);
  }
  void sums(const std::vector<std::pair<float, float>>& deg, const std::vector<float>& wl,
            std::int32_t indexmax = 2) {
    const auto nb = static_cast<std::int32_t>(wl.size());
    const auto nn = static_cast<std::int32_t>(deg.size());
    // Wavelengths are written in nm, with -1 marking a broad band; 5000 and 10000 nm count as
    // thermal in the tests below.
    std::ofstream f("optics.in", std::ios::binary);
    f << " 2 " << nb << " 1.0\r\n wl";
    for (const float w : wl) f << " " << w;
    f << "\r\n";
    // make_sub_sums sizes the tables for nb bands, nn directions and categories 0..indexmax, and
    // indexmax is also stored on r itself.
    r = reflectance::make_sub_sums(nb, nn, indexmax);
    r.indexmax = indexmax;
    for (std::int32_t d = 1; d <= nn; ++d) {
      r.zenith[d] = math::rad(deg[d - 1].first);
      r.azimuth[d] = math::rad(deg[d - 1].second);
      // With 200 pixels per direction and 60 sunlit and 50 shaded per category, the fractions are
      // 0.3 and 0.25.
      r.fsum[d] = 200.0f;
      for (std::int32_t c = 0; c <= indexmax; ++c) {
        if (c > 0) {
          r.freas_at(d, c) = 60.0f;
          r.freau_at(d, c) = 50.0f;
        }
        // For example, band 1, direction 2, category 1 holds 0.2 + 0.02 + 0.001 = 0.221.
        for (std::int32_t b = 1; b <= nb; ++b)
          for (reflectance::refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd})
            (*t)(b, d, c) = 0.2 * b + 0.01 * d + 0.001 * c;
      }
    }
  }
  support::outcome products(bool single = false, product_variant v = product_variant::tiled) {
    // sub_products releases pic_sub_sun, so it is allocated with 16 entries before every run. v
    // selects the tiled, subleaf or gap_objects variant.
    s.pic_sub_sun.allocate(16, "test");
    return support::run([&] { reflectance::sub_products(s, r, single, v); });
  }

  state::sharedef s;
  reflectance::sub_sums r;
};

const std::vector<std::pair<float, float>> three = {{0.0f, 0.0f}, {30.0f, 90.0f}, {60.0f, 270.0f}};

TEST_F(SubProducts, SceneFileLayoutAndAlbedoByteForByte) {
  sums(three, {550.0f, 870.0f});
  r.tsum[1] = 0.5f;
  r.tsum[2] = 1.0f;
  r.f_nadir[1] = 0.1f;
  r.f_nadir[2] = 0.2f;
  r.ntsum = 2;
  // For direction 1, band 1 the BRF is 0.21 + 0.21 = 0.42. The band-1 albedo is 0.5 * 0.1 + 0.5 *
  // (pi * 0.5 / 2) = 0.05 + 0.3927 = 0.4427, and band 2 doubles it to 0.8854.
  const support::outcome o = products();
  ASSERT_FALSE(o.end) << o.end->message;
  const std::string lines[] = {"storing BRFs in \"brf*.dat\" & areal frac.", "in \"fari*.dat\" for cat. *",
                               "storing DRTs in \"drt*.dat\" & areal frac.", "in \"drts*.dat\" for cat. *",
                               "BRDF and DRT stored"};
  std::string want;
  // Every console line starts with one space.
  for (const std::string& l : lines) want += " " + l + "\n";
  EXPECT_EQ(o.out, want);
  // 0.5 f_nadir + 0.5 (Omega tsum / pi), Omega = pi^2 / 2
  EXPECT_EQ(slurp("BRF.dat"),
            "   3 directions\r\n"
            " zenith  azimuth  band=1->  2\r\n"
            "  0.00    0.00   0.4200E+00   0.8200E+00\r\n"
            " 30.00   90.00   0.4400E+00   0.8400E+00\r\n"
            " 60.00  270.00   0.4600E+00   0.8600E+00\r\n"
            "       Albedo=     0.4427E+00   0.8854E+00\r\n");
  EXPECT_EQ(slurp("fari02.dat"),
            "   3 directions\r\n"
            " zenith  azimuth   sunlit       shaded\r\n"
            "  0.00    0.00   0.3000E+00   0.2500E+00\r\n"
            " 30.00   90.00   0.3000E+00   0.2500E+00\r\n"
            " 60.00  270.00   0.3000E+00   0.2500E+00\r\n");
  // Record 3 is direction 2: 0.2 + 0.02 + 0.001 = 0.221 in band 1 and 0.421 in band 2, sunlit and
  // shaded alike.
  EXPECT_EQ(records("rmse01.dat")[3], " 30.00   90.00   0.2210E+00   0.2210E+00   0.4210E+00   0.4210E+00");
  // the sun's element codes and the tables are released
  EXPECT_TRUE(s.pic_sub_sun.empty());
  EXPECT_TRUE(r.brflit.v.empty());
  EXPECT_TRUE(r.eshd.v.empty());
}

TEST_F(SubProducts, AlbedoRowWithoutNadirDirection) {
  // the hemispheric sum over the two directions summed into it: pi^2/2 * 0.4 / pi
  sums({{30.0f, 0.0f}, {60.0f, 0.0f}}, {550.0f});
  r.tsum[1] = 0.4f;
  r.ntsum = 2;
  // No direction lies at zenith 0, so f_nadir is not averaged in.
  ASSERT_FALSE(products().end);
  EXPECT_EQ(records("BRF.dat").back(), "       Albedo=     0.6283E+00");
}

TEST_F(SubProducts, DirectionCounts) {
  const struct {
    std::vector<std::pair<float, float>> dirs;
    std::size_t brf_records;
  } cases[] = {{{}, 2}, {{{20.0f, 0.0f}}, 3}, {three, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dirs.size());
    // Emptying the directory keeps a previous case's files from satisfying the checks.
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    // no direction met a category: no category file
    sums(c.dirs, {500.0f, 10000.0f}, c.dirs.empty() ? 0 : 1);
    ASSERT_FALSE(products().end);
    EXPECT_EQ(records("BRF.dat").size(), c.brf_records);
    // 10000 nm is thermal, so drt_multi has three header records and one per direction; its header
    // shows band 2 alone.
    EXPECT_EQ(records("drt_multi.dat").size(), 3 + c.dirs.size());
    EXPECT_EQ(fs::exists("brf01.dat"), !c.dirs.empty());
  }
  EXPECT_EQ(records("drt_multi.dat")[2], " zenith  azimuth  band=  2->  2");
}

// Planck exitance per micrometre at wavelength wl (nm) and temperature t (K).
double planck(double wl, double t) {
  const double l = wl * 1e-9;
  // These are the constants the tiled stage uses, the same pair as the float steps in
  // TiledConstants below.
  return 3.741920e-22 / std::pow(l, 5) / (std::exp(0.01438849 / (l * t)) - 1.0);
}

TEST_F(SubProducts, SolarThermalAndBroadBands) {
  // Band 1 is solar at 500 nm, band 2 is thermal at 10 um and band 3 is the broad band.
  sums({{0.0f, 0.0f}, {30.0f, 90.0f}}, {500.0f, 10000.0f, -1.0f});
  // scene values of 300 K in bands 2 and 3; category 1 holds all of band 3
  for (std::int32_t d = 1; d <= 2; ++d) {
    r.brflit(2, d, 0) = planck(10000.0, 300.0);
    r.brfshd(2, d, 0) = 0.0;
    r.brflit(3, d, 0) = 5.67e-8 * std::pow(300.0, 4);
    r.brfshd(3, d, 0) = 0.0;
    // Each category share is exitance times areal fraction: 60/200 sunlit at 300 K and 50/200
    // shaded at 290 K. Dividing back gives 26.85 and 16.85.
    r.brflit(3, d, 1) = 5.67e-8 * std::pow(300.0, 4) * r.freas_at(d, 1) / r.fsum[d];
    r.brfshd(3, d, 1) = 5.67e-8 * std::pow(290.0, 4) * r.freau_at(d, 1) / r.fsum[d];
  }
  ASSERT_FALSE(products().end);
  // Only band 1 is solar, so the scene and category BRF headers show band 1 to 1.
  EXPECT_EQ(records("BRF.dat")[1], " zenith  azimuth  band=1->  1");
  EXPECT_EQ(records("brf01.dat")[1], " zenith   azimuth (sunlit, shaded)(wv 1->  1)");
  const std::vector<std::string> drt = records("drt_multi.dat");
  ASSERT_EQ(drt.size(), 5u);
  EXPECT_EQ(drt[0], "  Directional Brightness Temperature");
  EXPECT_EQ(drt[1], "   2 directions  2 bands");
  // drt[4] is direction 2. Fields are read by whitespace: the angles, then exitance and
  // temperature for each band.
  std::istringstream row(drt[4]);
  double zen, azi, e2, t2, e3, t3;
  row >> zen >> azi >> e2 >> t2 >> e3 >> t3;
  EXPECT_NEAR(t2, 26.85, 0.02);  // Planck
  EXPECT_NEAR(t3, 26.85, 0.02);  // Stefan-Boltzmann
  // per category: the sunlit and shaded temperatures of the broad band
  std::istringstream cat(records("drt01.dat")[2]);
  double lit, shd;
  cat >> zen >> azi >> lit >> shd;
  EXPECT_NEAR(lit, 26.85, 0.05);
  EXPECT_NEAR(shd, 16.85, 0.05);
  EXPECT_TRUE(fs::exists("drt02.dat"));
}

TEST_F(SubProducts, FileNames) {
  const struct {
    bool single;
    const char* viewfile;
    std::set<std::string> files;
  } cases[] = {
      {false,
       "viewbidir.dat",
       {"BRF.dat", "brf07.dat", "refl07.dat", "rmse07.dat", "fari07.dat", "brf12.dat", "fari12.dat"}},
      {true,
       "viewbidir.dat",
       {"brf_single.dat", "brf_sgl_07.dat", "refl_sgl_07.dat", "rmse_sgl_07.dat", "fari_sgl_07.dat",
        "brf_sgl_12.dat", "fari_sgl_12.dat"}},
      {false, "view.dat", {"BRF", "brf07.dat", "fari12.dat"}},
      {false, "viewbidir_north.dat", {"BRF_north.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.viewfile);
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    s.viewfile = textio::padded(c.viewfile, 40);
    // With twelve categories the names take two digits, as in 07 and 12. A single solar band gives
    // no drt files.
    sums(three, {550.0f}, 12);
    ASSERT_FALSE(products(c.single).end);
    const std::set<std::string> here = files_here();
    for (const std::string& f : c.files) EXPECT_TRUE(here.count(f)) << f;
    // The total is 50 files, which also shows that no drt file is written.
    EXPECT_EQ(here.size(), 1 + 1 + 4 * 12u);  // optics.in, the scene file, four files per category
  }
}

TEST_F(SubProducts, SensorFileWithoutBands) {
  sums(three, {550.0f, 10000.0f});
  // With zero sensor bands the run reports "BRDF and DRT done" instead of "stored" and writes no
  // DBT file.
  std::ofstream("sensor.in", std::ios::binary) << " 0\r\n";
  const support::outcome o = products();
  ASSERT_FALSE(o.end);
  EXPECT_NE(o.out.find(" BRDF and DRT done\n"), std::string::npos);
  EXPECT_EQ(o.out.find("BRDF and DRT stored"), std::string::npos);
  EXPECT_FALSE(fs::exists("DBT1.dat"));
}

TEST_F(SubProducts, VariantsWithoutSolarBand) {
  const struct {
    product_variant v;
    bool written;
    const char* last;
  } cases[] = {
      {product_variant::tiled, true, " BRDF and DRT stored"},
      {product_variant::subleaf, true, " BRDF and DRT stored"},
      {product_variant::gap_objects, false, " deallocate fsubarea done."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    // Both bands are thermal, so there is no solar band and no BRF.dat.
    sums(three, {5000.0f, 10000.0f});
    const support::outcome o = products(false, c.v);
    ASSERT_FALSE(o.end);
    EXPECT_EQ(fs::exists("drt_multi.dat"), c.written);
    EXPECT_FALSE(fs::exists("BRF.dat"));
    // Every variant still prints the BRF storing line first.
    EXPECT_EQ(o.out.find(" storing BRFs in \"brf*.dat\" & areal frac.\n"), 0u);
    EXPECT_EQ(o.out.find("storing DRTs") != std::string::npos, c.written);
    // Searching back from before the final newline isolates the last console line.
    EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1), std::string(c.last) + "\n");
  }
}

// 5.0201 per micrometre at 10 um lies where the temperatures of the two sets
// of radiation constants round apart, both by the inverse of Planck's law
// and by the sensor band's Newton iteration: the tiled stage writes its own
// digits, the whole-scene stage its own.
TEST_F(SubProducts, BandTemperatureDigitsOfEachStage) {
  // The setup has one direction, one thermal band at 10 um and one category.
  sums({{30.0f, 90.0f}}, {10000.0f}, 1);
  std::ofstream("sensor.in", std::ios::binary) << " 1\r\n 10000 1.0\r\n 0 0\r\n";
  r.brflit(1, 1, 0) = 5.0201f;
  r.brfshd(1, 1, 0) = 0.0;
  // product_data for the whole-scene writer is built from the same sums. This run must come before
  // sub_products, because that call releases r's tables.
  reflectance::product_data d;
  d.viewfile = s.viewfile;
  d.nb = r.nb;
  d.nn = r.nn;
  d.zenith = r.zenith;
  d.azimuth = r.azimuth;
  reflectance::bind_tables(d, r);
  d.tsum = r.tsum;
  d.indexmax = r.indexmax;
  ASSERT_FALSE(support::run([&] { reflectance::write_products(d, reflectance::product_rules{}); }).end);
  // The whole-scene stage writes -55.65 in drt_multi and -55.64 from the sensor band's solve in
  // DBT1, and the tiled run below swaps the two.
  EXPECT_EQ(records("drt_multi.dat")[3], " 30.00   90.00   0.5020E+01       -55.65");
  EXPECT_EQ(records("DBT1.dat")[3], " 30.00   90.00   0.5020E+01       -55.64");
  ASSERT_FALSE(products().end);
  EXPECT_EQ(records("drt_multi.dat")[3], " 30.00   90.00   0.5020E+01       -55.64");
  EXPECT_EQ(records("DBT1.dat")[3], " 30.00   90.00   0.5020E+01       -55.65");
}

TEST(TiledConstants, BandTemperatureOfTheTiledDigits) {
  // inverse Planck at 10 um with the tiled driver's constants, in single precision
  const float e = static_cast<float>(planck(10000.0, 300.0));
  const float l = 10000.0f * 1e-9f;
  // The float steps are c1 / l^5, divided by e converted from per micrometre to per metre, then
  // ln(x + 1) and c2 / (l x), less 273.15 for Celsius.
  float x = 3.741920e-16f / (l * l * l * l * l);
  x = x / (e * 1e6f);
  x = std::log(x + 1.0f);
  const float want = 0.01438849f / (l * x) - 273.15f;
  // brightness with tiled_constants must reproduce these float steps exactly, not just within a
  // tolerance.
  EXPECT_EQ(reflectance::brightness(e, 10000.0f, reflectance::tiled_constants), want);
  EXPECT_NEAR(want, 26.85f, 0.01f);
}

}  // namespace
