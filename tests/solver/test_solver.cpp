#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "chain/failed_solve.hpp"
#include "chain/program_end.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "scene_fixture.hpp"
#include "solver/band_loop.hpp"
#include "solver/inputs.hpp"
#include "solver/solver_driver.hpp"
#include "support/process.hpp"

namespace {

// What a stop names to make the view-factor files, and the files of the
// solar-direct run, again in a directory without a record of the runs.
const std::string vf_again =
    "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split runs "
    "gathered by tools/gather-split)";
const std::string spec_again =
    "scanopy spec -size N again (N the resolution of the view factors, with inf for the endless scene)";

using fixture::records;
using fixture::scene;
using fixture::workdir;
using solver::bandtabs;
using solver::sharedef;

std::optional<fail::run_end> ends(const std::function<void()>& body) {
  try {
    body();
  } catch (const fail::run_end& e) {
    return chain::advised(e);
  }
  return std::nullopt;
}

// Replaces record idx (1-based) of a text file; the file keeps its time, so
// that a changed value is not also a changed scene.
void set_record(const std::string& name, std::size_t idx, const std::string& text) {
  const auto time = std::filesystem::last_write_time(name);
  auto recs = records(name);
  recs.at(idx - 1) = text;
  std::string all;
  for (const auto& r : recs) all += r + "\n";
  fixture::put(name, all);
  std::filesystem::last_write_time(name, time);
}

std::string run_captured(const std::function<void()>& body, std::optional<fail::run_end>* end = nullptr) {
  testing::internal::CaptureStdout();
  auto e = ends(body);
  std::fflush(stdout);
  if (end) *end = e;
  return testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------- command words and sun

TEST(Words, SwitchesAndZenith) {
  struct tcase {
    std::vector<std::string> words;
    bool vf, old, skip, given;
    float zen;
  };
  const std::vector<tcase> cases = {
      {{}, false, false, false, false, 0.0f},
      {{"old", "-sza", "45", "vf"}, true, true, false, true, 45.0f},
      {{"skip "}, false, false, true, false, 0.0f},
      {{"-sza", "0"}, false, false, false, true, 0.0f},  // the sun at the zenith, given
      {{"-sza", "89.9"}, false, false, false, true, 89.9f},
      {{"-sza", " 30"}, false, false, false, true, 30.0f},  // blanks around the value are no part of it
      {{"-sza", "30 "}, false, false, false, true, 30.0f},
  };
  for (const auto& c : cases) {
    sharedef sd;
    solver::parse_words(sd, c.words);
    EXPECT_EQ(sd.c_vfsum, c.vf);
    EXPECT_EQ(sd.pint_cor, c.old);
    EXPECT_EQ(sd.c_skip, c.skip);
    EXPECT_EQ(sd.sun_given, c.given);
    EXPECT_EQ(sd.sun_zen, c.zen);
    EXPECT_EQ(sd.fisc, 1.0f);
  }
  sharedef sd;
  // "-0" is the sun at the zenith, told as 0
  solver::parse_words(sd, {"-sza", "-0"});
  EXPECT_EQ(sd.sun_zen, 0.0f);
  EXPECT_FALSE(std::signbit(sd.sun_zen));
  // the value word holds one number alone: a first value is not taken from it
  for (const char* word : {"30,5", "30/5", "3 0", "30abc", "thirty", "2*30"}) {
    const auto e = ends([&] { solver::parse_words(sd, {"-sza", word}); });
    ASSERT_TRUE(e) << word;
    EXPECT_EQ(e->status, 1) << word;
    EXPECT_EQ(e->message, "the value word \"" + std::string(word) +
                              "\" of -sza is not one number: write one value alone, with a point for "
                              "decimals and no blank, comma or slash");
  }
  auto e = ends([&] { solver::parse_words(sd, {"-sza"}); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->status, 255);
  // a sun on or below the horizon, or a negative zenith, stops before any
  // file is read, named as written (also where single precision rounds it)
  const std::string range = " is out of range (0 to below 90 degrees)";
  const std::string rounded =
      ": the runs compute in single precision, where it is 90; write 89.99999 or less";
  for (const auto& [zen, err] : std::vector<std::pair<std::string, std::string>>{
           {"-1", "-sza -1: the sun zenith -1" + range},
           {"-5", "-sza -5: the sun zenith -5" + range},
           {"-0.0001", "-sza -0.0001: the sun zenith -0.0001" + range},
           {"90", "-sza 90: the sun zenith 90" + range},
           {"95 ", "-sza 95: the sun zenith 95" + range},
           {"180", "-sza 180: the sun zenith 180" + range},
           {"89.9999999", "-sza 89.9999999: the sun zenith 89.9999999" + range + rounded}}) {
    e = ends([&] { solver::parse_words(sd, {"-sza", zen}); });
    ASSERT_TRUE(e) << zen;
    EXPECT_EQ(e->status, 1) << zen;
    EXPECT_EQ(e->message, err);
  }
}

// A word that no rule reads stops the run with the usage text before any
// file is read; "-h" and "--help" print the usage text and end normally.
TEST(Words, UnknownWordsAndHelp) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"VF"}, {"old", "Old"}, {"skip", "vfx"}, {"-sza", "30", "40"}, {"--hlep"}}) {
    workdir wd;  // empty: reading "poly.in" would fail otherwise
    std::optional<fail::run_end> e;
    const std::string out = run_captured([&] { solver::shellso(words); }, &e);
    ASSERT_TRUE(e) << words.back();
    EXPECT_EQ(e->status, 1) << words.back();
    EXPECT_EQ(e->message, "unknown word \"" + words.back() +
                              "\" on the command line (the words it knows are listed above)");
    EXPECT_NE(out.find("  vf:means also write vfsum.dat"), std::string::npos) << out;
  }
  for (const char* h : {"-h", "--help"}) {
    workdir wd;
    std::optional<fail::run_end> e;
    const std::string out = run_captured([&] { solver::shellso({"vf", h}); }, &e);
    ASSERT_TRUE(e) << h;
    EXPECT_EQ(e->status, 0);
    EXPECT_EQ(e->message, "");
    // one line for each word
    for (const char* w : {"vf:", "old:", "-sza 30:", "skip:", "-h:", "--help:",
                          "CANOPY_THREADS=4 (environment):"})
      EXPECT_NE(out.find("\n  " + std::string(w)), std::string::npos) << w << out;
  }
}

TEST(Sun, CommandLineAndRefIn) {
  struct tcase {
    std::vector<std::string> words;
    float made_zen, made_azim;  // the sun of "darea.dat"
    float x, y, z;
    const char* line;
  };
  const std::vector<tcase> cases = {
      {{"-sza", "30"}, 30.0f, 0.0f, 0.5f, 0.0f, 0.866f, "    >> zen done from command line"},
      // at the zenith the azimuth plays no part
      {{"-sza", "0"}, 0.0f, 120.0f, 0.0f, 0.0f, 1.0f, "    >> zen done from command line"},
      {{}, 60.0f, 90.0f, 0.0f, 0.866f, 0.5f, "    >> zen and azim done from ref.in"},
  };
  for (const auto& c : cases) {
    workdir wd;
    scene s = scene::make(2, 1);
    s.zen = 60.0f;
    s.azim = 90.0f;
    s.made_zen = c.made_zen;
    s.made_azim = c.made_azim;
    s.write();
    sharedef sd;
    bandtabs t;
    std::optional<fail::run_end> e;
    const std::string out = run_captured([&] { solver::setup(sd, t, c.words); }, &e);
    ASSERT_FALSE(e) << e->message;
    EXPECT_NEAR(t.sun[0], c.x, 1e-4);
    EXPECT_NEAR(t.sun[1], c.y, 1e-4);
    EXPECT_NEAR(t.sun[2], c.z, 1e-4);
    EXPECT_NE(out.find(std::string(" ") + c.line + "\n"), std::string::npos) << out;
  }
}

// The sun of "ref.in" record 1 lies from 0 up to below 90 degrees, and the
// direct-sun factors of "darea.dat" must be made for the sun of this run.
TEST(Sun, RefusedSuns) {
  struct tcase {
    std::vector<std::string> words;
    float zen, azim;            // "ref.in" record 1
    float made_zen, made_azim;  // "darea.dat" record 3
    std::string message;
  };
  // the solar-direct run with this run's sun, in a directory without a record of the runs
  const auto spec = [](const std::string& sza) {
    return ": run scanopy spec -size N" + sza +
           " again (N the resolution of the view factors, with inf for the endless scene)";
  };
  const std::vector<tcase> cases = {
      {{},
       90.0f,
       0.0f,
       90.0f,
       0.0f,
       "ref.in record 1: the sun zenith 90 is out of range (0 to below 90 degrees)"},
      {{},
       95.0f,
       0.0f,
       95.0f,
       0.0f,
       "ref.in record 1: the sun zenith 95 is out of range (0 to below 90 degrees)"},
      {{},
       -10.0f,
       0.0f,
       10.0f,
       0.0f,
       "ref.in record 1: the sun zenith -10 is out of range (0 to below 90 degrees)"},
      {{},
       60.0f,
       100.0f,
       30.0f,
       120.0f,
       "darea.dat record 3 holds the sun at zenith 30, azimuth 120; this run's sun is at zenith 60, azimuth "
       "100 (ref.in record 1)" +
           spec("")},
      {{"-sza", "60"},
       60.0f,
       100.0f,
       60.0f,
       100.0f,
       "darea.dat record 3 holds the sun at zenith 60, azimuth 100; this run's sun is at zenith 60, azimuth "
       "0 "
       "(-sza 60)" +
           spec(" -sza 60")},
      {{"-sza", "0"},
       30.0f,
       0.0f,
       30.0f,
       0.0f,
       "darea.dat record 3 holds the sun at zenith 30, azimuth 0; this run's sun is at zenith 0, azimuth 0 "
       "(-sza 0)" +
           spec(" -sza 0")},
      // a zenith of -0 is the zenith 0
      {{"-sza", "-0"},
       30.0f,
       0.0f,
       30.0f,
       0.0f,
       "darea.dat record 3 holds the sun at zenith 30, azimuth 0; this run's sun is at zenith 0, azimuth 0 "
       "(-sza 0)" +
           spec(" -sza 0")},
  };
  for (const auto& c : cases) {
    workdir wd;
    scene s = scene::make(2, 1);
    s.zen = c.zen;
    s.azim = c.azim;
    s.made_zen = c.made_zen;
    s.made_azim = c.made_azim;
    s.write();
    sharedef sd;
    bandtabs t;
    std::optional<fail::run_end> e;
    run_captured([&] { solver::setup(sd, t, c.words); }, &e);
    ASSERT_TRUE(e) << c.message;
    EXPECT_EQ(e->status, 1);
    EXPECT_EQ(e->message, c.message);
  }
  // a record 3 without the two angles
  workdir wd;
  scene::make(2, 1).write();
  set_record("darea.dat", 3, "facet");
  sharedef sd;
  bandtabs t;
  std::optional<fail::run_end> e;
  run_captured([&] { solver::setup(sd, t, {}); }, &e);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "darea.dat: record 3 does not hold the sun zenith and azimuth");
}

// ---------------------------------------------------------------- sizes and memory line

TEST(Sizes, MemoryEstimate) {
  sharedef sd;
  sd.maxpoly = 1000;
  sd.maxband = 3;
  sd.maxcat = 2;
  solver::size_state(sd);
  EXPECT_EQ(sd.maxcoef, 2000000);
  EXPECT_EQ(sd.maxp6, 6000);
  EXPECT_EQ(solver::memory_bytes(sd), 16081048);
  EXPECT_EQ(solver::memory_bytes(sd) / 1024 / 1024, 15);
  sd.maxpoly = 1;
  solver::size_state(sd);
  EXPECT_EQ(sd.maxcoef, 2000);
}

// Sizes come from 64-bit products: 2 x N x bands beyond 2^31 is exact.
TEST(Sizes, SixtyFourBitProducts) {
  sharedef sd;
  sd.maxpoly = 20000000;
  sd.maxband = 99;
  solver::set_sizes(sd);
  EXPECT_EQ(sd.maxp6, 3960000000LL);
  EXPECT_EQ(sd.maxcoef, 40000000000LL);
  EXPECT_EQ(sd.fd.size(), 0);  // sizing allocates nothing
}

// Counts that cannot be right end the run before any array is allocated;
// an allocation that cannot be made names its bytes and the file of the count.
TEST(Sizes, CountsCheckedBeforeAllocating) {
  struct tcase {
    std::function<void()> change;
    std::int64_t maxcoef;  // 0: 2000 x N
    int status;
    std::string message;
  };
  const std::vector<tcase> cases = {
      {[] { set_record("poly.in", 3, "2147483647"); }, 0, 1,
       "poly.in: the polygon count 2147483647 is out of range (1 to 1073741823)"},
      // a huge N that the facet files do not share is refused before its arrays exist
      {[] {
         set_record("poly.in", 3, "20000000");
         set_record("optics.in", 1, "1 99 1.0");
       },
       0, 1, "too few polygons in fd.dat or pint.dat for poly.in"},
      {[] { set_record("fd.dat", 2, "3"); }, 0, 1, "too many polygons"},
      {[] {}, std::int64_t{1} << 50, 255,
       "? Error: cannot allocate 4503599627370496 bytes for the table chunk ja (1125899906842624 entries for the 2 "
       "polygons of \"poly.in\")"},
  };
  for (const auto& c : cases) {
    workdir wd;
    scene::make(2, 1).write();
    c.change();
    sharedef sd;
    bandtabs t;
    std::optional<fail::run_end> e;
    run_captured([&] { solver::setup(sd, t, {}, c.maxcoef); }, &e);
    ASSERT_TRUE(e) << c.message;
    EXPECT_EQ(e->status, c.status) << c.message;
    EXPECT_EQ(e->message, c.message);
    if (c.status == 1) {
      EXPECT_EQ(sd.fd.size() + sd.emis.size() + sd.ja.size(), 0) << c.message;
    }
  }
}

