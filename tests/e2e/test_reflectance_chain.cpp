// Reflectance runs that must belong to the chain before them: files of
// earlier runs older than the scene they were made from, "darea.dat" made for
// another sun, base-scene tables of another view file, a soil model that
// gives no reflectance, the earlier products that a run removes, and the
// radiosities of a solve that failed. The chain runs once on
// examples/canopy; each case copies its directory with the times kept and
// changes one thing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scanopy_run.hpp"

namespace {

using namespace scanopy_e2e;

// Every file of the working directory, name and bytes.
std::map<std::string, std::string> snapshot(const rundir& d) {
  std::map<std::string, std::string> f;
  for (const auto& e : fs::directory_iterator(d.work())) f[e.path().filename().string()] = slurp(e.path());
  return f;
}

// name made newer than every other file of d (whose times are those of the
// chain, made before).
void touch(const rundir& d, const std::string& name) {
  fs::last_write_time(d.work() / name, fs::file_time_type::clock::now());
}

// text put as name, the file keeping its time (a value changed in place).
void put_keeping_time(const rundir& d, const std::string& name, const std::string& text) {
  const auto when = fs::last_write_time(d.work() / name);
  d.put(name, text);
  fs::last_write_time(d.work() / name, when);
}

// A base-scene table of the given view directions (degrees), every row
// holding values (by default 0.5, 0.25, 0.25, 0, 0).
std::string base_table(
    const std::vector<std::pair<const char*, const char*>>& rows,
    const char* values = "   0.5000E+00   0.2500E+00   0.2500E+00   0.0000E+00   0.0000E+00") {
  std::string t = "   " + std::to_string(rows.size()) + " directions\r\n zen  azim\r\n";
  for (const auto& [zen, azim] : rows) t += std::string(" ") + zen + "  " + azim + values + "\r\n";
  return t;
}

// The records of name changed by change, the file keeping its time (a damaged
// file, not a later run).
void edit_keeping_time(const rundir& d, const std::string& name,
                       const std::function<void(std::vector<std::string>&)>& change) {
  std::vector<std::string> recs = lines_of(d.get(name));
  change(recs);
  std::string text;
  for (const std::string& r : recs) text += r + "\n";
  put_keeping_time(d, name, text);
}

// The directions of examples/canopy/viewbidir.dat (and of
// examples/crowns/viewbidir.dat, the same) as a base run prints them.
const std::vector<std::pair<const char*, const char*>> canopy_views = {{"  0.00", "  0.00"},
                                                                       {" 30.00", "120.00"},
                                                                       {" 30.00", "300.00"},
                                                                       {" 45.00", " 30.00"},
                                                                       {" 60.00", "210.00"}};

// A chain run once for all the tests of a suite: each test copies its
// working directory. Chain names the suite, which runs its steps in
// SetUpTestSuite.
template <class Chain>
class SharedChain : public testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete chain_;
    chain_ = nullptr;
  }
  // the chain on an example with 12 directions, at a low resolution
  static void run_chain(const char* example, const std::vector<std::pair<std::string, std::string>>& steps) {
    chain_ = new rundir;
    put_example(*chain_, example);
    set_directions(*chain_, 12);
    chain_error_ = run_steps(*chain_, steps);
  }
  inline static rundir* chain_ = nullptr;
  inline static std::string chain_error_;
};

class ReflectanceChain : public SharedChain<ReflectanceChain> {
 protected:
  // The chain on examples/canopy at a low resolution, then one reflectance
  // run of each kind, so that every product of an earlier run is there.
  static void SetUpTestSuite() {
    run_chain("canopy", {{"scanopy", "-size 100"},
                         {"scanopy", "spec -size 100"},
                         {"tabjoin", ""},
                         {"fluxeq", ""},
                         {"scanopy", "bidir anis -size 100"},
                         {"scanopy", "bidir single -size 100"}});
  }
};

