// Whole runs of scanopy's front end: command line, sizing, scene reader and
// categories, in temporary working directories.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scanopy_run.hpp"
#include "support/env.hpp"

namespace {

using namespace scanopy_e2e;

const std::string banner =
    " ==============================================\n"
    "    Welcome to use VORAN3 \n"
    "    scanopy.exe, 2018.4.14\n"
    " ==============================================\n";

// The bundled-style fixture: two soil quads and four leaves, two categories.
// The help lines that follow the 25 lines of the help text.
const std::string help_added =
    "  emis:means calculate thermal emission (emis.dat), then stop\n"
    "  single:means single-scattering BRF products (from selfflux.dat)\n"
    "  sgl:the same as single\n"
    "  anis:means non-lambertian soil in BRF (soil.brf, spara.in)\n"
    "  hs:prints the hotspot line only; no effect on the directions\n"
    "  case0:means the view factor run writes no fd.dat\n"
    "  HOM:the same as hom\n"
    "  -file viewbidir.dat:means view angles from this file (the default)\n"
    "  -para 7:means compute direction 7 only (not with inf)\n"
    "  -sza 30:means sun zenith 30 (0 to below 90), azimuth 0, instead of ref.in\n"
    "  mid:means BRF sums only near the scene centre (also amid, middle..)\n"
    "  shd:accepted, no effect\n"
    "  lim:accepted, no effect\n"
    "  light:accepted, no effect\n"
    "  Inf:accepted, no effect (infinite case is inf)\n"
    "  BIDIR:accepted, no effect (BRF is bidir)\n"
    "  -Size:accepted, no effect (resolution is -size)\n"
    "  -h:means print this help and stop\n"
    "  --help:the same as -h\n"
    "  CANOPY_THREADS=4 (environment):means run on 4 threads (default: the CPUs this process may use; 1 gives "
    "the reference results, every thread count the same files)\n";

const char* poly_in =
    "10.0\n10.0\n4\n"
    "4 1 0.10 0.0 0.25 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n0 0 0\n5 0 0\n5 10 0\n0 10 0\n"
    "3 1 0.08 0.05 0.45 0.45 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n2 2 1\n3 2 1.2\n2.5 3 1.1\n"
    "4 1 0.10 0.0 0.25 0.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0\n5 0 0\n10 0 0\n10 10 0\n5 10 0\n"
    "4 1 0.08 0.05 0.45 0.45 0.0 0.0 0.5 1 0.8 1.5 5.0 0.1\n4 6 0.8\n5 6 0.9\n5 7 1\n4 7 0.9\n";
const char* optics_in = "2 2 1.0\nwl 660 860\nsoil\n0.10 0.25\n0.00 0.00\nleaf\n0.08 0.45\n0.05 0.45\n";
const char* optics_cat = "2 2 1.0\nreference\nsoil\n0.10 0.25\n0.00 0.00\nleaf\n0.08 0.45\n0.05 0.45\n";
const char* ref_in = "45.0 120.0\n200\n0.2 0.3\n1000 800\n1.0\n0.0001 200\n0\n0\n0\n0\n1.5\n10\n";

// Every file of the working directory, name and bytes, in directory order.
std::vector<std::string> listing(const rundir& d) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(d.work()))
    files.push_back(e.path().filename().string() + slurp(e.path()));
  return files;
}

void put_scene(const rundir& d) {
  d.put("poly.in", poly_in);
  d.put("optics.in", optics_in);
  d.put("optics.cat", optics_cat);
  d.put("ref.in", ref_in);
}

TEST(ScanopyFrontEnd, NoWordsPrintsBannerAndHelpThenStops) {
  rundir d;
  const run_result r = d.scanopy("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner +
                       " ================ HELP ==============\n"
                       " You must provide command line parameters to run it\n"
                       " The usage is as follows:\n"
                       "  spec: means calculate solar direct radiation\n"
                       "  inf:  means using infinite method\n"
                       "  -infsize 10: means only replicate 10 times\n"
                       "  bidir:means calculate BRF\n"
                       "  leafs:means create 3D leaf scens from porous scene\n"
                       "  base:means create a true layer from porous objects\n"
                       "  hom:means create HOM scenes from HET scenes\n"
                       "  comp:means create view fractions of porous objects\n"
                       "  gap:create sub-pixel porous object if possible\n"
                       "  gapall:must create sub-pixel porous object for all\n"
                       "  -size 2000:means resolutin,default 5000\n"
                       "  \n"
                       " Examples:\n"
                       " >> scanopy.exe inf  (infinite case)\n"
                       " >> scanopy.exe lim  (finite case)\n"
                       " >> scanopy.exe inf spec (infinite specular case)\n"
                       " >> scanopy.exe inf bidir (infinite BRF case)\n"
                       " >> scanopy.exe inf bidir gap (run gap,balance-faster)\n"
                       " >> scanopy.exe inf bidir gapall (must go gap,fastest)\n"
                       " >> scanopy.exe bidir comp (preBRF.porous_components)\n"
                       " >> scanopy.exe leafs (create ZAV scene from VORAN)\n"
                       " >> scanopy.exe inf bidir -infsize 5 -size 3000\n" +
                       help_added);
  EXPECT_EQ(r.err, std::string(51, '=') + "\n");
  EXPECT_TRUE(fs::is_empty(d.work()));
}