// ---------------------------------------------------------------- inputs

TEST(Inputs, SideFractions) {
  {
    workdir wd;
    scene::make(2, 1).write();
    sharedef sd;
    bandtabs t;
    const std::string out = run_captured([&] { solver::setup(sd, t, {}); });
    EXPECT_NE(out.find("     >>W A N R I N G: leaf_lad.in missing\n     >>Sphere LAD distribution used\n"),
              std::string::npos);
    for (int c = 0; c < solver::mxcat; ++c) {
      EXPECT_NEAR(sd.fra_upper[c], 0.835022f, 1e-6);
      EXPECT_NEAR(sd.fra_lower[c], 0.164978f, 1e-6);
    }
  }
  // all frequency in one class; a scale factor changes nothing; categories without a block get 0
  std::vector<float> top(18, 0.0f), bottom(18, 0.0f);
  top[17] = 3.0f;
  bottom[0] = 0.5f;
  workdir wd;
  scene s = scene::make(2, 1);
  s.catnames = {"a", "b", "c"};
  s.catnums = {1, 2, 3};
  s.rho.assign(3, {0.3f});
  s.tau.assign(3, {0.2f});
  s.lad = {top, bottom};
  s.write();
  sharedef sd;
  bandtabs t;
  run_captured([&] { solver::setup(sd, t, {}); });
  EXPECT_NEAR(sd.fra_upper[0], 0.999975f, 1e-6);
  EXPECT_NEAR(sd.fra_lower[0], 0.000025f, 1e-6);
  EXPECT_NEAR(sd.fra_upper[1], 0.548557f, 1e-6);
  EXPECT_NEAR(sd.fra_lower[1], 0.451443f, 1e-6);
  EXPECT_EQ(sd.fra_upper[2], 0.0f);
  EXPECT_EQ(sd.fra_lower[2], 0.0f);
}

TEST(Inputs, FilingPixelTotalsAndBox) {
  workdir wd;
  scene s = scene::make(3, 2);
  s.catnames = {"x", "y"};
  s.catnums = {3, 5};
  s.rho = {{0.45f, 0.4f}, {0.1f, 0.2f}};
  s.tau = {{0.05f, 0.06f}, {0.3f, 0.1f}};
  s.cat = {3, 5, 1};  // category 2, listed nowhere, has no polygon
  s.pint = {0.0f, 0.5f, 1.0f, 7.0f, 2.0f, 3.0f};
  s.center = {1, 5, 0, -2, 7, 0, 4, -1, 0};
  s.write();
  sharedef sd;
  bandtabs t;
  run_captured([&] { solver::setup(sd, t, {}); });
  EXPECT_FLOAT_EQ(t.rhos(1, 3), 0.45f);
  EXPECT_FLOAT_EQ(t.taus(2, 5), 0.1f);
  EXPECT_EQ(t.rhos(1, 2), 0.0f);  // listed nowhere
  EXPECT_EQ(t.rhos(1, 1), 0.1f);  // the last polygon header of poly.in
  EXPECT_EQ(t.taus(3, 1), 0.1f);
  EXPECT_EQ(std::vector<float>(sd.pint.begin(), sd.pint.end()), (std::vector<float>{1.0f, 1.0f, 1.0f, 7.0f, 2.0f, 3.0f}));
  EXPECT_EQ(sd.xleft, -2.0f);
  EXPECT_EQ(sd.xright, 4.0f);
  EXPECT_EQ(sd.ybottom, -1.0f);
  EXPECT_EQ(sd.ytop, 7.0f);
  EXPECT_FLOAT_EQ(t.raddir[0], 0.8f);
  EXPECT_FLOAT_EQ(t.raddif[0], 0.2f);

  // "pint.dat" holds the totals of "fd.dat" row by row, raised to 1 alike
  fixture::put("pint.dat", "pint\n3\nfacet\npix\n1 0\n2 0.5\n3 1\n4 7\n5 2\n6 3\n \n");
  // the merged table pairs with it: as if merged after it
  std::filesystem::last_write_time("vfnum.dat", std::filesystem::last_write_time("pint.dat"));
  sharedef sd2;
  bandtabs t2;
  run_captured([&] { solver::setup(sd2, t2, {}); });
  EXPECT_EQ(std::vector<float>(sd2.pint.begin(), sd2.pint.end()),
            (std::vector<float>{1.0f, 1.0f, 1.0f, 7.0f, 2.0f, 3.0f}));
}

TEST(Inputs, ConsoleLinesInReadingOrder) {
  // every optional file present but "leaf_lad.in"; 12 bands show 10 values
  workdir wd;
  scene s = scene::make(2, 12);
  s.elit.assign(4, std::vector<float>(12, 0.0f));
  s.emis = s.elit;
  s.isc = {1, 2};
  s.pint = {5.0f, 5.0f, 9.0f, 9.0f};
  s.write();
  fixture::put("pint.dat", "pint\n2\nfacet\npix\n1 5\n2 5\n3 9\n4 9\n \n");
  // the merged table pairs with it: as if merged after it
  std::filesystem::last_write_time("vfnum.dat", std::filesystem::last_write_time("pint.dat"));
  sharedef sd;
  bandtabs t;
  const std::string out = run_captured([&] { solver::setup(sd, t, {}); });
  std::string ten_skyl, ten_radtot;
  for (int b = 0; b < 10; ++b) {
    ten_skyl += "0.2 , ";
    ten_radtot += "1 , ";
  }
  const std::string expect = "   >>will use memory 0  MB\n"
                             "   >>reading from \"fd.dat\"\n"
                             "   >>number of polygons is 2\n"
                             "   >>reading from \"cat.rt\"\n"
                             "   >>reading LAI,LAD_code from poly.in\n"
                             "   >>reading pdf LAD from leaf_lad.in\n"
                             "     >>W A N R I N G: leaf_lad.in missing\n"
                             "     >>Sphere LAD distribution used\n"
                             "   >>reading rhos/taus from optics.in\n"
                             "   >>reading sun angles from ref.in\n"
                             "     >>number of directions is 100\n"
                             "     >> zen and azim done from ref.in\n"
                             "     >>skyl = " +
                             ten_skyl +
                             "\n"
                             "     >>radtot = " +
                             ten_radtot +
                             "\n"
                             "   >>reading direct light from \"darea.dat\"\n"
                             "   >>reading from \"emis.dat\"\n"
                             "   >>reading pcenter.dat\n"
                             "   >>reading pnorm.dat\n"
                             "   >>reading from \"vfnum.dat\"\n"
                             "   >>reading from \"vfsc.dat\"\n";
  const auto at = out.find("   >>will use memory");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(at), expect);
  EXPECT_EQ(std::vector<std::int32_t>(sd.isc.begin(), sd.isc.end()), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(std::vector<float>(sd.pint.begin(), sd.pint.end()), (std::vector<float>{5.0f, 5.0f, 9.0f, 9.0f}));
}

TEST(Inputs, Stops) {
  struct tcase {
    std::function<void(scene&)> change_scene;
    std::function<void()> change_files;
    std::string message;
  };
  auto none = [] {};
  auto keep = [](scene&) {};
  const std::vector<tcase> cases = {
      {keep, [] { set_record("fd.dat", 2, "3"); }, "too many polygons"},
      {keep, [] { set_record("fd.dat", 2, "1"); }, "too few polygons in fd.dat or pint.dat for poly.in"},
      // "fd.dat" of another run beside "pint.dat": its first rows would pass for this scene's facets
      {keep,
       [] {
         fixture::put("pint.dat", "pint\n2\nfacet\npix\n1 5\n2 5\n3 9\n4 9\n \n");
         set_record("fd.dat", 2, "484");
         std::filesystem::last_write_time("vfnum.dat", std::filesystem::last_write_time("pint.dat"));
       },
       "fd.dat record 2 counts 484 polygons, pint.dat record 2 counts 2: the files belong to different "
       "view-factor runs; run " +
           vf_again + ", then tabjoin again"},
      {keep,
       [] {
         fixture::put("pint.dat", "pint\n1\nfacet\npix\n1 5\n2 5\n \n");
         std::filesystem::last_write_time("vfnum.dat", std::filesystem::last_write_time("pint.dat"));
       },
       "fd.dat record 2 counts 2 polygons, pint.dat record 2 counts 1: the files belong to different "
       "view-factor runs; run " +
           vf_again + ", then tabjoin again"},
      // an "fd.dat" of fewer polygons than "pint.dat": it would run out of facet records
      {keep,
       [] {
         fixture::put("fd.dat", "fd\n1\nfacet\nsky\n1 0.5 5 1\n2 0.5 5 1\n \n");
         fixture::put("pint.dat", "pint\n2\nfacet\npix\n1 5\n2 5\n3 9\n4 9\n");
         std::filesystem::last_write_time("vfnum.dat", std::filesystem::last_write_time("pint.dat"));
       },
       "fd.dat record 2 counts 1 polygons, pint.dat record 2 counts 2: the files belong to different "
       "view-factor runs; run " +
           vf_again + ", then tabjoin again"},
      {keep,
       [] {
         set_record("cat.rt", 3, "3");
         set_record("cat.rt", 4, "1 1 1");
       },
       "invalid number of polygons in poly.in"},
      // a count that its categories do not follow: the map's own stop, as in scanopy
      {keep, [] { set_record("cat.rt", 3, "3"); },
       "cat.rt record 3 holds the polygon count 3, but 2 polygon categories follow it: correct the count or "
       "the categories, or delete cat.rt and run scanopy -size N again (N the resolution of the chain, with "
       "inf "
       "for the endless scene, or the split runs gathered by tools/gather-split) to make it"},
      {[](scene& s) { s.lad = {std::vector<float>(18, 1.0f)}; },
       [] { set_record("leaf_lad.in", 1, "1 9 1.0"); }, "angle number must be 18 in leaf_lad.in"},
      // the described line, then one naming the file and the record
      {keep, [] { set_record("darea.dat", 2, "3"); },
       "invalid pol. num in newdarea.dat\ndarea.dat record 2 holds the polygon count 3 where poly.in record "
       "3 "
       "holds 2: the file is damaged or belongs to another run; run scanopy spec -size N again (N the "
       "resolution of the view factors, with inf for the endless scene)"},
      {[](scene& s) {
         s.elit = s.emis = {{1.0f}, {1.0f}, {1.0f}, {1.0f}};
       },
       [] { set_record("emis.dat", 2, "1"); },
       "invalid pol. num in emis.dat\nemis.dat record 2 holds the polygon count 1 where poly.in record 3 "
       "holds 2: "
       "the file is damaged or belongs to another run; run scanopy emis again"},
      // the described line, then one naming the file and the record
      {keep, [] { set_record("pcenter.dat", 1, "1"); },
       "wrong polygons in pcenter.dat\npcenter.dat record 1 holds the polygon count 1 where poly.in record 3 "
       "holds 2: the file is damaged or belongs to another run; run scanopy spec -size N again (N the "
       "resolution of the view factors, with inf for the endless scene)"},
      {keep, [] { set_record("pnorm.dat", 1, "3"); },
       "wrong polygons in pnorm.dat\npnorm.dat record 1 holds the polygon count 3 where poly.in record 3 "
       "holds 2: the file is damaged or belongs to another run; run scanopy spec -size N again (N the "
       "resolution of the view factors, with inf for the endless scene)"},
      // numbers that index the tables, named as every program names them
      {keep, [] { set_record("cat.rt", 1, "1 100"); },
       "cat.rt: category number 100 at position 1 of record 1 is out of range (1 to 99)"},
      {keep, [] { set_record("cat.rt", 1, "100 1"); },
       "cat.rt: category count 100 is out of range (0 to 99)"},
      {keep, [] { set_record("cat.rt", 4, "1 0"); },
       "cat.rt: category 0 of polygon 2 in record 4 is out of range (1 to 99)"},
      {keep, [] { set_record("optics.in", 1, "2 1 1.0"); },
       "more category blocks in optics.in than categories in cat.rt"},
      {[](scene& s) {
         s.lad = {std::vector<float>(18, 1.0f), std::vector<float>(18, 1.0f)};
       },
       none, "more category blocks in leaf_lad.in than categories in cat.rt"},
      {keep, [] { set_record("vfnum.dat", 3, "         3     -1   1         2"); },
       "invalid entry count in vfnum.dat"},
      {keep, [] { set_record("optics.in", 1, "1 100 1.0"); }, "number of bands in optics.in outside 1..99"},
      {keep, [] { set_record("poly.in", 3, "0"); }, "no polygons in poly.in"},
      // sky shares outside 0..1 ("ref.in" record 3)
      {[](scene& s) { s.skyl = {1.5f}; }, none,
       "ref.in: the sky fraction of band 1 1.5 in record 3 is out of range (0 to 1)"},
      {[](scene& s) { s.skyl = {-0.1f}; }, none,
       "ref.in: the sky fraction of band 1 -0.1 in record 3 is out of range (0 to 1)"},
  };
  for (const auto& c : cases) {
    workdir wd;
    scene s = scene::make(2, 1);
    c.change_scene(s);
    s.write();
    c.change_files();
    sharedef sd;
    bandtabs t;
    std::optional<fail::run_end> e;
    run_captured([&] { solver::setup(sd, t, {}); }, &e);
    ASSERT_TRUE(e) << c.message;
    EXPECT_EQ(e->status, 1) << c.message;
    EXPECT_EQ(e->message, c.message);
  }
}