// Each case stops the reflectance run with status 1 and a message naming the
// file, before the run has changed any file: the products of the earlier
// runs stay as they were. No stop advises a touch.
TEST_F(ReflectanceChain, InputsOfAnotherChainStopBeforeAnyFileChanges) {
  ASSERT_EQ(chain_error_, "");
  const std::string copy_line =
      "after a copy that did not keep the file times, restore them from the original instead "
      "(docs/running.md, \"Copying a run directory\")\n";
  const struct {
    const char* what;
    void (*prepare)(const rundir&);
    const char* words;
    std::string err;
  } cases[] = {
      {"a scene changed after the direct sun", [](const rundir& d) { touch(d, "poly.in"); },
       "bidir -size 100",
       "fd.dat, pint.dat, vfsc.dat and fileno.dat are older than poly.in: run scanopy -size 100 again\n"
       "table1.000, table2.000 and vfnum.dat are older than poly.in: run tabjoin again\n"
       "darea.dat is older than poly.in: run scanopy spec -size 100 again\n"
       "radflux.dat is older than poly.in: run fluxeq again\n" +
           copy_line},
      {"a direct sun run again after the solver", [](const rundir& d) { touch(d, "darea.dat"); },
       "bidir -size 100",
       "radflux.dat is older than darea.dat (a later solar-direct run): run fluxeq again\n" + copy_line},
      // view factors merged again after the solver: the radiosities are of the earlier table
      {"a merge after the solver", [](const rundir& d) { touch(d, "vfnum.dat"); }, "bidir -size 100",
       "radflux.dat is older than vfnum.dat (a later merge): run fluxeq again\n" + copy_line},
      {"an emission run after the solver", [](const rundir& d) { d.put("emis.dat", " 0\r\n"); },
       "bidir -size 100",
       "radflux.dat is older than emis.dat (a later emission run): run fluxeq again\n" + copy_line},
      {"the same, single scattering", [](const rundir& d) { touch(d, "darea.dat"); },
       "bidir single -size 100",
       "selfflux.dat is older than darea.dat (a later solar-direct run): run fluxeq again\n" + copy_line},
      // the scene is the same, the direct-sun factors and the radiosities are
      // not: "radflux.dat" belongs to the earlier sun
      {"a new sun and its direct-sun run after the solver",
       [](const rundir& d) {
         d.put("ref.in", with_record(d.get("ref.in"), 1, "40.0 120.0\r"));
         const run_result spec = d.scanopy("spec -size 100");
         ASSERT_EQ(spec.status, 0) << spec.err;
       },
       "bidir -size 100",
       "radflux.dat is older than darea.dat (a later solar-direct run): run fluxeq again\n" + copy_line},
      {"poly.in dated in the future",
       [](const rundir& d) {
         fs::last_write_time(d.work() / "poly.in", fs::file_time_type::clock::now() + std::chrono::hours(1));
       },
       "bidir -size 100",
       "poly.in is dated in the future: set its time to the present (or correct the clock), then run scanopy "
       "-size 100 again\n" +
           copy_line},
      {"a darea.dat record of a value more",
       [](const rundir& d) { edit_keeping_time(d, "darea.dat", [](auto& v) { v.at(4).insert(0, " 1"); }); },
       "bidir -size 100", "darea.dat record 5 holds more than the 7 values of its layout (\""},
      // the rows of polygons 1 and 2 (side 1) exchanged
      {"radflux.dat rows of two polygons exchanged",
       [](const rundir& d) {
         edit_keeping_time(d, "radflux.dat", [](auto& v) { std::swap(v.at(2), v.at(4)); });
       },
       "bidir -size 100",
       "radflux.dat record 3 holds polygon 2 where polygon 1 belongs: the file is damaged or belongs to "
       "another run; run fluxeq again\n"},
      {"a radflux.dat record of a value more",
       [](const rundir& d) {
         edit_keeping_time(d, "radflux.dat", [](auto& v) {
           std::string& rec = v.at(2);
           rec.insert(rec.find('E') - 3, " ");  // a blank inside the first radiosity
         });
       },
       "bidir -size 100", "radflux.dat record 3 holds more than the 5 values of its layout (\""},
      {"-sza alone", [](const rundir&) {}, "bidir -sza 40 -size 100",
       "darea.dat record 3 holds the sun at zenith 30, azimuth 120; this run's sun is at zenith 40, azimuth "
       "0 (-sza 40): run scanopy spec -size 100 -sza 40 again, then fluxeq -sza 40 again; -sza gives this "
       "run another sun (that zenith at azimuth 0) in place of ref.in record 1\n"},
      {"the sun of ref.in changed after the direct sun",
       [](const rundir& d) { put_keeping_time(d, "ref.in", with_record(d.get("ref.in"), 1, "60.0 100.0")); },
       "bidir -size 100",
       "darea.dat record 3 holds the sun at zenith 30, azimuth 120; this run's sun is at zenith 60, azimuth "
       "100 (ref.in record 1): run scanopy spec -size 100 again, then fluxeq again; -sza gives this run "
       "another sun (that zenith at azimuth 0) in place of ref.in record 1\n"},
      {"a record 3 without the sun",
       [](const rundir& d) {
         put_keeping_time(d, "darea.dat", with_record(d.get("darea.dat"), 3, " sun\r"));
       },
       "bidir -size 100", "darea.dat: record 3 does not hold the sun zenith and azimuth\n"},
      {"a last Legendre coefficient of 9.05",
       [](const rundir& d) { d.put("spara.in", " 0.2 0.4 0.1 0.05 9.05\n 0.35 0.60\n"); },
       "bidir anis -size 100",
       "spara.in: the soil factor of band 1 in view direction 5 (zenith 60.00, azimuth 210.00) is -0.394449: "
       "the model's peak width and Legendre coefficients (record 1) give no reflectance there\n"},
      {"a last Legendre coefficient of 99999999",
       [](const rundir& d) { d.put("spara.in", " 0.2 0.4 0.1 0.05 99999999\n 0.35 0.60\n"); },
       "bidir anis -size 100",
       "spara.in: the soil factor of band 1 in view direction 2 (zenith 30.00, azimuth 120.00) is -10524597: "
       "the model's peak width and Legendre coefficients (record 1) give no reflectance there\n"},
      {"a soil without reflectance in band 2",
       [](const rundir& d) {
         put_keeping_time(d, "optics.in", with_record(d.get("optics.in"), 4, "0.12 0.0"));
       },
       "bidir anis -size 100",
       "spara.in: the soil factor of band 2 in view direction 1 (zenith 0.00, azimuth 0.00) is a ratio to "
       "the soil's reflectance in optics.in, which is 0: it must be above 0\n"},
      {"a negative measured soil reflectance",
       [](const rundir& d) { d.put("soil.brf", with_record(d.get("soil.brf"), 5, " 45.0 0.118 -0.246")); },
       "bidir anis -file viewbidirm.dat -size 100",
       "soil.brf: the soil reflectance of band 2 -0.246 in record 5 is out of range (at least 0, finite)\n"},
      {"a sensor band without wavelengths", [](const rundir& d) { d.put("sensor.in", "1\n0 0\n"); },
       "bidir -size 100",
       "sensor.in, sensor band 1: the first row is the closing zero row, the band has no wavelengths\n"},
      {"a direction selector beyond the view file", [](const rundir&) {}, "bidir -para 6 -size 100",
       "-para 6: there are only 5 directions\n"},
      {"the endless scene after a chain of the finite one", [](const rundir&) {}, "inf bidir -size 100",
       "runs on two kinds of scene: this run on the endless scene (scanopy inf bidir -size 100), the view "
       "factors on the finite scene (scanopy -size 100), darea.dat on the finite scene (scanopy spec -size "
       "100); "
       "the runs of one chain draw one kind of scene: for the endless scene run scanopy inf -size 100, then "
       "tabjoin, then scanopy inf spec -size 100, then fluxeq; for the finite scene run scanopy bidir -size "
       "100\n"},
      // without the record of the runs the kinds of scene are not compared
      {"a replication range beyond the search limit",
       [](const rundir& d) { fs::remove(d.work() / "runwords.dat"); }, "inf bidir -infsize 20000 -size 100",
       "-infsize 20000 is too large: a replica search beyond "},
      {"a whole-scene file that the far patches cannot read", put_damaged_whole_scene, "bidir -size 100",
       "../0/poly.in: polygon 2 has 7 vertices (3 or 4 expected)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    copy_work(*chain_, d);
    c.prepare(d);
    const auto before = snapshot(d);
    const run_result r = d.scanopy(c.words);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("or touch"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("projecting into SUN direction"), std::string::npos);
    EXPECT_TRUE(snapshot(d) == before);
  }
}

// The chain on examples/crowns (porous crowns of category 3) at a low
// resolution, with its base tables.
class CrownsReflectance : public SharedChain<CrownsReflectance> {
 protected:
  static void SetUpTestSuite() {
    run_chain("crowns", {{"scanopy", "-size 100"},
                         {"scanopy", "spec -size 100"},
                         {"tabjoin", ""},
                         {"fluxeq", ""},
                         {"scanopy", "base -size 100"}});
  }
};

// The base table of the crowns' category must belong to the scene and the
// view file: each case stops the reflectance run with status 1 and a message
// naming the table, before the run has changed any file. The table of a
// category without a crown serves no polygon: neither its age nor its rows
// stop the run.
TEST_F(CrownsReflectance, BaseTablesOfTheCrownsStopBeforeAnyFileChanges) {
  ASSERT_EQ(chain_error_, "");
  const std::string copy_line =
      "after a copy that did not keep the file times, restore them from the original instead "
      "(docs/running.md, \"Copying a run directory\")\n";
  const struct {
    const char* what;
    void (*prepare)(const rundir&);
    const char* words;
    std::string err;
  } cases[] = {
      {"a base table older than the scene",
       [](const rundir& d) {
         d.put("leaf_view03.dat", base_table(canopy_views));
         fs::last_write_time(d.work() / "leaf_view03.dat",
                             fs::last_write_time(d.work() / "poly.in") - std::chrono::seconds(10));
       },
       "bidir -size 100",
       "leaf_view03.dat is older than poly.in: run scanopy base -size 100 again\n" + copy_line},
      {"a base table of another view file with as many directions",
       [](const rundir& d) {
         std::vector<std::pair<const char*, const char*>> rows = canopy_views;
         rows[3] = {" 50.00", " 30.00"};
         d.put("leaf_view03.dat", base_table(rows));
       },
       "bidir -size 100",
       "leaf_view03.dat record 6 holds direction 4 at zenith 50.00, azimuth 30.00, but direction 4 of "
       "viewbidir.dat is at zenith 45.00, azimuth 30.00: the table was made for another view file; run "
       "scanopy base -size 100 -file viewbidir.dat again\n"},
      {"a base table of fewer directions",
       [](const rundir& d) {
         d.put("leaf_view03.dat", base_table({canopy_views.begin(), canopy_views.begin() + 4}));
       },
       "bidir -size 100",
       "leaf_view03.dat holds 4 direction records, but viewbidir.dat lists 5 directions: the table was made "
       "for another view file; run scanopy base -size 100 -file viewbidir.dat again\n"},
      {"a base table whose shares sum to 0.12",
       [](const rundir& d) {
         d.put("leaf_view03.dat",
               base_table(canopy_views, "   0.6000E-01   0.3000E-01   0.3000E-01   0.0000E+00   0.0000E+00"));
       },
       "bidir -size 100",
       "leaf_view03.dat: frac up + frac down + shd 0.12 in record 3 is out of range (0.99984 to 1.00016): "
       "the "
       "file is damaged; run scanopy base -size 100 again\n"},
      // a blank inside a number
      {"a base table row of a value more",
       [](const rundir& d) {
         d.put(
             "leaf_view03.dat",
             base_table(canopy_views, "   0.5000E+00   0.2500E+00   0.2500E+00   0.0000E+00   0.00 00E+00"));
       },
       "bidir -size 100",
       "leaf_view03.dat record 3 holds more than the 7 values of its layout (\"00E+00\" follows): the file "
       "is "
       "damaged or belongs to another run; run scanopy base -size 100 again\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    copy_work(*chain_, d);
    c.prepare(d);
    const auto before = snapshot(d);
    const run_result r = d.scanopy(c.words);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("or touch"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("projecting into SUN direction"), std::string::npos);
    EXPECT_TRUE(snapshot(d) == before);
  }
  // the stems' category (2) has no crown: a table of it, older than the
  // scene and of other directions, is not read
  rundir d;
  copy_work(*chain_, d);
  d.put("leaf_view02.dat", base_table({canopy_views.begin(), canopy_views.begin() + 4}));
  fs::last_write_time(d.work() / "leaf_view02.dat",
                      fs::last_write_time(d.work() / "poly.in") - std::chrono::seconds(10));
  const run_result r = d.scanopy("bidir -size 100");
  EXPECT_EQ(r.status, 0) << r.err;
}

// Sun angles compare as directions: record 3 of "darea.dat" made for the
// sun that "-sza" gives is accepted, and at zenith 0 any azimuth is the same
// sun.
TEST_F(ReflectanceChain, TheSunOfTheRunAsDirections) {
  ASSERT_EQ(chain_error_, "");
  const struct {
    const char* record3;
    const char* words;
    bool runs;
  } cases[] = {
      {" sun zenith =  40.0000 ,azimuth =  0.00000", "bidir -sza 40 -size 60", true},
      {" sun zenith =  40.0000 ,azimuth =  360.000", "bidir -sza 40 -size 60", true},
      {" sun zenith =  30.0000 ,azimuth =  120.000", "bidir -sza 30 -size 60", false},
      {" sun zenith =  30.0001 ,azimuth =  120.000", "bidir -size 60", true},
      {" sun zenith =  30.1000 ,azimuth =  120.000", "bidir -size 60", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.record3 << " / " << c.words);
    rundir d;
    copy_work(*chain_, d);
    put_keeping_time(d, "darea.dat", with_record(d.get("darea.dat"), 3, std::string(c.record3) + "\r"));
    const run_result r = d.scanopy(c.words);
    if (c.runs) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind("darea.dat record 3 holds the sun at zenith", 0), 0u) << r.err;
    }
  }
}

