#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chain/program_end.hpp"
#include "scanopy/thermal_emission.hpp"
#include "scene/workdir.hpp"
#include "support/scratch.hpp"

namespace {

using testing_scene::read_file;
using testing_scene::write_file;

// "cat.rt" written as it stood before the run that made "darea.dat": as
// old as that file, which is made from it.
void write_map(const std::string& text) {
  write_file("cat.rt", text);
  if (std::filesystem::exists("darea.dat"))
    std::filesystem::last_write_time("cat.rt", std::filesystem::last_write_time("darea.dat"));
}

TEST(EmissionExitance, FollowsTheBandClassOfTheWavelength) {
  struct row {
    float wl;     // nm
    float e;      // emissivity
    float tk;     // K
    float value;  // expected
    float tol;
  };
  const row rows[] = {
      {10000.0f, 1.0f, 300.0f, 31.17f, 0.01f},   // thermal band, Planck per micrometre
      {-1.0f, 1.0f, 293.15f, 418.74f, 0.01f},    // broad band, Stefan-Boltzmann
      {-1.0f, 0.5f, 293.15f, 209.37f, 0.01f},    // emissivity scales both laws
      {10000.0f, 0.5f, 300.0f, 15.585f, 0.01f},  //
      {3000.0f, 1.0f, 300.0f, 0.1755f, 0.001f},  // 3000 nm is the first thermal wavelength
      {2999.0f, 1.0f, 300.0f, 0.0f, 0.0f},       // below it: solar band
      {2500.0f, 1.0f, 1000.0f, 0.0f, 0.0f},      //
      {0.0f, 1.0f, 300.0f, 0.0f, 0.0f},          // wavelength 0 is solar, not broad
      {10000.0f, 0.0f, 300.0f, 0.0f, 0.0f},      // reflectance + transmittance 1
      {-1.0f, 0.0f, 300.0f, 0.0f, 0.0f},         //
  };
  for (const row& r : rows)
    EXPECT_NEAR(scanopy::exitance(r.wl, r.e, r.tk), r.value, r.tol)
        << r.wl << " nm, e " << r.e << ", " << r.tk << " K";
}

TEST(EmissionLayers, LayerFollowsTheHeightOfTheCentre) {
  struct row {
    float h_lo, h_hi;
    std::int32_t nlyr;
    float h;
    std::int32_t layer;
  };
  const row rows[] = {
      {0.0f, 4.0f, 4, 4.0f, 1},  // the top height
      {0.0f, 4.0f, 4, 3.0f, 1},  // upper bound of layer 2 still counts to layer 1
      {0.0f, 4.0f, 4, 2.9f, 2},  //
      {0.0f, 4.0f, 4, 1.5f, 3},  //
      {0.0f, 4.0f, 4, 0.5f, 4},  //
      {0.0f, 4.0f, 4, 0.0f, 4},  // the lowest height
      {1.0f, 1.5f, 1, 1.0f, 1},  // one layer
      {1.0f, 1.5f, 1, 1.5f, 1},  //
      {2.5f, 2.5f, 3, 2.5f, 1},  // all heights equal: one layer, no division by zero
      {0.0f, 20.0f, 20, 0.0f, 20}, {0.0f, 20.0f, 20, 19.99f, 1},
  };
  for (const row& r : rows) {
    const scanopy::layering ly = scanopy::divide_layers(r.h_lo, r.h_hi, r.nlyr);
    EXPECT_EQ(scanopy::layer_of(ly, r.h), r.layer)
        << r.h_lo << ".." << r.h_hi << " / " << r.nlyr << " at " << r.h;
  }
}

TEST(EmissionLayers, RoundedBoundsNeverGiveALayerBeyondTheBottom) {
  // Heights one unit in the last place apart: the stepped bounds round back
  // to the top height, so the lowest centre lies nlyr thicknesses below the
  // reference height (layer 2 nlyr unless kept to the bottom layer).
  const float h_hi = 1000.0f;
  const float h_lo = std::nextafter(h_hi, 0.0f);
  for (const std::int32_t nlyr : {2, 7, 20}) {
    const scanopy::layering ly = scanopy::divide_layers(h_lo, h_hi, nlyr);
    for (const float h : {h_lo, h_hi}) {
      const std::int32_t l = scanopy::layer_of(ly, h);
      EXPECT_GE(l, 1) << nlyr << " at " << h;
      EXPECT_LE(l, nlyr) << nlyr << " at " << h;
    }
  }
}

// A run of three polygons: a soil polygon at height 0 and two leaves at 2
// and 0.9 (layers 1 and 2 of two), two categories filed in reverse order (block 1 of "optics.in" and
// "tc.in" is category 2), three bands: solar, thermal, broad thermal.
// A "poly.in" of three triangles whose last header holds the six optical
// values given (the first two hold others), older than the files made from it.
void put_header_scene(const std::string& optics) {
  std::string text = "1\n1\n3\n";
  for (const std::string& o : {std::string("0.5 0 0.5 0 0.5 0"), std::string("0.4 0 0.4 0 0.4 0"), optics})
    text += "3 1 " + o + " 0 0 0 0 0 0\n0 0 0\n1 0 0\n0 1 0\n";
  write_file("poly.in", text);
  std::filesystem::last_write_time(
      "poly.in", std::filesystem::last_write_time("cat.rt") - std::chrono::seconds(10));
}

class Emission : public support::scratch_dir_test {
 protected:
  void SetUp() override {
    support::scratch_dir_test::SetUp();
    reset();
  }