// A mistyped word stops the run with the help text before any file is read
// or written; "-h" and "--help" print the help text and end normally. The
// same holds for tabjoin and fluxeq, with their own usage texts.
TEST(ScanopyFrontEnd, UnknownWordsAndHelpTouchNoFile) {
  rundir d;
  put_scene(d);
  d.put("fd.dat", "earlier\r\n");
  const std::vector<std::string> before = listing(d);
  auto unchanged = [&] { return listing(d) == before; };
  const std::string blanks65(65, ' ');
  const struct {
    std::string words;
    std::string word;  // the word named
  } typos[] = {
      {"inf sepc", "sepc"},
      {"-size 64 spce", "spce"},
      {"-Size 800", "800"},
      // a word is compared whole: a mode word with more after it is none
      {"'bidir" + blanks65 + "garbage' -size 64", "bidir" + blanks65 + "garbage"},
      {"'sp ec' -size 64", "sp ec"},
  };
  for (const auto& c : typos) {
    const run_result r = d.scanopy(c.words);
    EXPECT_EQ(r.status, 1) << c.words;
    EXPECT_EQ(r.err,
              "unknown word \"" + c.word + "\" on the command line (the words it knows are listed above)\n");
    EXPECT_NE(r.out.find(help_added), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("allocate"), std::string::npos) << r.out;
    EXPECT_TRUE(unchanged()) << c.words;
  }
  for (const char* words : {"--help", "inf -h", "' -h '"}) {
    const run_result r = d.scanopy(words);
    EXPECT_EQ(r.status, 0) << words;
    EXPECT_EQ(r.out.rfind(banner + " ================ HELP ==============\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(help_added), std::string::npos) << r.out;
    EXPECT_EQ(r.err, std::string(51, '=') + "\n");
    EXPECT_TRUE(unchanged()) << words;
  }
  for (const char* program : {"tabjoin", "fluxeq"}) {
    rundir empty;
    const run_result help = empty.run(program, "--help");
    EXPECT_EQ(help.status, 0) << program << help.err;
    EXPECT_EQ(help.err, "") << program;
    EXPECT_NE(help.out.find("  --help:the same as -h\n  CANOPY_THREADS=4 (environment):"), std::string::npos)
        << help.out;
    const run_result typo = empty.run(program, "vff");
    EXPECT_EQ(typo.status, 1) << program;
    EXPECT_EQ(typo.err, "unknown word \"vff\" on the command line (the words it knows are listed above)\n");
    EXPECT_TRUE(fs::is_empty(empty.work())) << program;
  }
}

TEST(ScanopyFrontEnd, ModeAndResolutionReports) {
  const std::string rule = " " + std::string(42, '-');
  struct row {
    const char* words;
    std::vector<std::string> report;  // the lines after "  >>parsing command line"
  };
  const row rows[] = {
      {"lim",
       {"    >>start to run the diffuse and view factor code", rule, "     >>use HIGH RESOLUTION 5000"}},
      {"-file spec",
       {"     >>View angles are in:spec", "    >>start to run the solar direct light code ", rule,
        "     >>use HIGH RESOLUTION 5000"}},
      {"-size 800",
       {"    >>start to run the diffuse and view factor code", rule, "     >>use LOW RESOLUTION 800"}},
      {"-size 1024",
       {"    >>start to run the diffuse and view factor code", rule, "     >>use HIGH RESOLUTION 1024"}},
      {"-size 1023",
       {"    >>start to run the diffuse and view factor code", rule, "     >>use LOW RESOLUTION 1023"}},
      {"emis", {"    >>start to run the TIR emission code ", rule, "     >>use HIGH RESOLUTION 5000"}},
      // with two mode words, the line of the run that runs: "emis" before
      // every other, the base tables and the leaf scene with the line they
      // print alone, "bidir" before "spec"
      {"spec emis", {"    >>start to run the TIR emission code ", rule, "     >>use HIGH RESOLUTION 5000"}},
      {"emis bidir", {"    >>start to run the TIR emission code ", rule, "     >>use HIGH RESOLUTION 5000"}},
      {"bidir spec", {"    >>start to run the BRDF code ", rule, "     >>use HIGH RESOLUTION 5000"}},
      {"spec bidir -size 150", {"    >>start to run the BRDF code ", rule, "     >>use LOW RESOLUTION 150"}},
      {"bidir comp",
       {"    >>start to run the diffuse and view factor code", rule, "     >>use HIGH RESOLUTION 5000"}},
      {"spec leafs",
       {"    >>start to run the diffuse and view factor code", rule, "     >>use HIGH RESOLUTION 5000"}},
      {"bidir", {"    >>start to run the BRDF code ", rule, "     >>use HIGH RESOLUTION 5000"}},
      {"spec", {"    >>start to run the solar direct light code ", rule, "     >>use HIGH RESOLUTION 5000"}},
      // blanks around a word are no part of it
      {"' spec' ' -size' '150 '",
       {"    >>start to run the solar direct light code ", rule, "     >>use LOW RESOLUTION 150"}},
      {"Inf BIDIR -Size",
       {"    >>start to run the diffuse and view factor code", rule, "     >>use HIGH RESOLUTION 5000"}},
      {"inf hs anis",
       {"    >>start to run the diffuse and view factor code", "     >>non-lambertian soil is ON",
        " will add 13 (9) angles in zen (azi) near hotspot", "     >>Infinite canopy is ON", rule,
        "     >>use HIGH RESOLUTION 5000"}},
      {"-sza 0",
       {"    >>start to run the diffuse and view factor code", rule, "     >>use HIGH RESOLUTION 5000",
        "     >>SZA= 0"}},
      {"-sza 30.5",
       {"    >>start to run the diffuse and view factor code", rule, "     >>use HIGH RESOLUTION 5000",
        "     >>SZA= 30.5"}},
  };
  for (const row& r : rows) {
    rundir d;  // empty: the run ends when it looks for "poly.in"
    const run_result res = d.scanopy(r.words);
    std::string expected = banner + "   >>parsing command line\n";
    for (const std::string& l : r.report) expected += l + "\n";
    EXPECT_EQ(res.out, expected) << r.words;
    EXPECT_EQ(res.status, 255) << r.words;
    EXPECT_EQ(res.err.rfind("? ", 0), 0u) << r.words << ": " << res.err;
  }
}

// "hom" on a scene without textured categories writes no derived scene: the
// run does what its other words ask, and its line says which run that is.
TEST(ScanopyFrontEnd, HomWithoutTexturesSaysWhichRunRuns) {
  const std::string none = "   >>hom: no textured category in the scene, no poly_HOM.in written";
  const struct {
    const char* words;
    std::string line;
    const char* product;  // a file the run writes
  } cases[] = {
      {"hom -para 2 -size 64",
       none + "; this is a view-factor run of direction 2 alone, as scanopy -para 2 without hom", "fd 2.dat"},
      {"hom -size 64", none + "; this is a whole view-factor run, as scanopy without hom", "fileno.dat"},
      {"hom spec -size 64", none, "darea.dat"},
      {"hom leafs -size 64", none, "poly_real.in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    rundir d;
    put_scene(d);
    d.put("ref.in", with_record(ref_in, 2, "12"));
    const run_result r = d.scanopy(c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r, c.line)) << r.out;
    EXPECT_TRUE(d.has(c.product));
    EXPECT_FALSE(d.has("poly_HOM.in"));
  }
}

TEST(ScanopyFrontEnd, SizeThatCannotMakeAnImageIsRefused) {
  for (const char* words : {"-size 0", "-size -64", "-size", "-size 23170"}) {
    rundir d;
    put_scene(d);
    const run_result r = d.scanopy(words);
    EXPECT_EQ(r.status, 1) << words;
    EXPECT_NE(r.err.find("-size"), std::string::npos) << r.err;
    EXPECT_FALSE(has_line(r, "   >>allocate all done")) << words;
  }
}

TEST(ScanopyFrontEnd, SceneRunWritesCatRtAndEndsNormally) {
  rundir d;
  put_scene(d);
  const run_result r = d.scanopy("-size 64");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> expected{
      "     >>use LOW RESOLUTION 64",
      "     >>Polygon number is 4",
      "     >>Components= 2  BANDS= 2",
      "   >>allocate all done",
      "     ->memset all done",
      "   >>checking if cat.rt exists ...",
      "   >>cat.rt not found,establish it for each poly...",
      "   >>reading polygon vertices from \"poly.in        \"",
      "   >>number of polygons will be 4",
      "   >>W A N R I N G: shoot.in missing",
      "   >>default values applied for all canopies",
      "   >> 2  cats established",
      "     >>soil",
      "     >>leaf",
      "     >>the order, cat.name, rhos/taus & fsign          of each poly stored in cat.rt",
      "   >>W A N R I N G: leaf_lad.in missing",
      "   >>Sphere LAD distribution used",
      "     ->right after getpol in shel",
  };
  const auto lines = lines_of(r.out);
  const auto first = std::find(lines.begin(), lines.end(), expected.front());
  ASSERT_GE(lines.end() - first, static_cast<long>(expected.size()));
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected);
  // the pixel mapping, the shared vertices and edges and the rest of the
  // scene preparation follow the scene reader, up to the pair table's row
  // slots; then the view-factor loop and the diffuse outputs
  EXPECT_TRUE(has_line(r, "     >>a,b,c,d= 4.317126 32 4.317126 32"));
  EXPECT_TRUE(has_line(r, "   >> 1  edges won't be drawn..."));
  EXPECT_TRUE(has_line(r, "   >>slots assigned."));
  EXPECT_EQ(lines.back(), "   >>Diffuse part done.");
  const std::string catrt =
      "  2  1  2\r\n"
      " 1  soil      0.1000  0.0000  0.2500  0.0000  \r\n"
      " 2  leaf      0.0800  0.0500  0.4500  0.4500  \r\n"
      " 4\r\n"
      " 1 2 1 2\r\n";
  EXPECT_EQ(d.get("cat.rt"), catrt);

  // the next run reuses the map and leaves it as it is
  const run_result again = d.scanopy("inf -size 64");
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(has_line(again, "   >>cat.rt found, read cats from \"cat.rt\"..."));
  EXPECT_FALSE(has_line(again, "   >> 2  cats established"));
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(lines_of(again.out).back(), "   >>Diffuse part done.");
  EXPECT_EQ(d.get("cat.rt"), catrt);
}

TEST(ScanopyFrontEnd, FilingExampleAndLeafAngleBlocks) {
  rundir d;
  d.put("poly.in",
        "1\n1\n3\n"
        "3 1 0.2 0.1 0.3 0.2 0 0 0 0 0 0 0 0\n0 0 0\n1 0 0\n0 1 0\n"
        "3 1 0.1 0.05 0.4 0.3 0 0 0 0 0 0 0 0\n0 0 1\n1 0 1\n0 1 1\n"
        "3 1 0.2 0.1 0.3 0.2 0 0 0 0 0 0 0 0\n0 0 2\n1 0 2\n0 1 2\n");
  d.put("optics.in", "2 2 1.0\nwl 660 860\nA\n0.1 0.4\n0.05 0.3\nB\n0.2 0.3\n0.1 0.2\n");
  d.put("optics.cat", "2 2 1.0\nref\nA\n0.1 0.4\n0.05 0.3\nB\n0.2 0.3\n0.1 0.2\n");
  d.put("leaf_lad.in", "2 18 1.0\ntitle\nA\n" + std::string(18 * 2, ' ') + "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                       "B\n2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n");
  d.put("ref.in", ref_in);
  const run_result r = d.scanopy("-size 32");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(d.get("cat.rt"),
            "  2  2  1\r\n"
            " 1  B         0.2000  0.1000  0.3000  0.2000  \r\n"
            " 2  A         0.1000  0.0500  0.4000  0.3000  \r\n"
            " 3\r\n"
            " 1 2 1\r\n");
  EXPECT_TRUE(has_line(r, "   >>reading leaf_lad.in for LAD"));
  EXPECT_TRUE(has_line(r, "   >> 1 A"));
  EXPECT_TRUE(has_line(r, "   >> 2 B"));
}

TEST(ScanopyFrontEnd, MoreCategoriesThanOpticsInCountsWarnsAndGoesOn) {
  rundir d;
  put_scene(d);
  d.put("optics.in", "1 2 1.0\nwl 660 860\nsoil\n0.10 0.25\n0.00 0.00\n");
  const run_result r = d.scanopy("-size 32");
  EXPECT_EQ(r.status, 1) << r.err;
  const long warn = line_pos(r, "   >>Warning: mcat>MAXCAT!!");
  ASSERT_GE(warn, 0) << r.out;
  EXPECT_EQ(line_pos(r, "   >> 2  cats established"), warn + 1);
  EXPECT_TRUE(has_line(r, "     ->right after getpol in shel"));
  EXPECT_EQ(d.get("cat.rt"),
            "  2  1  2\r\n"
            " 1  soil      0.1000  0.0000  0.2500  0.0000  \r\n"
            " 2  leaf      0.0800  0.0500  0.4500  0.4500  \r\n"
            " 4\r\n"
            " 1 2 1 2\r\n");
}

TEST(ScanopyFrontEnd, SunLinesAndOverride) {
  rundir d;
  put_scene(d);
  run_result r = d.scanopy("spec -size 64");
  EXPECT_TRUE(has_line(r, "     >>sun zenith  is 45 -1")) << r.out;
  EXPECT_TRUE(has_line(r, "     >>sun azimuth is 120"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_of(r.out).back(), "   >>Specular part done.");
  r = d.scanopy("spec -sza 30 -size 64");
  EXPECT_TRUE(has_line(r, "     >>sun zenith  is 30 30"));
  EXPECT_TRUE(has_line(r, "     >>sun azimuth is 0"));
  // zenith 0 is a sun given like any other: zenith 0, azimuth 0
  r = d.scanopy("spec bidir -sza 0 -size 64");
  EXPECT_TRUE(has_line(r, "     >>SZA= 0"));
  EXPECT_TRUE(has_line(r, "     >>sun zenith  is 0 0"));
  EXPECT_TRUE(has_line(r, "     >>sun azimuth is 0"));
  // the reflectance driver runs; without the solver's results its inputs fail
  EXPECT_TRUE(has_line(r, " doing BRDF part..."));
  EXPECT_NE(r.status, 0);
  // without "spec" no sun lines
  r = d.scanopy("-sza 30 -size 64");
  EXPECT_EQ(line_pos(r, "     >>sun azimuth is 0"), -1);
}

// Values of the command line that no run can use stop the program before it
// reads or writes a file, naming the keyword and the word: an integer value
// word longer than its 6 characters, a "-sza" sun on or below the horizon
// (or a negative one, which once meant "none"), a value keyword without its
// value, a view file name that is not a plain name in the working directory.
TEST(ScanopyFrontEnd, UnusableValueWordsTouchNoFile) {
  const std::string not_plain =
      " of -file is not a plain file name: name a file in the working directory, in 1 to 40 characters "
      "without blank, comma, slash, backslash or quote (not . or ..)\n";
  const struct {
    std::string words;
    std::string err;
  } cases[] = {
      {"-size 0000300", "the value word \"0000300\" of -size is longer than 6 characters\n"},
      {"-para 00000012 -size 64", "the value word \"00000012\" of -para is longer than 6 characters\n"},
      {"inf -infsize 0000020 -size 64",
       "the value word \"0000020\" of -infsize is longer than 6 characters\n"},
      {"spec -sza 90 -size 64", "-sza 90: the sun zenith 90 is out of range (0 to below 90 degrees)\n"},
      {"spec -sza -1 -size 64", "-sza -1: the sun zenith -1 is out of range (0 to below 90 degrees)\n"},
      {"emis -sza 120", "-sza 120: the sun zenith 120 is out of range (0 to below 90 degrees)\n"},
      // a direction selector without its value would compute every direction
      {"-size 64 -para",
       "the value word \"\" of -para is not one whole number: write its digits alone, with no blank or other "
       "character among them\n"},
      // the view file is a plain name in the working directory
      {"bidir -file /abs/path/one.dat -size 64", "the value word \"/abs/path/one.dat\"" + not_plain},
      {"bidir -file sub/v.dat -size 64", "the value word \"sub/v.dat\"" + not_plain},
      {"bidir -file .. -size 64", "the value word \"..\"" + not_plain},
      {"base -file " + std::string(41, 'v') + " -size 64",
       "the value word \"" + std::string(41, 'v') + "\"" + not_plain},
  };
  rundir d;
  put_scene(d);
  d.put("fd.dat", "earlier\r\n");
  const std::vector<std::string> before = listing(d);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const run_result r = d.scanopy(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(has_line(r, "   >>allocate all done"));
    EXPECT_EQ(listing(d), before);
  }
}

// The sun of "ref.in" record 1 lies in the sky, zenith 0 to below 90, in
// every run that reads the file: one on or below the horizon stops the run
// before the scene is read, also when "-sza" replaces it.
TEST(ScanopyFrontEnd, SunOfRefInMustLieInTheSky) {
  for (const char* sun : {"90 120", "95 0", "-5 120", "180 0"}) {
    for (const char* words :
         {"spec -size 64", "-size 64", "inf -size 64", "bidir -size 64", "spec -sza 30 -size 64"}) {
      SCOPED_TRACE(std::string(sun) + " / " + words);
      rundir d;
      put_scene(d);
      d.put("ref.in", with_record(ref_in, 1, sun));
      const run_result r = d.scanopy(words);
      EXPECT_EQ(r.status, 1);
      const std::string zen(sun, std::string(sun).find(' '));
      EXPECT_EQ(r.err,
                "ref.in record 1: the sun zenith " + zen + " is out of range (0 to below 90 degrees)\n");
      EXPECT_FALSE(has_line(r, "   >>checking if cat.rt exists ..."));
    }
  }
  for (const char* sun : {"0 120", "89.9 0"}) {
    rundir d;
    put_scene(d);
    d.put("ref.in", with_record(ref_in, 1, sun));
    const run_result r = d.scanopy("spec -size 64");
    EXPECT_EQ(r.status, 0) << sun << ": " << r.err;
  }
}

TEST(ScanopyFrontEnd, ZeroDirectionsStopEveryRunButTheEmissionRun) {
  for (const char* words : {"-size 64", "spec -size 64", "bidir -size 64", "inf base -size 64"}) {
    rundir d;
    put_scene(d);
    d.put("ref.in", "45 120\n0\n");
    const run_result r = d.scanopy(words);
    EXPECT_EQ(r.status, 1) << words;
    EXPECT_EQ(r.err, "zero # of direction!\n") << words;
    EXPECT_TRUE(has_line(r, "     ->memset all done"));
    EXPECT_FALSE(has_line(r, "   >>checking if cat.rt exists ...")) << words;
    EXPECT_FALSE(d.has("cat.rt"));
  }
  // a negative count stops the view-factor runs, which divide the sky by it,
  // before their first direction and before an earlier run's files go
  for (const char* words : {"-size 64", "inf -size 64", "hom -size 64"}) {
    rundir d;
    put_scene(d);
    d.put("ref.in", with_record(ref_in, 2, "-3"));
    d.put("fd.dat", "earlier run");
    const run_result r = d.scanopy(words);
    EXPECT_EQ(r.status, 1) << words;
    EXPECT_EQ(r.err, "ref.in: the number of directions -3 in record 2 is out of range (at least 1)\n")
        << words;
    EXPECT_EQ(r.out.find("will compute"), std::string::npos) << words;
    EXPECT_EQ(d.get("fd.dat"), "earlier run") << words;
  }
  // the modes that read the count and leave it unused run with it
  rundir d;
  put_scene(d);
  d.put("ref.in", "45 120\n-3\n");
  EXPECT_TRUE(has_line(d.scanopy("spec -size 64"), "     ->right after getpol in shel"));
  for (const char* words : {"base -size 64", "hom -size 64", "leafs -size 64"}) {
    rundir c;
    put_example(c, "crowns");
    set_directions(c, -3);
    const run_result r = c.scanopy(words);
    EXPECT_EQ(r.status, 0) << words << "\n" << r.err;
  }
}

TEST(ScanopyFrontEnd, EmissionRunReadsNeitherRefInNorTheScene) {
  rundir d;
  d.put("poly.in", "1\n1\n4\nnot a polygon\n");
  d.put("optics.in", optics_in);
  d.put("cat.rt", "2 1 2\n1 soil\n2 leaf\n4\n1 2 1 2\n");
  // without "tc.in" the mode stops after its message
  run_result r = d.scanopy("spec emis -size 64");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "no emission without tc.in: write it (docs/inputs.md), or solve without emission\n");
  EXPECT_TRUE(has_line(r, "    >>start to run the TIR emission code "));
  EXPECT_TRUE(has_line(r, "   >>allocate all done"));
  EXPECT_FALSE(has_line(r, "     ->memset all done"));
  const std::string tail =
      "   >>allocate all done\n"
      " There are 1  kinds of leaf\n"
      "Leaf CID includes:  2\n"
      " TC.IN does not exist, stop calculating.\n";
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail);
  EXPECT_FALSE(d.has("emis.dat"));

  // with it, "emis.dat" is written and the run ends normally
  d.put("tc.in", "2 1 1.0\ntitle\nsoil\n20\n20\nleaf\n25\n15\n");
  d.put("pcenter.dat", " 4\n 0 0 0\n 1 1 1\n 2 2 0\n 3 3 1\n");
  std::string darea =
      " specular part of E; number of polygons is\n 4\n sun zenith = 30 ,azimuth = 0\n facet no.\n";
  for (int i = 1; i <= 8; ++i)
    darea += std::to_string(i) + " 0.5 0.5 10 100 1.0 " + std::to_string((i - 1) % 4 + 1) + "\n";
  d.put("darea.dat", darea + " \n");
  r = d.scanopy("emis -size 64");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const auto ls = lines_of(r.out);
  ASSERT_GE(ls.size(), 2u);
  EXPECT_EQ(ls[ls.size() - 2], " self-emission (sunlit/shaded) stored in \"emis.dat\" ");
  EXPECT_EQ(ls.back(), "   >>Thermal Emittance Part Done.");
  EXPECT_EQ(lines_of(d.get("emis.dat")).size(), 4u + 8u);
}

TEST(ScanopyFrontEnd, StopMessagesOfTheSceneFiles) {
  const std::string tri = "3 1 0.1 0 0.2 0 0 0 0 0 0 0 0 0\n0 0 0\n1 0 0\n0 1 0\n";
  std::string fifty_one = "1\n1\n51\n";
  std::string fifty_one_cat = "51 2 1.0\nt\n";
  for (int c = 1; c <= 51; ++c) {
    fifty_one += "3 1 " + std::to_string(0.01 * c) + " 0 0 0 0 0 0 0 0 0 0 0\n0 0 0\n1 0 0\n0 1 0\n";
    fifty_one_cat += "c\n" + std::to_string(0.01 * c) + " 0\n0 0\n";
  }
  struct row {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // replaced or added files; "" removes
    int status;
    std::string err;              // whole standard error, or its start when it ends with "*"
    std::string out_line;         // a line that standard output must hold, when not empty
  };
  const row rows[] = {
      {"vertices",
       {{"poly.in", "1\n1\n2\n" + tri + "5 1 0 0 0 0 0 0 0 0 0 0 0 0\n0 0 0\n"}},
       1,
       "invalid number of vertices\npoly.in: polygon 2 in record 8 has 5 vertices (3 or 4 expected): cut it "
       "into "
       "triangles and quadrilaterals, each with a header record and its 3 or 4 vertex records\n",
       "   >>ipol= 2"},
      {"count",
       {{"cat.rt", "1 1\n1 x\n3\n1 1 1\n"}},
       1,
       "# of polygon not match between cat.rt and poly.in!!\n",
       "   >>number of polygons will be 4"},
      {"fifty-one",
       {{"poly.in", fifty_one}, {"optics.in", "60 2 1.0\n"}, {"optics.cat", fifty_one_cat}},
       1,
       "cat # >10- increasing maxcat!!\n",
       ""},
      {"entries",
       {{"optics.cat", "3 2 1.0\nt\n"}},
       1,
       "cat. # not match!!\noptics.cat record 1 counts 3 entries, but the polygon headers of poly.in hold 2 "
       "sets "
       "of optical values, first seen at polygon 1 (record 4) and polygon 2 (record 9): give optics.cat one "
       "entry for each set, or correct the values of a polygon that should share a set\n",
       "   >> 2  cats established"},
      // more categories in the scene than blocks in "optics.in"
      {"bad cat",
       {{"optics.in", "1 2 1.0\nwl 660 860\nsoil\n0.10 0.25\n0.00 0.00\n"}},
       1,
       "bad cat\ncat.rt: polygon 2 is of category 2, more than the 1 block that optics.in record 1 counts: "
       "give "
       "optics.in one block for each category of cat.rt, in the order of optics.cat, or correct the "
       "polygon's "
       "category in cat.rt\n",
       "   >>Warning: mcat>MAXCAT!!"},
      {"no match",
       {{"optics.cat", "2 2 1.0\nt\nsoil\n0.1 0.25\n0 0\nleaf\n0.3 0.3\n0 0\n"}},
       1,
       "cannot find proper cat. in optics.cat!\n",
       "     >>leaf"},
      {"classes", {{"leaf_lad.in", "2 9 1.0\nt\n"}}, 1, "angle number must be 18 in leaf_lad.in\n", ""},
      {"lad beyond",
       {{"optics.in", "3 2 1.0\n"}, {"leaf_lad.in", "3 18 1.0\nt\na\n18*1\nb\n18*1\nc\n18*1\n"}},
       1,
       "leaf_lad.in: block 3 *",
       ""},
      {"bands", {{"optics.in", "2 100 1.0\n"}}, 1, "optics.in: *", ""},
      {"categories", {{"optics.in", "120 2 1.0\n"}}, 1, "optics.in: *", ""},
      {"stored category", {{"cat.rt", "1 1\n1 x\n4\n1 1 0 1\n"}}, 1, "cat.rt: *", ""},
      {"no poly.in", {{"poly.in", ""}}, 255, "? *", ""},
      {"no optics.in", {{"optics.in", ""}}, 255, "? *", "     >>Polygon number is 4"},
      {"no ref.in", {{"ref.in", ""}}, 255, "? *", "     ->memset all done"},
      {"no optics.cat", {{"optics.cat", ""}}, 255, "? *", "   >> 2  cats established"},
      {"short scene", {{"poly.in", "1\n1\n2\n" + tri}}, 255, "? *", ""},
      // polygons after the last one that record 3 counts would never be read
      {"polygon after the count",
       {{"poly.in", std::string(poly_in) + tri}},
       1,
       "poly.in: record 23 follows polygon 4, the last that record 3 counts, and is not blank (raise the "
       "count "
       "of record 3, or remove the record)\n",
       ""},
      {"word after the count",
       {{"poly.in", std::string(poly_in) + "\n  \nend\n"}},
       1,
       "poly.in: record 25 follows polygon 4, *",
       ""},
      {"mark after a value",
       {{"poly.in", std::string(poly_in) + "\x1a 1\n"}},
       1,
       "poly.in: record 23 follows polygon 4, *",
       ""},
      {"mark before a record",
       {{"poly.in", std::string(poly_in) + "\x1a\n0\n"}},
       1,
       "poly.in: record 23 follows polygon 4, *",
       ""},
      // blank records, and an end-of-file mark closing the file, are no polygons
      {"blank records after the count", {{"poly.in", std::string(poly_in) + " \r\n\t\n\n"}}, 0, "", ""},
      {"end-of-file mark", {{"poly.in", std::string(poly_in) + "\x1a"}}, 0, "", ""},
      {"end-of-file mark, blanks", {{"poly.in", std::string(poly_in) + "\n \x1a \r\n\n"}}, 0, "", ""},
  };
  for (const row& r : rows) {
    rundir d;
    put_scene(d);
    for (const auto& [name, text] : r.files) {
      if (text.empty())
        fs::remove(d.work() / name);
      else
        d.put(name, text);
    }
    const run_result res = d.scanopy("-size 32");
    EXPECT_EQ(res.status, r.status) << r.name << ": " << res.err;
    if (!r.err.empty() && r.err.back() == '*')
      EXPECT_EQ(res.err.rfind(r.err.substr(0, r.err.size() - 1), 0), 0u) << r.name << ": " << res.err;
    else
      EXPECT_EQ(res.err, r.err) << r.name;
    if (!r.out_line.empty()) {
      EXPECT_TRUE(has_line(res, r.out_line)) << r.name << "\n" << res.out;
    }
  }
}

// A thread count that is no whole number from 1 up stops the merger and the
// solver before they read or write a file; the value is named.
TEST(Threads, BadThreadCountStopsBeforeAnyFile) {
  for (const char* value : {"0", "four", "-3"}) {
    const support::scoped_env env("CANOPY_THREADS", value);
    for (const char* program : {"tabjoin", "fluxeq"}) {
      rundir empty;
      const run_result r = empty.run(program, "");
      EXPECT_EQ(r.status, 1) << program << " " << value;
      EXPECT_EQ(r.err, "invalid CANOPY_THREADS value \"" + std::string(value) +
                           "\": a whole number from 1 to 1024 is needed\n")
          << program;
      EXPECT_TRUE(fs::is_empty(empty.work())) << program;
    }
  }
}

// Every file of the working directory: name, size and time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> stamps(const rundir& d) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> m;
  for (const auto& e : fs::directory_iterator(d.work()))
    m[e.path().filename().string()] = {e.file_size(), e.last_write_time()};
  return m;
}