// The soil model is evaluated for the directions the run computes: with
// a last Legendre coefficient of 9.05, direction 1 has a reflectance and
// direction 5 none.
TEST_F(ReflectanceChain, SoilModelOfTheDirectionsComputed) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  d.put("spara.in", " 0.2 0.4 0.1 0.05 9.05\n 0.35 0.60\n");
  run_result r = d.scanopy("bidir anis -para 1 -size 60");
  EXPECT_EQ(r.status, 0) << r.err;
  r = d.scanopy("bidir anis -para 5 -size 60");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(
                "spara.in: the soil factor of band 1 in view direction 5 (zenith 60.00, azimuth 210.00)", 0),
            0u)
      << r.err;
}

// A run removes the products of an earlier run of its kind before it
// computes: categories and sensor bands that the present inputs no longer
// give are gone, the products of the other kind stay.
TEST_F(ReflectanceChain, EarlierProductsOfItsKindAreRemoved) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  for (const char* name : {"brf07.dat", "refl07.dat", "rmse07.dat", "fari07.dat", "drt07.dat",
                           "drt_multi.dat", "DBT2.dat", "DBT12.dat", "s1.raw"})
    d.put(name, "earlier run");
  ASSERT_TRUE(d.has("brf_single.dat"));
  const std::string single = d.get("brf_single.dat");
  const run_result r = d.scanopy("bidir -para 2 -size 60");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"brf07.dat", "refl07.dat", "rmse07.dat", "fari07.dat", "drt07.dat",
                           "drt_multi.dat", "DBT2.dat", "DBT12.dat", "s1.raw"})
    EXPECT_FALSE(d.has(name)) << name;
  EXPECT_TRUE(d.has("BRF.dat"));
  EXPECT_TRUE(d.has("brf03.dat"));
  // a selector that skips direction 1 writes no check outputs: the check file is empty
  EXPECT_EQ(d.get("ireavoran.txt"), "");
  EXPECT_EQ(d.get("brf_single.dat"), single);
  EXPECT_TRUE(d.has("fari_sgl_01.dat"));
}

