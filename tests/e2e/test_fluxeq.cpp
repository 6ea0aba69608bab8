// Whole fluxeq runs in temporary working directories.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../solver/scene_fixture.hpp"
#include "foundation/file_ops.hpp"
#include "solver/solver_driver.hpp"
#include "support/process.hpp"

namespace {

using fixture::records;
using fixture::run_fluxeq;
using fixture::scene;
using fixture::workdir;

const std::string bin = CANOPY_BIN_DIR;

scene small_scene() {
  scene s = scene::make(3, 2);
  s.see(1, 1, 2, 2, 200);
  s.see(2, 1, 3, 2, 100);
  s.see(1, 2, 3, 1, 150);
  s.eps = 1e-5f;
  return s;
}

TEST(FluxeqRun, WritesEveryProductAndEndsNormally) {
  workdir wd;
  small_scene().write();
  const auto r = run_fluxeq(bin, "vf");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Solving done.\n");
  EXPECT_EQ(r.out.rfind(" ==============================================\n"
                        "    starting to solve the radiosity equation...\n"
                        "    fluxeq.exe, 2018.4.14\n"
                        " ==============================================\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("  >>B partitions stored in \"radflux.dat\""), std::string::npos);
  for (const char* f : {"radflux.dat", "selfflux.dat", "specularflux.dat", "scatterflux.dat"})
    EXPECT_EQ(records(f).size(), 2u + 2u * 3u) << f;
  EXPECT_EQ(records("absorb.dat").size(), 2u + 3u);
  EXPECT_EQ(records("absorbv.dat").size(), 1u + 2u);
  EXPECT_EQ(records("xsol.dat").size(), 2u + 2u);
  EXPECT_EQ(records("vfsum.dat").size(), 1u + 3u);
}

TEST(FluxeqRun, SkipWritesNothingAndLeavesOldFiles) {
  workdir wd;
  small_scene().write();
  fixture::put("radflux.dat", "old\r\n");
  const auto r = run_fluxeq(bin, "skip vf");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Solving done.\n");
  EXPECT_NE(r.out.find("  >>will skip adding view factors\n"), std::string::npos);
  EXPECT_NE(r.out.find("  >>Solution found !!\n"), std::string::npos);
  EXPECT_EQ(fixture::slurp("radflux.dat"), "old\r\n");
  for (const char* f : {"vfsum.dat", "selfflux.dat", "absorb.dat", "xsol.dat"})
    EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST(FluxeqRun, SunFromCommandLine) {
  // any zenith given is used, 0 too: the direct-sun factors made for that sun
  struct tcase {
    const char* words;
    float made_zen;
    const char* sun;
  };
  for (const tcase& c : {tcase{"-sza 30 skip", 30.0f, "  >>sun(3) = 0.49999997 0 0.86602545\n"},
                         tcase{"-sza 0 skip", 0.0f, "  >>sun(3) = 0 0 1\n"}}) {
    workdir wd;
    scene s = small_scene();
    s.zen = 60.0f;
    s.azim = 45.0f;
    s.made_zen = c.made_zen;
    s.write();
    const auto r = run_fluxeq(bin, c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("     >> zen done from command line\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.sun), std::string::npos) << r.out;
  }
}

TEST(FluxeqRun, EndStatuses) {
  struct tcase {
    const char* file;
    const char* text;
    int status;
    const char* err;
  };
  const tcase cases[] = {
      {"fd.dat", nullptr, 255, "? "},                                   // missing required input
      {"pnorm.dat", "4\n0 0 1\n", 1, "wrong polygons in pnorm.dat\n"},  // error stop
  };
  for (const auto& c : cases) {
    workdir wd;
    small_scene().write();
    if (c.text)
      fixture::put(c.file, c.text);
    else
      std::filesystem::remove(c.file);
    const auto r = run_fluxeq(bin, "");
    EXPECT_EQ(r.status, c.status) << c.file;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists("radflux.dat"));
  }
}

const char* const products[] = {"radflux.dat",     "selfflux.dat", "specularflux.dat", "scatterflux.dat",
                                 "absorb.dat",      "absorbv.dat",  "xsol.dat",         "vfsum.dat"};

// Every file of the working directory whose name ends in ".tmp".
std::vector<std::string> working_files() {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().extension() == ".tmp") v.push_back(e.path().filename().string());
  return v;
}

// Finite inputs whose results overflow: the run writes its files, then ends
// with a line naming the bands and status 1 instead of "Solving done.".
TEST(FluxeqRun, NonFiniteBandsEndTheRunAfterTheirFiles) {
  struct tcase {
    const char* what;
    std::function<void(scene&)> change;
    std::string err;
  };
  // at a relaxation factor of 1
  const std::string nf_advice =
      ": lower the irradiances of ref.in record 4, or the reflectance + transmittance of optics.in below 1 over "
      "the largest view-factor sum (vfsum.dat, written by fluxeq vf)";
  const tcase cases[] = {
      {"total irradiance 3e38 in band 2",
       [](scene& s) {
         s.radtot = {1.0f, 3e38f};
       },
       "band 2: results not finite (NaN or Inf)" + nf_advice + "\n"},
      {"total irradiance 3e38 in both bands",
       [](scene& s) {
         s.radtot = {3e38f, 3e38f};
       },
       "bands 1, 2: results not finite (NaN or Inf)" + nf_advice + " (band 2 takes the solution of band 1)\n"},
  };
  for (const auto& c : cases) {
    workdir wd;
    scene s = small_scene();
    s.nb = 2;
    s.rho = {{0.3f, 0.3f}};
    s.tau = {{0.2f, 0.2f}};
    s.skyl = {0.2f, 0.2f};
    s.radtot = {1.0f, 1.0f};
    c.change(s);
    s.write();
    const auto r = run_fluxeq(bin, "vf");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_NE(r.out.find("  >>B partitions stored in \"radflux.dat\""), std::string::npos) << c.what;
    for (const char* f : {"radflux.dat", "selfflux.dat", "specularflux.dat", "scatterflux.dat"})
      EXPECT_EQ(records(f).size(), 2u + 2u * 3u) << c.what << f;
    EXPECT_EQ(records("absorb.dat").size(), 2u + 3u) << c.what;
    EXPECT_EQ(records("vfsum.dat").size(), 1u + 3u) << c.what;
    EXPECT_TRUE(working_files().empty()) << c.what;
    // without an output pass the unknowns themselves are checked
    const auto skipped = run_fluxeq(bin, "skip");
    EXPECT_EQ(skipped.status, 1) << c.what;
    EXPECT_EQ(skipped.err, c.err) << c.what;
  }
}

// A band stopped at its sweep limit is written and named, and the run ends
// with status 1, unless the limit or the tolerance of "ref.in" is 0: then the
// sweeps are those asked for, unless they diverge. At a factor of 1 or below
// sweeps diverge only where a facet scatters more than it receives
// (reflectance + transmittance times view-factor sum of 1 or more: here a
// plate of reflectance + transmittance 1 whose faces see each other with 1.2
// times its pixels): their line says so instead of advising a factor toward 1.
TEST(FluxeqRun, SweepLimitEndsTheRunUnlessFixedSweepsAreAsked) {
  struct tcase {
    int maxiter;
    float eps;
    float f;
    bool gains;  // the plate that scatters more than it receives
    int status;
    const char* err;
  };
  for (const tcase& c :
       {tcase{1, 1e-5f, 1.0f, false, 1,
              "bands 1, 2: not converged within the sweep limit of ref.in record 6: raise the sweep limit "
              "there (band 2 takes the solution of band 1)\n"},
        tcase{0, 1e-5f, 1.0f, false, 0, "Solving done.\n"}, tcase{2, 0.0f, 1.0f, false, 0, "Solving done.\n"},
        tcase{20, 0.0f, 1.95f, false, 0, "Solving done.\n"},
        tcase{20, 0.0f, 1.0f, true, 1,
              "bands 1, 2: diverging, the largest residual of the last sweep is more than 10 times that of "
              "the first; at a relaxation factor of 1 or below sweeps diverge only where reflectance + "
              "transmittance times view-factor sum reaches 1: lower the reflectance + transmittance of "
              "optics.in below 1 over the largest view-factor sum (vfsum.dat, written by fluxeq vf) (band 2 "
              "takes the solution of band 1)\n"}}) {
    const std::string what = std::to_string(c.maxiter) + " sweeps, f " + std::to_string(c.f);
    workdir wd;
    scene s = small_scene();
    if (c.gains) {
      s = scene::make(1, 2);
      s.rho = {{0.5f, 0.5f}};
      s.tau = {{0.5f, 0.5f}};
      s.see(1, 1, 1, 2, 1200);
    }
    s.maxiter = c.maxiter;
    s.eps = c.eps;
    s.f = c.f;
    s.write();
    const auto r = run_fluxeq(bin, "");
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_NE(r.out.find("  >>still not coverge, quit band 1 !"), std::string::npos) << r.out;
    EXPECT_EQ(records("radflux.dat").size(), 2u + 2u * std::size_t(s.n)) << what;  // written in every case
  }
}

// Every category of a polygon has its block in "optics.in" (block i filed
// under entry i of "cat.rt" record 1), but category 1, which keeps the
// optical values of the last polygon header: a category without one would be
// swept as black. The stop names the file, the category, its first polygon
// and the record of "cat.rt" that gives it, before any file changes.
TEST(FluxeqRun, CategoriesWithoutAnOpticalBlockStop) {
  struct tcase {
    const char* what;
    std::vector<int> catnums;  // "cat.rt" record 1
    std::vector<int> cat;      // the polygons' categories
    const char* categories;    // "cat.rt" records of the polygon categories, empty: one record
    std::string err;           // the start of standard error, empty: the run solves
  };
  const std::string unlisted =
      " has no block, as record 1 of cat.rt does not list it: correct the category of ";
  const tcase cases[] = {
      {"optics.in short of the block of category 2",
       {1, 2},
       {1, 2, 2},
       "",
       "optics.in record 1 counts 1 block, but category 2 of polygon 2 (cat.rt record 5) is filed under "
       "block "
       "2 (cat.rt record 1): give optics.in one block for each of the 2 categories, in the order of "
       "optics.cat\n"},
      {"category 3, which cat.rt record 1 does not list",
       {1},
       {1, 3, 3},
       "",
       "optics.in: category 3 of polygon 2 (cat.rt record 4)" + unlisted +
           "polygon 2 in cat.rt to one that record 1 lists (1), or delete cat.rt and run "},
      {"category 99 of the first polygon",
       {1},
       {99, 1, 3},
       "",
       "optics.in: category 99 of polygon 1 (cat.rt record 4)" + unlisted + "polygon 1 in cat.rt"},
      {"the categories on two records",
       {1},
       {1, 1, 3},
       "1 1\n3\n",
       "optics.in: category 3 of polygon 3 (cat.rt record 5)" + unlisted + "polygon 3 in cat.rt"},
      {"category 1 without a block: the values of the last polygon header", {2, 1}, {1, 2, 1}, "", ""},
  };
  for (const tcase& c : cases) {
    workdir wd;
    scene s = small_scene();
    s.catnums = c.catnums;
    s.catnames = {"leaf", "stem"};
    s.cat = c.cat;
    s.write();
    if (*c.categories != '\0') {
      std::vector<std::string> recs = records("cat.rt");
      recs.pop_back();
      std::string text;
      for (const std::string& r : recs) text += r + "\n";
      fixture::put("cat.rt", text + c.categories);
      // as old as the scene: the files of the runs are made from it
      std::filesystem::last_write_time("cat.rt", std::filesystem::last_write_time("poly.in"));
    }
    for (const char* f : products) fixture::put(f, "an earlier run\r\n");
    const auto r = run_fluxeq(bin, "");
    if (c.err.empty()) {
      EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": " << r.err;
    for (const char* f : products) EXPECT_EQ(fixture::slurp(f), "an earlier run\r\n") << c.what << ": " << f;
  }
}

// A run that ends with an error in its output pass leaves no product file:
// those of an earlier run are gone, its own never appear.
TEST(FluxeqRun, FailedOutputPassLeavesNoProductFile) {
  workdir wd;
  small_scene().write();
  for (const char* f : products) fixture::put(f, "an earlier run\r\n");
  // the working name of "xsol.dat" is taken by a directory once the checks
  // have passed (a directory there before the run stops it at once): that
  // file cannot be created
  const auto r = support::run_child([] {
    fileops::watch([](fileops::op what, const std::string&) {
      if (what == fileops::op::remove) std::filesystem::create_directory("xsol.dat.tmp");
    });
    solver::shellso({"vf"});
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err.rfind("? Error: cannot create file \"xsol.dat.tmp\"\n", 0), 0u) << r.err;
  for (const char* f : products) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  EXPECT_TRUE(working_files().empty());
}

// Every check of words, values and files comes before the products of an
// earlier run are removed: a refused run leaves them as they were. A run
// that passes its checks removes them before it computes, so that a run
// killed or failing later leaves none that looks like its own ("skip" writes
// none and removes none, and looks at none of their names).
TEST(FluxeqRun, ChecksComeBeforeTheEarlierProductsAreRemoved) {
  struct tcase {
    const char* what;
    std::function<void()> change;
    const char* words;
    int status;
    std::string err;  // the start of standard error
    bool kept;        // the earlier products still there
  };
  namespace fs = std::filesystem;
  // the runs that make the merged table again, in a directory without a record of the runs
  const std::string remake_table =
      "; run scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the "
      "split runs gathered by tools/gather-split), then tabjoin again";
  const tcase cases[] = {
      {"-sza -1", [] {}, "-sza -1", 1, "-sza -1: the sun zenith -1 is out of range (0 to below 90 degrees)\n",
       true},
      {"-sza 90", [] {}, "-sza 90", 1, "-sza 90: the sun zenith 90 is out of range (0 to below 90 degrees)\n",
       true},
      {"poly.in newer than the files made from it",
       [] {
         const auto now = fs::file_time_type::clock::now();
         for (const auto& e : fs::directory_iterator("."))
           fs::last_write_time(e.path(), now - std::chrono::seconds(10));
         fs::last_write_time("poly.in", now);
       },
       "", 1,
       "fd.dat and cat.rt are older than poly.in: run scanopy -size N again (N the resolution of the chain, "
       "with inf for the endless scene, or the split runs gathered by tools/gather-split)\n"
       "pnorm.dat and pcenter.dat are older than poly.in: made again by scanopy -size N above\n"
       "table1.000, table2.000 and vfnum.dat are older than poly.in: run tabjoin again\n"
       "darea.dat is older than poly.in: run scanopy spec -size N again (N the resolution of the view "
       "factors, with inf for the endless scene)\n"
       "after a copy that did not keep the file times, restore them from the original instead "
       "(docs/running.md, \"Copying a run directory\")\n",
       true},
      // "cat.rt" is named with its one writer, the view factors, though
      // another line names the solar-direct run, which makes it again as
      // well; the line of "darea.dat" goes by its run, after tabjoin
      {"poly.in newer than the files made from it, darea.dat dated in the future",
       [] {
         const auto now = fs::file_time_type::clock::now();
         for (const auto& e : fs::directory_iterator("."))
           fs::last_write_time(e.path(), now - std::chrono::seconds(10));
         fs::last_write_time("poly.in", now);
         fs::last_write_time("darea.dat", now + std::chrono::hours(1));
       },
       "", 1,
       "fd.dat and cat.rt are older than poly.in: run scanopy -size N again (N the resolution of the chain, "
       "with inf for the endless scene, or the split runs gathered by tools/gather-split)\n"
       "pnorm.dat and pcenter.dat are older than poly.in: made again by scanopy -size N above\n"
       "table1.000, table2.000 and vfnum.dat are older than poly.in: run tabjoin again\n"
       "darea.dat is dated in the future: run scanopy spec -size N again (N the resolution of the view "
       "factors, with inf for the endless scene)\n"
       "after a copy that did not keep the file times, restore them from the original instead "
       "(docs/running.md, \"Copying a run directory\")\n",
       true},
      {"darea.dat made for another sun",
       [] {
         scene s = small_scene();
         s.made_zen = 45.0f;
         s.write();
       },
       "", 1,
       "darea.dat record 3 holds the sun at zenith 45, azimuth 0; this run's sun is at zenith 0, azimuth 0 "
       "(ref.in record 1): run scanopy spec -size N again (N the resolution of the view factors, with inf "
       "for the endless scene)\n",
       true},
      {"table1.000 missing", [] { fs::remove("table1.000"); }, "", 1, "", true},
      // the merged table, entry by entry
      {"a negative count in table2.000",
       [] {
         std::string bytes = fixture::slurp("table2.000");
         bytes.replace(8, 4, std::string("\x0c\xfe\xff\xff", 4));  // entry 3: -500
         fixture::put("table2.000", bytes);
       },
       "", 1, "table2.000: the pixel count -500 of entry 3 is out of range (at least 0)\n", true},
      {"a facet number beyond the scene in table1.000",
       [] {
         std::string bytes = fixture::slurp("table1.000");
         bytes.replace(20, 4, std::string("\x07\x00\x00\x00", 4));  // entry 6: facet 7 of 6
         fixture::put("table1.000", bytes);
       },
       "", 1, "invalid facet number in table1.000\n", true},
      // and against the entries that "vfnum.dat" counts
      {"table1.000 one entry short",
       [] { fixture::put("table1.000", fixture::slurp("table1.000").substr(4)); }, "", 1,
       "table1.000 holds fewer entries than vfnum.dat counts" + remake_table + "\n", true},
      {"table2.000 one entry long",
       [] { fixture::put("table2.000", fixture::slurp("table2.000") + std::string(4, '\0')); }, "", 1,
       "table2.000 holds more entries than vfnum.dat counts" + remake_table + "\n", true},
      {"skip", [] {}, "skip", 0, "Solving done.\n", true},
      // "skip" writes no product: what stands in place of one is not in its way
      {"skip beside a directory at xsol.dat.tmp", [] { fs::create_directory("xsol.dat.tmp"); }, "skip", 0,
       "Solving done.\n", true},
  };
  for (const tcase& c : cases) {
    workdir wd;
    small_scene().write();
    for (const char* f : products) fixture::put(f, "an earlier run\r\n");
    c.change();
    const auto r = run_fluxeq(bin, c.words);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.what << ": " << r.err;
    for (const char* f : products) EXPECT_EQ(std::filesystem::exists(f), c.kept) << c.what << ": " << f;
  }
}

// The numbers of a file, record by record (words that are no numbers left out).
std::vector<double> numbers_of(const std::string& name) {
  std::vector<double> v;
  for (const std::string& rec : records(name)) {
    std::istringstream in(rec);
    std::string word;
    while (in >> word) {
      char* end = nullptr;
      const double x = std::strtod(word.c_str(), &end);
      if (end != word.c_str() && *end == '\0') v.push_back(x);
    }
  }
  return v;
}

// Over-relaxed sweeps ("ref.in" record 5) that reach the solution end
// normally with the radiosities of plain sweeps, also where the solution is
// the bound of plain sweeps itself; a factor of 2 or more, where no relaxed
// sweep converges, is refused.
TEST(FluxeqRun, OverRelaxedSolves) {
  // two solid leaves of reflectance 1 whose lit sides see each other with 900 of their 1000 pixels
  auto leaves = [](float f) {
    scene s = scene::make(2, 1);
    s.rho = {{1.0f}};
    s.tau = {{0.0f}};
    s.darea = {0.4f, 0.4f, 0.0f, 0.0f};
    s.see(1, 1, 2, 1, 900);
    s.f = f;
    return s;
  };
  std::vector<double> plain;
  for (const float f : {1.0f, 1.5f, 1.9f}) {
    workdir wd;
    leaves(f).write();
    const auto r = run_fluxeq(bin, "");
    EXPECT_EQ(r.status, 0) << f << r.out;
    EXPECT_EQ(r.err, "Solving done.\n") << f;
    const std::vector<double> x = numbers_of("radflux.dat");
    if (plain.empty()) plain = x;
    ASSERT_EQ(x.size(), plain.size()) << f;
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], plain[i], 1e-4) << f << " number " << i;
  }
  workdir wd;
  leaves(2.5f).write();
  const auto r = run_fluxeq(bin, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "ref.in: the relaxation factor 2.5 in record 5 is out of range (above 0 and below 2): relaxed "
            "Gauss-Seidel sweeps cannot converge outside it (1: plain sweeps)\n");
}

// Every file of the working directory but the run's own console captures, with its bytes.
std::map<std::string, std::string> directory_files() {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name != "stdout.txt" && name != "stderr.txt") files[name] = fixture::slurp(name);
  }
  return files;
}

