/*
 * Tests the whole-scene directional product writer and its helpers: the fixed-width bidirectional
 * file layout, the inversion of Planck and Stefan-Boltzmann exitance into brightness temperatures,
 * the Newton solve for a sensor band, and the set of files write_products leaves in a scratch
 * directory. The Products fixture fills 1-based direction arrays and running-mean sums with values
 * that encode band, direction and category, so every expected number can be traced by hand.
 * SensorBands adds five thermal bands and writes sensor.in. Each product run goes through
 * support::run, whose outcome holds the console text and, when the run ends early, its status and
 * message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"
#include "reflectance/accumulation.hpp"
#include "reflectance/directional_products.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "support/scratch.hpp"
#include "support/workfiles.hpp"

namespace {

namespace fs = std::filesystem;
using state::sharedef;

// These wrappers read a file in the scratch directory by name: slurp returns it whole, and records
// returns its records without line ends, which the record-count checks rely on.
std::string slurp(const std::string& name) { return support::slurp(name); }
std::vector<std::string> records(const std::string& name) { return support::file_records(name); }
using support::files_here;

// Planck exitance per micrometre at wavelength wl (nm) and temperature t (K).
double planck(double wl, double t) {
  // wl arrives in nanometres, and scaling by 1e-9 gives the metres the constants expect.
  const double l = wl * 1e-9;
  // The two constants are the radiation constants. The first carries an extra factor of 1e-6, so
  // the result is per micrometre like the band values the products store; the float steps in the
  // tiled-constants test make the same conversion with 1e6.
  return 3.7419202e-22 / std::pow(l, 5) / (std::exp(0.014388489 / (l * t)) - 1.0);
}

TEST(Bisave, LayoutByteForByte) {
  // Two bands of two directions, with the band varying fastest: direction 1 holds 0.5 for band 1
  // and 1.25e-3 for band 2. Each row interleaves sunlit and shaded values band by band.
  const std::vector<double> lit = {0.5, 1.25e-3, 0.0, -2.0};  // (b, k): b = 1..2, k = 1..2
  const std::vector<double> shd = {0.1, 12346.0, 0.25, 3.0};
  // Element 0 of each angle array is unused because directions are numbered from 1. The two
  // directions are 30/90 and 5.5/-180 degrees.
  const std::vector<float> zen = {0.0f, math::rad(30.0f), math::rad(5.5f)};
  const std::vector<float> azi = {0.0f, math::rad(90.0f), math::rad(-180.0f)};
  const std::string path = (fs::temp_directory_path() / "canopy-bisave-layout.dat").string();
  // From these counts the file header shows two directions and bands 1 to 2, and the call must
  // report success before the bytes are compared.
  ASSERT_TRUE(reflectance::bisave(path, 2, {lit.data(), 2}, {shd.data(), 2}, zen, azi, 2));
  // Each row prints the angles in degrees, then four-digit E values, so 12346 rounds to
  // 0.1235E+05. An azimuth of -180 does not fit its field and shows as asterisks. Every record
  // ends in CRLF.
  EXPECT_EQ(slurp(path),
            "   2 directions\r\n"
            " zenith   azimuth (sunlit, shaded)(wv 1->  2)\r\n"
            " 30.00   90.00   0.5000E+00   0.1000E+00   0.1250E-02   0.1235E+05\r\n"
            "  5.50  ******   0.0000E+00   0.2500E+00  -0.2000E+01   0.3000E+01\r\n");
  fs::remove(path);
}

TEST(Brightness, InvertsPlanckAndStefanBoltzmann) {
  // Each case gives an exitance, its wavelength in nm and the expected temperature in Celsius. A
  // wavelength of -1 selects the broad band, which is inverted through Stefan-Boltzmann, and 300 K
  // shows as 26.85.
  const struct {
    float e, wl, want;
  } cases[] = {
      {static_cast<float>(planck(10000.0, 300.0)), 10000.0f, 26.85f},  // per micrometre
      {static_cast<float>(planck(4000.0, 350.0)), 4000.0f, 76.85f},
      {static_cast<float>(5.67e-8 * std::pow(300.0, 4)), -1.0f, 26.85f},
      {0.0f, 10000.0f, -273.15f},  // nothing emitted
  };
  // Zero exitance maps to absolute zero, -273.15. The wavelength is streamed on failure to name
  // the case.
  for (const auto& c : cases) EXPECT_NEAR(reflectance::brightness(c.e, c.wl), c.want, 0.02f) << c.wl;
}

TEST(Newton, SettlesFromThreeHundredTwentyKelvin) {
  // These wavelengths are in metres, unlike the nanometres brightness takes. The weights sum to
  // the 2.0 passed to the solve.
  const std::vector<float> wl = {8e-6f, 10e-6f, 12e-6f};
  const std::vector<float> w = {0.5f, 1.0f, 0.5f};
  for (const double t : {250.0, 300.0, 330.0}) {
    // The target is the weighted mean exitance at t, so the solve must return t for targets below,
    // near and above its 320 K start.
    const double l = (0.5 * planck(8000, t) + planck(10000, t) + 0.5 * planck(12000, t)) / 2.0;
    float got = 0.0f;
    ASSERT_FALSE(support::run([&] {
                   // The final argument is the sensor band number, which appears in the error
                   // message checked below.
                   got = reflectance::newton_temperature(wl, w, 2.0f, static_cast<float>(l), 1);
                 }).end);
    EXPECT_NEAR(got, t, 0.01) << t;
  }
  // an exitance no temperature gives
  const support::outcome o = support::run([&] { reflectance::newton_temperature(wl, w, 2.0f, -1.0f, 7); });
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->status, 1);
  EXPECT_NE(o.end->message.find("sensor.in, sensor band 7"), std::string::npos) << o.end->message;
}

// The products of crafted running means: three directions, two categories.
class Products : public support::scratch_dir_test {
 protected:
  // The view file name is padded to 40 characters, as the shared state stores it, and every test
  // starts with three directions.
  void SetUp() override {
    scratch_dir_test::SetUp();
    s.viewfile = textio::padded("viewbidir.dat", 40);
    directions({{0.0f, 0.0f}, {30.0f, 90.0f}, {60.0f, 270.0f}});
  }
  void directions(const std::vector<std::pair<float, float>>& deg) {
    in.nn = static_cast<std::int32_t>(deg.size());
    // The arrays hold 2001 slots so indices 1 to nn are valid, and slot 0 stays zero. Directions
    // are given in degrees and stored in radians.
    in.zenith.assign(2001, 0.0f);
    in.azimuth.assign(2001, 0.0f);
    for (std::int32_t d = 1; d <= in.nn; ++d) {
      in.zenith[d] = math::rad(deg[d - 1].first);
      in.azimuth[d] = math::rad(deg[d - 1].second);
    }
  }
  // "optics.in" with these wavelengths; sums with running means of value
  // 0.1 b + 0.01 d (+ 0.001 c) in every slot, pixels 100 per direction.
  void bands(const std::vector<float>& wl) {
    const auto nb = static_cast<std::int32_t>(wl.size());
    std::ofstream f("optics.in", std::ios::binary);
    // The band wavelengths that decide which bands are solar, thermal or broad (-1) are written to
    // this file; in carries only their count.
    f << " 2 " << nb << " 1.0\r\n wl";
    for (const float w : wl) f << " " << w;
    f << "\r\n";
    in.nb = nb;
    in.indexmax = 2;
    // make_refl_sums sizes the tables for nb bands, nn directions and categories 0..2. Calling
    // bands again replaces earlier sums, so tests set tsum, f_nadir and ntsum after it.
    r = reflectance::make_refl_sums(nb, in.nn, 2);
    for (std::int32_t d = 1; d <= in.nn; ++d) {
      // Every direction counts 100 pixels. Categories 1 and 2 have 30 sunlit and 20 shaded pixels,
      // giving areal fractions of 0.3 and 0.2. Category 0, the scene, gets no counts of its own.
      r.fsum[d] = 100.0f;
      for (std::int32_t c = 0; c <= 2; ++c) {
        if (c > 0) {
          r.freas_at(d, c) = 30.0f;
          r.freau_at(d, c) = 20.0f;
        }
        // All six tables get the same value per slot. For example, band 2, direction 3, category 1
        // gives 0.2 + 0.03 + 0.001 = 0.231, so any printed number names the slot it came from.
        for (std::int32_t b = 1; b <= nb; ++b)
          for (reflectance::refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd})
            (*t)(b, d, c) = 0.1 * b + 0.01 * d + 0.001 * c;
      }
    }
  }
  support::outcome products(bool single = false) {
    // The run captures console output and any early end. Setting single switches to the _single
    // and _sgl_ file names.
    return support::run([&] { reflectance::write_products(s, in, r, single); });
  }

  sharedef s;
  reflectance::bidir_inputs in;
  reflectance::refl_sums r;
};

TEST_F(Products, SceneBrfAndCategoryFilesOfTheSolarBands) {
  // Both bands are solar and no thermal or broad band exists, so no drt file is expected, though
  // the DRT console lines still appear.
  bands({550.0f, 870.0f});
  in.tsum[1] = 0.4f;
  in.tsum[2] = 0.8f;
  r.f_nadir[1] = 0.2f;
  r.f_nadir[2] = 0.3f;
  // The scene BRF is sunlit plus shaded for category 0: for direction 1, band 1 this is 0.11 +
  // 0.11 = 0.22. The band-1 albedo is 0.5 * 0.2 + 0.5 * (pi^2/2 * 0.4 / pi) = 0.1 + 0.3142 =
  // 0.4142.
  const support::outcome o = products();
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_EQ(o.out,
            " storing BRFs in \"brf*.dat\" & areal frac.\n in \"fari*.dat\" for cat. *\n"
            " storing DRTs in \"drt*.dat\" & areal frac.\n in \"drts*.dat\" for cat. *\n"
            " BRDF and DRT stored\n");
  // half the scaled hemispheric sum and half the nadir BRF, Omega = pi^2 / 2
  EXPECT_EQ(slurp("BRF.dat"),
            "   3 directions\r\n"
            " zenith  azimuth  band=1->  2\r\n"
            "  0.00    0.00   0.2200E+00   0.4200E+00\r\n"
            " 30.00   90.00   0.2400E+00   0.4400E+00\r\n"
            " 60.00  270.00   0.2600E+00   0.4600E+00\r\n"
            "       Albedo=     0.4142E+00   0.7783E+00\r\n");
  // Record 2 is direction 1 of category 2: 0.1 + 0.01 + 0.002 = 0.112 sunlit and shaded in band 1,
  // and 0.212 in band 2.
  EXPECT_EQ(records("brf02.dat")[2], "  0.00    0.00   0.1120E+00   0.1120E+00   0.2120E+00   0.2120E+00");
  EXPECT_EQ(records("refl01.dat")[1], " zenith   azimuth (sunlit, shaded)(wv 1->  2)");
  // The fractions are the category's pixel counts over the direction's 100: 30/100 sunlit and
  // 20/100 shaded.
  EXPECT_EQ(slurp("fari01.dat"),
            "   3 directions\r\n"
            " zenith  azimuth   sunlit       shaded\r\n"
            "  0.00    0.00   0.3000E+00   0.2000E+00\r\n"
            " 30.00   90.00   0.3000E+00   0.2000E+00\r\n"
            " 60.00  270.00   0.3000E+00   0.2000E+00\r\n");
  // The writer produces the scene file plus four files per category; optics.in is the fixture's
  // own input.
  const std::set<std::string> want = {"optics.in",  "BRF.dat",    "brf01.dat",  "brf02.dat",  "refl01.dat",
                                      "refl02.dat", "rmse01.dat", "rmse02.dat", "fari01.dat", "fari02.dat"};
  EXPECT_EQ(files_here(), want);
}

TEST_F(Products, AlbedoRow) {
  const struct {
    std::vector<std::pair<float, float>> dirs;
    float nadir;
    std::int32_t ntsum;
    std::string row;  // empty: no row
  } cases[] = {
      {{{30.0f, 0.0f}}, 0.0f, 1, ""},                              // one direction
      {{{30.0f, 0.0f}, {60.0f, 0.0f}}, 0.0f, 2, "   0.6283E+00"},  // pi^2/2 * 0.4 / pi
      {{{0.0f, 0.0f}, {30.0f, 0.0f}, {60.0f, 0.0f}}, 0.2f, 2, "   0.4142E+00"},
      {{{30.0f, 0.0f}, {60.0f, 0.0f}}, 0.0f, 0, "   0.0000E+00"},  // nothing summed ("-para")
  };
  // A single direction gets no albedo row. Without a zenith-0 direction the row is the hemispheric
  // term alone, 0.6283. With one, f_nadir 0.2 is averaged in to give 0.4142. An ntsum of 0 gives
  // 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dirs.size());
    directions(c.dirs);
    bands({550.0f});
    in.tsum[1] = 0.4f;
    r.f_nadir[1] = c.nadir;
    r.ntsum = c.ntsum;
    ASSERT_FALSE(products().end);
    const std::vector<std::string> rec = records("BRF.dat");
    if (c.row.empty()) {
      EXPECT_EQ(rec.size(), 3u);
    } else {
      // The three extra records are the two header lines and the albedo row.
      ASSERT_EQ(rec.size(), c.dirs.size() + 3);
      EXPECT_EQ(rec.back(), "       Albedo=  " + c.row);  // A14, 2X
    }
  }
}

// A selector ("-para") that computed one direction of several: the albedo
// row keeps its place and holds 0, and a line says why; a selector of the
// only direction computed them all.
TEST_F(Products, AlbedoRowOfASelectorRun) {
  const struct {
    std::int32_t ndir, nn;
    std::string row;
    bool line;
  } cases[] = {
      {2, 3, "   0.0000E+00", true},
      {0, 3, "   0.6283E+00", false},
      {1, 1, "", false},
  };
  // An ndir of 2 out of 3 directions writes the row as 0 and prints the explaining line. An ndir
  // of 0 computes all directions: with tsum 0.6 and ntsum 3 the row matches the two-direction
  // value 0.6283, since tsum/ntsum is 0.2 in both. A lone direction gets no row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ndir);
    directions(c.nn == 1 ? std::vector<std::pair<float, float>>{{30.0f, 0.0f}}
                         : std::vector<std::pair<float, float>>{{30.0f, 0.0f}, {60.0f, 0.0f}, {45.0f, 0.0f}});
    bands({550.0f});
    // s.ndir names the one direction a selector run computed; 0 means every direction was
    // computed.
    s.ndir = c.ndir;
    in.tsum[1] = 0.6f;
    r.ntsum = 3;
    const support::outcome o = products();
    ASSERT_FALSE(o.end);
    const std::vector<std::string> rec = records("BRF.dat");
    // The file holds two header records, one per direction, and one more when an albedo row is
    // expected.
    ASSERT_EQ(rec.size(), static_cast<std::size_t>(c.nn) + (c.row.empty() ? 2 : 3));
    if (!c.row.empty()) {
      EXPECT_EQ(rec.back(), "       Albedo=  " + c.row);
    }
    const bool said =
        o.out.find("    >>Albedo= row written as 0: only direction 2 of 3 was computed (-para)\n") !=
        std::string::npos;
    EXPECT_EQ(said, c.line) << o.out;
  }
}

TEST_F(Products, SceneBrfNameFromTheViewFile) {
  const struct {
    std::string view;
    bool single;
    std::string name;
  } cases[] = {
      {"viewbidir.dat", false, "BRF.dat"},
      {"view.dat", false, "BRF"},
      {"viewbidir_sun30.dat", false, "BRF_sun30.dat"},
      {"viewbidir.dat", true, "brf_single.dat"},
  };
  // viewbidir.dat gives BRF.dat, view.dat gives BRF with no extension, a suffix after viewbidir
  // carries over, and single takes its name from neither.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    s.viewfile = textio::padded(c.view, 40);
    bands({550.0f});
    ASSERT_FALSE(products(c.single).end);
    EXPECT_TRUE(fs::exists(c.name));
    // Removing the file keeps a leftover from satisfying the next case's existence check.
    fs::remove(c.name);
  }
  // a name that would leave the working directory
  s.viewfile = textio::padded("views/abc/d.dat", 40);
  const support::outcome o = products();
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->status, 1);
  EXPECT_NE(o.end->message.find("BRF/d.dat"), std::string::npos) << o.end->message;
  // refused as soon as the view file is read, before any direction; a run
  // with "single" takes no name from it
  fs::create_directories("views/abc");
  // The view file itself is readable and holds one direction, so the refusal rests on its name
  // alone.
  std::ofstream("views/abc/d.dat", std::ios::binary) << " 0 0 m\r\n 1\r\n 30 90\r\n";
  // read_view_records ends the run before printing anything, as the empty output shows.
  const support::outcome v =
      support::run([] { reflectance::read_view_records("views/abc/d.dat", "n", false); });
  ASSERT_TRUE(v.end);
  EXPECT_EQ(v.end->message, "\"BRF/d.dat\" (from the view file name) is not a plain file name");
  EXPECT_EQ(v.out, "");
  // With single set, no name is derived from the view file, so the same file is accepted.
  const support::outcome w =
      support::run([] { reflectance::read_view_records("views/abc/d.dat", "n", true); });
  EXPECT_FALSE(w.end);
}

TEST_F(Products, BandSplitsAndSingleNames) {
  const struct {
    std::vector<float> wl;
    bool single;
    std::set<std::string> files;
  } cases[] = {
      {{550.0f, 870.0f},
       true,
       {"brf_single.dat", "brf_sgl_01.dat", "brf_sgl_02.dat", "refl_sgl_01.dat", "refl_sgl_02.dat",
        "rmse_sgl_01.dat", "rmse_sgl_02.dat", "fari_sgl_01.dat", "fari_sgl_02.dat"}},
      {{3000.0f, 10000.0f}, false, {"drt_multi.dat"}},  // thermal only
      {{10000.0f, -1.0f}, true, {"drt_single.dat", "drt01.dat", "drt02.dat"}},
      {{550.0f, -1.0f},
       false,  // a broad band right after the solar bands ends them, as a band of 3000 nm does
       {"BRF.dat", "brf01.dat", "brf02.dat", "refl01.dat", "refl02.dat", "rmse01.dat", "rmse02.dat",
        "fari01.dat", "fari02.dat", "drt_multi.dat", "drt01.dat", "drt02.dat"}},
      {{550.0f, 10000.0f, -1.0f},
       false,
       {"BRF.dat", "brf01.dat", "brf02.dat", "refl01.dat", "refl02.dat", "rmse01.dat", "rmse02.dat",
        "fari01.dat", "fari02.dat", "drt_multi.dat", "drt01.dat", "drt02.dat"}},
  };
  // Bands of 3000 nm and above count as thermal and give only drt_multi. A -1 broad band adds one
  // drt file per category. Solar bands give the scene BRF and four files per category.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wl[0]);
    // The clear also removes optics.in, which bands writes again.
    for (const std::string& f : files_here()) fs::remove(f);
    bands(c.wl);
    ASSERT_FALSE(products(c.single).end);
    std::set<std::string> want = c.files;
    want.insert("optics.in");
    EXPECT_EQ(files_here(), want);
  }
}

TEST_F(Products, ThermalTemperatures) {
  // Band 1 is solar, band 2 is thermal at 10 um and band 3 is the broad band.
  bands({550.0f, 10000.0f, -1.0f});
  // scene: band 2 the Planck exitance of 300 K, band 3 sigma 310^4 (split in halves)
  const double e2 = planck(10000.0, 300.0);
  const double e3 = 5.67e-8 * std::pow(310.0, 4);
  for (std::int32_t d = 1; d <= 3; ++d) {
    // The scene exitance is sunlit plus shaded, so each half carries e/2.
    r.brflit(2, d, 0) = r.brfshd(2, d, 0) = e2 / 2;
    r.brflit(3, d, 0) = r.brfshd(3, d, 0) = e3 / 2;
  }
  // category 1: sunlit exitance share 0.3 of sigma 290^4; no shaded pixels in direction 2
  r.brflit(3, 1, 1) = 0.3 * 5.67e-8 * std::pow(290.0, 4);
  // With no shaded pixels in direction 2, the shaded exitance of category 1 counts as 0.
  r.freau_at(2, 1) = 0.0f;
  ASSERT_FALSE(products().end);
  const std::vector<std::string> drt = records("drt_multi.dat");
  // The file has three header records and three directions.
  ASSERT_EQ(drt.size(), 6u);
  EXPECT_EQ(drt[0], "  Directional Brightness Temperature");
  EXPECT_EQ(drt[1], "   3 directions  2 bands");
  EXPECT_EQ(drt[2], " zenith  azimuth  band=  2->  3");
  // Each row has 14 characters of angles, then 26 per band: a 13-character exitance followed by a
  // 13-character temperature. That puts band 2's temperature at 27 and band 3's at 53.
  EXPECT_EQ(drt[3].substr(0, 14), "  0.00    0.00");
  EXPECT_NEAR(std::stod(drt[3].substr(27, 13)), 26.85, 0.02);
  EXPECT_NEAR(std::stod(drt[3].substr(53, 13)), 36.85, 0.02);
  EXPECT_EQ(drt[3].size(), 14u + 2 * 26);

  // Category files carry only the broad band, hence "wv 1-> 1".
  const std::vector<std::string> cat = records("drt01.dat");
  ASSERT_EQ(cat.size(), 5u);
  EXPECT_EQ(cat[1], " zenith   azimuth (sunlit, shaded)(wv 1->  1)");
  // sunlit E = 0.3 sigma 290^4 * 100 / 30
  const double t = std::pow(0.3 * std::pow(290.0, 4) * 100 / 30, 0.25) - 273.15;
  // Column 14 holds the sunlit temperature of direction 1.
  EXPECT_NEAR(std::stod(cat[2].substr(14, 13)), t, 0.01);
  // Direction 2's shaded exitance of 0 prints absolute zero as -0.2731E+03.
  EXPECT_EQ(cat[3].substr(27, 13), "  -0.2731E+03");  // no shaded pixels: exitance 0
}

TEST_F(Products, DirectionsNotComputedAreZero) {
  bands({550.0f});
  // Fresh sums leave every count and value at 0. Such a direction prints 0 fractions and 0 BRF
  // rather than ending the run.
  r = reflectance::make_refl_sums(1, 3, 2);  // nothing accumulated ("-para" of another direction)
  ASSERT_FALSE(products().end);
  EXPECT_EQ(records("fari01.dat")[3], " 30.00   90.00   0.0000E+00   0.0000E+00");
  EXPECT_EQ(records("BRF.dat")[3], " 30.00   90.00   0.0000E+00");
}

TEST_F(Products, NonFiniteResultsEndTheRunAfterWriting) {
  bands({550.0f});
  // After one NaN in band 1 of scene direction 2, BRF.dat is still written, then the run ends with
  // status 1 naming that file.
  r.brflit(1, 2, 0) = std::numeric_limits<double>::quiet_NaN();
  const support::outcome o = products();
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->status, 1);
  EXPECT_NE(o.end->message.find("BRF.dat"), std::string::npos);
  EXPECT_TRUE(fs::exists("BRF.dat"));
}

// Bands 1..6: one solar, then thermal bands of 3500, 8000, 10000, 12000 and 14000 nm.
class SensorBands : public Products {
 protected:
  void SetUp() override {
    Products::SetUp();
    thermal();
  }
  void thermal() {
    // 3500 nm lies above 3000 nm, so bands 2 to 6 are all thermal model bands.
    bands({550.0f, 3500.0f, 8000.0f, 10000.0f, 12000.0f, 14000.0f});
    // Zeroing the shaded tables makes the scene exitance of each thermal band equal brflit alone.
    for (std::int32_t b = 2; b <= 6; ++b)
      for (std::int32_t d = 1; d <= 3; ++d) r.brfshd(b, d, 0) = 0.0;
  }
  // sensor.in gives the number of sensor bands, then for each band rows of wavelength in nm and
  // weight, closed by a "0 0" row.
  void sensor(const std::string& text) { std::ofstream("sensor.in", std::ios::binary) << text; }
  // L of direction d from the record of a sensor-band file
  static double exitance(const std::string& rec) { return std::stod(rec.substr(14, 13)); }
};

TEST_F(SensorBands, RowsMatchModelBandsByPosition) {
  // 300 K at every thermal band
  for (std::int32_t b = 2; b <= 6; ++b) {
    // The index matches the band number, and entries 0 and 1 are unused.
    const double wl[] = {0, 0, 3500, 8000, 10000, 12000, 14000};
    for (std::int32_t d = 1; d <= 3; ++d) r.brflit(b, d, 0) = planck(wl[b], 300.0);
  }
  // One sensor band over 8000, 10000 and 12000 nm with weights 0.5, 1 and 0.5, falling on model
  // bands 3 to 5.
  sensor(" 1\r\n 8000 0.5\r\n 10000 1.0\r\n 12000 0.5\r\n 0 0\r\n");
  const support::outcome o = products();
  ASSERT_FALSE(o.end) << o.end->message;
  // With sensor bands present, the run reports "BRDF and DRT done" and writes one DBT file per
  // sensor band.
  EXPECT_NE(o.out.find(" BRDF and DRT done\n"), std::string::npos);
  const std::vector<std::string> rec = records("DBT1.dat");
  ASSERT_EQ(rec.size(), 6u);
  EXPECT_EQ(rec[0], "  Directional Brightness Temperature");
  EXPECT_EQ(rec[1], "   3 directions  1 broad band");
  EXPECT_EQ(rec[2], " zenith  azimuth band(nm)=[  8000.00,  12000.0]");
  // The exitance is the weighted sum divided by the weight total of 2. The Newton solve turns it
  // back into 300 K, shown as 26.85.
  const double l = (0.5 * planck(8000, 300) + planck(10000, 300) + 0.5 * planck(12000, 300)) / 2.0;
  EXPECT_NEAR(exitance(rec[4]), l, l * 1e-3);
  EXPECT_NEAR(std::stod(rec[4].substr(27, 13)), 26.85, 0.02);
}

TEST_F(SensorBands, LongFilterKeepsTheRangeAndItsTailIsTheNextBand) {
  for (std::int32_t b = 2; b <= 6; ++b)
    for (std::int32_t d = 1; d <= 3; ++d) r.brflit(b, d, 0) = 100.0 * b;
  // Band 1's two rows, 8000 and 12000, fall by their order on model bands 3 and 4. Band 5 lies
  // inside the range and gets weight 0.
  std::string text = " 3\r\n 8000 1\r\n 12000 1\r\n 0 0\r\n";
  for (int i = 0; i < 200; ++i) text += " 9000 2\r\n";  // band 2: no zero row within 200
  text += " 10000 1\r\n 12000 3\r\n 0 0\r\n";           // band 3
  sensor(text);
  const support::outcome o = products();
  ASSERT_FALSE(o.end) << o.end->message;
  // band 1: bands 3..5, weights 1, 1, 0
  EXPECT_NEAR(exitance(records("DBT1.dat")[3]), (300.0 + 400.0) / 2, 1e-3);
  // band 2: the range of band 1, weights 2, 2, 2
  EXPECT_NEAR(exitance(records("DBT2.dat")[3]), (300.0 + 400.0 + 500.0) / 3, 1e-3);
  // Band 2's header shows the range its own rows name, even though its mean covers bands 3 to 5.
  EXPECT_EQ(records("DBT2.dat")[2], " zenith  azimuth band(nm)=[  9000.00,  9000.00]");
  // band 3: bands 4..5, weights 1, 3
  EXPECT_NEAR(exitance(records("DBT3.dat")[3]), (400.0 + 3 * 500.0) / 4, 1e-3);
}

TEST_F(SensorBands, BandsFromTenOnHaveDecimalNames) {
  for (std::int32_t b = 2; b <= 6; ++b)
    for (std::int32_t d = 1; d <= 3; ++d) r.brflit(b, d, 0) = 500.0;
  std::string text = " 11\r\n";
  // Eleven identical sensor bands carry the names from one digit to two.
  for (int i = 0; i < 11; ++i) text += " 8000 1\r\n 10000 1\r\n 0 0\r\n";
  sensor(text);
  ASSERT_FALSE(products().end);
  for (const char* name : {"DBT1.dat", "DBT9.dat", "DBT10.dat", "DBT11.dat"})
    EXPECT_TRUE(fs::exists(name)) << name;
  // ':' is the character after '9'; its absence shows that bands 10 and 11 get decimal names.
  EXPECT_FALSE(fs::exists("DBT:.dat"));
}

TEST_F(SensorBands, BandsWithoutAUsableRangeStopAndLeaveNoProducts) {
  const struct {
    std::vector<float> wl;
    std::string text, words;
  } cases[] = {
      {{}, " 1\r\n 0 0\r\n", "sensor band 1: the first row"},
      {{}, " 2\r\n 8000 1\r\n 0 0\r\n 8000 0\r\n 10000 0\r\n 0 0\r\n", "sensor band 2: the weights"},
      {{550.0f, 870.0f}, " 1\r\n 8000 1\r\n 10000 1\r\n 0 0\r\n", "sensor band 1: the range"},
  };
  // Each case stops with status 1 before any product exists: a band whose first row is "0 0", a
  // band whose weights are all 0, and a band whose range covers no thermal model band, since only
  // 550 and 870 nm exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    for (const std::string& f : files_here()) fs::remove(f);
    if (c.wl.empty())
      thermal();
    else
      bands(c.wl);
    sensor(c.text);
    const support::outcome o = products();
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    EXPECT_NE(o.end->message.find("sensor.in, " + c.words), std::string::npos) << o.end->message;
    // Neither the scene file nor any sensor file exists, so sensor.in is checked before anything
    // is written.
    EXPECT_FALSE(fs::exists("BRF.dat"));
    EXPECT_FALSE(fs::exists("DBT1.dat"));
  }
}

}  // namespace
