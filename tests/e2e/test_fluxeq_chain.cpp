// fluxeq on a finished chain of examples/canopy (infinite scene, 40
// directions, resolution 300) under a low sun: radiosities above 1 under an
// irradiance of 1 are solved as under 1000; sweeps that converge are never
// named diverging; runs that do not belong together (another sun, a missing
// or stale file of an earlier run) are refused before anything is computed
// or removed. Fixed sweeps on the chain of every bundled example.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scanopy_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace scanopy_e2e;

// Values of the records of "absorbv.dat" after its heading: per band the
// absorbed share.
std::vector<double> absorbed_shares(const rundir& d) {
  std::vector<double> v;
  const std::vector<std::string> ls = lines_of(d.get("absorbv.dat"));
  for (std::size_t i = 1; i < ls.size(); ++i) {
    std::istringstream in(ls[i]);
    int band = 0;
    double share = 0.0;
    if (in >> band >> share) v.push_back(share);
  }
  return v;
}

// Every file of the working directory, name and bytes.
std::map<std::string, std::string> snapshot(const rundir& d) {
  std::map<std::string, std::string> f;
  for (const auto& e : fs::directory_iterator(d.work())) f[e.path().filename().string()] = slurp(e.path());
  return f;
}

const char* const products[] = {"radflux.dat", "selfflux.dat", "specularflux.dat", "scatterflux.dat",
                                "absorb.dat",  "absorbv.dat",  "xsol.dat",         "vfsum.dat"};

class FluxeqChain : public testing::Test {
 protected:
  // The view factors, the direct sun at zenith 70 and the merge, once.
  static void SetUpTestSuite() {
    chain_ = new rundir;
    const rundir& d = *chain_;
    put_example(d, "canopy");
    std::string ref = with_record(d.get("ref.in"), 1, "70.0 120.0\r");
    ref = with_record(ref, 2, "40\r");
    d.put("ref.in", with_record(ref, 4, "1.0 1.0\r"));
    chain_error_ =
        run_steps(d, {{"scanopy", "inf -size 300"}, {"scanopy", "inf spec -size 300"}, {"tabjoin", ""}});
  }
  static void TearDownTestSuite() {
    delete chain_;
    chain_ = nullptr;
  }
  static rundir* chain_;
  static std::string chain_error_;  // the step of the chain that failed, empty when it ran
};

rundir* FluxeqChain::chain_ = nullptr;
std::string FluxeqChain::chain_error_;

// Largest view-factor sum of a facet in "vfsum.dat": a side's table sum
// plus the self-view share of its polygon.
double largest_sum(const rundir& d) {
  double s = 0.0;
  const std::vector<std::string> ls = lines_of(d.get("vfsum.dat"));
  for (std::size_t i = 1; i < ls.size(); ++i) {
    std::istringstream in(ls[i]);
    int p = 0;
    double s1 = 0.0, s2 = 0.0, q = 0.0;
    if (in >> p >> s1 >> s2 >> q) s = std::max(s, std::max(s1, s2) + q);
  }
  return s;
}