  // The default inputs in an emptied working directory, and a fresh state.
  void reset() {
    for (const auto& f : std::filesystem::directory_iterator(".")) std::filesystem::remove(f.path());
    s = std::make_unique<state::sharedef>();
    s->maxcat = 2;
    s->maxband = 3;
    s->pcenter.assign(n + 1, {});
    s->darea.assign(2 * n + 1, 0.0f);
    s->indx.assign(4 * n + 1, 0);
    write_file("cat.rt",
               "  2  2  1\r\n"
               " 1  leaf_a    0.1000  0.0500  \r\n"
               " 2  soil      0.1000  0.0000  \r\n"
               " 3\r\n"
               " 2 1 1\r\n");
    write_file("optics.in",
               "2 3 0.5\nwl 2500 10000 -1\n"
               "soil\n0.2 0 0\n0 0 0\n"
               "leaf\n0.2 0.1 0.1\n0.1 0.1 0.1\n");
    write_file("tc.in",
               "2 2 1.0\ntitle of run\n"
               "soil\n26.85 26.85\n20 20\n"
               "leaf\n30 25\n20 10\n");
    write_file("pcenter.dat", " 3\n 0.5 0.5 0\n 1 1 2\n 2 2 0.9\n");
    std::string darea =
        "specular part of E; number of polygons is\n 3\nsun zenith = 30 ,azimuth = 0\nfacet no.\n";
    for (int i = 1; i <= 2 * n; ++i)
      darea += "  " + std::to_string(i) + "  0.5  0." + std::to_string(i) + "  10  100  1.0  " +
               std::to_string((i - 1) % n + 1) + "\n";
    write_file("darea.dat", darea + " \n");
  }

  // (with the advice for a missing or damaged file, as the run prints it)
  support::outcome emis() {
    return support::run([&] { scanopy::getemis(*s, n); }, chain::advised);
  }