// Category 1 keeps, in bands 1 to 3, the optical values of the last polygon
// header of "poly.in" when "optics.in" files no block under it: where a
// polygon is of category 1 they are checked as a block of "optics.in" is.
TEST(Inputs, HeaderOpticsTakenForCategoryOne) {
  struct tcase {
    const char* what;
    int block;       // the category of the one block of "optics.in" ("cat.rt" record 1)
    int cat1, cat2;  // the categories of polygons 1 and 2
    int nb;
    std::string header1, header2;  // optical values of the headers of polygons 1 and 2
    std::string message;           // empty: read
  };
  const std::string ok = "0.1 0.1 0.1 0.1 0.1 0.1";
  const std::string out_of_range = " in record 8 is out of range ";
  const std::string then =
      "; category 1 has no block in optics.in and takes the optical values of this header: correct them, "
      "or give category 1 a block in optics.in";
  const std::vector<tcase> cases = {
      {"a negative reflectance", 2, 1, 2, 1, ok, "-0.9 0.9 0.1 0.1 0.1 0.1",
       "poly.in: the reflectance of band 1 of polygon 2 -0.9" + out_of_range + "(0 to 1)" + then},
      {"a transmittance above 1", 2, 1, 1, 2, ok, "0.1 0.1 0.0 1.5 0.1 0.1",
       "poly.in: the transmittance of band 2 of polygon 2 1.5" + out_of_range + "(0 to 1)" + then},
      {"a sum above 1 in band 3", 2, 1, 1, 3, ok, "0.1 0.1 0.1 0.1 0.7 0.5",
       "poly.in: the reflectance plus transmittance of band 3 of polygon 2 1.2" + out_of_range +
           "(0 to 1.00001)" + then},
      {"band 3 beyond the bands of optics.in", 2, 1, 1, 2, ok, "0.1 0.1 0.1 0.1 0.7 0.5", ""},
      {"values in percent, taken by a block of optics.in", 1, 1, 1, 1, ok, "45 5 45 5 45 5", ""},
      {"no polygon of category 1", 2, 2, 2, 1, ok, "-0.9 0.9 0.1 0.1 0.1 0.1", ""},
      {"only the last header stays", 2, 1, 1, 1, "-0.9 0.9 0.1 0.1 0.1 0.1", ok, ""},
  };
  for (const tcase& c : cases) {
    workdir wd;
    scene s = scene::make(2, c.nb);
    s.catnums = {c.block};
    s.cat = {c.cat1, c.cat2};
    s.write();
    set_record("poly.in", 4, "3 1 " + c.header1 + " 0 0 0 0 0 0");
    set_record("poly.in", 8, "3 1 " + c.header2 + " 0 0 0 0 0 0");
    sharedef sd;
    bandtabs t;
    std::optional<fail::run_end> e;
    run_captured([&] { solver::setup(sd, t, {}); }, &e);
    if (c.message.empty()) {
      EXPECT_FALSE(e) << c.what << ": " << (e ? e->message : "");
      continue;
    }
    ASSERT_TRUE(e) << c.what;
    EXPECT_EQ(e->status, 1) << c.what;
    EXPECT_EQ(e->message, c.message) << c.what;
  }
}

TEST(Inputs, MissingRequiredFileIsUnchecked) {
  for (const char* name :
       {"fd.dat", "cat.rt", "darea.dat", "pcenter.dat", "pnorm.dat", "vfnum.dat", "ref.in"}) {
    workdir wd;
    scene::make(2, 1).write();
    std::filesystem::remove(name);
    sharedef sd;
    bandtabs t;
    std::optional<fail::run_end> e;
    run_captured([&] { solver::setup(sd, t, {}); }, &e);
    ASSERT_TRUE(e) << name;
    EXPECT_EQ(e->status, 255) << name;
  }
}

// ---------------------------------------------------------------- solution

// A four-polygon scene of two categories with pairs between many sides.
scene pair_scene() {
  scene s = scene::make(4, 2);
  s.catnames = {"leaf", "stem"};
  s.catnums = {1, 2};
  s.rho = {{0.3f, 0.45f}, {0.1f, 0.2f}};
  s.tau = {{0.2f, 0.05f}, {0.0f, 0.1f}};
  s.cat = {1, 2, 1, 2};
  s.fd = {0.9f, 0.1f, 0.5f, 0.3f, 0.05f, 0.7f, 0.2f, 0.4f};
  s.darea = {0.8f, 0.0f, 0.4f, 0.2f, 0.0f, 0.5f, 0.1f, 0.0f};
  s.lit = {0.9f, 0.0f, 0.5f, 0.3f, 0.0f, 0.6f, 0.2f, 0.0f};
  s.zen = 30.0f;
  s.skyl = {0.3f, 0.2f};
  s.radtot = {1.0f, 0.8f};
  s.eps = 1e-5f;
  s.maxiter = 500;
  s.see(1, 1, 2, 2, 300);
  s.see(1, 2, 3, 1, 200);
  s.see(2, 1, 4, 1, 150);
  s.see(3, 2, 4, 2, 250);
  s.see(1, 1, 4, 2, 100);
  s.see(2, 2, 3, 1, 50);
  return s;
}

// Dense solution of B = E + M B for the scene (no emission). The faces of
// porous polygons are mixed by the sphere side fractions in the source terms
// when plai > 0.1 and in the sweeps when 0 < plai < 0.5; polygons of the
// sweep range also see themselves (isc) unless "old" is given.
std::vector<double> dense_solution(const scene& s, int b, bool old = false) {
  const int n = s.n, nf = 2 * n;
  const double pi = 3.14159265358979;
  const double coszn = std::cos(s.zen * pi / 180.0);
  const double raddir = (1.0 - s.skyl[b]) * s.radtot[b], raddif = s.skyl[b] * s.radtot[b];
  auto in_sweep = [&](int p) { return s.plai[p] > 0.0f && s.plai[p] < 0.5f; };
  auto optics = [&](int p, bool mixed) {  // 0-based polygon
    const int c = s.cat[p] - 1;
    double rho = s.rho[c][b], tau = s.tau[c][b];
    if (mixed) {
      const double fu = 0.835022, fl = 0.164978;
      const double r0 = rho;
      rho = r0 * (fl * fl + fu * fu) + 2 * tau * fl * fu;
      tau = tau * (fl * fl + fu * fu) + 2 * r0 * fl * fu;
    }
    return std::pair<double, double>(rho, tau);
  };
  std::vector<std::vector<double>> a(nf, std::vector<double>(nf + 1, 0.0));
  for (int k = 0; k < nf; ++k) {
    const int p = k % n, o = (k + n) % nf;
    const auto [rho, tau] = optics(p, s.plai[p] > 0.1f);
    a[k][k] = 1.0;
    a[k][nf] =
        (rho * s.fd[k] + tau * s.fd[o]) * raddif + raddir / coszn * (rho * s.darea[k] + tau * s.darea[o]);
  }
  std::vector<bool> seen_any(n, false);
  for (const auto& [key, cnt] : s.pairs) {
    const int p = (key.first + 1) / 2, side = 2 - key.first % 2;
    seen_any[p - 1] = true;
    if (s.pint[p - 1] < 2.0f) continue;  // too few pixels: the polygon keeps its source terms
    const auto [rho, tau] = optics(p - 1, in_sweep(p - 1));
    const double w = cnt / double(s.pint[p - 1]);
    a[p - 1][key.second - 1] -= (side == 1 ? rho : tau) * w;
    a[n + p - 1][key.second - 1] -= (side == 1 ? tau : rho) * w;
  }
  for (int p = 0; p < n; ++p) {  // porous self-view
    if (old || s.isc.empty() || !seen_any[p] || s.pint[p] < 2.0f || !in_sweep(p)) continue;
    const auto [rho, tau] = optics(p, true);
    const double w = s.isc[p] / double(s.pint[p]);
    a[p][p] -= tau * w;
    a[p][n + p] -= rho * w;
    a[n + p][n + p] -= tau * w;
    a[n + p][p] -= rho * w;
  }
  for (int i = 0; i < nf; ++i)  // Gauss-Jordan; the matrix is diagonally dominant
    for (int r = 0; r < nf; ++r) {
      if (r == i) continue;
      const double m = a[r][i] / a[i][i];
      for (int j = i; j <= nf; ++j) a[r][j] -= m * a[i][j];
    }
  std::vector<double> x(nf);
  for (int i = 0; i < nf; ++i) x[i] = a[i][nf] / a[i][i];
  return x;
}

// Solves the scene in the current directory with "skip" (no products); returns the console.
std::string solve_scene(const scene& s, bandtabs& t, solver::unknowns& xsol,
                        std::vector<std::string> words = {"skip"}) {
  s.write();
  sharedef sd;
  return run_captured([&] {
    solver::setup(sd, t, words);
    solver::solve(sd, t, xsol);
  });
}

TEST(Solve, ConvergedEqualsDenseSolve) {
  // plain; a polygon of too few pixels, never updated; porous polygons that see themselves,
  // mixed in the sweeps (0 < plai < 0.5), in the source terms (plai > 0.1), in both or in
  // neither (plai 0.1 is mixed only in the sweeps), with and without "old"; next to the
  // sweeps' bound: plai 0.45 in both, plai 0.5 in the source terms only
  struct tcase {
    float pint1;
    std::vector<float> plai;
    bool old;
  };
  const std::vector<float> solid(4, 0.0f);
  const std::vector<float> porous = {0.05f, 0.3f, 0.1f, 0.7f};
  const std::vector<float> bound = {0.45f, 0.5f, 0.4f, 0.0f};
  const std::vector<tcase> cases = {{1000.0f, solid, false},  {1.5f, solid, false},
                                    {1000.0f, porous, false}, {1000.0f, porous, true},
                                    {1000.0f, bound, false},  {1000.0f, bound, true}};
  for (const tcase& c : cases) {
    workdir wd;
    scene s = pair_scene();
    s.pint[0] = c.pint1;
    s.plai = c.plai;
    s.isc = {30, 40, 20, 25};
    bandtabs t;
    solver::unknowns xsol;
    std::vector<std::string> words = {"skip"};
    if (c.old) words.push_back("old");
    const std::string out = solve_scene(s, t, xsol, words);
    EXPECT_NE(out.find("    >>done use "), std::string::npos) << out;
    for (int b = 0; b < s.nb; ++b) {
      const auto x = dense_solution(s, b, c.old);
      for (int k = 0; k < 2 * s.n; ++k)
        EXPECT_NEAR(xsol[k * s.nb + b], x[k], s.eps) << "facet " << k + 1 << " band " << b + 1 << " pint "
                                                     << c.pint1 << " plai " << c.plai[1] << " old " << c.old;
    }
    EXPECT_FALSE(std::filesystem::exists("radflux.dat"));  // "skip" writes no products
  }
}

TEST(Solve, EmptyTableIsNeverOpened) {
  workdir wd;
  scene::make(2, 1).write();
  std::filesystem::remove("table1.000");
  std::filesystem::remove("table2.000");
  std::optional<fail::run_end> e;
  const std::string out = run_captured([&] { solver::shellso({"vf"}); }, &e);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Solving done.");
  EXPECT_NE(out.find("    >>done use 1  iterations"), std::string::npos) << out;
  EXPECT_EQ(records("vfsum.dat").size(), 3u);
}

TEST(Solve, ChunkedAndWholeTableGiveIdenticalFiles) {
  const char* files[] = {"radflux.dat", "selfflux.dat", "specularflux.dat", "scatterflux.dat",
                         "absorb.dat",  "absorbv.dat",  "xsol.dat",         "vfsum.dat"};
  std::vector<std::string> whole, chunked;
  std::string out_whole, out_chunked;
  for (std::int64_t cap : {std::int64_t(0), std::int64_t(4)}) {
    workdir wd;
    scene s = pair_scene();
    s.plai = {0.0f, 0.3f, 0.0f, 0.95f};  // porous polygons take the self-view terms
    s.isc = {0, 40, 0, 10};
    s.write();
    std::optional<fail::run_end> e;
    const std::string out = run_captured([&] { solver::shellso({"vf"}, cap); }, &e);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 0);
    EXPECT_EQ(e->message, "Solving done.");
    (cap == 0 ? out_whole : out_chunked) = out;
    for (const char* f : files) (cap == 0 ? whole : chunked).push_back(fixture::slurp(f));
  }
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_FALSE(whole[i].empty()) << files[i];
    EXPECT_EQ(whole[i], chunked[i]) << files[i];
  }
  const std::string swallow = "  >>managed to swallow all view factors at once...";
  const auto first = out_whole.find(swallow);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out_whole.find(swallow, first + 1), std::string::npos);  // read once per run
  EXPECT_EQ(out_chunked.find(swallow), std::string::npos);
}

TEST(Solve, OneCategoryWithoutSoilAbsorbsOneMinusRhoTau) {
  // the same scene as soil: soil polygons are left out of the absorbed total
  for (const char* name : {"leaf", "soil_dry"}) {
    workdir wd;
    scene s = pair_scene();
    s.catnames = {name};
    s.catnums = {1};
    s.rho = {{0.3f, 0.45f}};
    s.tau = {{0.2f, 0.05f}};
    s.cat = {1, 1, 1, 1};
    s.write();
    std::optional<fail::run_end> e;
    run_captured([&] { solver::shellso({}); }, &e);
    ASSERT_TRUE(e);
    const bool soil = std::string(name) != "leaf";
    const auto rec = records("absorbv.dat");
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0], " band   absorbed frac.");
    for (int b = 1; b <= 2; ++b) {
      int band = 0;
      float frac = -1.0f;
      std::sscanf(rec[b].c_str(), "%d %f", &band, &frac);
      EXPECT_EQ(band, b);
      EXPECT_NEAR(frac, soil ? 0.0f : 1.0f - s.rho[0][b - 1] - s.tau[0][b - 1], 1e-6) << name;
    }
  }
}