// A leaf facing a sun at zenith 70 receives about (1 - sky share) / cos 70
// times the irradiance on its face: radiosities above 1 under an irradiance
// of 1 are sound, and the absorbed shares do not depend on the unit. With
// the example's optics the largest reflectance + transmittance of the
// near-infrared band (0.9) times the largest view-factor sum passes 0.999:
// no bound of energy conservation; with a leaf transmittance of 0.30 there
// (0.75) the bound applies, and spares the band as well.
TEST_F(FluxeqChain, LowSunSolvedAlikeForEveryIrradianceUnit) {
  ASSERT_EQ(chain_error_, "");
  const struct {
    const char* what;
    const char* leaf_tau;  // "optics.in" record 8, null: as in the example
    double wmax;           // largest reflectance + transmittance of the near infrared
    bool bound;            // w s below 0.999
  } variants[] = {{"the example's optics", nullptr, 0.9, false},
                  {"leaf transmittance 0.30 in the near infrared", "0.05 0.30\r", 0.75, true}};
  for (const auto& v : variants) {
    SCOPED_TRACE(v.what);
    std::vector<std::vector<double>> shares;
    for (const char* irradiance : {"1.0 1.0\r", "1000.0 1000.0\r"}) {
      SCOPED_TRACE(irradiance);
      rundir d;
      copy_work(*chain_, d);
      d.put("ref.in", with_record(d.get("ref.in"), 4, irradiance));
      if (v.leaf_tau) d.put("optics.in", with_record(d.get("optics.in"), 8, v.leaf_tau));
      const run_result r = d.run("fluxeq", "vf");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "Solving done.\n");
      EXPECT_EQ(r.out.find("max value > 1.0"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("still not coverge"), std::string::npos) << r.out;
      shares.push_back(absorbed_shares(d));
      if (irradiance[0] == '1' && irradiance[1] == '.') {
        // the near-infrared band holds radiosities above 1.01
        const std::size_t at = r.out.rfind("     >>max xsol = ");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_GT(std::stod(r.out.substr(at + 18)), 1.01) << r.out;
        EXPECT_EQ(v.wmax * largest_sum(d) < 0.999, v.bound) << largest_sum(d);
      }
    }
    ASSERT_EQ(shares.size(), 2u);
    ASSERT_EQ(shares[0].size(), 2u);
    ASSERT_EQ(shares[1].size(), 2u);
    for (std::size_t b = 0; b < 2; ++b)
      EXPECT_NEAR(shares[1][b] / shares[0][b], 1.0, 0.001) << "band " << b + 1;
  }
}

// Fixed sweeps (threshold 0 in "ref.in" record 6) that converge are never
// named diverging: at factor 1 for every sweep count, and over-relaxed near
// 2, where the near-infrared band, which has no bound, first grows to about
// 1.5 (factor 1.95, sweep 3) and 1.7 (1.99, sweep 8) times the largest
// residual of its first sweep before it shrinks; with a threshold such
// sweeps stop unconverged at the limit. At 1.999 the sweeps still converge
// (about 1 - 0.999 of the error goes per sweep once the largest residual,
// after rising to about 3 times that of the first sweep, falls): 1000 fixed
// sweeps end normally. Within a float spacing of 2, or near 0, the sweeps
// stall at a rounding far above a thousandth of the values (16 on values of
// 1.6 at 1.9999999, 9.5e+23 on values of 1 at 1e-30): the bands are named as
// stalled by the factor, with no tolerance to set. At 1.998 the near-infrared
// band stalls at a rounding (0.00096 on values of 1.2) above a thousandth of
// the values of the visible band, which converged below 0.2: no tolerance of
// "ref.in" record 6 serves both, and none is named. A factor of 0 or below,
// or of 2 or more, where no relaxed sweep converges, stops the run as
// "ref.in" is read.
TEST_F(FluxeqChain, RelaxationFactorsAndSweepLimits) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  const std::string done = "Solving done.\n";
  auto by_factor = [](const std::string& f, const char* end) {
    return "bands 1, 2: stalled at the rounding of single precision of the largest value, the relaxation "
           "factor " +
           f + " of ref.in record 5 being too near " + end +
           " for single-precision sweeps: set a relaxation factor nearer 1 there\n";
  };
  auto refused = [](const std::string& f) {
    return "ref.in: the relaxation factor " + f +
           " in record 5 is out of range (above 0 and below 2): relaxed Gauss-Seidel sweeps cannot converge "
           "outside it (1: plain sweeps)\n";
  };
  const struct {
    const char* f;
    const char* sweeps;  // "ref.in" record 6
    std::string err;
  } cases[] = {
      {"1.0", "0 1", done},
      {"1.0", "0 2", done},
      {"1.0", "0 3", done},
      {"1.0", "0 5", done},
      {"1.0", "0 500", done},
      {"1.95", "0 3", done},
      {"1.99", "0 8", done},
      {"1.999", "0 1000", done},
      {"1.95", "0.0001 3",
       "bands 1, 2: not converged within the sweep limit of ref.in record 6: raise the sweep limit there\n"},
      {"1.9999999", "0.0001 200", by_factor("1.9999999", "2")},
      {"1e-30", "0.0001 200", by_factor("1e-30", "0")},
      {"1.998", "2e-6 20000",
       "band 2: stalled at the rounding of single precision of the largest value, above the tolerance of ref.in "
       "record 6, and no tolerance there serves bands 1 and 2 alike (band 2 needs at least 0.00096, more than a "
       "thousandth of the largest value 0.19676182 of band 1): set a relaxation factor nearer 1 in record 5\n"},
      {"2.0", "0 1000", refused("2")},
      {"2.01", "0 64", refused("2.01")},
      {"2.1", "0 11", refused("2.1")},
      {"0", "0.0001 200", refused("0")},
      {"-0.5", "0.0001 200", refused("-0.5")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.f) + ", " + c.sweeps);
    d.put("ref.in", with_record(with_record(d.get("ref.in"), 5, std::string(c.f) + "\r"), 6,
                                std::string(c.sweeps) + "\r"));
    const run_result r = d.run("fluxeq", "skip");
    EXPECT_EQ(r.status, c.err == done ? 0 : 1) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find(">>diverging"), std::string::npos) << r.out;
  }
}

