// Reflectance runs ("bidir") after the whole chain: the choice between the
// whole-scene and the tiled driver, the whole-scene driver's products.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "scanopy_run.hpp"

namespace {

using namespace scanopy_e2e;

const char* soil_only_optics = "1 2 1.0\nwavelengths 660 860\nsoil\n0.10 0.25\n0.00 0.00\n";
const char* soil_only_cat = "1 2 1.0\nreference_optics\nsoil\n0.10 0.25\n0.00 0.00\n";
const char* soil_only_lad = "1 18 1.0\nleaf_angle_distributions\nsoil\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n";

// "ref.in" of the example with the sun at (zen, azim) degrees and nn sky directions.
std::string ref_in(const rundir& d, const std::string& sun, int nn) {
  return with_record(with_record(d.get("ref.in"), 1, sun), 2, std::to_string(nn));
}

// A quad facing up, x0..x1 by y0..y1 at height z, of soil (or leaf) optics.
std::string quad(float x0, float x1, float y0, float y1, float z, bool leaf = false) {
  std::ostringstream o;
  o << (leaf ? "4 1 0.08 0.05 0.45 0.45" : "4 1 0.10 0.0 0.25 0.0") << " 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n"
    << x0 << " " << y0 << " " << z << "\n"
    << x1 << " " << y0 << " " << z << "\n"
    << x1 << " " << y1 << " " << z << "\n"
    << x0 << " " << y1 << " " << z << "\n";
  return o.str();
}

// The view-factor run, the direct sun, the merge and the solver at resolution
// size; with kind "inf " those of the endless scene.
void run_chain(const rundir& d, const std::string& size, const std::string& kind = "") {
  for (const std::string& words : {kind + "-size " + size, kind + "spec -size " + size}) {
    const run_result r = d.scanopy(words);
    ASSERT_EQ(r.status, 0) << words << "\n" << r.err;
  }
  ASSERT_EQ(d.run("tabjoin", "").status, 0);
  ASSERT_EQ(d.run("fluxeq", "").status, 0);
}

// max(dx, dy) < 150 m or "gapall": the whole scene; otherwise the tiled
// driver (either stops here for want of "darea.dat", each after its own
// first line).
TEST(ReflectanceRun, DriverChoiceByExtentAndGapall) {
  struct choice_case {
    float x, y;
    const char* words;
    bool whole;
  } cases[] = {
      {149.9f, 400.0f, "bidir -size 64", false},
      {149.9f, 149.9f, "bidir -size 64", true},
      {150.0f, 100.0f, "bidir -size 64", false},
      {149.9f, 400.0f, "bidir gapall -size 64", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " x " << c.y << " " << c.words);
    rundir d;
    put_example(d, "simple");
    d.put("optics.in", soil_only_optics);
    d.put("optics.cat", soil_only_cat);
    d.put("leaf_lad.in", soil_only_lad);
    d.put("poly.in", "1\n1\n2\n" + quad(0, c.x / 2, 0, c.y, 0) + quad(c.x / 2, c.x, 0, c.y, 0));
    const run_result r = d.scanopy(c.words);
    EXPECT_EQ(has_line(r, " doing BRDF part..."), c.whole) << r.out;
    EXPECT_EQ(has_line(r, " reading darea.dat..."), !c.whole) << r.out;
  }
}

// The bundled examples after the whole chain: the products, the end line,
// the hot-spot directions of an empty view file, and "spec bidir".
TEST(ReflectanceRun, WholeSceneRunsOnTheExamples) {
  for (const char* scene : {"simple", "crowns", "canopy"}) {
    SCOPED_TRACE(scene);
    rundir d;
    put_example(d, scene);
    d.put("ref.in", ref_in(d, "30.0 120.0", 12));
    run_chain(d, "150");
    if (HasFatalFailure()) return;
    d.put("viewbidir.dat", " 10.0 0.5 m\r\n 2\r\n 0 0\r\n 30 90\r\n");
    run_result r = d.scanopy("bidir -size 150");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r, " projecting into SUN direction..."));
    EXPECT_EQ(lines_of(r.out).back(), "   >>BRF part done.");
    const auto brf = rows(d.get("BRF.dat"));  // "BRF" and the view file name from its tenth character
    ASSERT_EQ(brf.size(), 2u);  // two directions, then the albedo record
    EXPECT_EQ(lines_of(d.get("BRF.dat")).back().substr(0, 14), "       Albedo=");
    for (const auto& row : brf)
      for (double v : row) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(d.has("fari01.dat"));