// A finished chain on examples/field (200 m: "bidir" takes the tiled driver,
// "bidir gapall" the whole scene; thermal bands with their emission) of 8
// directions at a low resolution, made once; each test works on copies that
// keep its times.
class FinishedChain : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    chain_ = new rundir;
    put_example(*chain_, "field");
    set_directions(*chain_, 8);
    const support::scoped_env one_thread("CANOPY_THREADS", "1");
    chain_error_ = run_steps(*chain_, {{"scanopy", "-size 100"},
                                       {"scanopy", "spec -size 100"},
                                       {"scanopy", "emis"},
                                       {"tabjoin", "^e"},
                                       {"fluxeq", ""},
                                       {"scanopy", "bidir -size 100"},
                                       {"scanopy", "bidir gapall -size 100"}});
  }
  static void TearDownTestSuite() {
    delete chain_;
    chain_ = nullptr;
  }
  static rundir* chain_;
  static std::string chain_error_;  // the step of the chain that failed, empty when it ran
};

rundir* FinishedChain::chain_ = nullptr;
std::string FinishedChain::chain_error_;

// A thread count that is no whole number from 1 up is checked with the other
// inputs of every run that works on several threads: the view factors,
// finite and infinite (and "hom" on a scene without textures, which runs
// them), the reflectance runs, whole-scene and tiled, tabjoin and fluxeq.
// Each stops before any file of the finished chain in its directory is
// removed or written: every file stays as it was, name, size and time.
TEST_F(FinishedChain, BadThreadCountLeavesEveryFileAsItWas) {
  ASSERT_EQ(chain_error_, "");
  const rundir& chain = *chain_;
  for (const char* f : {"fd.dat", "pint.dat", "vfsc.dat", "fileno.dat", "table1.001", "vfnum.dat", "BRF.dat",
                        "brf01.dat", "s1.raw", "ireavoran.txt", "radflux.dat"})
    ASSERT_TRUE(chain.has(f)) << f;
  const struct {
    const char* program;
    const char* words;
  } runs[] = {
      {"scanopy", "-size 100"},
      {"scanopy", "inf -size 100"},
      {"scanopy", "hom -size 100"},
      {"scanopy", "bidir -size 100"},
      {"scanopy", "bidir gapall -size 100"},
      {"scanopy", "inf bidir gapall -size 100"},
      {"tabjoin", ""},
      {"fluxeq", ""},
  };
  for (const auto& c : runs) {
    for (const char* value : {"abc", "0"}) {
      SCOPED_TRACE(std::string(c.program) + " " + c.words + ", CANOPY_THREADS=" + value);
      rundir d;
      copy_work(chain, d);
      const auto before = stamps(d);
      const support::scoped_env env("CANOPY_THREADS", value);
      const run_result r = d.run(c.program, c.words);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "invalid CANOPY_THREADS value \"" + std::string(value) +
                           "\": a whole number from 1 to 1024 is needed\n");
      EXPECT_TRUE(stamps(d) == before);
    }
  }
}

