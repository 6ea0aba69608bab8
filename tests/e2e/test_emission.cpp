// The emission run of scanopy and fluxeq's reading of its "emis.dat":
// scanopy runs as a process in a scratch directory that holds a solver
// scene, then the solver's input stage reads the same directory in-process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../solver/scene_fixture.hpp"
#include "scanopy/thermal_emission.hpp"
#include "solver/solver_driver.hpp"
#include "support/scratch.hpp"

namespace {

const std::string bin = CANOPY_BIN_DIR;
constexpr int n = 4;   // polygons: soil at height 0, leaves at 1, 2 and 3
constexpr int nb = 3;  // bands: solar, thermal, broad thermal

using EmissionChain = support::scratch_dir_test;

fixture::run_result run_scanopy(const std::string& words) {
  const std::string cmd = bin + "/scanopy " + words + " > stdout.txt 2> stderr.txt";
  const int rc = std::system(cmd.c_str());
  fixture::run_result r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = fixture::slurp("stdout.txt");
  r.err = fixture::slurp("stderr.txt");
  return r;
}

// Inputs of both programs, with the bands of an emission run and the
// temperatures of two layers.
void write_scene() {
  fixture::scene s = fixture::scene::make(n, nb);
  s.catnames = {"soil", "leaf"};
  s.catnums = {1, 2};
  s.cat = {1, 2, 2, 2};
  s.rho = {{0.1f, 0.0f, 0.0f}, {0.1f, 0.05f, 0.05f}};
  s.tau = {{0.0f, 0.0f, 0.0f}, {0.05f, 0.05f, 0.05f}};
  s.center = {0, 0, 0, 1, 0, 1, 2, 0, 2, 3, 0, 3};
  s.write();
  fixture::put("optics.in",
               "2 3 1.0\nwl 660 10000 -1\n"
               "soil\n0.1 0 0\n0 0 0\n"
               "leaf\n0.1 0.05 0.05\n0.05 0.05 0.05\n");
  fixture::put("tc.in",
               "2 2 1.0\ntitle\n"
               "soil\n26.85 26.85\n20 20\n"
               "leaf\n30 25\n20 10\n");
}

// The sunlit and shaded values of the rows of "emis.dat": [facet-1][band-1].
void emis_rows(std::vector<std::vector<float>>& lit, std::vector<std::vector<float>>& shd) {
  const std::vector<std::string> rec = fixture::records("emis.dat");
  lit.assign(2 * n, std::vector<float>(nb));
  shd.assign(2 * n, std::vector<float>(nb));
  for (int j = 1; j <= 2 * n; ++j) {
    std::istringstream row(rec[static_cast<std::size_t>(3 + j)]);
    int facet = 0;
    row >> facet;
    EXPECT_EQ(facet, j);
    for (float& v : lit[j - 1]) row >> v;
    for (float& v : shd[j - 1]) row >> v;
  }
}

TEST_F(EmissionChain, FluxeqReadsTheEmissionOfEveryFacetAndBand) {
  write_scene();
  const fixture::run_result r = run_scanopy("emis -size 64");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.out.find("   >>Thermal Emittance Part Done.\n"), std::string::npos) << r.out;

  std::vector<std::vector<float>> lit, shd;
  emis_rows(lit, shd);
  // the soil polygon lies in the bottom layer: 26.85 C sunlit, 20 C shaded
  EXPECT_NEAR(lit[0][1], 31.17f, 0.01f);
  EXPECT_NEAR(shd[0][2], 418.74f, 0.01f);
  // the top leaf in layer 1, emissivity 0.9
  EXPECT_FLOAT_EQ(lit[3][2], scanopy::exitance(-1.0f, 0.9f, 30.0f + 273.15f));
  EXPECT_FLOAT_EQ(shd[3][1], scanopy::exitance(10000.0f, 0.9f, 20.0f + 273.15f));

  solver::sharedef sd;
  solver::bandtabs t;
  const support::outcome o = support::run([&] { solver::setup(sd, t, {}); });
  ASSERT_FALSE(o.end) << o.end->message;
  EXPECT_NE(o.out.find("  >>reading from \"emis.dat\""), std::string::npos);
  for (int k = 1; k <= 2 * n; ++k)
    for (int b = 1; b <= nb; ++b) {
      EXPECT_EQ(sd.elit_at(b, k), lit[k - 1][b - 1]) << "facet " << k << " band " << b;
      EXPECT_EQ(sd.emis_at(b, k), shd[k - 1][b - 1]) << "facet " << k << " band " << b;
    }
  EXPECT_EQ(sd.elit_at(1, 1), 0.0f);  // solar band
  EXPECT_GT(sd.emis_at(2, n + 2), 0.0f);
}