// Every bundled example, after its chain at a low resolution, solved with a
// fixed number of plain sweeps (factor 1, threshold 0): no band is named.
TEST(FluxeqExamples, FixedSweepsAtFactorOneNameNoBand) {
  for (const char* scene : {"canopy", "crowns", "field", "simple", "soil"}) {
    SCOPED_TRACE(scene);
    rundir d;
    put_example(d, scene);
    set_directions(d, 12);
    std::vector<std::pair<std::string, std::string>> steps = {{"scanopy", "-size 150"},
                                                              {"scanopy", "spec -size 150"}};
    if (std::string(scene) == "field") steps.push_back({"scanopy", "emis -size 150"});
    steps.push_back({"tabjoin", ""});
    ASSERT_EQ(run_steps(d, steps), "");
    for (const char* sweeps : {"0 1", "0 2", "0 3", "0 5", "0 500"}) {
      SCOPED_TRACE(sweeps);
      d.put("ref.in", with_record(with_record(d.get("ref.in"), 5, "1.0\r"), 6, std::string(sweeps) + "\r"));
      const run_result r = d.run("fluxeq", "skip");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "Solving done.\n");
      EXPECT_EQ(r.out.find(">>diverging"), std::string::npos) << r.out;
    }
  }
}

// Radiosities of single precision settle only to what their rounding allows:
// on examples/field (values up to 180 in band 1, float spacing 1.5e-5) the
// largest residual of over-relaxed sweeps stalls at 9 spacings, above the
// tolerance of 0.0001. Such a band is named as stalled, with the least
// tolerance that the rounding allows at its factor; the run still ends with
// status 1, as the tolerance asked was not reached. Its radiosities are those
// of plain sweeps to within that rounding, and either remedy named, that
// tolerance or a factor nearer 1, solves the chain. At the least factor
// above 0 (1e-45) no sweep moves a value: the rounding passes the range of
// single precision, the stall lines give it no figure, and every band is
// named as stalled by its factor, with no tolerance to set.
TEST(FluxeqExamples, SweepsStalledAtTheRoundingNameWhatToChange) {
  rundir d;
  put_example(d, "field");
  set_directions(d, 12);
  ASSERT_EQ(run_steps(d, {{"scanopy", "-size 150"},
                          {"scanopy", "spec -size 150"},
                          {"scanopy", "emis -size 150"},
                          {"tabjoin", ""}}),
            "");
  auto solve = [&](const std::string& f, const std::string& sweeps) {
    d.put("ref.in", with_record(with_record(d.get("ref.in"), 5, f + "\r"), 6, sweeps + "\r"));
    return d.run("fluxeq", "");
  };
  const run_result plain = solve("1.0", "0.0001 200");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::vector<double>> plain_rows = rows(d.get("radflux.dat"));
  const struct {
    const char* f;
    const char* tolerance;  // the least tolerance named
  } cases[] = {{"1.85", "0.0017"}, {"1.9", "0.0025"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    const run_result r = solve(c.f, "0.0001 200");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "band 1: stalled at the rounding of single precision of the largest value, above the "
              "tolerance of ref.in record 6: set a tolerance of at least " +
                  std::string(c.tolerance) + " there, or a relaxation factor nearer 1 in record 5\n");
    EXPECT_TRUE(
        has_line(r, "   >>stalled: largest residual 0.0001373291 in sweep 200 is within the rounding " +
                        std::string(c.f == std::string("1.9") ? "0.0024414058" : "0.0016276045") +
                        " of single precision at the largest value 179.6834" +
                        (c.f == std::string("1.9") ? "7" : "4") + " under relaxation factor " + c.f))
        << r.out;
    const std::vector<std::vector<double>> x = rows(d.get("radflux.dat"));
    ASSERT_EQ(x.size(), plain_rows.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      for (std::size_t j = 1; j < x[i].size(); ++j)
        EXPECT_NEAR(x[i][j], plain_rows[i][j], 1e-5 * std::max(1.0, std::fabs(plain_rows[i][j])))
            << "row " << i << " value " << j;
    // the tolerance named
    const run_result mended = solve(c.f, std::string(c.tolerance) + " 200");
    EXPECT_EQ(mended.status, 0) << mended.err;
    EXPECT_EQ(mended.err, "Solving done.\n");
  }
  const run_result least = solve("1e-45", "0.0001 200");
  EXPECT_EQ(least.status, 1);
  EXPECT_EQ(least.err,
            "bands 1, 2, 3, 4, 5, 6: stalled at the rounding of single precision of the largest value, the "
            "relaxation factor 1e-45 of ref.in record 5 being too near 0 for single-precision sweeps: set a "
            "relaxation factor nearer 1 there\n");
  EXPECT_TRUE(
      has_line(least,
               "   >>stalled: largest residual 15.294521 in sweep 200 is within the rounding of single "
               "precision at the largest value 179.65584 under relaxation factor 1e-45, a rounding "
               "beyond the range of single precision"))
      << least.out;
  EXPECT_EQ(least.out.find("inf"), std::string::npos) << least.out;
}

// After a finished chain: what changes the scene or the sun stops fluxeq
// before it removes or computes anything; what changes only irradiances or
// optical values solves again.
TEST_F(FluxeqChain, RunsThatDoNotBelongTogetherAreRefused) {
  ASSERT_EQ(chain_error_, "");
  rundir done;
  copy_work(*chain_, done);
  const run_result first = done.run("fluxeq", "vf");
  ASSERT_EQ(first.status, 0) << first.err;
  // the runs to repeat named with the words of the chain's runs, on the endless scene
  const std::string again = " again\n";
  const std::string merge = ": run tabjoin again\n";
  const std::string copy_line =
      "after a copy that did not keep the file times, restore them from the original instead "
      "(docs/running.md, \"Copying a run directory\")\n";
  const struct {
    const char* what;
    void (*change)(const rundir&);
    const char* words;
    int status;
    std::string err;  // the start of standard error
    std::string out;  // the end of standard output, when the stop goes there
  } cases[] = {
      {"the sun of ref.in changed",
       [](const rundir& d) { d.put("ref.in", with_record(d.get("ref.in"), 1, "60.0 100.0\r")); }, "", 1,
       "darea.dat record 3 holds the sun at zenith 70, azimuth 120; this run's sun is at zenith 60, azimuth "
       "100 (ref.in record 1): run scanopy inf spec -size 300" +
           again,
       ""},
      {"-sza given to fluxeq alone", [](const rundir&) {}, "-sza 70", 1,
       "darea.dat record 3 holds the sun at zenith 70, azimuth 120; this run's sun is at zenith 70, azimuth "
       "0 (-sza 70): run scanopy inf spec -size 300 -sza 70" +
           again,
       ""},
      {"a sun run killed before it wrote darea.dat",
       [](const rundir& d) { fs::remove(d.work() / "darea.dat"); }, "", 255,
       "? Error: cannot open file \"darea.dat\"\n? File does not exist or cannot be read\n"
       "? darea.dat is written by scanopy inf spec -size 300: run it first\n",
       ""},
      {"poly.in touched",
       [](const rundir& d) { fs::last_write_time(d.work() / "poly.in", fs::file_time_type::clock::now()); },
       "", 1,
       "fd.dat, pint.dat, vfsc.dat, fileno.dat and cat.rt are older than poly.in: run scanopy inf -size 300 "
       "again\n"
       "pnorm.dat and pcenter.dat are older than poly.in: made again by scanopy inf -size 300 above\n"
       "table1.000, table2.000 and vfnum.dat are older than poly.in" +
           merge + "darea.dat is older than poly.in: run scanopy inf spec -size 300 again\n" + copy_line,
       ""},
      {"poly.in dated in the future",
       [](const rundir& d) {
         fs::last_write_time(d.work() / "poly.in", fs::file_time_type::clock::now() + std::chrono::hours(1));
       },
       "", 1,
       "poly.in is dated in the future: set its time to the present (or correct the clock), then run scanopy "
       "inf -size 300 again, then tabjoin again, then scanopy inf spec -size 300 again\n" +
           copy_line,
       ""},
      {"optics.cat newer than cat.rt",
       [](const rundir& d) {
         fs::last_write_time(d.work() / "optics.cat", fs::file_time_type::clock::now());
       },
       "", 1,
       "fd.dat, pint.dat, vfsc.dat, fileno.dat and cat.rt are older than optics.cat: run scanopy inf -size "
       "300 again\n"
       "table1.000, table2.000 and vfnum.dat are older than optics.cat" +
           merge + "darea.dat is older than optics.cat: run scanopy inf spec -size 300 again\n" + copy_line,
       ""},
      {"a view-factor run after the merge (a direction selector run rewrites pint.dat)",
       [](const rundir& d) { fs::last_write_time(d.work() / "pint.dat", fs::file_time_type::clock::now()); },
       "", 1,
       "vfnum.dat is older than pint.dat (a later view-factor run): run scanopy inf -size 300 again, then "
       "tabjoin again\n" +
           copy_line,
       ""},
      {"the merged table gone", [](const rundir& d) { fs::remove(d.work() / "table2.000"); }, "", 1, "",
       "cannot open table table2.000\ntable2.000: No such file or directory\n"
       "table2.000 is written by tabjoin from the dumps of a view-factor run: run scanopy inf -size 300, "
       "then "
       "tabjoin\n"},
      // every category of a polygon has its block of optical values
      {"optics.in cut to its first two blocks",
       [](const rundir& d) {
         const std::vector<std::string> recs = lines_of(d.get("optics.in"));
         std::string text = "2 2 1.0\r\n";
         for (std::size_t i = 1; i < 8; ++i) text += recs[i] + "\n";
         d.put("optics.in", text);
       },
       "", 1,
       "optics.in record 1 counts 2 blocks, but category 2 of polygon 17 (cat.rt record 6) is filed under "
       "block 3 (cat.rt record 1): give optics.in one block for each of the 3 categories, in the order of "
       "optics.cat\n",
       ""},
      {"cat.rt damaged: polygon 2 of category 99, its time kept",
       [](const rundir& d) {
         const auto time = fs::last_write_time(d.work() / "cat.rt");
         std::vector<std::string> recs = lines_of(d.get("cat.rt"));
         recs.at(5).replace(recs[5].find(" 1", 1), 2, " 99");
         std::string text;
         for (const std::string& r : recs) text += r + "\n";
         d.put("cat.rt", text);
         fs::last_write_time(d.work() / "cat.rt", time);
       },
       "", 1,
       "optics.in: category 99 of polygon 2 (cat.rt record 6) has no block, as record 1 of cat.rt does not "
       "list it: correct the category of polygon 2 in cat.rt to one that record 1 lists (1, 3, 2), or delete "
       "cat.rt and run ",
       ""},
      {"irradiance and relaxation changed",
       [](const rundir& d) {
         std::string ref = with_record(d.get("ref.in"), 4, "500.0 300.0\r");
         d.put("ref.in", with_record(ref, 5, "0.9\r"));
       },
       "", 0, "Solving done.\n", ""},
      {"optical values changed",
       [](const rundir& d) { d.put("optics.in", with_record(d.get("optics.in"), 7, "0.07 0.47\r")); }, "", 0,
       "Solving done.\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    copy_work(done, d);
    c.change(d);
    const run_result r = d.run("fluxeq", c.words);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    // no stop advises a touch of a file of an earlier run
    EXPECT_EQ(r.err.find("or touch"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), c.out.size())), c.out) << r.out;
    for (const char* f : products) {
      if (c.status != 0) {
        // a refused run leaves the products of the earlier run as they were
        EXPECT_EQ(d.get(f), done.get(f)) << f;
      } else {
        // a run that solves removes them first: "vfsum.dat" without "vf" is gone
        EXPECT_EQ(d.has(f), std::string(f) != "vfsum.dat") << f;
      }
    }
  }
}