TEST(Solve, BandReuseOnlyForEqualEquations) {
  // same optics in both bands; the irradiance or the emission of band 2 may differ
  struct tcase {
    float radtot2;
    float emis2;  // emission of facet 1 in band 2 (sunlit and shaded part)
    bool copied;
  };
  for (const tcase c : {tcase{1.0f, 0.0f, true}, tcase{2.0f, 0.0f, false}, tcase{1.0f, 0.1f, false}}) {
    workdir wd;
    scene s = pair_scene();
    s.rho = {{0.3f, 0.3f}, {0.1f, 0.1f}};
    s.tau = {{0.2f, 0.2f}, {0.0f, 0.0f}};
    s.skyl = {0.3f, 0.3f};
    s.radtot = {1.0f, c.radtot2};
    if (c.emis2 != 0.0f) {
      s.elit.assign(2 * s.n, {0.0f, 0.0f});
      s.elit[0][1] = c.emis2;
      s.emis = s.elit;
    }
    bandtabs t;
    solver::unknowns xsol;
    const std::string out = solve_scene(s, t, xsol);
    EXPECT_EQ(out.find("  >>solution of band 1  is used for band 2") != std::string::npos, c.copied) << out;
    if (c.emis2 == 0.0f) {
      for (int k = 0; k < 2 * s.n; ++k) EXPECT_NEAR(xsol[2 * k + 1], c.radtot2 * xsol[2 * k], 3e-5);
    } else {
      EXPECT_GT(xsol[1] - xsol[0], 0.99f * c.emis2);  // the emitting facet is brighter in band 2
    }
  }
}

TEST(Solve, NanSourceTermBecomesZero) {
  // the direct irradiance per unit sun-normal area overflows; facet 1 takes
  // no direct sun on either side (infinity times 0), facet 2 a share of it:
  // an infinite source term, which is kept
  workdir wd;
  scene s = scene::make(1, 1);
  s.zen = 60.0f;
  s.radtot = {3e38f};
  s.tau = {{0.0f}};
  s.darea = {0.0f, 1.0f};
  bandtabs t;
  solver::unknowns xsol;
  const std::string out = solve_scene(s, t, xsol);
  const std::size_t at = out.find(" NULL Ei found: ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("nan", at), std::string::npos) << out;
  EXPECT_EQ(xsol[0], 0.0f);
  EXPECT_TRUE(std::isinf(xsol[1]));
}

TEST(Solve, NanBandIsAbandonedNotConverged) {
  workdir wd;
  scene s = scene::make(2, 1);
  s.pint = {2.0f, 2.0f, 2.0f, 2.0f};
  s.radtot = {1e30f};
  s.see(1, 1, 2, 1, 2000000000);
  s.write();
  std::optional<fail::run_end> e;
  const std::string out = run_captured([&] { solver::shellso({}); }, &e);
  ASSERT_TRUE(e);
  // the band is abandoned and the run goes on to write its files, then ends
  // as a failure naming the band
  EXPECT_EQ(e->message,
            "band 1: results not finite (NaN or Inf): lower the irradiances of ref.in record 4, or the "
            "reflectance + transmittance of optics.in below 1 over the largest view-factor sum (vfsum.dat, "
            "written by fluxeq vf)");
  EXPECT_EQ(e->status, 1);
  EXPECT_NE(out.find("  >>max value > 1.0, quit band 1 !"), std::string::npos) << out;
  EXPECT_EQ(out.find("done use"), std::string::npos) << out;
  EXPECT_NE(out.find("  >>B partitions stored in"), std::string::npos) << out;
  EXPECT_EQ(records("radflux.dat").size(), 2u + 2u * 2u);
}

// One polygon whose sides see each other: view-factor sum a on each side,
// reflectance 0.5, transmittance 0.3; the direct sun on side 1 only, or on
// both sides alike.
scene facing_sides(float a, bool both_lit) {
  scene s = scene::make(1, 1);
  s.rho = {{0.5f}};
  s.tau = {{0.3f}};
  s.darea = both_lit ? std::vector<float>{0.4f, 0.4f} : std::vector<float>{0.8f, 0.0f};
  s.see(1, 1, 1, 2, int(a * 1000.0f));
  return s;
}

// One porous leaf (plai 0.3) lit alike on both sides, whose sides see each
// other with 10 of its 1000 pixels and its own leaves with 800 (self-view
// count): its radiosities reach E / (1 - w s) with the self-view share in s,
// the bound itself.
scene self_viewing() {
  scene s = facing_sides(0.01f, true);
  s.plai = {0.3f};
  s.isc = {800};
  return s;
}

// Two solid leaves of reflectance 1 whose lit sides (direct sun 0.4) see each
// other with 900 of their 1000 pixels: the solution is E / (1 - w s) itself.
scene facing_leaves() {
  scene s = scene::make(2, 1);
  s.rho = {{1.0f}};
  s.tau = {{0.0f}};
  s.darea = {0.4f, 0.4f, 0.0f, 0.0f};
  s.see(1, 1, 2, 1, 900);
  return s;
}

// The bound of energy conservation for every relaxation factor f: E / (1 - w s)
// for f up to 1, f E / (2 - f (1 + w s)) above 1, none where w s is 0.999 or
// more (f <= 1) or f (1 + w s) is 2 or more (f > 1); the line names f where
// it enters. A band runs away when its largest absolute value passes 1.01 x
// the bound after two sweeps in a row.
TEST(Solve, RunawayBoundForEveryRelaxationFactor) {
  struct tcase {
    float f, emax, wmax, s;
    bool finite;
    float value;  // 0: no bound
    std::string text;
  };
  const std::vector<tcase> cases = {
      {1.0f, 0.4f, 0.8f, 0.5f, true, 0.6666667f,
       "bound 0.6666666 = largest source term 0.4 / (1 - 0.8 x 0.5)"},
      // under-relaxation keeps the bound of f = 1
      {0.5f, 0.4f, 0.8f, 0.5f, true, 0.6666667f,
       "bound 0.6666666 = largest source term 0.4 / (1 - 0.8 x 0.5)"},
      {1.0f, 1.0f, 1.0f, 0.998f, true, 500.0f, "bound 500.00644 = largest source term 1 / (1 - 1 x 0.998)"},
      {1.0f, 1.0f, 1.0f, 0.999f, true, 0.0f,
       "no bound: reflectance + transmittance 1 x view-factor sum 0.999 is 0.999 or more"},
      {1.3f, 0.4f, 0.8f, 0.5f, true, 2.888889f,
       "bound 2.8888876 = relaxation factor 1.3 x largest source term 0.4 / (2 - 1.3 x (1 + 0.8 x 0.5))"},
      {1.5f, 0.25f, 0.5f, 0.5f, true, 3.0f,
       "bound 3 = relaxation factor 1.5 x largest source term 0.25 / (2 - 1.5 x (1 + 0.5 x 0.5))"},
      // f (1 + w s) of exactly 2, and above
      {1.25f, 0.4f, 0.6f, 1.0f, true, 0.0f,
       "no bound: relaxation factor 1.25 x (1 + reflectance + transmittance 0.6 x view-factor sum 1) is 2 or "
       "more"},
      {1.9f, 0.4f, 0.8f, 0.5f, true, 0.0f,
       "no bound: relaxation factor 1.9 x (1 + reflectance + transmittance 0.8 x view-factor sum 0.5) is 2 "
       "or "
       "more"},
      {1.5f, 0.4f, 0.8f, 0.5f, false, 0.0f, "no bound: a source term is not finite"},
  };
  for (const tcase& c : cases) {
    const solver::runaway_bound b = solver::bound_of(c.finite, c.f, c.emax, c.wmax, c.s);
    EXPECT_EQ(b.applies, c.value != 0.0f) << c.text;
    if (c.value != 0.0f) {
      EXPECT_NEAR(b.value, c.value, 2e-5f * c.value) << c.text;
    }
    EXPECT_EQ(b.text, c.text);
  }
  // the largest absolute value after each sweep, against a bound of 1
  struct sweeps {
    std::vector<float> largest;
    int abandoned_at;  // 0: never
  };
  const std::vector<sweeps> runs = {
      {{0.5f, 1.02f, 1.02f}, 3},
      {{1.02f, 0.5f, 1.02f, 0.9f, 1.5f, 1.01f, 1.5f}, 0},  // above after every other sweep only
      {{1.0099f, 1.0099f, 1.0099f}, 0},                    // within the 1 % allowed for rounding
      {{0.5f, 1.02f, 2.0f, 3.0f}, 3},
  };
  for (const sweeps& r : runs) {
    solver::runaway_watch w{solver::bound_of(true, 1.0f, 0.5f, 1.0f, 0.5f)};  // bound 1
    int at = 0;
    for (std::size_t i = 0; i < r.largest.size() && at == 0; ++i)
      if (w.ran_away(r.largest[i])) at = int(i) + 1;
    EXPECT_EQ(at, r.abandoned_at) << r.largest.size();
  }
  solver::runaway_watch none{solver::bound_of(true, 4.0f, 0.5f, 1.0f, 0.5f)};  // no bound
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(none.ran_away(1e30f));
  // every sweep from the second in a row beyond the bound on says so
  solver::runaway_watch again{solver::bound_of(true, 1.0f, 0.5f, 1.0f, 0.5f)};
  std::vector<bool> said;
  for (const float v : {1.02f, 1.02f, 1.5f, 2.0f, 0.5f, 1.02f}) said.push_back(again.ran_away(v));
  EXPECT_EQ(said, (std::vector<bool>{false, true, true, true, false, false}));
}

// The sweeps that would bring a band stopped at its limit to its tolerance:
// at the share by which the last half of its sweeps shrank the largest
// residual, and no faster than |1 - f| a sweep (the least spectral radius of
// sweeps relaxed by f); a band that needs more than a limit that can be run
// (100 times its own, at most a million sweeps) is slowed by its factor.
TEST(Solve, SweepsNeededAtTheRateOfTheLastHalf) {
  const double never = std::numeric_limits<double>::infinity();
  struct tcase {
    const char* what;
    float f;
    int limit;
    std::vector<float> residuals;  // largest residual of each sweep
    float eps;
    double needed;
  };
  for (const tcase& c : std::vector<tcase>{
           {"halved a sweep at 1", 1.0f, 4, {8.0f, 4.0f, 2.0f, 1.0f}, 0.0625f, 8.0},
           {"the last half counts, not the first", 1.0f, 4, {64.0f, 4.0f, 2.0f, 1.0f}, 0.0625f, 8.0},
           {"under-relaxed: no faster than 1 - f", 0.5f, 2, {1.0f, 0.1f}, 0.01f, 2.0 + 4.0},
           // examples/field at 1e-07: 1e-07 of the residual a sweep at best, 9.9e7 sweeps
           {"a factor near 0", 1e-07f, 4, {19.75f, 19.75f, 19.7499f, 19.7498f}, 0.001f, 4.0 + 9.89e7},
           {"not shrinking at 1", 1.0f, 4, {1.0f, 1.0f, 1.0f, 1.0f}, 0.5f, never},
           {"growing under-relaxed", 0.5f, 4, {1.0f, 1.0f, 1.0f, 2.0f}, 0.5f, never},
           // over-relaxed sweeps may grow before they shrink: 0.9 a sweep at 1.9
           {"growing over-relaxed", 1.9f, 2, {1.0f, 2.0f}, 0.2f, 2.0 + 22.0},
           {"a single sweep at 1", 1.0f, 1, {1.0f}, 0.5f, 1.0},
           {"a single sweep at 1.999", 1.999f, 1, {1.0f}, 0.5f, 1.0 + 693.0},
       }) {
    solver::runaway_watch w{solver::bound_of(true, c.f, 0.5f, 1.0f, 0.5f)};
    w.rate_from = c.limit / 2;
    for (const float r : c.residuals) w.swept(r);
    const double needed = w.sweeps_needed(c.eps, c.f);
    if (std::isinf(c.needed))
      EXPECT_TRUE(std::isinf(needed)) << c.what << ": " << needed;
    else
      EXPECT_NEAR(needed, c.needed, c.needed * 1e-3) << c.what;
  }
  EXPECT_EQ(solver::runnable_limit(200), 20000);
  EXPECT_EQ(solver::runnable_limit(20000), 1000000);
  EXPECT_EQ(solver::runnable_limit(2000000), 1000000);
}

// What the rounding of single precision lets the sweeps settle to: 16 float
// spacings at the largest value over min(f, 2 - f), none for values that are
// not finite, infinite past the float range; the least tolerance of two
// digits not below it, which serves the band only when it is at most a
// thousandth of its largest value; and sweeps that stalled there: within it,
// and no smaller largest residual for 10 sweeps.
TEST(Solve, RoundingAllowanceStallAndLeastTolerance) {
  struct tcase {
    float largest, f;
    float allowed;
    float tolerance;
    bool serves;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const tcase& c : std::vector<tcase>{
           {1.0f, 1.0f, 16.0f * 0x1p-23f, 2.0e-6f, true},
           {0.99999994f, 1.0f, 16.0f * 0x1p-24f, 9.6e-7f, true},  // the spacing below 1 is half that above
           {179.68344f, 1.9f, 16.0f * 0x1p-16f / (2.0f - 1.9f), 0.0025f, true},
           {179.68344f, 0.5f, 16.0f * 0x1p-16f / 0.5f, 0.00049f, true},
           // a thousandth of the value is passed within about 0.001 to 0.002 of 0 or 2
           {1.0f, 1.998f, 16.0f * 0x1p-23f / (2.0f - 1.998f), 0.00096f, true},
           {1.0f, 1.999f, 16.0f * 0x1p-23f / (2.0f - 1.999f), 0.0020f, false},
           {1.99f, 1.999f, 16.0f * 0x1p-23f / (2.0f - 1.999f), 0.0020f, false},
           {1.0f, 0.001f, 16.0f * 0x1p-23f / 0.001f, 0.0020f, false},
           {1.0f, 0.002f, 16.0f * 0x1p-23f / 0.002f, 0.00096f, true},
           // examples/canopy: 8 on values of 0.91 at 1.9999999, 4.8e+23 on 0.47 at 1e-30
           {0.91121536f, 1.9999999f, 8.0f, 8.0f, false},
           {0.4655555f, 1e-30f, 16.0f * 0x1p-25f / 1e-30f, 4.8e+23f, false},
           // examples/field at the least factor above 0: beyond the float range, no tolerance
           {179.65584f, std::numeric_limits<float>::denorm_min(), inf, 0.0f, false},
           {0.0f, 1.5f, 0.0f, 0.0f, false},
           {inf, 1.5f, 0.0f, 0.0f, false},
           {nan, 1.5f, 0.0f, 0.0f, false},
       }) {
    const float a = solver::rounding_allowance(c.largest, c.f);
    EXPECT_FLOAT_EQ(a, c.allowed) << c.largest << " " << c.f;
    EXPECT_FLOAT_EQ(solver::tolerance_above(a), c.tolerance) << a;
    EXPECT_EQ(solver::tolerance_above(a) >= a, std::isfinite(a)) << a;
    EXPECT_EQ(solver::tolerance_serves(a, c.largest), c.serves) << c.largest << " " << c.f;
  }
  // the float of a decimal of two digits is its own least tolerance, also where it lies above the decimal
  for (const float t : {0.001f, 0.0025f, 0.13f, 2.0f, 9.6e-07f, 5.0e-05f})
    EXPECT_EQ(solver::tolerance_above(t), t) << t;

  struct sweeps {
    const char* what;
    std::vector<float> residuals;  // largest residual of each sweep
    bool stalled;                  // against an allowance of 1
  };
  auto repeat = [](std::vector<float> v, std::size_t times) {
    std::vector<float> out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), v.begin(), v.end());
    return out;
  };
  for (const sweeps& c : std::vector<sweeps>{
           {"shrinking to the end", {5.0f, 4.0f, 0.9f, 0.8f, 0.7f}, false},
           {"the same residual for 10 sweeps after the least", repeat({0.5f}, 11), true},
           {"the same for 9", repeat({0.5f}, 10), false},
           {"a cycle of two", repeat({0.5f, 0.25f}, 6), true},
           {"the same above the allowance", repeat({1.5f}, 20), false},
       }) {
    solver::runaway_watch w{solver::bound_of(true, 1.0f, 0.5f, 1.0f, 0.5f)};
    for (const float r : c.residuals) w.swept(r);
    EXPECT_EQ(w.stalled(1.0f), c.stalled) << c.what;
  }

  // The closing lines of stalled bands: the one tolerance of "ref.in"
  // record 6 named only where it is at most a thousandth of the values of
  // every band swept under it (converged ones too, which it would stop
  // earlier; not those under the tolerance that a mean source term sets, nor
  // values of 0); a band whose own tolerance passes that share of its values
  // named as stalled by its factor, and bands that no one tolerance serves
  // named so, with the band that needs the most and the band of the least
  // values (at 1.998 the tolerance that values of 1 need, 0.00096, passes a
  // thousandth of values of 0.45). At a factor of 1 the tolerance stays named.
  using solver::band_end;
  auto stalled = [](float largest, float f, bool lowered = false) {
    return solver::band_result{band_end::stalled, 0, solver::rounding_allowance(largest, f), largest, lowered};
  };
  auto converged = [](float largest, bool lowered = false) {
    return solver::band_result{band_end::converged, 0, 0.0f, largest, lowered};
  };
  const std::string stall = "stalled at the rounding of single precision of the largest value";
  struct closing {
    const char* what;
    float f;
    std::vector<solver::band_result> ends;
    std::string text;
  };
  for (const closing& c : std::vector<closing>{
           {"examples/canopy at 1.9999999",
            1.9999999f,
            {stalled(0.19921751f, 1.9999999f), stalled(1.6271552f, 1.9999999f)},
            "bands 1, 2: " + stall +
                ", the relaxation factor 1.9999999 of ref.in record 5 being too near 2 for single-precision "
                "sweeps: set a relaxation factor nearer 1 there"},
           {"examples/canopy at 1e-30",
            1e-30f,
            {stalled(0.19280525f, 1e-30f), stalled(0.99400103f, 1e-30f)},
            "bands 1, 2: " + stall +
                ", the relaxation factor 1e-30 of ref.in record 5 being too near 0 for single-precision "
                "sweeps: set a relaxation factor nearer 1 there"},
           {"beyond the float range, under the tolerance that a mean source term above 50 sets too",
            std::numeric_limits<float>::denorm_min(),
            {stalled(179.65584f, std::numeric_limits<float>::denorm_min()),
             stalled(439.2512f, std::numeric_limits<float>::denorm_min(), true)},
            "bands 1, 2: " + stall +
                ", the relaxation factor 1e-45 of ref.in record 5 being too near 0 for single-precision "
                "sweeps: set a relaxation factor nearer 1 there"},
           {"at 1.998, values of 0.45 beside values of 1 and 100",
            1.998f,
            {stalled(0.45f, 1.998f), stalled(1.0f, 1.998f), {band_end::copied, 1}, stalled(100.0f, 1.998f, true)},
            "bands 1, 2, 3: " + stall +
                ", above the tolerance of ref.in record 6, and no tolerance there serves bands 1 and 2 alike "
                "(band 2 needs at least 0.00096, more than a thousandth of the largest value 0.45 of band 1): set "
                "a relaxation factor nearer 1 in record 5 (band 3 takes the solution of band 1)\n"
                "band 4: " +
                stall +
                ", above the tolerance 0.001 that a mean source term above 50 sets: set a relaxation factor "
                "nearer 1 in ref.in record 5"},
           {"at 1.9, values of 0.001 beside values of 1",
            1.9f,
            {stalled(1.0f, 1.9f), stalled(0.001f, 1.9f)},
            "bands 1, 2: " + stall +
                ", above the tolerance of ref.in record 6, and no tolerance there serves bands 1 and 2 alike "
                "(band 1 needs at least 2e-05, more than a thousandth of the largest value 0.001 of band 2): set "
                "a relaxation factor nearer 1 in record 5"},
           {"at 1.9, beside a converged band of values of 0.001",
            1.9f,
            {converged(0.001f), stalled(1.0f, 1.9f)},
            "band 2: " + stall +
                ", above the tolerance of ref.in record 6, and no tolerance there serves bands 1 and 2 alike "
                "(band 2 needs at least 2e-05, more than a thousandth of the largest value 0.001 of band 1): set "
                "a relaxation factor nearer 1 in record 5"},
           {"at 1.9, beside a converged band of values of 0, and one under the tolerance a mean source term sets",
            1.9f,
            {converged(0.0f), stalled(1.0f, 1.9f), converged(100.0f, true), converged(0.001f, true)},
            "band 2: " + stall +
                ", above the tolerance of ref.in record 6: set a tolerance of at least 2e-05 there, or a "
                "relaxation factor nearer 1 in record 5"},
           {"at 1, beside a converged band of values of 0.001",
            1.0f,
            {converged(0.001f), stalled(1.0f, 1.0f)},
            "band 2: " + stall + ", above the tolerance of ref.in record 6: set a tolerance of at least 2e-06 there"},
       }) {
    const std::vector<bool> bad(c.ends.size(), false);
    EXPECT_EQ(solver::failed_bands(c.ends, bad, c.f), c.text) << c.what;
  }

  // The line of every other kind says what to change too: over-relaxed
  // sweeps that run away, or pass what single precision holds, need a factor
  // nearer 1; at 1 or below values get there only from irradiances near its
  // range or from facets that scatter more than they receive; a band stopped
  // at its sweep limit needs a larger limit.
  const std::string toward_1 = "lower the relaxation factor of ref.in record 5 toward 1";
  const std::string scattering =
      "the reflectance + transmittance of optics.in below 1 over the largest view-factor sum (vfsum.dat, written "
      "by fluxeq vf)";
  const std::string ran_away = "band 1: abandoned, the radiosities ran away beyond the bound that energy "
                               "conservation sets: ";
  struct advised {
    const char* what;
    float f;
    solver::band_result end;
    bool bad;  // a result of the band is NaN or Inf
    std::string text;
  };
  for (const advised& c : std::vector<advised>{
           {"not finite, over-relaxed",
            1.95f,
            {band_end::abandoned},
            true,
            "band 1: results not finite (NaN or Inf): " + toward_1},
           {"not finite at 1",
            1.0f,
            {band_end::abandoned},
            true,
            "band 1: results not finite (NaN or Inf): lower the irradiances of ref.in record 4, or " +
                scattering},
           {"abandoned, over-relaxed", 1.5f, {band_end::abandoned}, false, ran_away + toward_1},
           {"abandoned, under-relaxed", 0.8f, {band_end::abandoned}, false, ran_away + "lower " + scattering},
           {"the sweep limit",
            1.5f,
            {band_end::limit},
            false,
            "band 1: not converged within the sweep limit of ref.in record 6: raise the sweep limit there"},
           // where no limit that can be run reaches the tolerance at the rate of the sweeps, the factor
           {"the sweep limit, too slow near 0",
            1e-07f,
            {band_end::limit, 0, 0.0f, 0.0f, false, true},
            false,
            "band 1: not converged within the sweep limit of ref.in record 6, the relaxation factor 1e-07 of "
            "ref.in record 5 being too near 0 for the sweeps to reach the tolerance within a limit that can "
            "be "
            "run: set a relaxation factor nearer 1 there"},
           {"the sweep limit, too slow near 2",
            1.999f,
            {band_end::limit, 0, 0.0f, 0.0f, false, true},
            false,
            "band 1: not converged within the sweep limit of ref.in record 6, the relaxation factor 1.999 of "
            "ref.in record 5 being too near 2 for the sweeps to reach the tolerance within a limit that can "
            "be "
            "run: set a relaxation factor nearer 1 there"},
           {"the sweep limit, too slow at 1",
            1.0f,
            {band_end::limit, 0, 0.0f, 0.0f, false, true},
            false,
            "band 1: not converged within the sweep limit of ref.in record 6, the sweeps at the relaxation "
            "factor 1 of ref.in record 5 shrinking the residual too slowly to reach the tolerance within a "
            "limit that can be run: set a relaxation factor above 1 there"},
       })
    EXPECT_EQ(solver::failed_bands({c.end}, {c.bad}, c.f), c.text) << c.what;
}

