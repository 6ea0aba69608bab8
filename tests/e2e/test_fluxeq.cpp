// Whole fluxeq runs in temporary working directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST(FluxeqRun, MemoryLine) {
  // N = 1000, 3 bands, 2 categories: 16,081,048 bytes, printed as 15 MB before any input is read
  workdir wd;
  fixture::put("poly.in", "10.0\n10.0\n1000\n");
  fixture::put("optics.in", "2 3 1.0\n");
  const auto r = run_fluxeq(bin, "");
  EXPECT_NE(r.out.find("   >>will use memory 15  MB\n"), std::string::npos) << r.out;
}

}  // namespace