  static constexpr int n = 3;
  std::unique_ptr<state::sharedef> s;
};

TEST_F(Emission, WritesEmisDatInItsLayout) {
  const support::outcome o = emis();
  ASSERT_FALSE(o.end) << o.end->message;
  // soil: emissivity 1 in the thermal bands, 300 K sunlit, 20 C shaded (the
  // reference values 31.17 and 418.74); leaves 0.9, polygon 2 in layer 1
  // (30 C / 20 C), polygon 3 in layer 2 (25 C / 10 C)
  EXPECT_EQ(read_file("emis.dat"),
            " number of polygons is\r\n"
            " 3\r\n"
            " Thermal Flux density(W/m2):\r\n"
            " facet, lit (band 1->   3 ), shd (band 1->   3 )\r\n"
            "         1    0.00000000E+00  0.31170977E+02  0.45926999E+03  0.00000000E+00  0.27841640E+02  "
            "0.41873822E+03\r\n"
            "         2    0.00000000E+00  0.29499956E+02  0.43097873E+03  0.00000000E+00  0.25057474E+02  "
            "0.37686441E+03\r\n"
            "         3    0.00000000E+00  0.27224636E+02  0.40324112E+03  0.00000000E+00  0.21044611E+02  "
            "0.32801358E+03\r\n"
            "         4    0.00000000E+00  0.31170977E+02  0.45926999E+03  0.00000000E+00  0.27841640E+02  "
            "0.41873822E+03\r\n"
            "         5    0.00000000E+00  0.29499956E+02  0.43097873E+03  0.00000000E+00  0.25057474E+02  "
            "0.37686441E+03\r\n"
            "         6    0.00000000E+00  0.27224636E+02  0.40324112E+03  0.00000000E+00  0.21044611E+02  "
            "0.32801358E+03\r\n");
  EXPECT_FALSE(std::filesystem::exists("emis.dat.part"));
  EXPECT_EQ(o.out,
            " There are 1  kinds of leaf\n"
            "Leaf CID includes:  1\n"
            " 2 2 1 title 2 1\n"
            " 26.85 26.85\n"
            " 20 20\n"
            " 30 25\n"
            " 20 10\n"
            " Sorting the polygon from top to down..\n"
            " Dividinging the Canopy to layers 2\n"
            " reading rhos/taus for emsssivity from optics.in\n"
            " done\n"
            " self-emission (sunlit/shaded) stored in \"emis.dat\" \n");
  // the centres, the lit fractions and the height order stay in the shared tables
  EXPECT_EQ(s->pcenter[3], (state::point3{2.0f, 2.0f, 0.9f}));
  for (int j = 1; j <= 2 * n; ++j) EXPECT_FLOAT_EQ(s->darea[j], 0.1f * j) << j;
  EXPECT_EQ(s->indx[1], 1);
  EXPECT_EQ(s->indx[2], 3);
  EXPECT_EQ(s->indx[3], 2);
}

TEST_F(Emission, LayerOfEachPolygonPicksItsTemperature) {
  // one category, five polygons at heights 4, 3, 2, 1, 0 in four layers,
  // each layer 10 degrees cooler than the one above; one broad band
  write_map("1 1\n1 leaf\n5\n1 1 1 1 1\n");
  write_file("optics.in", "1 1 1.0\nwl -1\nleaf\n0\n0\n");
  write_file("tc.in", "1 4 1.0\nt\nleaf\n40 30 20 10\n40 30 20 10\n");
  std::string darea = "h\n5\nh\nh\n";
  for (int i = 1; i <= 10; ++i)
    darea += std::to_string(i) + " 0 0 0 1 1 " + std::to_string((i - 1) % 5 + 1) + "\n";
  write_file("darea.dat", darea);
  s->maxcat = 1;
  s->maxband = 1;
  s->pcenter.assign(6, {});
  s->darea.assign(11, 0.0f);
  s->indx.assign(21, 0);
  struct row {
    const char* pcenter;
    std::vector<float> celsius;  // temperature expected for polygons 1..5
  };
  const row rows[] = {
      {"5\n0 0 4\n0 0 3\n0 0 2\n0 0 1\n0 0 0\n", {40, 40, 30, 20, 10}},
      {"5\n0 0 0\n0 0 1\n0 0 2\n0 0 3\n0 0 4\n", {10, 20, 30, 40, 40}},  // order of the file does not matter
      {"5\n0 0 7\n0 0 7\n0 0 7\n0 0 7\n0 0 7\n", {40, 40, 40, 40, 40}},  // equal heights: all in layer 1
  };
  for (const row& r : rows) {
    write_file("pcenter.dat", r.pcenter);
    ASSERT_FALSE(support::run([&] { scanopy::getemis(*s, 5); }).end) << r.pcenter;
    std::istringstream rec(read_file("emis.dat"));
    std::string line;
    for (int i = 0; i < 4; ++i) std::getline(rec, line);
    for (int j = 1; j <= 10; ++j) {
      std::int32_t facet = 0;
      float lit = 0.0f, shd = 0.0f;
      rec >> facet >> lit >> shd;
      const float expected = scanopy::exitance(-1.0f, 1.0f, r.celsius[(j - 1) % 5] + 273.15f);
      EXPECT_EQ(facet, j);
      EXPECT_FLOAT_EQ(lit, expected) << r.pcenter << " facet " << j;
      EXPECT_FLOAT_EQ(shd, expected) << r.pcenter << " facet " << j;
    }
  }
}

// Without "tc.in" the run stops after its message, having read nothing else
// and written nothing: an earlier "emis.dat", whose temperatures are gone,
// is named to be removed for a solve without emission, with the radiosities
// solved with it where they are there.
TEST_F(Emission, WithoutTcInNothingElseIsReadAndNothingWritten) {
  const struct {
    const char* earlier;  // "emis.dat" before the run (null: none)
    bool solved;          // "radflux.dat" there
    const char* message;
  } cases[] = {
      {"an older emission\n", false,
       "emis.dat was made with tc.in, which is gone: restore it, or remove emis.dat to solve without "
       "emission"},
      {"an older emission\n", true,
       "emis.dat was made with tc.in, which is gone: restore it, or remove emis.dat and radflux.dat to solve "
       "without emission"},
      {nullptr, false, "no emission without tc.in: write it (docs/inputs.md), or solve without emission"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::filesystem::remove("tc.in");
    std::filesystem::remove("pcenter.dat");
    std::filesystem::remove("optics.in");
    std::filesystem::remove("darea.dat");
    std::filesystem::remove("emis.dat");
    std::filesystem::remove("radflux.dat");
    if (c.earlier) write_file("emis.dat", c.earlier);
    if (c.solved) write_file("radflux.dat", "radiosities\n");
    const support::outcome o = emis();
    ASSERT_TRUE(o.end);
    EXPECT_EQ(o.end->status, 1);
    EXPECT_EQ(o.end->message, c.message);
    EXPECT_EQ(o.out,
              " There are 1  kinds of leaf\n"
              "Leaf CID includes:  1\n"
              " TC.IN does not exist, stop calculating.\n");
    EXPECT_EQ(std::filesystem::exists("emis.dat"), c.earlier != nullptr);
    if (c.earlier) {
      EXPECT_EQ(read_file("emis.dat"), c.earlier);
    }
  }
}

TEST_F(Emission, TheFirstWordOfACategoryNameDecidesALeaf) {
  struct row {
    const char* names;  // three category names
    const char* report;
  };
  const row rows[] = {
      {"leaf_soil soil_leaf stem", " There are 1  kinds of leaf\nLeaf CID includes:  1\n"},
      {"xleafsoil xsoilleaf upper_leaf", " There are 2  kinds of leaf\nLeaf CID includes:  1  3\n"},
      {"stemleaf abcdefleaf abcdefgleaf", " There are 1  kinds of leaf\nLeaf CID includes:  2\n"},
      {"Leaf grass soil", " There are 0  kinds of leaf\nLeaf CID includes:\n"},
  };
  for (const row& r : rows) {
    std::istringstream names(r.names);
    std::string cat = "3 1 2 2\n";
    for (int c = 1; c <= 3; ++c) {
      std::string nm;
      names >> nm;
      cat += std::to_string(c) + " " + nm + "\n";
    }
    write_map(cat + "3\n1 2 2\n");
    std::filesystem::remove("tc.in");
    const support::outcome o = emis();
    EXPECT_TRUE(o.end) << r.names;
    EXPECT_EQ(o.out, std::string(r.report) + " TC.IN does not exist, stop calculating.\n") << r.names;
  }
}

TEST_F(Emission, InputsThatDoNotFitTheTablesStopNamingTheFile) {
  // what makes the files of earlier runs again in a directory without a record of the runs
  const std::string unrecorded_spec =
      "scanopy spec -size N (N the resolution of the view factors, with inf for the endless scene)";
  const std::string unrecorded_spec_again =
      "scanopy spec -size N again (N the resolution of the view factors, with inf for the endless scene)";
  // and what makes "cat.rt" again: the view factors, the first run of the chain
  const std::string unrecorded_vf =
      "scanopy -size N (N the resolution of the chain, with inf for the endless scene, or the split runs "
      "gathered by tools/gather-split)";
  const std::string unrecorded_vf_again =
      "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split "
      "runs gathered by tools/gather-split)";
  std::string thirty_one = "31";
  for (int c = 1; c <= 31; ++c) thirty_one += " 1";
  thirty_one += "\n";
  for (int c = 1; c <= 31; ++c) thirty_one += std::to_string(c) + " leaf\n";
  thirty_one += "3\n1 1 1\n";
  struct row {
    const char* name;
    std::function<void(state::sharedef&)> change;
    int status;
    std::string message;
  };
  const row rows[] = {
      {"cat.rt polygon count above N", [](auto&) { write_map("2 2 1\n1 leaf\n2 soil\n4\n2 1 1 1\n"); }, 1,
       "cat.rt: the polygon count 4 differs from the 3 polygons of poly.in"},
      {"cat.rt polygon count below N", [](auto&) { write_map("2 2 1\n1 leaf\n2 soil\n2\n2 1\n"); }, 1,
       "cat.rt: the polygon count 2 differs from the 3 polygons of poly.in"},
      // "optics.in" cut to fewer blocks than the categories of cat.rt: category 3 would emit with emissivity
      // 1
      {"polygon category beyond the optics blocks",
       [](auto&) {
         write_map("3 2 1 3\n1 leaf\n2 soil\n3 bark\n3\n2 3 1\n");
         write_file("tc.in", "3 1 1.0\nt\nsoil\n20\n20\nleaf\n20\n20\nbark\n20\n20\n");
       },
       1,
       "optics.in record 1 counts 2 blocks, but category 3 of polygon 2 (cat.rt record 6) is filed under block 3 (cat.rt "
       "record "
       "1): give optics.in one block for each of the 3 categories, in the order of optics.cat"},
      {"polygon category missing from the cat.rt list, beyond optics.in",
       [](auto&) { write_map("2 2 1\n1 leaf\n2 soil\n3\n2 3 1\n"); }, 1,
       "tc.in: category 3 of polygon 2 (cat.rt record 5) has no block, as record 1 of cat.rt does not list it: correct the "
       "category of polygon 2 in cat.rt to one that record 1 lists (2, 1), or delete cat.rt and run " +
           unrecorded_vf_again + " to make it"},
      {"31 leaf categories", [&](auto&) { write_map(thirty_one); }, 1,
       "cat.rt: more than 30 leaf categories"},
      {"no layer", [](auto&) { write_file("tc.in", "2 0 1.0\nt\nsoil\n\n\nleaf\n\n\n"); }, 1,
       "tc.in: the layer count 0 is out of range (1 to 20)"},
      {"21 layers", [](auto&) { write_file("tc.in", "2 21 1.0\nt\n"); }, 1,
       "tc.in: the layer count 21 is out of range (1 to 20)"},
      {"more temperature blocks than listed",
       [](auto&) { write_file("tc.in", "3 1 1.0\nt\na\n1\n1\nb\n1\n1\nc\n1\n1\n"); }, 1,
       "tc.in: the category count 3 is out of range (0 to 2, the categories listed in cat.rt)"},
      // a category of the polygons without a block would emit at 0 C
      {"fewer temperature blocks than categories",
       [](auto&) { write_file("tc.in", "1 2 1.0\nt\nsoil\n26.85 26.85\n20 20\n"); }, 1,
       "tc.in record 1 counts 1 block, but category 1 of polygon 2 (cat.rt record 5) is filed under block 2 "
       "(cat.rt record 1): give tc.in one block for each of the 2 categories, in the order of optics.cat"},
      {"no temperature block", [](auto&) { write_file("tc.in", "0 2 1.0\nt\n"); }, 1,
       "tc.in record 1 counts 0 blocks, but category 2 of polygon 1 (cat.rt record 5) is filed under block 1 "
       "(cat.rt record 1): give tc.in one block for each of the 2 categories, in the order of optics.cat"},
      {"polygon category missing from the cat.rt list",
       [](auto&) {
         write_map("1 2\n1 soil\n3\n2 1 1\n");
         write_file("tc.in", "1 2 1.0\nt\nsoil\n26.85 26.85\n20 20\n");
       },
       1,
       "tc.in: category 1 of polygon 2 (cat.rt record 4) has no block, as record 1 of cat.rt does not list it: correct the "
       "category of polygon 2 in cat.rt to one that record 1 lists (2), or delete cat.rt and run " +
           unrecorded_vf_again + " to make it"},
      // temperatures whose emission is not finite in single precision: T^4 overflows in the broad band,
      // Planck's denominator rounds to 0 in a band of 1e12 nm
      {"temperature whose emission overflows",
       [](auto&) { write_file("tc.in", "2 2 1.0\ntitle\nsoil\n26.85 26.85\n20 20\nleaf\n30 25\n20 1e10\n"); },
       1,
       "tc.in: the temperature of layer 2 1e+10 in record 8 is out of range (its emission in band 3 of "
       "optics.in, wavelength -1, is not finite in single precision)"},
      {"scale factor giving an emission that overflows",
       [](auto&) { write_file("tc.in", "2 2 1e9\ntitle\nsoil\n26.85 26.85\n20 20\nleaf\n30 25\n20 10\n"); }, 1,
       "tc.in: the temperature of layer 1 2.685e+10 in record 4 is out of range (its emission in band 2 of "
       "optics.in, wavelength 10000, is not finite in single precision)"},
      {"band whose emission is not finite",
       [](auto&) {
         write_file("optics.in", "2 3 1.0\nwl 2500 1e12 -1\nsoil\n0 0 0\n0 0 0\nleaf\n0 0 0\n0 0 0\n");
       },
       1,
       "tc.in: the temperature of layer 1 26.85 in record 4 is out of range (its emission in band 2 of "
       "optics.in, wavelength 1e+12, is not finite in single precision)"},
      {"temperature not a number",
       [](auto&) { write_file("tc.in", "2 2 1.0\ntitle\nsoil\n26.85 26.85\nnan(1) 20\n"); }, 1,
       "tc.in: the temperature of layer 1 nan in record 5 is out of range (at least -273.15, finite)"},
      // category 1 without a block takes the last header of poly.in, checked as a block of optics.in
      {"category 1 without a block, header values out of range",
       [](auto& st) {
         st.maxcat = 1;
         write_file("optics.in", "1 3 0.5\nwl 2500 10000 -1\nsoil\n0.2 0 0\n0 0 0\n");
         put_header_scene("0.1 0 0.6 0.5 0 0");
       },
       1,
       "poly.in: the reflectance plus transmittance of band 2 of polygon 3 1.1 in record 12 is out of range (0 "
       "to 1.00001); category 1 has no block in optics.in and takes the optical values of this header: correct "
       "them, or give category 1 a block in optics.in"},
      {"more optics blocks than listed",
       [](auto& st) {
         st.maxcat = 3;
         write_file("optics.in",
                    "3 3 1.0\nwl 2500 10000 -1\na\n0 0 0\n0 0 0\nb\n0 0 0\n0 0 0\nc\n0 0 0\n0 0 0\n");
       },
       1, "optics.in: the category count 3 is out of range (0 to 2, the categories listed in cat.rt)"},
      {"more bands than maxband", [](auto& st) { st.maxband = 2; }, 1, "nb exceeds maxband!!"},
      {"more centres than polygons",
       [](auto&) { write_file("pcenter.dat", "4\n0 0 0\n0 0 1\n0 0 2\n0 0 3\n"); }, 1,
       "too many polygons\npcenter.dat record 1 holds the polygon count 4 where poly.in record 3 holds 3: "
       "the file is damaged or belongs to another run; run " +
           unrecorded_spec_again},
      // fewer centres would leave polygons without a height
      {"fewer centres than polygons", [](auto&) { write_file("pcenter.dat", " 2\n 0 0 0\n 1 1 1\n"); }, 1,
       "pcenter.dat record 1 holds the polygon count 2 where poly.in record 3 holds 3: the file is damaged "
       "or belongs to another run; run " +
           unrecorded_spec_again},
      {"no centre", [](auto&) { write_file("pcenter.dat", "0\n"); }, 1,
       "pcenter.dat record 1 holds the polygon count 0 where poly.in record 3 holds 3: the file is damaged "
       "or belongs to another run; run " +
           unrecorded_spec_again},
      {"a centre of four values",
       [](auto&) { write_file("pcenter.dat", " 3\n 0.5 0.5 0\n 1 1 2 2\n 2 2 0.9\n"); }, 1,
       "pcenter.dat record 3 holds more than the 3 values of its layout (\"2\" follows): the file is damaged "
       "or belongs to another run; run " +
           unrecorded_spec_again},
      {"no cat.rt", [](auto&) { std::filesystem::remove("cat.rt"); }, 255,
       "? Error: cannot open file \"cat.rt\"\n? File does not exist or cannot be read\n"
       "? cat.rt is written by " +
           unrecorded_vf + ": run it first"},
      {"no cat.rt and no tc.in: the map is read first",
       [](auto&) {
         std::filesystem::remove("cat.rt");
         std::filesystem::remove("tc.in");
       },
       255,
       "? Error: cannot open file \"cat.rt\"\n? File does not exist or cannot be read\n"
       "? cat.rt is written by " +
           unrecorded_vf + ": run it first"},
      {"no pcenter.dat", [](auto&) { std::filesystem::remove("pcenter.dat"); }, 255,
       "? Error: cannot open file \"pcenter.dat\"\n? File does not exist or cannot be read\n"
       "? pcenter.dat is written by " +
           unrecorded_spec + ": run it first"},
      {"no darea.dat", [](auto&) { std::filesystem::remove("darea.dat"); }, 255,
       "? Error: cannot open file \"darea.dat\"\n? File does not exist or cannot be read\n"
       "? darea.dat is written by scanopy spec -size N (N the resolution of the view factors, with inf for "
       "the endless scene): run it first"},
      {"short darea.dat",
       [](auto&) { write_file("darea.dat", "h\n3\nh\nh\n1 0 0 0 1 1 1\n2 0 0 0 1 1 2\n"); }, 255,
       "? Error reading file \"darea.dat\", record 6: end of file\n"
       "? darea.dat is damaged or belongs to another run: run scanopy spec -size N again (N the resolution "
       "of the view factors, with inf for the endless scene)"},
      // a blank inside a number, a value missing
      {"darea.dat record with a value more",
       [](auto&) { write_file("darea.dat", "h\n3\nh\nh\n1 0 0 0 1 1. 0 1\n"); }, 1,
       "darea.dat record 5 holds more than the 7 values of its layout (\"1\" follows): the file is damaged "
       "or belongs to another run; run scanopy spec -size N again (N the resolution of the view factors, "
       "with inf for the endless scene)"},
      {"darea.dat record of three values",
       [](auto&) { write_file("darea.dat", "h\n3\nh\nh\n1 0 0\n2 0 0\n"); }, 1,
       "darea.dat record 5 holds 3 of the 7 values of its layout: the file is damaged or belongs to another "
       "run; run scanopy spec -size N again (N the resolution of the view factors, with inf for the endless "
       "scene)"},
  };
  for (const row& r : rows) {
    reset();
    write_file("emis.dat", "an older emission\n");
    r.change(*s);
    const support::outcome o = emis();
    ASSERT_TRUE(o.end) << r.name;
    EXPECT_EQ(o.end->status, r.status) << r.name;
    EXPECT_EQ(o.end->message, r.message) << r.name;
    EXPECT_EQ(o.end->where, fail::channel::err) << r.name;
    EXPECT_EQ(read_file("emis.dat"), "an older emission\n") << r.name;
  }
}

// Category 1 without a block of "optics.in" keeps, as in fluxeq, the optical
// values of the last polygon header of "poly.in" in bands 1 to 3 (not scaled
// by the factor of "optics.in"); a category with a block takes the block.
TEST_F(Emission, CategoryOneWithoutABlockTakesTheLastHeader) {
  s->maxcat = 1;
  // block 1 goes to category 2 (soil): category 1 (leaf_a, polygons 2 and 3) has none
  write_file("optics.in", "1 3 0.5\nwl 2500 10000 -1\nsoil\n0.2 0 0\n0 0 0\n");
  put_header_scene("0.1 0.1 0.1 0.1 0.3 0.05");
  const support::outcome o = emis();
  ASSERT_FALSE(o.end) << o.end->message;
  std::istringstream in(read_file("emis.dat"));
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);
  std::vector<std::vector<float>> rows;
  for (int j = 1; j <= 2 * n; ++j) {
    std::vector<float> v(7);
    for (float& x : v) in >> x;
    rows.push_back(v);
  }
  // polygon 1, soil: its block, emissivity 1 in band 2; polygon 2, leaf in layer 1 (30 C / 20 C):
  // 1 - 0.1 - 0.1 in band 2, 1 - 0.3 - 0.05 in band 3
  EXPECT_FLOAT_EQ(rows[0][2], 31.170977f);
  EXPECT_FLOAT_EQ(rows[1][2], scanopy::exitance(10000.0f, 1.0f - 0.1f - 0.1f, 30.0f + 273.15f));
  EXPECT_FLOAT_EQ(rows[1][3], scanopy::exitance(-1.0f, 1.0f - 0.3f - 0.05f, 30.0f + 273.15f));
  EXPECT_FLOAT_EQ(rows[1][6], scanopy::exitance(-1.0f, 1.0f - 0.3f - 0.05f, 20.0f + 273.15f));
  // with a block of its own, the block counts and "poly.in" is not read
  std::filesystem::remove("poly.in");
  s->maxcat = 2;
  write_file("optics.in", "2 3 1.0\nwl 2500 10000 -1\nsoil\n0.1 0 0\n0 0 0\nleaf\n0 0.2 0\n0 0 0\n");
  ASSERT_FALSE(emis().end);
  std::istringstream again(read_file("emis.dat"));
  for (int i = 0; i < 5; ++i) std::getline(again, line);
  std::vector<float> row2(7);
  for (float& x : row2) again >> x;
  EXPECT_FLOAT_EQ(row2[2], scanopy::exitance(10000.0f, 1.0f - 0.2f, 30.0f + 273.15f));
}

}  // namespace