// Over-relaxed sweeps that reach the solution are never abandoned: they end
// as the plain sweeps do, with status 0 and the same radiosities. Sweeps that
// do not reach it (a face difference of the plate lit on one face grows by
// |1 - 1.1 f| per sweep: beyond f = 2 / 1.1) end with status 1, and factors
// of 2 or more, where no relaxed sweep converges, are refused as "ref.in" is
// read.
TEST(Solve, OverRelaxedSolvesReachThePlainSolution) {
  struct tcase {
    const char* what;
    std::function<scene()> make;
    std::vector<float> converging, failing;  // relaxation factors
  };
  const std::vector<tcase> cases = {
      {"facing faces lit on both faces",
       [] { return facing_sides(0.5f, true); },
       {1.0f, 1.3f, 1.5f, 1.7f, 1.9f},
       {3.0f, 4.0f}},
      {"facing faces lit on one face",
       [] { return facing_sides(0.5f, false); },
       {1.0f, 1.3f, 1.5f, 1.7f},
       {1.9f, 2.5f, 4.0f}},
      {"two leaves whose solution is E / (1 - w s)",
       [] { return facing_leaves(); },
       {1.0f, 1.3f, 1.5f, 1.7f, 1.9f},
       {2.5f, 3.0f}},
      {"a porous leaf that sees its own leaves", [] { return self_viewing(); }, {1.0f, 1.5f, 1.9f}, {2.5f}},
      {"four polygons of two categories", [] { return pair_scene(); }, {1.0f, 1.5f, 1.9f}, {2.5f}},
  };
  for (const tcase& c : cases) {
    std::vector<float> plain;
    for (const float f : c.converging) {
      workdir wd;
      scene s = c.make();
      s.f = f;
      s.maxiter = 1000;
      bandtabs t;
      solver::unknowns xsol;
      std::optional<fail::run_end> e;
      const std::string out = run_captured(
          [&] {
            s.write();
            solver::shellso({"skip"});
          },
          &e);
      ASSERT_TRUE(e) << c.what;
      EXPECT_EQ(e->status, 0) << c.what << " f " << f << "\n" << out;
      EXPECT_EQ(e->message, "Solving done.") << c.what << " f " << f;
      EXPECT_EQ(out.find("max value > 1.0"), std::string::npos) << c.what << " f " << f << "\n" << out;
      // the radiosities of every band
      run_captured([&] {
        sharedef sd;
        solver::setup(sd, t, {"skip"});
        solver::solve(sd, t, xsol);
      });
      if (plain.empty()) {
        plain.assign(xsol.begin(), xsol.end());
        continue;
      }
      for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_NEAR(xsol[i], plain[i], 2e-5f) << c.what << " f " << f << " unknown " << i;
    }
    for (const float f : c.failing) {
      workdir wd;
      scene s = c.make();
      s.f = f;
      s.write();
      std::optional<fail::run_end> e;
      const std::string out = run_captured([&] { solver::shellso({"skip"}); }, &e);
      ASSERT_TRUE(e) << c.what;
      EXPECT_EQ(e->status, 1) << c.what << " f " << f << "\n" << out;
      const std::string refused = "ref.in: the relaxation factor " + textio::shortest(f) + " in record 5";
      EXPECT_EQ(e->message.rfind(refused, 0) == 0, f >= 2.0f) << c.what << " f " << f << ": " << e->message;
    }
  }
}