// Radiosities of a solve that ended with status 1 (bands stalled by a
// relaxation factor too near 2, the sweep limit reached) are written for
// inspection and marked as failed: every reflectance run stops on them,
// naming the bands and what to change in "ref.in", before it changes any
// file. Once "ref.in" is mended, fluxeq passes, and the reflectance runs
// give the products of the chain that never failed, byte for byte.
TEST_F(ReflectanceChain, RadiositiesOfAFailedSolveAreRefusedUntilFluxeqPasses) {
  ASSERT_EQ(chain_error_, "");
  const struct {
    const char* what;
    std::size_t record;  // of "ref.in"
    const char* value;
    std::string failed;  // fluxeq's stop, and the line of the mark
  } cases[] = {
      {"a relaxation factor of 1.9999999", 5, "1.9999999",
       "bands 1, 2: stalled at the rounding of single precision of the largest value, the relaxation factor "
       "1.9999999 of ref.in record 5 being too near 2 for single-precision sweeps: set a relaxation factor "
       "nearer 1 there"},
      {"the sweep limit reached", 6, "0.0001 3",
       "bands 1, 2: not converged within the sweep limit of ref.in record 6: raise the sweep limit there"},
  };
  const std::string ref = chain_->get("ref.in");
  const std::map<std::string, std::string> finished = snapshot(*chain_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rundir d;
    copy_work(*chain_, d);
    d.put("ref.in", with_record(ref, c.record, std::string(c.value) + "\r"));
    // "skip" solves and writes no file, the mark neither: the radiosities of
    // the chain stay good for the reflectance run
    const run_result skipped = d.run("fluxeq", "skip");
    EXPECT_EQ(skipped.status, 1);
    EXPECT_EQ(skipped.err, c.failed + "\n");
    EXPECT_FALSE(d.has("fluxfail.dat"));
    const run_result good = d.scanopy("bidir single -size 100");
    EXPECT_EQ(good.status, 0) << good.err;
    const run_result solve = d.run("fluxeq", "");
    EXPECT_EQ(solve.status, 1);
    EXPECT_EQ(solve.err, c.failed + "\n");
    EXPECT_EQ(d.get("fluxfail.dat"), c.failed + "\r\n");
    // the whole-scene run and its single-scattering run, each on its own file;
    // no file of the directory is written again, nor removed
    const auto times = [&] {
      std::map<std::string, fs::file_time_type> t;
      for (const auto& e : fs::directory_iterator(d.work()))
        t[e.path().filename().string()] = e.last_write_time();
      return t;
    };
    const std::map<std::string, std::string> written = snapshot(d);
    const std::map<std::string, fs::file_time_type> written_at = times();
    for (const auto& [words, file] : {std::pair{"bidir anis -size 100", "radflux.dat"},
                                      std::pair{"bidir single -size 100", "selfflux.dat"}}) {
      const run_result r = d.scanopy(words);
      EXPECT_EQ(r.status, 1) << words;
      EXPECT_EQ(r.err, std::string(file) + " is of a failed solve (fluxeq ended with status 1): " + c.failed +
                           ", then run fluxeq again\n")
          << words;
      EXPECT_TRUE(snapshot(d) == written) << words << ": a file changed";
      EXPECT_TRUE(times() == written_at) << words << ": a file was written again";
    }
    // the stops on a run of the other kind of scene and on files older than
    // their sources come before it: what they name to run comes first
    const run_result endless = d.scanopy("bidir inf -size 100");
    EXPECT_EQ(endless.status, 1);
    EXPECT_EQ(endless.err.rfind("runs on two kinds of scene: this run on the endless scene", 0), 0u)
        << endless.err;
    const fs::file_time_type optics = fs::last_write_time(d.work() / "optics.in");
    fs::last_write_time(d.work() / "optics.in", fs::file_time_type::clock::now());
    const run_result older = d.scanopy("bidir anis -size 100");
    EXPECT_EQ(older.status, 1);
    EXPECT_EQ(older.err.rfind("radflux.dat is older than optics.in: run fluxeq again\n", 0), 0u) << older.err;
    fs::last_write_time(d.work() / "optics.in", optics);
    EXPECT_TRUE(snapshot(d) == written) << "a file changed";
    d.put("ref.in", ref);
    const run_result mended = d.run("fluxeq", "");
    EXPECT_EQ(mended.status, 0) << mended.err;
    EXPECT_FALSE(d.has("fluxfail.dat"));
    ASSERT_EQ(run_steps(d, {{"scanopy", "bidir anis -size 100"}, {"scanopy", "bidir single -size 100"}}), "");
    for (const auto& [name, bytes] : finished) EXPECT_EQ(d.get(name), bytes) << name;
    EXPECT_EQ(snapshot(d).size(), finished.size());
  }
}

}  // namespace
