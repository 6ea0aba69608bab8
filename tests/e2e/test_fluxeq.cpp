// Whole fluxeq runs in temporary working directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../solver/scene_fixture.hpp"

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
  workdir wd;
  scene s = small_scene();
  s.zen = 60.0f;
  s.write();
  const auto r = run_fluxeq(bin, "-sza 30 skip");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("     >> zen done from command line\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  >>sun(3) = 0.49999997 0 0.86602545\n"), std::string::npos) << r.out;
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
    const char* err;
  };
  const tcase cases[] = {
      {"total irradiance 3e38 in band 2", [](scene& s) { s.radtot = {1.0f, 3e38f}; },
       "band 2: results not finite (NaN or Inf)\n"},
      {"total irradiance 3e38 in both bands", [](scene& s) { s.radtot = {3e38f, 3e38f}; },
       "bands 1, 2: results not finite (NaN or Inf)\n"},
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
  // finite bands keep their warnings and the normal end
  workdir wd;
  scene s = small_scene();
  s.maxiter = 1;
  s.write();
  const auto r = run_fluxeq(bin, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  >>still not coverge, quit band 1 !"), std::string::npos) << r.out;
}

// A run that ends with an error in its output pass leaves no product file:
// those of an earlier run are gone, its own never appear.
TEST(FluxeqRun, FailedOutputPassLeavesNoProductFile) {
  workdir wd;
  scene s = small_scene();
  s.maxiter = 0;  // no sweep reads the table; the output pass is the first walk
  s.write();
  for (const char* f : products) fixture::put(f, "an earlier run\r\n");
  // the merged table holds one entry more than "vfnum.dat" counts
  for (const char* t : {"table1.000", "table2.000"}) {
    const std::string bytes = fixture::slurp(t);
    fixture::put(t, bytes + bytes.substr(0, 4));
  }
  const auto r = run_fluxeq(bin, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "logic error (irem)\n");
  for (const char* f : products)
    EXPECT_EQ(std::filesystem::exists(f), std::string(f) == "vfsum.dat") << f;  // "vfsum.dat": not this run's
  EXPECT_TRUE(working_files().empty());
}

TEST(FluxeqRun, MessagesShowTokenBytesEscaped) {
  workdir wd;
  small_scene().write();
  const char fd[] = "fd\n3\x07\0\nfacet\nsky\n";
  fixture::put("fd.dat", std::string(fd, sizeof fd - 1));
  const auto r = run_fluxeq(bin, "");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "? Error reading file \"fd.dat\", record 2: cannot read integer from \"3\\x07\\x00\"\n");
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