// A band that reaches its sweep limit diverges when it has no bound and the
// largest residual of its last sweep is more than 10 times that of its first.
// On the plate lit on one face a face difference grows by |1 - 1.1 f| per
// sweep, so fixed sweeps (tolerance 0) converge up to f = 2 / 1.1 and end
// normally at every sweep count; beyond it they are named diverging and end
// the run with status 1, as they do under a tolerance; values that overflow
// are named as not finite. A residual within the rounding allowance of the
// values is no growth.
TEST(Solve, DivergingSweepsAreNamedAtTheirLimit) {
  struct watched {
    bool bound;
    std::vector<float> residuals;  // largest residual of each sweep
    float allowed;                 // the rounding allowance of the values
    bool diverging;
  };
  for (const watched& c : std::vector<watched>{{false, {1.0f, 10.5f}, 0.0f, true},
                                               {false, {1.0f, 9.9f}, 0.0f, false},
                                               {false, {1.0f, 30.0f, 5.0f}, 0.0f, false},  // shrinking again
                                               {false, {2.0f}, 0.0f, false},               // one sweep
                                               {false, {0.0f, 0.0f}, 0.0f, false},
                                               {true, {1.0f, 100.0f}, 0.0f, false},
                                               {false, {1e-6f, 2e-5f}, 2e-5f, false},
                                               {false, {1e-6f, 2e-5f}, 1.9e-5f, true}}) {
    solver::runaway_watch w{solver::bound_of(true, c.bound ? 1.0f : 4.0f, 0.5f, 1.0f, 0.5f)};
    for (const float r : c.residuals) w.swept(r);
    EXPECT_EQ(w.diverging(c.allowed), c.diverging)
        << c.bound << " " << c.residuals.back() << " " << c.allowed;
  }

  struct tcase {
    float f;
    float eps;
    int sweeps;
    std::string message;
  };
  const std::string diverging =
      "band 1: diverging, the largest residual of the last sweep is more than 10 times that of the first; "
      "lower the relaxation factor of ref.in record 5 toward 1";
  std::vector<tcase> cases = {
      {1.9f, 0.0f, 100, diverging},  {1.9f, 0.0f, 500, diverging},
      {1.95f, 0.0f, 50, diverging},  {1.95f, 0.0f, 100, diverging},
      {1.9f, 1e-5f, 500, diverging},
      {1.95f, 0.0f, 1000,
       "band 1: results not finite (NaN or Inf): lower the relaxation factor of ref.in record 5 toward 1"},
  };
  for (const float f : {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f})
    for (const int sweeps : {1, 2, 3, 5, 500}) cases.push_back({f, 0.0f, sweeps, "Solving done."});
  for (const tcase& c : cases) {
    workdir wd;
    scene s = facing_sides(0.5f, false);
    s.f = c.f;
    s.eps = c.eps;
    s.maxiter = c.sweeps;
    s.write();
    std::optional<fail::run_end> e;
    const std::string out = run_captured([&] { solver::shellso({"skip"}); }, &e);
    ASSERT_TRUE(e);
    const std::string what = "f " + std::to_string(c.f) + ", " + std::to_string(c.sweeps) + " sweeps";
    EXPECT_EQ(e->message, c.message) << what << "\n" << out;
    EXPECT_EQ(e->status, c.message == "Solving done." ? 0 : 1) << what;
    const std::string line = "  >>diverging: largest residual ";
    EXPECT_EQ(out.find(line) != std::string::npos, c.message == diverging) << what << "\n" << out;
    if (c.message == diverging) {
      // the line, then what leaves the band without a bound
      const std::string sweeps =
          " in sweep " + std::to_string(c.sweeps) +
          " is more than 10 times 0.1408 of sweep 1\n   >>no bound: relaxation factor " +
          textio::shortest(c.f) +
          " x (1 + reflectance + transmittance 0.8 x view-factor "
          "sum 0.5) is 2 or more\n";
      EXPECT_NE(out.find(sweeps), std::string::npos) << what << "\n" << out;
    }
  }
}

// The view-factor sum of the bound counts a polygon's self-view share only
// where the sweeps add it: porous polygons (0 < plai < 0.5), not with "old".
TEST(Solve, ViewFactorSumOfTheBoundAsTheSweepsCountIt) {
  struct tcase {
    float plai;
    bool old;
    float sum;  // table counts 500 and self-view count 300 of 1000 pixels
  };
  for (const tcase& c : {tcase{0.0f, false, 0.5f}, tcase{0.3f, false, 0.8f}, tcase{0.3f, true, 0.5f},
                         tcase{0.7f, false, 0.5f}}) {
    workdir wd;
    scene s = facing_sides(0.5f, false);
    s.plai = {c.plai};
    s.isc = {300};
    s.write();
    sharedef sd;
    bandtabs t;
    solver::tabwalk w;
    std::vector<std::string> words = {"skip"};
    if (c.old) words.push_back("old");
    run_captured([&] {
      solver::setup(sd, t, words);
      solver::check_table(sd, w);
    });
    EXPECT_FLOAT_EQ(sd.largest_vf_sum, c.sum) << "plai " << c.plai << " old " << c.old;
  }
}

// A band is abandoned only when its values are not finite, or above 1.01 x
// the bound of energy conservation in two successive sweeps; abandoned bands
// and bands stopped at their sweep limit end the run with status 1 and a line
// naming them, unless the tolerance or the limit of "ref.in" is 0 (fixed
// sweeps) and the sweeps do not diverge.
TEST(Solve, RunawayRuleAndSweepLimit) {
  struct tcase {
    const char* what;
    std::function<scene()> make;
    std::vector<std::string> lines;  // in this order on the console
    std::string message;             // the end of the run
  };
  const std::string quit = "  >>max value > 1.0, quit band 1 !\n   >>iteration # is: ";
  const std::string limit = "  >>still not coverge, quit band 1 !";
  const std::vector<tcase> cases = {
      {"a radiosity above 1 under an irradiance of about 1 (a low sun on a leaf facing it)",
       [] {
         scene s = pair_scene();
         s.zen = 80.0f;
         s.darea = {0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
         return s;
       },
       {"    >>done use ", "  >>Solving band 2", "    >>done use "},
       "Solving done."},
      {"a porous leaf that mostly sees its own leaves: their self-view share is part of the view-factor "
       "sum of the bound",
       [] { return self_viewing(); },
       {"    >>done use "},
       "Solving done."},
      {"over-relaxation beyond what converges (1.95 on the plate lit on one face): no bound, the values run "
       "away until they are not finite",
       [] {
         scene s = facing_sides(0.5f, false);
         s.f = 1.95f;
         s.maxiter = 1000;
         return s;
       },
       {quit, "   >>largest value ",
        ", no bound: relaxation factor 1.95 x (1 + reflectance + transmittance 0.8 x view-factor sum 0.5) is "
        "2 or more\n"},
       "band 1: results not finite (NaN or Inf): lower the relaxation factor of ref.in record 5 toward 1"},
      {"values that run away, still finite at the sweep limit: stopped at the limit, named diverging",
       [] {
         scene s = facing_sides(0.5f, false);
         s.f = 1.95f;
         s.maxiter = 100;
         return s;
       },
       {"  >>iteration # > limit: 100\n " + limit, "  >>diverging: largest residual "},
       "band 1: diverging, the largest residual of the last sweep is more than 10 times that of the first; "
       "lower the relaxation factor of ref.in record 5 toward 1"},
      {"w s of 0.999 or more: no bound, abandoned when the values are no longer finite",
       [] {
         scene s = facing_sides(2.0f, false);
         s.tau = {{0.5f}};
         s.maxiter = 5000;
         return s;
       },
       {quit,
        "   >>largest value inf, no bound: reflectance + transmittance 1 x view-factor sum 2 is 0.999 or "
        "more"},
       "band 1: results not finite (NaN or Inf): lower the irradiances of ref.in record 4, or the reflectance + "
       "transmittance of optics.in below 1 over the largest view-factor sum (vfsum.dat, written by fluxeq vf)"},
      {"the same at its sweep limit, plain or under-relaxed: diverging, the optics and view-factor sums "
       "named",
       [] {
         scene s = facing_sides(2.0f, false);
         s.tau = {{0.5f}};
         s.f = 0.8f;
         s.maxiter = 50;
         return s;
       },
       {"  >>diverging: largest residual ",
        "of sweep 1\n   >>no bound: reflectance + transmittance 1 x view-factor sum 2 is 0.999 or more\n"},
       "band 1: diverging, the largest residual of the last sweep is more than 10 times that of the first; "
       "at "
       "a relaxation factor of 1 or below sweeps diverge only where reflectance + transmittance times "
       "view-factor sum reaches 1: lower the reflectance + transmittance of optics.in below 1 over the "
       "largest view-factor sum (vfsum.dat, written by fluxeq vf)"},
      {"a tolerance below what single precision resolves: stalled at the rounding, the least tolerance named",
       [] {
         scene s = pair_scene();
         s.f = 1.5f;
         s.eps = 1e-12f;
         return s;
       },
       {"  >>iteration # > limit: 500\n " + limit,
        "  >>stalled: largest residual 1.4901161e-08 in sweep 500 is within the rounding 9.536743e-07 of "
        "single "
        "precision at the largest value 0.29232204 under relaxation factor 1.5\n"},
       "band 1: stalled at the rounding of single precision of the largest value, above the tolerance of "
       "ref.in record 6: set a tolerance of at least 9.6e-07 there, or a relaxation factor nearer 1 in "
       "record 5"},
      {"the same, and a band stalled under the tolerance 0.001 that a mean source term above 50 sets: a "
       "factor nearer 1 named for it",
       [] {
         scene s = pair_scene();
         s.f = 1.5f;
         s.eps = 1e-12f;
         s.radtot = {1.0f, 8e5f};
         return s;
       },
       {"  >>stalled: largest residual ", "  >>modify eps= 0.001", "  >>stalled: largest residual "},
       "band 1: stalled at the rounding of single precision of the largest value, above the tolerance of "
       "ref.in record 6: set a tolerance of at least 9.6e-07 there, or a relaxation factor nearer 1 in "
       "record 5\n"
       "band 2: stalled at the rounding of single precision of the largest value, above the tolerance 0.001 "
       "that a mean source term above 50 sets: set a relaxation factor nearer 1 in ref.in record 5"},
      {"over-relaxation 1.45 where the solution is E / (1 - w s) itself (two solid leaves facing each "
       "other): the sweeps pass E / (1 - w s), which bounds no over-relaxed sweep, and are never abandoned",
       [] {
         scene s = facing_leaves();
         s.f = 1.45f;
         return s;
       },
       {"    >>done use "},
       "Solving done."},
      {"sweep limit 0: the source terms, as asked",
       [] {
         scene s = pair_scene();
         s.maxiter = 0;
         return s;
       },
       {"  >>iteration # > limit: 0\n " + limit},
       "Solving done."},
      {"tolerance 0: the sweeps of the limit, as asked",
       [] {
         scene s = pair_scene();
         s.eps = 0.0f;
         s.maxiter = 3;
         return s;
       },
       {"  >>iteration # > limit: 3\n " + limit},
       "Solving done."},
      {"sweep limit reached: the band and the band that takes its solution named",
       [] {
         scene s = pair_scene();
         s.rho = {{0.3f, 0.3f}, {0.1f, 0.1f}};
         s.tau = {{0.2f, 0.2f}, {0.0f, 0.0f}};
         s.skyl = {0.3f, 0.3f};
         s.radtot = {1.0f, 1.0f};
         s.maxiter = 2;
         return s;
       },
       {"  >>iteration # > limit: 2\n " + limit, "  >>solution of band 1  is used for band 2"},
       "bands 1, 2: not converged within the sweep limit of ref.in record 6: raise the sweep limit there (band "
       "2 takes the solution of band 1)"},
      {"sweep limit reached where, at the rate the sweeps shrink the residual, no limit that can be run "
       "reaches the tolerance (two plates that scatter 99.999 % facing each other, tolerance 1e-7, limit 2): "
       "a factor above 1 named, not a larger limit",
       [] {
         scene s = scene::make(2, 1);
         s.rho = {{0.99999f}};
         s.tau = {{0.0f}};
         s.darea = {0.4f, 0.0f, 0.0f, 0.4f};
         s.see(1, 1, 2, 2, 998);
         s.eps = 1e-7f;
         s.maxiter = 2;
         return s;
       },
       {"  >>iteration # > limit: 2\n " + limit},
       "band 1: not converged within the sweep limit of ref.in record 6, the sweeps at the relaxation "
       "factor 1 of ref.in record 5 shrinking the residual too slowly to reach the tolerance within a limit "
       "that can be run: set a relaxation factor above 1 there"},
  };
  for (const auto& c : cases) {
    workdir wd;
    c.make().write();
    std::optional<fail::run_end> e;
    const std::string out = run_captured([&] { solver::shellso({"skip"}); }, &e);
    ASSERT_TRUE(e) << c.what;
    EXPECT_EQ(e->message, c.message) << c.what << "\n" << out;
    EXPECT_EQ(e->status, c.message == "Solving done." ? 0 : 1) << c.what;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      at = out.find(line, at);
      ASSERT_NE(at, std::string::npos) << c.what << ": " << line << "\n" << out;
    }
    if (c.message == "Solving done.") {
      EXPECT_EQ(out.find("max value > 1.0"), std::string::npos) << c.what << out;
    }
  }
  // values beyond the bound in two sweeps in a row: a state whose view-factor
  // sum is set below that of its table (no scene gives one) shows the line;
  // the bound holds for the absolute values, so source terms of the other
  // sign (no input gives them) run away alike
  for (const float sign : {1.0f, -1.0f})
    for (const auto& [f, line] : std::vector<std::pair<float, std::string>>{
             {1.0f,
              "3\n   >>largest absolute value 0.52416, bound 0.33600003 = largest source term "
              "0.33600003 / (1 - 0.8 x 0)\n"},
             {1.1f,
              "3\n   >>largest absolute value 0.53410566, bound 0.4106667 = relaxation factor 1.1 x "
              "largest source term 0.33600003 / (2 - 1.1 x (1 + 0.8 x 0))\n"}}) {
      workdir wd;
      scene s = facing_sides(0.5f, true);
      s.f = f;
      s.write();
      sharedef sd;
      bandtabs t;
      solver::tabwalk w;
      solver::unknowns x(2, "x"), r(2, "r");
      solver::band_end end = solver::band_end::converged;
      const std::string out = run_captured([&] {
        solver::setup(sd, t, {"skip"});
        solver::check_table(sd, w);
        sd.largest_vf_sum = 0.0f;
        solver::source_terms(sd, t, r);
        for (float& v : r) v *= sign;
        float eps = t.eps;
        end = solver::iterate(sd, w, t, t.f, eps, 1, {x.data(), r.data(), 1}, t.maxiter).end;
      });
      EXPECT_EQ(end, solver::band_end::abandoned) << f << " sign " << sign;
      EXPECT_NE(out.find(quit + line), std::string::npos) << f << " sign " << sign << out;
    }
}