// The runs that work on one thread do not read the thread count: with a bad
// value they run as without one. A direction selector run is one task of a
// split job array; the emission, direct-sun, base and leaf-scene runs never
// run a loop on several threads.
TEST_F(FinishedChain, RunsOnOneThreadIgnoreABadThreadCount) {
  ASSERT_EQ(chain_error_, "");
  for (const char* words :
       {"-para 3 -size 100", "emis", "spec -size 100", "base -size 100", "leafs -size 100"}) {
    SCOPED_TRACE(words);
    rundir d;
    copy_work(*chain_, d);
    const support::scoped_env env("CANOPY_THREADS", "abc");
    const run_result r = d.scanopy(words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("CANOPY_THREADS"), std::string::npos) << r.err;
  }
}

// "pnorm.dat" and "pcenter.dat" go together: every run that writes one writes
// both, and a view-factor or reflectance run writes both again when either
// is absent or older than "poly.in" (as tabjoin's hint for a missing
// "pcenter.dat" says), the same as the chain's, and no older than the scene.
TEST_F(FinishedChain, NormalsAndCentresAbsentOrOlderAreWrittenAgain) {
  ASSERT_EQ(chain_error_, "");
  const rundir& chain = *chain_;
  const std::string pnorm = chain.get("pnorm.dat"), pcenter = chain.get("pcenter.dat");
  for (const char* words : {"-size 100", "bidir -size 100"}) {
    for (const char* file : {"pnorm.dat", "pcenter.dat"}) {
      for (const bool absent : {true, false}) {
        SCOPED_TRACE(std::string(words) + ": " + file + (absent ? " absent" : " older than poly.in"));
        rundir d;
        copy_work(chain, d);
        const fs::file_time_type scene = fs::last_write_time(d.work() / "poly.in");
        if (absent) {
          fs::remove(d.work() / file);
        } else {
          fs::last_write_time(d.work() / file, scene - std::chrono::seconds(10));
        }
        if (absent && std::string(file) == "pcenter.dat") {
          const run_result tj = d.run("tabjoin", "^e");
          EXPECT_EQ(tj.status, 255);
          EXPECT_NE(tj.err.find("? pcenter.dat is written by scanopy spec -size 100: run it first\n"),
                    std::string::npos)
              << tj.err;
        }
        const run_result r = d.scanopy(words);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string line = std::string(file) == "pnorm.dat" && absent ? ""
                                 : absent ? "     >>pcenter.dat missing, pnorm.dat,pcenter.dat written again"
                                          : "     >>pnorm.dat,pcenter.dat older than poly.in, written again";
        if (!line.empty()) {
          EXPECT_TRUE(has_line(r, line)) << r.out;
        }
        EXPECT_EQ(d.get("pnorm.dat"), pnorm);
        EXPECT_EQ(d.get("pcenter.dat"), pcenter);
        for (const char* f : {"pnorm.dat", "pcenter.dat"})
          EXPECT_GE(fs::last_write_time(d.work() / f), scene) << f;
      }
    }
  }
}

}  // namespace
