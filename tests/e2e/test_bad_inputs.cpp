// Bad inputs of the bundled examples, one value at a time: every case ends
// the program that reads the value with status 1 and a message naming the
// file and the record (or the command-line word), before a wrong result,
// undefined behaviour or a number that is not finite can come of it. The chain runs once on
// examples/crowns (porous crowns, textures, a base-scene table); each case
// copies its files, changes one value and runs the program that reads it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scanopy_run.hpp"

namespace {

using namespace scanopy_e2e;

// text with field f (1-based, blank separated) of record r (1-based) replaced by v.
std::string with_field(const std::string& text, int r, int f, const std::string& v) {
  std::vector<std::string> recs = lines_of(text);
  std::string& rec = recs.at(static_cast<std::size_t>(r - 1));
  if (!rec.empty() && rec.back() == '\r') rec.pop_back();
  std::istringstream in(rec);
  std::vector<std::string> fields;
  for (std::string w; in >> w;) fields.push_back(w);
  fields.at(static_cast<std::size_t>(f - 1)) = v;
  rec.clear();
  for (const std::string& w : fields) rec += " " + w;
  std::string out;
  for (const std::string& l : recs) out += l + "\n";
  return out;
}

class BadInputs : public testing::Test {
 protected:
  // The chain on examples/crowns at a low resolution, with "tc.in", a view
  // file of three directions and a "sensor.in".
  static void SetUpTestSuite() {
    chain_ = new rundir;
    const rundir& d = *chain_;
    put_example(d, "crowns");
    d.put("ref.in", with_field(d.get("ref.in"), 2, 1, "12"));
    d.put("tc.in", "3 2 1.0\ntemperatures\nstem\n25 20\n20 18\ncrown\n30 28\n25 22\nsoil\n35 30\n22 20\n");
    d.put("viewbidir.dat", " 0 0 m\r\n 3\r\n 0 0\r\n 30 90\r\n 60 180\r\n");
    chain_error_ = run_steps(d, {{"scanopy", "-size 100"},
                                 {"scanopy", "spec -size 100"},
                                 {"tabjoin", "^e"},
                                 {"scanopy", "emis"},
                                 {"fluxeq", ""},
                                 {"scanopy", "base -size 100"},
                                 {"scanopy", "bidir -size 100"}});
  }
  static void TearDownTestSuite() {
    delete chain_;
    chain_ = nullptr;
  }
  static rundir* chain_;
  static std::string chain_error_;  // the step of the chain that failed, empty when it ran
};

rundir* BadInputs::chain_ = nullptr;
std::string BadInputs::chain_error_;

TEST_F(BadInputs, EachEndsNamingTheFileAndRecord) {
  ASSERT_EQ(chain_error_, "");
  const std::string map_remedy =
      " polygon categories follow it: correct the count or the categories, or delete cat.rt and run scanopy "
      "-size 100 again to make it";
  const std::string map_holds_25 = "cat.rt record 5 holds the polygon count 24, but 25" + map_remedy;
  const std::string map_holds_23 = "cat.rt record 5 holds the polygon count 24, but 23" + map_remedy;
  const std::string name_apart =
      "cat.rt record 3 holds the category number 2 without its name: put the name on that record, after the "
      "number, or delete cat.rt and run scanopy -size 100 again to make it";
  const struct {
    const char* file;  // the file changed, "" for none (a bad word); "sensor.in" is first put as a
                       // filter of two rows
    int record, field;
    const char* value;
    const char* program;
    const char* words;
    const char* err;  // standard error, without the line end
  } cases[] = {
      // a base-scene share that overflowed the crown redistribution, or gave negative areal fractions
      {"leaf_view03.dat", 3, 3, "1e30", "scanopy", "bidir -size 100",
       "leaf_view03.dat: frac up 1e+30 in record 3 is out of range (0 to 1)"},
      {"leaf_view03.dat", 4, 5, "-5", "scanopy", "bidir -size 100",
       "leaf_view03.dat: shd -5 in record 4 is out of range (0 to 1)"},
      // a pixel scale whose square is infinite in the sub-leaf estimate
      {"ref.in", 7, 1, "1e20", "scanopy", "inf -size 100",
       "ref.in: the pixel scale 1e+20 in record 7 is out of range (0 to "},
      // a sun on or below the horizon, in every run that reads "ref.in"
      {"ref.in", 1, 1, "90", "scanopy", "inf spec -size 100",
       "ref.in record 1: the sun zenith 90 is out of range (0 to below 90 degrees)"},
      {"ref.in", 1, 1, "-0.5", "scanopy", "bidir -size 100",
       "ref.in record 1: the sun zenith -0.5 is out of range (0 to below 90 degrees)"},
      {"ref.in", 1, 1, "120", "scanopy", "base -size 100",
       "ref.in record 1: the sun zenith 120 is out of range (0 to below 90 degrees)"},
      // a negative number of directions: an fd file of nothing
      {"ref.in", 2, 1, "-3", "scanopy", "inf -size 100",
       "ref.in: the number of directions -3 in record 2 is out of range (at least 1)"},
      // a sun on or below the horizon
      {"ref.in", 1, 1, "90", "fluxeq", "",
       "ref.in record 1: the sun zenith 90 is out of range (0 to below 90 degrees)"},
      {"ref.in", 1, 1, "95", "fluxeq", "",
       "ref.in record 1: the sun zenith 95 is out of range (0 to below 90 degrees)"},
      {"ref.in", 3, 1, "1.5", "fluxeq", "",
       "ref.in: the sky fraction of band 1 1.5 in record 3 is out of range (0 to 1)"},
      {"ref.in", 4, 2, "-800", "fluxeq", "",
       "ref.in: the irradiance of band 2 -800 in record 4 is out of range (at least 0, finite)"},
      {"ref.in", 5, 1, "0", "fluxeq", "",
       "ref.in: the relaxation factor 0 in record 5 is out of range (above 0 and below 2): relaxed "
       "Gauss-Seidel sweeps cannot converge outside it (1: plain sweeps)"},
      {"ref.in", 6, 2, "-1", "fluxeq", "",
       "ref.in: the iteration limit -1 in record 6 is out of range (at least 0)"},
      {"optics.in", 4, 2, "1.5", "fluxeq", "",
       "optics.in: the reflectance of band 2 1.5 in record 4 is out of range (0 to 1)"},
      {"optics.in", 8, 2, "0.63", "scanopy", "emis",
       "optics.in: the reflectance plus transmittance of band 2 1.05 in record 8 is out of range (0 to "
       "1.00001)"},
      // a solar band after a thermal one: the emission run would take it as solar, the reflectance
      // run as thermal; every run that reads the wavelengths stops before it writes anything
      {"optics.in", 2, 2, "-1", "scanopy", "emis",
       "optics.in: band 2 (860 nm) in record 2 is a solar band after the thermal band 1 (a broad band, -1): "
       "list the solar bands (below 3000 nm) first, then the thermal ones (3000 nm or more, or negative for "
       "a "
       "broad band)"},
      {"optics.in", 2, 2, "10000", "scanopy", "bidir -size 100",
       "optics.in: band 2 (860 nm) in record 2 is a solar band after the thermal band 1 (10000 nm): list"},
      {"optics.in", 2, 2, "-1", "fluxeq", "",
       "optics.in: band 2 (860 nm) in record 2 is a solar band after the thermal band 1 (a broad band, -1): "
       "list"},
      {"leaf_lad.in", 6, 3, "-0.1", "scanopy", "inf -size 100",
       "leaf_lad.in: the frequency of inclination class 3 -0.1 in record 6 is out of range (at least 0, "
       "finite)"},
      {"texture.in", 4, 3, "-0.12", "scanopy", "inf -size 100",
       "texture.in: the disc radius -0.12 in record 4 is out of range (at least 0, finite)"},
      {"tc.in", 4, 1, "-300", "scanopy", "emis",
       "tc.in: the temperature of layer 1 -300 in record 4 is out of range (at least -273.15, finite)"},
      // a category without temperatures: its polygons would emit at 0 C
      {"tc.in", 1, 1, "2", "scanopy", "emis",
       "tc.in record 1 counts 2 blocks, but category 1 of polygon 1 (cat.rt record 6) is filed under block 3 "
       "(cat.rt record 1): give tc.in one block for each of the 3 categories, in the order of optics.cat"},
      {"poly.in", 4, 1, "7", "fluxeq", "",
       "poly.in: the vertex count 7 in record 4 is out of range (3 to 4)"},
      // the polygon categories of "cat.rt", one more than its polygon count (a blank typed into a
      // number) or one fewer, in every run that reads them
      {"cat.rt", 6, 1, "1 1", "scanopy", "-size 100", map_holds_25.c_str()},
      {"cat.rt", 6, 1, "", "scanopy", "-size 100", map_holds_23.c_str()},
      {"cat.rt", 6, 1, "1 1", "scanopy", "spec -size 100", map_holds_25.c_str()},
      {"cat.rt", 6, 1, "", "scanopy", "spec -size 100", map_holds_23.c_str()},
      {"cat.rt", 6, 1, "1 1", "scanopy", "base -size 100", map_holds_25.c_str()},
      {"cat.rt", 6, 1, "", "scanopy", "base -size 100", map_holds_23.c_str()},
      {"cat.rt", 6, 1, "1 1", "scanopy", "bidir -size 100", map_holds_25.c_str()},
      {"cat.rt", 6, 1, "", "scanopy", "bidir -size 100", map_holds_23.c_str()},
      {"cat.rt", 6, 1, "1 1", "scanopy", "emis", map_holds_25.c_str()},
      {"cat.rt", 6, 1, "", "scanopy", "emis", map_holds_23.c_str()},
      {"cat.rt", 6, 1, "1 1", "fluxeq", "", map_holds_25.c_str()},
      {"cat.rt", 6, 1, "", "fluxeq", "", map_holds_23.c_str()},
      // a category record whose name stands on the next record: one verdict in every run that reads the map
      {"cat.rt", 3, 1, "2\n", "scanopy", "-size 100", name_apart.c_str()},
      {"cat.rt", 3, 1, "2\n", "scanopy", "spec -size 100", name_apart.c_str()},
      {"cat.rt", 3, 1, "2\n", "scanopy", "base -size 100", name_apart.c_str()},
      {"cat.rt", 3, 1, "2\n", "scanopy", "bidir -size 100", name_apart.c_str()},
      {"cat.rt", 3, 1, "2\n", "scanopy", "emis", name_apart.c_str()},
      {"cat.rt", 3, 1, "2\n", "fluxeq", "", name_apart.c_str()},
      {"poly.in", 5, 3, "nan(1)", "scanopy", "inf -size 100",
       "poly.in: a vertex coordinate nan in record 5 is out of range (a finite number)"},
      // a vertex so far out that the scene's span, squared, is not finite: no pixel scale would be
      {"poly.in", 5, 1, "3e38", "scanopy", "-size 100",
       "poly.in: a vertex coordinate 3e+38 of polygon 1 in record 5 is out of range (the span of the scene, "
       "squared, and its centre must be finite in single precision)"},
      {"fd.dat", 5, 2, "5", "fluxeq", "", "fd.dat: the sky fraction 5 in record 5 is out of range (0 to 1)"},
      // a negative pixel total would turn the view factors of its facet negative
      {"fd.dat", 6, 3, "-5", "fluxeq", "",
       "fd.dat: the pixel total -5 in record 6 is out of range (at least 0, finite)"},
      {"pint.dat", 6, 2, "-17887", "fluxeq", "",
       "pint.dat: the pixel total -17887 in record 6 is out of range (at least 0, finite)"},
      {"darea.dat", 6, 2, "2", "fluxeq", "",
       "darea.dat: the direct-sun factor 2 in record 6 is out of range (0 to 1)"},
      {"darea.dat", 7, 3, "-0.5", "fluxeq", "",
       "darea.dat: the lit share -0.5 in record 7 is out of range (0 to 1)"},
      {"emis.dat", 5, 3, "-1", "fluxeq", "",
       "emis.dat: the sunlit emission of band 2 -1 in record 5 is out of range (at least 0, finite)"},
      {"vfsc.dat", 1, 17, "-6", "fluxeq", "",
       "vfsc.dat: a self-view count -6 in record 1 is out of range (at least 0)"},
      {"pnorm.dat", 2, 3, "3", "tabjoin", "^e",
       "pnorm.dat: a normal component 3 in record 2 is out of range (-1.001 to 1.001)"},
      {"pcenter.dat", 3, 3, "nan(1)", "scanopy", "emis",
       "pcenter.dat: a centre coordinate nan in record 3 is out of range (a finite number)"},
      {"radflux.dat", 3, 2, "nan(1)", "scanopy", "bidir -size 100",
       "radflux.dat: a sunlit radiosity nan in record 3 is out of range (a finite number)"},
      {"viewbidir.dat", 4, 1, "nan(1)", "scanopy", "bidir -size 100",
       "viewbidir.dat: a view zenith nan in record 4 is out of range (a finite number)"},
      {"sensor.in", 3, 2, "-1", "scanopy", "bidir -size 100",
       "sensor.in: a filter weight -1 in record 3 is out of range (at least 0, finite)"},
      // a value word holds one value: none is taken from a word of several, or with more after it
      {"", 0, 0, "", "scanopy", "inf spec -sza 30,5 -size 100",
       "the value word \"30,5\" of -sza is not one number: write one value alone, with a point for "
       "decimals and no blank, comma or slash"},
      {"", 0, 0, "", "scanopy", "bidir -sza 30/5 -size 100", "the value word \"30/5\" of -sza is not one"},
      {"", 0, 0, "", "fluxeq", "-sza 30,5", "the value word \"30,5\" of -sza is not one number"},
      {"", 0, 0, "", "fluxeq", "-sza '3 0'", "the value word \"3 0\" of -sza is not one number"},
      {"", 0, 0, "", "scanopy", "-para '1 2' -size 100",
       "the value word \"1 2\" of -para is not one whole number: write its digits alone, with no blank or "
       "other character among them"},
      {"", 0, 0, "", "scanopy", "inf -infsize 12x -size 100",
       "the value word \"12x\" of -infsize is not one whole number"},
      // no replica: the view factors of the tile alone
      {"", 0, 0, "", "scanopy", "inf -infsize 0 -size 100",
       "-infsize 0 is too small: the infinite scene is replicated 1 or more tile widths each way"},
      {"", 0, 0, "", "scanopy", "inf -infsize -5 -size 100", "-infsize -5 is too small"},
      {"", 0, 0, "", "scanopy", "inf -infsize -999 -size 100", "-infsize -999 is too small"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " record " << c.record << " field " << c.field << " = "
                                    << c.value << ", " << c.program << " " << c.words);
    rundir d;
    copy_work(*chain_, d);
    if (std::string(c.file) == "sensor.in") d.put(c.file, "1\n650 1.0\n870 1.0\n0 0\n");
    if (*c.file != '\0') {
      // the file keeps its time: a changed value, not a changed scene
      const auto time = fs::last_write_time(d.work() / c.file);
      d.put(c.file, with_field(d.get(c.file), c.record, c.field, c.value));
      fs::last_write_time(d.work() / c.file, time);
    }
    const std::string emis = d.get("emis.dat");
    const std::string brf = d.get("BRF.dat");
    const run_result r = d.run(c.program, c.words);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // no stop replaces the emission or removes the reflectance of the chain
    EXPECT_EQ(d.get("emis.dat"), emis);
    EXPECT_FALSE(brf.empty());
    EXPECT_EQ(d.get("BRF.dat"), brf);
  }
}

// A record far longer than any the files hold (a "poly.in" of one record) is
// refused before it is read whole; a record that lists every polygon may be
// 16 characters longer per polygon.
TEST_F(BadInputs, RecordsLongerThanTheBound) {
  ASSERT_EQ(chain_error_, "");
  rundir d;
  copy_work(*chain_, d);
  const std::string poly = d.get("poly.in");
  const auto poly_time = fs::last_write_time(d.work() / "poly.in");
  d.put("poly.in", std::string(3 << 20, '1') + poly);
  run_result r = d.scanopy("inf -size 100");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "poly.in: record 1 is longer than 1048576 characters\n");
  // the scene as it was, with its time: the later runs' files still belong to it
  d.put("poly.in", poly);
  fs::last_write_time(d.work() / "poly.in", poly_time);  // the scene of the chain again
  // "vfsc.dat" holds the 24 counts in one record: its bound is 1048576 + 16 x 24
  // (edited in place, keeping its time: the merged table still pairs with it)
  const std::string vfsc = d.get("vfsc.dat");
  const auto vfsc_time = fs::last_write_time(d.work() / "vfsc.dat");
  d.put("vfsc.dat", std::string(1048576 + 16 * 24 - 240, ' ') + vfsc);
  fs::last_write_time(d.work() / "vfsc.dat", vfsc_time);
  r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 0) << r.err;
  d.put("vfsc.dat", std::string(1048576 + 16 * 24 - 239, ' ') + vfsc);
  fs::last_write_time(d.work() / "vfsc.dat", vfsc_time);
  r = d.run("fluxeq", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vfsc.dat: record 1 is longer than 1048960 characters\n");
}

}  // namespace