    // an empty view file: the 49 directions around the sun
    d.put("viewbidir.dat", " 10.0 0.5 m\r\n 0\r\n");
    r = d.scanopy("bidir -size 100");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(d.get("BRF.dat"))[0].find("49 directions") != std::string::npos, true)
        << lines_of(d.get("BRF.dat"))[0];

    r = d.scanopy("spec bidir -size 100");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).back(), "   >>BRF part done.");

    // the infinite scene: the radiosities of the finite one refused, then
    // those of its own chain taken, the sun picture cleared of what
    // neighbouring tiles hide
    r = d.scanopy("bidir inf -infsize 3 -size 100");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err.rfind("runs on two kinds of scene: this run on the endless scene (scanopy bidir inf -infsize 3 "
                    "-size 100), the view factors on the finite scene (scanopy -size 150), ",
                    0),
        0u)
        << r.err;
    run_chain(d, "100", "inf ");
    if (HasFatalFailure()) return;
    r = d.scanopy("bidir inf -infsize 3 -size 100");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).back(), "   >>BRF part done.");
  }
}

// Soil in full sun: the scene BRF is its sunlit radiosity but for the
// border pixels, and nearly all of it is sunlit.
TEST(ReflectanceRun, HorizontalSoilInFullSun) {
  rundir d;
  put_example(d, "simple");
  d.put("optics.in", soil_only_optics);
  d.put("optics.cat", soil_only_cat);
  d.put("leaf_lad.in", soil_only_lad);
  d.put("ref.in", ref_in(d, "30.0 120.0", 12));
  d.put("poly.in", "10\n10\n2\n" + quad(0, 5, 0, 10, 0) + quad(5, 10, 0, 10, 0));
  run_chain(d, "100");
  if (HasFatalFailure()) return;
  d.put("viewbidir.dat", " 10.0 0.5 m\r\n 1\r\n 20 0\r\n");
  const run_result r = d.scanopy("bidir -size 100");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rad = rows(d.get("radflux.dat"));  // polygon, lit bands 1-2, shaded bands 1-2
  const auto brf = rows(d.get("BRF.dat"));
  ASSERT_EQ(brf.size(), 1u);
  ASSERT_EQ(brf[0].size(), 4u);
  EXPECT_NEAR(brf[0][2], rad[0][1], 0.05 * rad[0][1]);
  EXPECT_NEAR(brf[0][3], rad[0][2], 0.05 * rad[0][2]);
  const auto fari = rows(d.get("fari01.dat"));
  EXPECT_GT(fari[0][2], 0.95);
  EXPECT_LT(fari[0][3], 0.05);
}

// Half of the soil lies in the shadow of a raised leaf square beside it:
// seen from above, the soil shows sunlit and shaded halves.
TEST(ReflectanceRun, HalfShadedSoil) {
  rundir d;
  put_example(d, "simple");
  d.put("ref.in", ref_in(d, "45.0 0.0", 12));
  // sun toward +x at 45 degrees: the square over x 10..15 at 5 m shades x 5..10
  d.put("poly.in", "15\n10\n3\n" + quad(0, 5, 0, 10, 0) + quad(5, 10, 0, 10, 0) + quad(10, 15, 0, 10, 5, true));
  run_chain(d, "150");
  if (HasFatalFailure()) return;
  d.put("viewbidir.dat", " 10.0 0.5 m\r\n 1\r\n 0 0\r\n");
  const run_result r = d.scanopy("bidir -size 150");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto fari = rows(d.get("fari01.dat"));
  ASSERT_EQ(fari.size(), 1u);
  // shares of the whole view: the soil is two thirds of it, half of that in shadow
  EXPECT_NEAR(fari[0][2] / (fari[0][2] + fari[0][3]), 0.5, 0.03);
  EXPECT_NEAR(fari[0][2] + fari[0][3], 2.0 / 3.0, 0.03);
  // the leaf square in full sun
  const auto leaf = rows(d.get("fari02.dat"));
  ASSERT_EQ(leaf.size(), 1u);
  EXPECT_NEAR(leaf[0][2], 1.0 / 3.0, 0.03);
  EXPECT_LT(leaf[0][3], 0.01);
}