// Rewrites the records of a text file through change.
void edit_records(const std::string& name, const std::function<void(std::vector<std::string>&)>& change) {
  std::vector<std::string> recs = records(name);
  change(recs);
  std::string text;
  for (const std::string& r : recs) text += r + "\n";
  fixture::put(name, text);
}

// Each record of "fd.dat", "pint.dat", "darea.dat", "emis.dat" and
// "vfnum.dat" holds the facet of its position (and in "fd.dat" its polygon),
// with blank records only after the 2N facet records; "vfsc.dat" holds the
// counts of every polygon on record 1 and nothing after it; every record of
// these files and of "pnorm.dat" and "pcenter.dat" holds exactly the values
// of its layout; "fd.dat" and "pint.dat" hold one pixel total per facet;
// "pnorm.dat" and "pcenter.dat" count the polygons of the scene: a record
// doubled, missing, exchanged or altered stops the run naming the file, the
// record and the run that writes the file, before any file changes.
TEST(FluxeqRun, RecordsOfTheFacetFilesHoldTheirFacet) {
  struct tcase {
    const char* file;
    std::function<void(std::vector<std::string>&)> change;
    std::string what;      // the middle of the message
    std::string err = {};  // the whole message, where it has another form
  };
  auto doubled = [](std::size_t r) {
    return [r](std::vector<std::string>& v) { v.insert(v.begin() + long(r), v[r - 1]); };
  };
  auto missing = [](std::size_t r) {
    return [r](std::vector<std::string>& v) { v.erase(v.begin() + long(r - 1)); };
  };
  // records r and r + 1 exchanged, each keeping its facet number
  auto exchanged = [](std::size_t r) {
    return [r](std::vector<std::string>& v) { std::swap(v.at(r - 1), v.at(r)); };
  };
  // facet 4 (record r) numbered 5
  auto renumbered = [](std::size_t r) {
    return [r](std::vector<std::string>& v) {
      std::string& rec = v.at(r - 1);
      rec.replace(rec.find('4'), 1, "5");
    };
  };
  // the last word of record r (the polygon column of "fd.dat") replaced
  auto last_word = [](std::size_t r, const char* word) {
    return [r, word](std::vector<std::string>& v) {
      std::string& rec = v.at(r - 1);
      rec.replace(rec.find_last_of(' ') + 1, std::string::npos, word);
    };
  };
  // the first "from" of record r replaced by "to"
  auto replaced = [](std::size_t r, const char* from, const char* to) {
    return [r, from, to](std::vector<std::string>& v) {
      std::string& rec = v.at(r - 1);
      rec.replace(rec.find(from), std::string(from).size(), to);
    };
  };
  const std::string after = "holds values after the records of the 6 facets";
  const std::string smaller = "holds the polygon count 2 where poly.in record 3 holds 3: ";
  const std::string spec =
      "the file is damaged or belongs to another run; run scanopy spec -size N again (N the resolution of "
      "the view factors, with inf for the endless scene)\n";
  const tcase cases[] = {
      {"fd.dat", doubled(6), "record 7 holds facet 2 where facet 3 belongs"},
      {"fd.dat", missing(6), "record 6 holds facet 3 where facet 2 belongs"},
      {"fd.dat", renumbered(8), "record 8 holds facet 5 where facet 4 belongs"},
      {"fd.dat", last_word(6, "1"), "record 6 holds polygon 1 where polygon 2 belongs"},
      {"fd.dat", last_word(8, "4"), "record 8 holds polygon 4 where polygon 1 belongs"},
      {"fd.dat", doubled(10), "record 11 " + after},
      {"pint.dat", doubled(9), "record 10 holds facet 5 where facet 6 belongs"},
      {"pint.dat", missing(5), "record 5 holds facet 2 where facet 1 belongs"},
      {"pint.dat", renumbered(8), "record 8 holds facet 5 where facet 4 belongs"},
      {"pint.dat", doubled(10), "record 11 " + after},
      {"darea.dat", doubled(5), "record 6 holds facet 1 where facet 2 belongs"},
      {"darea.dat", missing(9), "record 9 holds facet 6 where facet 5 belongs"},
      {"darea.dat", renumbered(8), "record 8 holds facet 5 where facet 4 belongs"},
      {"darea.dat", doubled(10), "record 11 " + after},
      {"emis.dat", exchanged(5), "record 5 holds facet 2 where facet 1 belongs"},
      {"emis.dat", doubled(6), "record 7 holds facet 2 where facet 3 belongs"},
      {"emis.dat", missing(5), "record 5 holds facet 2 where facet 1 belongs"},
      {"emis.dat", renumbered(8), "record 8 holds facet 5 where facet 4 belongs"},
      {"emis.dat", doubled(10), "record 11 " + after},
      {"vfnum.dat", exchanged(3), "record 3 holds facet 4 where facet 3 belongs"},
      {"vfnum.dat", doubled(2), "record 3 holds facet 2 where facet 3 belongs"},
      {"vfnum.dat", missing(1), "record 1 holds facet 2 where facet 1 belongs"},
      {"vfnum.dat", renumbered(4), "record 4 holds facet 5 where facet 4 belongs"},
      {"vfnum.dat", doubled(6), "record 7 " + after},
      {"vfsc.dat", doubled(1), "record 2 holds values after the self-view counts of record 1"},
      {"vfsc.dat", missing(1), "record 1 holds 0 self-view counts for the 3 polygons of poly.in"},
      {"vfsc.dat", [](std::vector<std::string>& v) { v[0] += " 7"; },
       "record 1 holds more than 3 self-view counts for the 3 polygons of poly.in"},
      {"vfsc.dat", [](std::vector<std::string>& v) { v[0] = " 1 2"; },
       "record 1 holds 2 self-view counts for the 3 polygons of poly.in"},
      // a blank inside a number, a value missing
      {"fd.dat", replaced(6, "1000", "10 00"),
       "record 6 holds more than the 4 values of its layout (\"2\" follows)"},
      {"fd.dat", last_word(6, ""), "record 6 holds 3 of the 4 values of its layout"},
      {"fd.dat", replaced(2, "3", "3 3"),
       "record 2 holds more than the 1 value of its layout (\"3\" follows)"},
      {"pint.dat", replaced(5, "1000", "10 00"),
       "record 5 holds more than the 2 values of its layout (\"00\" follows)"},
      {"darea.dat", [](std::vector<std::string>& v) { v.at(4) += " 7"; },
       "record 5 holds more than the 7 values of its layout (\"7\" follows)"},
      {"darea.dat", last_word(6, ""), "record 6 holds 6 of the 7 values of its layout"},
      {"emis.dat", replaced(5, "20", "2 0"),
       "record 5 holds more than the 5 values of its layout (\"10\" follows)"},
      {"vfnum.dat", [](std::vector<std::string>& v) { v.at(0) += " 9"; },
       "record 1 holds more than the 4 values of its layout (\"9\" follows)"},
      {"pcenter.dat", [](std::vector<std::string>& v) { v.at(1) += " 5"; }, "",
       "pcenter.dat record 2 holds more than the 3 values of its layout (\"5\" follows): " + spec},
      {"pnorm.dat", last_word(3, ""), "",
       "pnorm.dat record 3 holds 2 of the 3 values of its layout: " + spec},
      // the normals and centres of a smaller scene
      {"pcenter.dat",
       [](std::vector<std::string>& v) {
         v.resize(3);
         v[0] = "2";
       },
       "", "wrong polygons in pcenter.dat\npcenter.dat record 1 " + smaller + spec},
      {"pnorm.dat", [](std::vector<std::string>& v) { v[0] = "2"; }, "",
       "wrong polygons in pnorm.dat\npnorm.dat record 1 " + smaller + spec},
      // the pixel totals of one facet in the two files
      {"pint.dat", replaced(7, "1000", "999"), "",
       "fd.dat record 7 holds the pixel total 1000 of facet 3, pint.dat record 7 holds 999: the files are "
       "damaged or belong to different view-factor runs; run scanopy -size N again (N the resolution of the "
       "chain, with inf for the endless scene, or the split runs gathered by tools/gather-split), then "
       "tabjoin again\n"},
  };
  // in a directory without a record of the runs: N for the resolution
  const std::string vf_again =
      "scanopy -size N again (N the resolution of the chain, with inf for the endless scene, or the split "
      "runs "
      "gathered by tools/gather-split)";
  const std::map<std::string, std::string> remedies = {
      {"darea.dat",
       "run scanopy spec -size N again (N the resolution of the view factors, with inf for the endless "
       "scene)"},
      {"emis.dat", "run scanopy emis again"},
      {"vfnum.dat", "run " + vf_again + ", then tabjoin again"},
  };
  // the facets of each polygon emit their own values
  auto with_emission = [] {
    scene s = small_scene();
    s.isc = {1, 2, 3};
    for (int k = 0; k < 2 * s.n; ++k) {
      s.elit.push_back({0.0f, 20.0f + float(k % s.n)});
      s.emis.push_back({0.0f, 10.0f + float(k % s.n)});
    }
    return s;
  };
  namespace fs = std::filesystem;
  for (const tcase& c : cases) {
    workdir wd;
    with_emission().write();
    fixture::put("pint.dat", "pint\n3\nfacet\npix\n1 1000\n2 1000\n3 1000\n4 1000\n5 1000\n6 1000\n");
    for (const char* f : products) fixture::put(f, "an earlier run\r\n");
    edit_records(c.file, c.change);
    // every file of one age: no file is older than its sources
    const auto now = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    for (const auto& e : fs::directory_iterator(".")) fs::last_write_time(e.path(), now);
    const auto before = directory_files();
    const auto r = run_fluxeq(bin, "");
    const auto named = remedies.find(c.file);
    const std::string remedy =
        named != remedies.end() ? named->second : "run " + vf_again + ", then tabjoin again";
    EXPECT_EQ(r.status, 1) << c.file << ": " << c.what << "\n" << r.err;
    if (c.err.empty())
      EXPECT_EQ(r.err, std::string(c.file) + " " + c.what +
                           ": the file is damaged or belongs to another run; " + remedy + "\n");
    else
      EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(directory_files() == before) << c.file << ": " << c.what;
  }
  // the files as the fixture writes them pass
  workdir wd;
  with_emission().write();
  const auto r = run_fluxeq(bin, "");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(FluxeqRun, MessagesShowTokenBytesEscaped) {
  workdir wd;
  small_scene().write();
  const char fd[] = "fd\n3\x07\0\nfacet\nsky\n";
  // a damaged record, not a later view-factor run: the file keeps its time
  const auto time = std::filesystem::last_write_time("fd.dat");
  fixture::put("fd.dat", std::string(fd, sizeof fd - 1));
  std::filesystem::last_write_time("fd.dat", time);
  const auto r = run_fluxeq(bin, "");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(
      r.err,
      "? Error reading file \"fd.dat\", record 2: cannot read integer from \"3\\x07\\x00\"\n"
      "? fd.dat is damaged or belongs to another run: run scanopy -size N again (N the resolution of the "
      "chain, with inf for the endless scene, or the split runs gathered by tools/gather-split), then "
      "tabjoin again\n");
}

TEST(FluxeqRun, MemoryLine) {
  // N = 1000, 3 bands, 2 categories: 16,081,048 bytes, printed as 15 MB before any input is read
  workdir wd;
  fixture::put("poly.in", "10.0\n10.0\n1000\n");
  fixture::put("optics.in", "2 3 1.0\n");
  const auto r = run_fluxeq(bin, "");
  EXPECT_NE(r.out.find("   >>will use memory 15  MB\n"), std::string::npos) << r.out;
}

}  // namespace