// A mean source above 50 lowers the tolerance for this and the later bands.
TEST(Solve, ThermalMeanLowersTheTolerance) {
  workdir wd;
  scene s = pair_scene();
  s.radtot = {5000.0f, 0.5f};
  s.eps = 0.01f;
  bandtabs t;
  solver::unknowns xsol;
  const std::string out = solve_scene(s, t, xsol);
  EXPECT_NE(out.find("  >>modify eps= 0.001"), std::string::npos) << out;
  EXPECT_EQ(t.eps, 0.001f);
}

// Sets the pixel count of entry (1-based) of "table2.000" to count.
void set_count(int entry, std::int32_t count = -500) {
  std::string bytes = fixture::slurp("table2.000");
  const std::uint32_t v = static_cast<std::uint32_t>(count);
  for (int i = 0; i < 4; ++i) bytes.at(4 * (entry - 1) + i) = char((v >> (8 * i)) & 0xff);
  fixture::put("table2.000", bytes);
}

TEST(Solve, TableStops) {
  struct tcase {
    std::function<void()> change;
    std::int64_t cap;
    std::string message;
    int status;
  };
  // the runs that make the merged table again, in a directory without a record of the runs
  const std::string remake_table =
      "; run scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the "
      "split runs gathered by tools/gather-split), then tabjoin again";
  const std::vector<tcase> cases = {
      {[] { fixture::put_ints("table1.000", std::vector<std::int32_t>(12, 9)); }, 0,
       "invalid facet number in table1.000", 1},
      {[] { fixture::put_ints("table1.000", std::vector<std::int32_t>(12, 0)); }, 0,
       "invalid facet number in table1.000", 1},
      {[] {
         fixture::put_ints("table1.000", std::vector<std::int32_t>(5, 1));
         fixture::put_ints("table2.000", std::vector<std::int32_t>(5, 1));
       },
       0, "table1.000 holds fewer entries than vfnum.dat counts" + remake_table, 1},
      {[] {
         fixture::put_ints("table1.000", std::vector<std::int32_t>(13, 1));
         fixture::put_ints("table2.000", std::vector<std::int32_t>(13, 1));
       },
       0, "table1.000 holds more entries than vfnum.dat counts" + remake_table, 1},
      // table2.000 alone of another length, also when the table is read in chunks
      {[] { fixture::put_ints("table2.000", std::vector<std::int32_t>(11, 1)); }, 4,
       "table2.000 holds fewer entries than vfnum.dat counts" + remake_table, 1},
      {[] { fixture::put_ints("table2.000", std::vector<std::int32_t>(14, 1)); }, 0,
       "table2.000 holds more entries than vfnum.dat counts" + remake_table, 1},
      {[] {}, 1, "MAXCOEF too small!", 1},
      // a count below 0, in the one chunk of the table or in a later chunk; 0 is kept
      {[] { set_count(5); }, 0, "table2.000: the pixel count -500 of entry 5 is out of range (at least 0)",
       1},
      {[] { set_count(9); }, 4, "table2.000: the pixel count -500 of entry 9 is out of range (at least 0)",
       1},
      {[] { set_count(5, -1); }, 0, "table2.000: the pixel count -1 of entry 5 is out of range (at least 0)",
       1},
      {[] { set_count(9, -1); }, 4, "table2.000: the pixel count -1 of entry 9 is out of range (at least 0)",
       1},
      {[] { set_count(5, 0); }, 0, "Solving done.", 0},
      // a missing table file names the run that writes it
      {[] { std::filesystem::remove("table1.000"); }, 0,
       "cannot open table table1.000\ntable1.000: No such file or directory\n"
       "table1.000 is written by tabjoin from the dumps of a view-factor run: run scanopy -size N (N the "
       "resolution of the chain, with inf for the endless scene, or the split runs gathered by "
       "tools/gather-split), then tabjoin",
       1},
      {[] { std::filesystem::remove("table2.000"); }, 0,
       "cannot open table table2.000\ntable2.000: No such file or directory\n"
       "table2.000 is written by tabjoin from the dumps of a view-factor run: run scanopy -size N (N the "
       "resolution of the chain, with inf for the endless scene, or the split runs gathered by "
       "tools/gather-split), then tabjoin",
       1},
  };
  for (const auto& c : cases) {
    workdir wd;
    pair_scene().write();  // 12 entries
    c.change();
    std::optional<fail::run_end> e;
    run_captured([&] { solver::shellso({}, c.cap); }, &e);
    ASSERT_TRUE(e) << c.message;
    EXPECT_EQ(e->message, c.message);
    EXPECT_EQ(e->status, c.status);
  }
}