// The bands of a scene with temperatures: "optics.in" record 2, the
// reflectance and transmittance records of its two categories, and the
// sky fractions and irradiances of "ref.in" records 3 and 4.
struct band_set {
  const char* nb;  // the band count
  const char* wavelengths;
  const char* soil;  // reflectances, then transmittances
  const char* leaf;
  const char* sky;
  const char* total;
};

// examples/simple with temperatures and the bands b, through the whole
// chain with the emission and a reflectance run.
void run_bands(const rundir& d, const band_set& b) {
  put_example(d, "simple");
  d.put("ref.in", with_record(with_record(ref_in(d, "30.0 120.0", 12), 3, b.sky), 4, b.total));
  d.put("optics.in", std::string("2 ") + b.nb + " 1.0\nwavelengths " + b.wavelengths + "\nsoil\n" + b.soil +
                         "\nleaf\n" + b.leaf + "\n");
  // the first three bands are matched against the headers of "poly.in"
  d.put("optics.cat",
        "2 2 1.0\nreference_optics\nsoil\n0.10 0.25 0\n0 0 0\nleaf\n0.08 0.45 0\n0.05 0.45 0\n");
  d.put("tc.in", "2 2 1.0\ntemperatures\nsoil\n35 30\n22 20\nleaf\n30 28\n25 22\n");
  ASSERT_EQ(run_steps(d, {{"scanopy", "-size 150"},
                          {"scanopy", "spec -size 150"},
                          {"tabjoin", ""},
                          {"scanopy", "emis"},
                          {"fluxeq", ""},
                          {"scanopy", "bidir -size 150"}}),
            "");
}

// A broad thermal band right after the two solar bands ("660 860 -1") is
// thermal: the BRF files hold the solar bands 1 and 2, the "drt" files the
// brightness temperatures of band 3. They are held to the same scene with a
// thermal band of 10000 nm put between ("660 860 10000 -1"): every band is
// solved on its own sources (its optics, sky, irradiance and emission), and
// the 860 nm band switches both solves to the finer threshold before the
// broad band, so the broad band, band 4 there, has the same exitances and
// temperatures, and bands 1 and 2 the same BRF files.
TEST(ReflectanceRun, BroadThermalBandRightAfterTheSolarBands) {
  rundir broad, between;
  run_bands(broad, {"3", "660 860 -1", "0.10 0.25 0.05\n0 0 0", "0.08 0.45 0.02\n0.05 0.45 0", "0.2 0.3 1.0",
                    "1000.0 800.0 330.0"});
  if (HasFatalFailure()) return;
  run_bands(between, {"4", "660 860 10000 -1", "0.10 0.25 0.04 0.05\n0 0 0 0",
                      "0.08 0.45 0.02 0.02\n0.05 0.45 0 0", "0.2 0.3 1.0 1.0", "1000.0 800.0 5.0 330.0"});
  if (HasFatalFailure()) return;

  EXPECT_EQ(lines_of(broad.get("BRF.dat")).at(1), " zenith  azimuth  band=1->  2\r");
  for (const char* name : {"BRF.dat", "brf01.dat", "refl02.dat", "fari02.dat"})
    EXPECT_EQ(broad.get(name), between.get(name)) << name;

  // zenith, azimuth, then per thermal band the exitance and its temperature
  const auto drt = rows(broad.get("drt_multi.dat"));
  const auto drt4 = rows(between.get("drt_multi.dat"));
  EXPECT_EQ(lines_of(broad.get("drt_multi.dat")).at(2), " zenith  azimuth  band=  3->  3\r");
  ASSERT_EQ(drt.size(), 5u);
  ASSERT_EQ(drt4.size(), drt.size());
  for (std::size_t k = 0; k < drt.size(); ++k) {
    ASSERT_EQ(drt[k].size(), 4u);
    ASSERT_EQ(drt4[k].size(), 6u);
    EXPECT_EQ(drt[k][2], drt4[k][4]);
    EXPECT_EQ(drt[k][3], drt4[k][5]);
    EXPECT_GT(drt[k][3], 20.0);  // between the temperatures of "tc.in"
    EXPECT_LT(drt[k][3], 35.0);
  }
  for (const char* name : {"drt01.dat", "drt02.dat"}) {
    ASSERT_TRUE(broad.has(name)) << name;
    EXPECT_EQ(broad.get(name), between.get(name)) << name;
  }
}

}  // namespace