// A copy of the finished chain that gave every file the time it was copied
// at, file after file in the order of their names (as a "cp -r" that keeps
// no times does): one stop names every file made before one of its sources,
// in chain order, and changes nothing; the step of docs/running.md
// ("Copying a run directory") restores the times from the original, and
// fluxeq then gives the original's products.
TEST_F(FluxeqChain, ACopyThatLostItsTimesStopsOnceUntilTheyAreRestored) {
  ASSERT_EQ(chain_error_, "");
  rundir done;
  copy_work(*chain_, done);
  ASSERT_EQ(done.run("fluxeq", "vf").status, 0);
  rundir d;
  copy_work(done, d);
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(d.work())) names.push_back(e.path());
  std::sort(names.begin(), names.end());
  const auto copied = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  for (std::size_t i = 0; i < names.size(); ++i)
    fs::last_write_time(names[i], copied + std::chrono::milliseconds(i));
  const auto before = snapshot(d);
  const run_result r = d.run("fluxeq", "vf");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "fd.dat, pint.dat, fileno.dat and cat.rt are older than poly.in: run scanopy inf -size 300 again\n"
      "pnorm.dat and pcenter.dat are older than poly.in: made again by scanopy inf -size 300 above\n"
      "vfnum.dat is older than vfsc.dat (a later view-factor run): run tabjoin again\n"
      "darea.dat is older than poly.in: run scanopy inf spec -size 300 again\n"
      "after a copy that did not keep the file times, restore them from the original instead "
      "(docs/running.md, \"Copying a run directory\")\n");
  EXPECT_EQ(snapshot(d), before);

  const std::string restore = "cd '" + done.work().string() + "' && find . -type f -exec touch -c -r {} '" +
                              d.work().string() + "/{}' \\;";
  ASSERT_EQ(std::system(restore.c_str()), 0) << restore;
  const run_result again = d.run("fluxeq", "vf");
  EXPECT_EQ(again.status, 0) << again.err;
  for (const char* f : products) EXPECT_EQ(d.get(f), done.get(f)) << f;
}

}  // namespace