// A file of an earlier run older than a file it is made from belongs to
// another scene or run: the run stops before reading it, naming both, the
// later run that made the source where it is one, and what to run again.
// Changes of "ref.in" or "optics.in" (irradiance, optics) make no earlier
// run stale.
TEST(Inputs, FilesOlderThanTheirScene) {
  struct tcase {
    const char* file;
    const char* source;
    std::string line;  // the line naming the file, empty: nothing is stale
  };
  const std::string merge = ": run " + vf_again + ", then tabjoin again";
  const std::string later = " (a later view-factor run)" + merge;
  const std::string m1 = "vfnum.dat is older than poly.in" + merge;
  const std::string m2 = "table1.000 is older than poly.in" + merge;
  const std::string m3 = "table2.000 is older than poly.in" + merge;
  const std::string m4 = "vfnum.dat is older than fd.dat" + later;
  const std::string m5 = "vfnum.dat is older than pint.dat" + later;
  const std::string m6 = "vfnum.dat is older than vfsc.dat" + later;
  const tcase cases[] = {
      {"fd.dat", "poly.in", "fd.dat is older than poly.in: run " + vf_again},
      {"pint.dat", "poly.in", "pint.dat is older than poly.in: run " + vf_again},
      {"vfsc.dat", "poly.in", "vfsc.dat is older than poly.in: run " + vf_again},
      {"pnorm.dat", "poly.in", "pnorm.dat is older than poly.in: run " + spec_again},
      {"pcenter.dat", "poly.in", "pcenter.dat is older than poly.in: run " + spec_again},
      {"vfnum.dat", "poly.in", m1},
      {"table1.000", "poly.in", m2},
      {"table2.000", "poly.in", m3},
      // a view-factor run after the merge (a direction selector run here)
      {"vfnum.dat", "fd.dat", m4},
      {"vfnum.dat", "pint.dat", m5},
      {"vfnum.dat", "vfsc.dat", m6},
      {"darea.dat", "poly.in", "darea.dat is older than poly.in: run " + spec_again},
      // the files made from the map follow it, from the view factors on
      {"cat.rt", "poly.in", "cat.rt is older than poly.in: run " + vf_again},
      {"cat.rt", "optics.cat", "cat.rt is older than optics.cat: run " + vf_again},
      {"emis.dat", "poly.in", "emis.dat is older than poly.in: run scanopy emis again"},
      {"emis.dat", "darea.dat",
       "emis.dat is older than darea.dat (a later solar-direct run): run scanopy emis again"},
      {"emis.dat", "tc.in", "emis.dat is older than tc.in: run scanopy emis again"},
      {"fd.dat", "ref.in", ""},
      {"cat.rt", "optics.in", ""},
      {"radflux.dat", "optics.in", ""},
  };
  namespace fs = std::filesystem;
  for (const tcase& c : cases) {
    workdir wd;
    scene s = pair_scene();
    s.isc = {1, 2, 3, 4};
    s.elit.assign(2 * s.n, {0.0f, 0.0f});
    s.emis = s.elit;
    s.pint = {5.0f, 5.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    s.write();
    fixture::put("pint.dat", "pint\n4\nfacet\npix\n1 5\n2 5\n3 9\n4 9\n5 9\n6 9\n7 9\n8 9\n \n");
    fixture::put("optics.cat", "scene categories\n");
    fixture::put("tc.in", "temperatures\n");
    fixture::put("radflux.dat", "an earlier run\n");
    // the scene files oldest, the files made from them of one later age,
    // the file older than its source (and, to be checked against "tc.in",
    // newer than "darea.dat")
    const auto now = fs::file_time_type::clock::now();
    const auto ago = [&](int s) { return now - std::chrono::seconds(s); };
    for (const auto& f : fs::directory_iterator(".")) fs::last_write_time(f.path(), ago(20));
    for (const char* scene_file : {"poly.in", "optics.cat", "tc.in"})
      fs::last_write_time(scene_file, ago(50));
    if (std::string(c.source) == "tc.in") fs::last_write_time("darea.dat", ago(45));
    // the category map, which counts by its own time too, as old as the scene
    fs::last_write_time("cat.rt", ago(50));
    // the merged table against one file of the view-factor run: the others as old as the scene
    if (std::string(c.file) == "vfnum.dat" && std::string(c.source) != "poly.in")
      for (const char* vf : {"fd.dat", "pint.dat", "vfsc.dat"}) fs::last_write_time(vf, ago(50));
    fs::last_write_time(c.file, ago(40));
    fs::last_write_time(c.source, ago(30));
    // after an edit of what the map is made from, the map made again
    const std::string source = c.source;
    if ((source == "poly.in" || source == "optics.cat") && std::string(c.file) != "cat.rt")
      fs::last_write_time("cat.rt", ago(30));
    sharedef sd;
    bandtabs t;
    std::optional<fail::run_end> e;
    run_captured([&] { solver::setup(sd, t, {}); }, &e);
    const std::string what = std::string(c.file) + " against " + c.source;
    if (c.line.empty()) {
      EXPECT_FALSE(e) << what << ": " << e->message;
      continue;
    }
    ASSERT_TRUE(e) << what;
    EXPECT_EQ(e->status, 1) << what;
    EXPECT_EQ(e->message,
              c.line +
                  "\nafter a copy that did not keep the file times, restore them from the original "
                  "instead (docs/running.md, \"Copying a run directory\")");
  }
}

// ---------------------------------------------------------------- output formats

TEST(Products, ByteExactRecords) {
  workdir wd;
  scene s = scene::make(1, 2);
  s.rho = {{0.25f, 0.5f}};
  s.tau = {{0.125f, 0.25f}};
  s.fd = {1.0f, 0.0f};
  s.pint = {4.0f, 4.0f};
  s.darea = {0.5f, 0.0f};
  s.lit = {1.0f, 0.0f};
  s.center = {0.0f, 0.0f, 1.0f};
  s.skyl = {0.5f, 0.5f};
  s.radtot = {2.0f, 2.0f};
  s.write();
  std::optional<fail::run_end> e;
  run_captured([&] { solver::shellso({"vf"}); }, &e);
  ASSERT_TRUE(e);
  ASSERT_EQ(e->message, "Solving done.");

  auto row = [](std::vector<double> v) {
    std::string r = "     1";
    for (double x : v) r += textio::fmt_e(x, 14, 6) + "  ";
    return r;
  };
  ASSERT_EQ(row({0.375}), "     1  0.375000E+00  ");
  const std::vector<std::string> rad = {" 2  wvbands", "  facet, lit (band 1-> 2 ), shd (band 1-> 2 )",
                                        row({0.375, 0.75, 0.25, 0.5}), row({0.1875, 0.375, 0.125, 0.25})};
  EXPECT_EQ(records("radflux.dat"), rad);
  EXPECT_EQ(records("selfflux.dat"), rad);
  EXPECT_EQ(records("specularflux.dat"),
            (std::vector<std::string>{" 2  wvbands", "  facet, (band 1-> 2 )", row({0.125, 0.25}),
                                      row({0.0625, 0.125})}));
  EXPECT_EQ(records("scatterflux.dat"), (std::vector<std::string>{" 2  wvbands", "  facet, (band 1-> 2 )",
                                                                  row({0.0, 0.0}), row({0.0, 0.0})}));
  EXPECT_EQ(records("absorb.dat"),
            (std::vector<std::string>{
                "Band:               1                             2                          ",
                "facet    sunlit        unsunlit        sunlit        unsunlit        ",
                row({0.9375, 0.625, 0.375, 0.25})}));
  EXPECT_EQ(records("absorbv.dat"),
            (std::vector<std::string>{" band   absorbed frac.", " 1 0.625", " 2 0.25"}));
  std::string ring_row;
  for (int r = 0; r < 10; ++r) ring_row += "  0.00000000E+00    ";
  EXPECT_EQ(records("xsol.dat"), (std::vector<std::string>{" 1", " #  band, irradiance varying with distance",
                                                           "     1  " + ring_row, "     2  " + ring_row}));
  EXPECT_EQ(records("vfsum.dat"),
            (std::vector<std::string>{"     >>poly    side    sum of v.f. for that side",
                                      "     1       0.000000E+00      0.000000E+00      0.000000E+00  "}));
  // every record ends with CR LF
  const std::string raw = fixture::slurp("radflux.dat");
  EXPECT_EQ(raw.substr(0, 13), " 2  wvbands\r\n");
  EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
}

// Values of the fixed-format rows of a product file after its two heading records.
std::vector<std::vector<double>> product_rows(const std::string& name, std::size_t heading = 2) {
  std::vector<std::vector<double>> rows;
  const auto rec = records(name);
  for (std::size_t i = heading; i < rec.size(); ++i) {
    std::istringstream in(rec[i]);
    std::vector<double> v;
    double x = 0.0;
    while (in >> x) v.push_back(x);
    rows.push_back(v);
  }
  return rows;
}

TEST(Products, RadiositiesAndAbsorptionFromTheSolution) {
  // polygons of normal up, up, upright (normal z = 0) and facing down; both sides of polygon 2
  // are lit, so its lit share is limited to 1. The leaf area indices: a solid polygon and three
  // porous ones (0.1 < plai < 0.99), the last two outside the sweep range; then a trunk object,
  // the borders 0.1 (mixed in the sweeps, not porous here) and 0.5 (solid in the sweeps, porous
  // here) and 0.99 (neither)
  const std::vector<std::vector<float>> leaf_area_indices = {{0.0f, 0.3f, 0.6f, 0.95f},
                                                             {0.05f, 0.1f, 0.5f, 0.99f}};
  for (const auto& [old, plai] :
       {std::pair{false, leaf_area_indices[0]}, std::pair{true, leaf_area_indices[0]},
        std::pair{false, leaf_area_indices[1]}, std::pair{true, leaf_area_indices[1]}}) {
    workdir wd;
    scene s = pair_scene();
    s.plai = plai;
    s.isc = {30, 40, 20, 25};
    s.normal = {0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, -1};
    s.lit = {0.9f, 0.7f, 0.5f, 0.3f, 0.0f, 0.6f, 0.2f, 0.0f};
    s.write();
    sharedef sd;
    bandtabs t;
    solver::unknowns xsol;
    std::optional<fail::run_end> e;
    std::vector<std::string> words;
    if (old) words.push_back("old");
    run_captured(
        [&] {
          solver::setup(sd, t, words);
          solver::solve(sd, t, xsol);
        },
        &e);
    ASSERT_FALSE(e);
    const int n = s.n, nb = s.nb;
    auto bv = [&](int k, int b) { return double(xsol[(k - 1) * nb + b]); };  // facet 1-based, band 0-based
    const double coszn = std::cos(30.0 * 3.14159265358979 / 180.0);
    const auto rad = product_rows("radflux.dat"), self = product_rows("selfflux.dat");
    const auto specular = product_rows("specularflux.dat"), scat = product_rows("scatterflux.dat");
    const auto absb = product_rows("absorb.dat");
    ASSERT_EQ(rad.size(), 2u * n);
    ASSERT_EQ(absb.size(), std::size_t(n));
    auto near = [](double got, double want, const std::string& what) {
      EXPECT_NEAR(got, want, 2e-6 * std::max(1.0, std::fabs(want))) << what;
    };
    for (int p = 1; p <= n; ++p) {
      const int c = s.cat[p - 1] - 1;
      const float pl = s.plai[p - 1];
      const bool porous = pl > 0.1f && pl < 0.99f;
      const double perc = std::min(1.0, double(s.lit[p - 1]) + s.lit[n + p - 1]);
      const double xfac = 1.0 / perc;
      const double fd1 = s.fd[p - 1], fd2 = s.fd[n + p - 1], da1 = s.darea[p - 1], da2 = s.darea[n + p - 1];
      for (int b = 0; b < nb; ++b) {
        const double rho = s.rho[c][b], tau = s.tau[c][b], a = 1.0 - rho - tau;
        const double raddir = (1.0 - s.skyl[b]) * s.radtot[b], raddif = s.skyl[b] * s.radtot[b];
        double h1 = 0.0, h2 = 0.0;
        for (const auto& [key, cnt] : s.pairs) {
          if (key.first == 2 * p - 1) h1 += cnt * bv(key.second, b);
          if (key.first == 2 * p) h2 += cnt * bv(key.second, b);
        }
        // the self view as the sweeps take it, where they do and on the crowns that they take as
        // solid: each face receives the radiosity of the other, over the pixel total once
        if ((porous || (pl > 0.0f && pl < 0.5f)) && !old) {
          h1 += s.isc[p - 1] * bv(n + p, b);
          h2 += s.isc[p - 1] * bv(p, b);
        }
        h1 /= s.pint[p - 1];
        h2 /= s.pint[p - 1];
        const double d1 = (rho * fd1 + tau * fd2) * raddif, d2 = (tau * fd1 + rho * fd2) * raddif;
        double s1 = xfac * raddir / coszn * (rho * da1 + tau * da2);
        double s2 = xfac * raddir / coszn * (tau * da1 + rho * da2);
        if (porous) {
          const double fs = (da1 + da2) * xfac;
          const bool up = s.normal[3 * (p - 1) + 2] > 0.0f;
          s1 = raddir / coszn * (up ? rho : tau) * fs;
          s2 = raddir / coszn * (up ? tau : rho) * fs;
        }
        const double bu1 = d1 + rho * h1 + tau * h2, bu2 = d2 + tau * h1 + rho * h2;
        const std::string at = "polygon " + std::to_string(p) + " (plai " + std::to_string(pl) + ") band " +
                               std::to_string(b + 1) + (old ? " old" : "");
        const auto& r1 = rad[2 * (p - 1)];
        const auto& r2 = rad[2 * (p - 1) + 1];
        ASSERT_EQ(r1.size(), 1u + 2u * nb);
        EXPECT_EQ(r1[0], p);
        EXPECT_EQ(r2[0], p);
        near(r1[1 + b], bu1 + s1, "sunlit side 1 " + at);
        near(r1[1 + nb + b], bu1, "shaded side 1 " + at);
        near(r2[1 + b], bu2 + s2, "sunlit side 2 " + at);
        near(r2[1 + nb + b], bu2, "shaded side 2 " + at);
        near(self[2 * (p - 1)][1 + b], d1 + s1, "single sunlit side 1 " + at);
        near(self[2 * (p - 1) + 1][1 + nb + b], d2, "single shaded side 2 " + at);
        near(specular[2 * (p - 1) + 1][1 + b], s2, "specular side 2 " + at);
        near(scat[2 * (p - 1)][1 + b], bu1 - d1, "scatter side 1 " + at);
        const double absp0 = ((fd1 + fd2) * raddif + h1 + h2) * a;
        const double absp1 = absp0 + raddir / coszn * (da1 + da2) * xfac * a;
        near(absb[p - 1][1 + 2 * b], absp1, "absorbed sunlit " + at);
        near(absb[p - 1][2 + 2 * b], absp0, "absorbed shaded " + at);
      }
    }
  }
}

TEST(Products, ViewFactorSums) {
  workdir wd;
  scene s = pair_scene();
  s.pint[0] = 200.0f;  // side 1 of polygon 1 sees 400 pixels: a bad sum
  s.isc = {0, 40, 0, 0};
  s.write();
  std::optional<fail::run_end> e;
  const std::string out = run_captured([&] { solver::shellso({"vf"}); }, &e);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Solving done.");
  auto row = [](int p, double a, double b, double c) {
    return textio::fixed().I(p, 6).X(3).E(a, 16, 6).X(2).E(b, 16, 6).X(2).E(c, 16, 6).X(2).take();
  };
  EXPECT_EQ(records("vfsum.dat"),
            (std::vector<std::string>{"     >>poly    side    sum of v.f. for that side", row(1, 2.0, 1.0, 0.0),
                                      row(2, 0.15, 0.35, 0.04), row(3, 0.25, 0.25, 0.0),
                                      row(4, 0.15, 0.35, 0.0)}));
  EXPECT_NE(out.find("  >>state view factors into \"vfsum.dat\"\n     >>processing 8  facets\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("     >>view factor sums stored in vfsum.dat\n     >>max. pix view factor = 300\n"
                     "     >>min. pix view factor = 50\n     >>max. sum1  = 2\n     >>there are 1  bad sums1.\n"),
            std::string::npos)
      << out;
}

TEST(Products, RingsSumIrradianceOfCentralPolygons) {
  workdir wd;
  scene s = pair_scene();
  s.center = {0, 0, 0, 10, 0, 0, 20, 0, 0, 5, 0, 0};  // box 0..20: ring width 4, middle 10
  s.write();
  sharedef sd;
  bandtabs t;
  solver::unknowns xsol;
  std::optional<fail::run_end> e;
  run_captured(
      [&] {
        solver::setup(sd, t, {});
        solver::solve(sd, t, xsol);
      },
      &e);
  ASSERT_FALSE(e);
  // polygon 2 (x = 10) is the one central polygon: its side 1 sees facet 4 (polygon 4, x = 5:
  // ring 2), its side 2 sees facets 1 and 3 (polygons 1 and 3, x = 0 and 20: ring 4)
  const auto rec = records("xsol.dat");
  ASSERT_EQ(rec.size(), 4u);
  EXPECT_EQ(rec[0], " 4");
  auto b = [&](int k, int band) { return xsol[(k - 1) * 2 + band - 1]; };
  const std::string zero = "  0.00000000E+00    ";
  for (int band = 1; band <= 2; ++band) {
    const float ring2 = 150.0f * b(4, band) / 1000.0f;
    const float ring4 = 300.0f * b(1, band) / 1000.0f + 50.0f * b(3, band) / 1000.0f;
    const std::string expect = "     " + std::to_string(band) + "  " + zero + textio::fmt_e(ring2, 16, 8) +
                               "    " + zero + textio::fmt_e(ring4, 16, 8) + "    " + zero + zero + zero +
                               zero + zero + zero;
    EXPECT_EQ(rec[1 + band], expect);
  }
}

// ---------------------------------------------------------------- the mark of a failed solve

int kill_at = 0;     // file operation after which the run dies
int operations = 0;  // file operations completed so far

void kill_after(fileops::op, const std::string&) {
  if (++operations == kill_at) ::raise(SIGKILL);  // no unwinding, nothing flushed or closed
}

// fluxeq killed after any file operation, in a directory that holds the
// products of an earlier solve that passed (a solve that fails follows), or
// of one that failed (one that passes follows): each radiosity file there is
// that of one of the two solves, and the mark of a failed solve stands beside
// it exactly when it is that of the failed solve. A reflectance run never
// takes the failed bands for finished, nor refuses those of the solve that
// passed.
TEST(FailedSolve, RadiositiesOfAFailedSolveNeverStandWithoutTheMark) {
  workdir wd;
  const std::string mark = chain::failed_solve_file;
  const std::vector<std::string> radiosities = {"radflux.dat", "selfflux.dat"};
  scene passing = pair_scene();
  scene failing = pair_scene();
  failing.radtot = {2.0f, 1.6f};  // single-scattering radiosities of its own as well
  failing.maxiter = 2;
  // the radiosities of each solve, and the mark of the one that failed
  auto solved = [&](const scene& s, int status) {
    s.write();
    EXPECT_EQ(support::run_child([] { solver::shellso({}); }).status, status);
    std::map<std::string, std::string> files;
    for (const std::string& name : radiosities) files[name] = fixture::slurp(name);
    if (std::filesystem::exists(mark)) files[mark] = fixture::slurp(mark);
    return files;
  };
  const std::map<std::string, std::string> passed = solved(passing, 0);
  const std::map<std::string, std::string> failed = solved(failing, 1);
  ASSERT_EQ(passed.count(mark), 0u);
  ASSERT_EQ(failed.at(mark),
            "bands 1, 2: not converged within the sweep limit of ref.in record 6: raise the sweep limit there\r\n");
  for (const std::string& name : radiosities) ASSERT_NE(passed.at(name), failed.at(name)) << name;

  const struct {
    const char* what;
    const std::map<std::string, std::string>* earlier;
    const scene* later;
  } cases[] = {{"a failed solve after one that passed", &passed, &failing},
               {"a solve that passes after one that failed", &failed, &passing}};
  for (const auto& c : cases) {
    bool killed = true;
    for (int k = 1; killed; ++k) {
      ASSERT_LT(k, 1000) << c.what << ": the run neither ended nor was killed";
      // the earlier products, then the inputs of the later run
      std::filesystem::remove(mark);
      for (const auto& [name, bytes] : *c.earlier) fixture::put(name, bytes);
      c.later->write();
      killed = support::run_child([k] {
                 kill_at = k;
                 operations = 0;
                 fileops::watch(kill_after);
                 solver::shellso({});
               }).status == -1;
      const bool marked = std::filesystem::exists(mark);
      for (const std::string& name : radiosities) {
        if (!std::filesystem::exists(name)) continue;
        const std::string bytes = fixture::slurp(name);
        const bool of_failed = bytes == failed.at(name);
        EXPECT_TRUE(of_failed || bytes == passed.at(name)) << c.what << ", killed after " << k << ": " << name;
        EXPECT_EQ(marked, of_failed) << c.what << ", killed after " << k << ": " << name;
      }
    }
  }
}

}  // namespace