// Centres of fewer polygons than the scene's stop the emission run before
// it writes anything: an "emis.dat" of fewer polygons would only stop fluxeq.
TEST_F(EmissionChain, CentresOfFewerPolygonsStopTheRun) {
  write_scene();
  fixture::put("pcenter.dat", "3\n0 0 0\n1 0 1\n2 0 2\n");
  fixture::put("emis.dat", "earlier run\r\n");
  const fixture::run_result r = run_scanopy("emis -size 64");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "pcenter.dat record 1 holds the polygon count 3 where poly.in record 3 holds 4: the file is "
            "damaged or belongs to another run; run scanopy spec -size N again (N the resolution of the view "
            "factors, with inf for the endless scene)\n");
  EXPECT_EQ(fixture::slurp("emis.dat"), "earlier run\r\n");
}

// Inputs that would give polygons an emission that is not finite, or that of
// a category without optics, stop the run before "emis.dat" is touched: the
// emission of the run before stays byte for byte, naming the file, the
// record or polygon, and the value.
TEST_F(EmissionChain, DamagedInputsLeaveTheEarlierEmission) {
  const struct {
    const char* name;
    const char* file;  // replaced
    const char* text;
    std::string err;
  } cases[] = {
      // T^4 overflows single precision in the broad band
      {"temperature", "tc.in", "2 2 1.0\ntitle\nsoil\n26.85 26.85\n20 20\nleaf\n1e10 25\n20 10\n",
       "tc.in: the temperature of layer 1 1e+10 in record 7 is out of range (its emission in band 3 of "
       "optics.in, wavelength -1, is not finite in single precision)"},
      {"scale factor", "tc.in", "2 2 1e12\ntitle\nsoil\n26.85 26.85\n20 20\nleaf\n30 25\n20 10\n",
       "tc.in: the temperature of layer 1 2.685e+13 in record 4 is out of range (its emission in band 2 of "
       "optics.in, wavelength 10000, is not finite in single precision)"},
      {"below absolute zero", "tc.in", "2 2 1.0\ntitle\nsoil\n26.85 26.85\n20 -274\n",
       "tc.in: the temperature of layer 2 -274 in record 5 is out of range (at least -273.15, finite)"},
      // "optics.in" cut to its first block: the leaves would emit with emissivity 1
      {"optics block", "optics.in", "1 3 1.0\nwl 660 10000 -1\nsoil\n0.1 0 0\n0 0 0\n",
       "optics.in record 1 counts 1 block, but category 2 of polygon 2 (cat.rt record 5) is filed under block 2 (cat.rt "
       "record "
       "1): give optics.in one block for each of the 2 categories, in the order of optics.cat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_scene();
    ASSERT_EQ(run_scanopy("emis").status, 0);
    const std::string earlier = fixture::slurp("emis.dat");
    fixture::put(c.file, c.text);
    const fixture::run_result r = run_scanopy("emis");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(fixture::slurp("emis.dat"), earlier);
  }
}

// Category 1 without a block of "optics.in" emits with the optical values
// that fluxeq gives it, those of the last polygon header of "poly.in".
TEST_F(EmissionChain, CategoryOneWithoutABlockEmitsWithTheOpticsOfFluxeq) {
  write_scene();
  // the one block goes to category 2, the leaves; the soil polygon is of category 1
  fixture::put("cat.rt", "2 2 1\n1 soil\n2 leaf\n4\n1 2 2 2\n");
  // as old as the scene: "darea.dat" is made from it
  std::filesystem::last_write_time("cat.rt", std::filesystem::last_write_time("poly.in"));
  fixture::put("optics.in", "1 3 1.0\nwl 660 10000 -1\nleaf\n0.1 0.05 0.05\n0.05 0.05 0.05\n");
  fixture::put("tc.in", "2 2 1.0\ntitle\nleaf\n30 25\n20 10\nsoil\n26.85 26.85\n20 20\n");
  const fixture::run_result r = run_scanopy("emis");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<float>> lit, shd;
  emis_rows(lit, shd);

  solver::sharedef sd;
  solver::bandtabs t;
  const support::outcome o = support::run([&] { solver::setup(sd, t, {}); });
  ASSERT_FALSE(o.end) << o.end->message;
  // the headers of the fixture hold 0.1 in each of their six optical values
  EXPECT_EQ(t.rhos(2, 1), 0.1f);
  EXPECT_EQ(t.taus(3, 1), 0.1f);
  // the soil polygon in the bottom layer: 26.85 C sunlit, 20 C shaded
  for (int b : {2, 3}) {
    const float wl = b == 2 ? 10000.0f : -1.0f;
    const float e = 1.0f - t.rhos(b, 1) - t.taus(b, 1);
    EXPECT_FLOAT_EQ(lit[0][b - 1], scanopy::exitance(wl, e, 26.85f + 273.15f)) << b;
    EXPECT_FLOAT_EQ(shd[0][b - 1], scanopy::exitance(wl, e, 20.0f + 273.15f)) << b;
  }
}

const std::string copy_line =
    "after a copy that did not keep the file times, restore them from the original instead (docs/running.md, "
    "\"Copying a run directory\")\n";

// The solar-direct run, which makes "cat.rt", "pcenter.dat" and "darea.dat"
// again, as a directory without a record of the runs names it.
const std::string spec_again =
    "scanopy spec -size N again (N the resolution of the view factors, with inf for the endless scene)";
// "cat.rt": the view factors, from which on the files made from it follow it
const std::string vf_again =
    "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split runs "
    "gathered by tools/gather-split)";

// The emission run reads "cat.rt", "pcenter.dat" and "darea.dat" of earlier
// runs and rebuilds none of them: files older than a scene file they are
// made from stop the run, one stop naming each, the newer file and the run
// that writes it again, before "emis.dat" is touched. Files that hold no
// scene ("optics.in", "tc.in", "ref.in") never make them stale. A missing
// one names the run that writes it.
TEST_F(EmissionChain, FilesOfEarlierRunsMustBelongToTheScene) {
  namespace fs = std::filesystem;
  const struct {
    const char* newer;  // made newer than every other file
    std::string err;    // empty: the run writes "emis.dat"
  } cases[] = {
      {"poly.in", "cat.rt is older than poly.in: run " + vf_again +
                      "\npcenter.dat is older than poly.in: made again by scanopy -size N above\n"
                      "darea.dat is older than poly.in: run " +
                      spec_again + "\n" + copy_line},
      {"optics.cat", "cat.rt is older than optics.cat: run " + vf_again +
                         "\ndarea.dat is older than optics.cat: run " + spec_again + "\n" + copy_line},
      {"optics.in", ""},
      {"tc.in", ""},
      {"ref.in", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newer);
    write_scene();
    fixture::put("optics.cat", "2 2 1.0\nref\nsoil\n0.1 0\n0 0\nleaf\n0.1 0.05\n0.05 0.05\n");
    fixture::put("ref.in", "30 0\n12\n");
    fixture::put("emis.dat", "earlier run\r\n");
    const auto now = fs::file_time_type::clock::now();
    for (const auto& e : fs::directory_iterator("."))
      fs::last_write_time(e.path(), now - std::chrono::seconds(10));
    fs::last_write_time(c.newer, now);
    const fixture::run_result r = run_scanopy("emis");
    if (c.err.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(fixture::slurp("emis.dat"), "earlier run\r\n");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(fixture::slurp("emis.dat"), "earlier run\r\n");
  }
}

// "pcenter.dat" and "darea.dat" older than the scene stop the run, a missing
// one names the run that writes it; without "tc.in" the run reads neither,
// so neither stops it: it ends normally, saying so.
TEST_F(EmissionChain, StaleOrMissingCentresOrSunFactorsStopTheRun) {
  namespace fs = std::filesystem;
  const struct {
    const char* file;
    std::string err;
  } cases[] = {
      {"pcenter.dat", "pcenter.dat is older than poly.in: run " + spec_again + "\n" + copy_line},
      {"darea.dat", "darea.dat is older than poly.in: run " + spec_again + "\n" + copy_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_scene();
    const auto now = fs::file_time_type::clock::now();
    for (const auto& e : fs::directory_iterator(".")) fs::last_write_time(e.path(), now);
    fs::last_write_time(c.file, now - std::chrono::seconds(10));
    fs::remove("emis.dat");
    const fixture::run_result r = run_scanopy("emis");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists("emis.dat"));
    const std::string tc = fixture::slurp("tc.in");
    fs::remove("tc.in");
    const fixture::run_result none = run_scanopy("emis");
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_EQ(none.err, "no emission without tc.in: write it (docs/inputs.md), or solve without emission\n");
    EXPECT_NE(none.out.find(" TC.IN does not exist, stop calculating.\n"), std::string::npos) << none.out;
    EXPECT_FALSE(fs::exists("emis.dat"));
    fixture::put("tc.in", tc);
    // missing, it is named with the run that writes it
    fs::remove(c.file);
    const fixture::run_result m = run_scanopy("emis");
    EXPECT_EQ(m.status, 255);
    EXPECT_NE(m.err.find("\n? " + std::string(c.file) + " is written by scanopy spec"), std::string::npos)
        << m.err;
  }
}

}  // namespace
