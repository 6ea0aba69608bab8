#include "scene/scene_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "workdir.hpp"

namespace {

using testing_scene::read_file;
using testing_scene::run_end_of;
using testing_scene::workdir;
using testing_scene::write_file;

TEST(CategoryMap, IsWrittenInItsFixedLayout) {
  workdir wd;
  const std::vector<std::int32_t> idxcat{2, 1, 3};
  const std::vector<std::string> names{"bark", "leaf_upper1", "soil"};
  const std::vector<std::array<float, 3>> rho{{0.1f, 0.25f, 1.0f}, {0.08f, 0.45f, 0.5f}, {0.123456f, 0.0f, 0.0f}};
  const std::vector<std::array<float, 3>> tau{{0.0f, 0.0f, 0.0f}, {0.05f, 0.4f, 0.3f}, {0.0f, 0.0f, 0.0f}};
  const std::vector<std::int32_t> cats{3, 1, 2, 2};
  scenefiles::write_category_map("cat.rt", idxcat, names, rho, tau, 2, cats);
  EXPECT_EQ(read_file("cat.rt"),
            "  3  2  1  3\r\n"
            " 1  bark      0.1000  0.0000  0.2500  0.0000  \r\n"
            " 2  leaf_upper0.0800  0.0500  0.4500  0.4000  \r\n"
            " 3  soil      0.1235  0.0000  0.0000  0.0000  \r\n"
            " 4\r\n"
            " 3 1 2 2\r\n");

  // three compared bands
  scenefiles::write_category_map("cat.rt", std::vector<std::int32_t>{1}, std::vector<std::string>{"x"},
                                 std::vector<std::array<float, 3>>{{0.1f, 0.2f, 0.3f}},
                                 std::vector<std::array<float, 3>>{{0.4f, 0.5f, 0.6f}}, 3,
                                 std::vector<std::int32_t>{1});
  EXPECT_EQ(read_file("cat.rt"),
            "  1  1\r\n"
            " 1  x         0.1000  0.4000  0.2000  0.5000  0.3000  0.6000  \r\n"
            " 1\r\n"
            " 1\r\n");
}

TEST(OpticsFile, BlocksAreScaledByTheFactor) {
  workdir wd;
  write_file("optics.in",
             "2 3 0.5 rest\n"
             "'band list' 660 860\n -3000\n"
             "soil\n0.2 0.4, 0.6\n0 0 0\n"
             "leaf\n0.1 0.3 0.5\n0.1,0.2\n0.3\n");
  const scenefiles::optics_file f = scenefiles::read_optics("optics.in");
  EXPECT_EQ(f.head.mcat, 2);
  EXPECT_EQ(f.head.nb, 3);
  EXPECT_EQ(f.bands.label, "band list");
  EXPECT_EQ(f.bands.wl, (std::vector<float>{660.0f, 860.0f, -3000.0f}));
  ASSERT_EQ(f.blocks.size(), 2u);
  EXPECT_EQ(f.blocks[0].name, "soil");
  EXPECT_EQ(f.blocks[0].rho, (std::vector<float>{0.2f * 0.5f, 0.4f * 0.5f, 0.6f * 0.5f}));
  EXPECT_EQ(f.blocks[1].tau, (std::vector<float>{0.1f * 0.5f, 0.2f * 0.5f, 0.3f * 0.5f}));
}

// The solar bands (below 3000 nm) come first, then the thermal ones (3000
// nm or more, or negative): a solar band after a thermal one stops, naming
// it, the first thermal band and the record of the list, since the emission
// run takes each band by its own wavelength and the reflectance run ends its
// solar bands at the first thermal one.
TEST(OpticsFile, SolarBandsComeBeforeTheThermalOnes) {
  const std::string after = "optics.in: band ";
  const std::string remedy =
      ": list the solar bands (below 3000 nm) first, then the thermal ones (3000 nm or more, or negative for "
      "a broad band)";
  const struct {
    const char* bands;
    std::string message;  // empty: read
  } cases[] = {
      {"660 860", ""},
      {"660 860 -1", ""},
      {"660 860 10000 -1", ""},
      {"-1 10000", ""},
      {"2999.9 3000", ""},
      {"660 -1 860",
       after + "3 (860 nm) in record 2 is a solar band after the thermal band 2 (a broad band, -1)" + remedy},
      {"660 10000 860",
       after + "3 (860 nm) in record 2 is a solar band after the thermal band 2 (10000 nm)" + remedy},
      {"3000 2999.9",
       after + "2 (2999.9 nm) in record 2 is a solar band after the thermal band 1 (3000 nm)" + remedy},
      {"10000 -1 660 -2",
       after + "3 (660 nm) in record 2 is a solar band after the thermal band 1 (10000 nm)" + remedy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bands);
    const std::string bands(c.bands);
    const auto nb = static_cast<std::int32_t>(std::count(bands.begin(), bands.end(), ' ') + 1);
    textio::reader rd("optics.in", "1 " + std::to_string(nb) + " 1.0\nw " + bands + "\n");
    scenefiles::read_optics_head(rd);
    const fail::run_end e = run_end_of([&] { scenefiles::read_optics_bands(rd, nb); });
    if (c.message.empty()) {
      EXPECT_EQ(e.message, "returned");
    } else {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST(SceneFile, HeaderRecordsAreOneReadOfFourteenValues) {
  // a longer header reads like one of fourteen values
  textio::reader longer("poly.in", "4 1 .1 .2 .3 .4 .5 .6 0.5 2 1.5 2.5 3.5 4.5 99 98\n1 2 3\n");
  const scenefiles::poly_header h = scenefiles::read_poly_header(longer);
  EXPECT_EQ(h.nl, 4);
  EXPECT_EQ(h.ivis, 1);
  EXPECT_EQ(h.rho, (std::array<float, 3>{0.1f, 0.3f, 0.5f}));
  EXPECT_EQ(h.tau, (std::array<float, 3>{0.2f, 0.4f, 0.6f}));
  EXPECT_EQ(h.plai, 0.5f);
  EXPECT_EQ(h.ilad, 2);
  EXPECT_EQ(h.plthick, 4.5f);
  EXPECT_EQ(scenefiles::read_vertex(longer), (std::array<float, 3>{1.0f, 2.0f, 3.0f}));

  // a header of thirteen values takes its fourteenth from the first vertex record
  textio::reader shorter("poly.in", "3 1 0 0 0 0 0 0 0 0 0 0 0\n7 8 9\n1 1 1\n");
  EXPECT_EQ(scenefiles::read_poly_header(shorter).plthick, 7.0f);
  EXPECT_EQ(scenefiles::read_vertex(shorter), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));

  // ilad written with a decimal point cannot be read
  textio::reader real_ilad("poly.in", "3 1 0 0 0 0 0 0 0.3 1.0 0 0 0 0\n");
  EXPECT_EQ(run_end_of([&] { scenefiles::read_poly_header(real_ilad); }).status, 255);
}

TEST(RefFile, RecordsAreReadOneReadEach) {
  textio::reader rd("ref.in",
                    "30 120 extra\n-2\n0.2 0.3\n1000\n800\n1.1 9\n1e-4 200\n0.5\n3\n4\n1\n1.5\n10\n");
  const scenefiles::ref_sun sun = scenefiles::read_ref_sun(rd);
  EXPECT_EQ(sun.zen, 30.0f);
  EXPECT_EQ(sun.azim, 120.0f);
  EXPECT_EQ(sun.nn, -2);
  // the irradiances continue into the next record; every later value follows
  const scenefiles::ref_light l = scenefiles::read_ref_light(rd, 2);
  EXPECT_EQ(l.skyl, (std::vector<float>{0.2f, 0.3f}));
  EXPECT_EQ(l.radtot, (std::vector<float>{1000.0f, 800.0f}));
  EXPECT_EQ(l.f, 1.1f);
  EXPECT_EQ(l.eps, 1e-4f);
  EXPECT_EQ(l.xa, 0.5f);
  EXPECT_EQ(l.xb, 3.0f);
  EXPECT_EQ(l.xd, 4.0f);
  EXPECT_EQ(l.ispec, 1);
  EXPECT_EQ(l.rin, 1.5f);
  EXPECT_EQ(l.phong, 10.0f);
}

// Sky shares are fractions of the irradiance: 0 and 1 are read, anything
// outside them stops naming the band and the record (a share above 1 would
// make the direct part negative, one below 0 the diffuse part).
TEST(RefFile, SkySharesOutsideZeroToOneStop) {
  const struct {
    const char* shares;
    const char* message;  // empty: read
  } cases[] = {
      {"0 1", ""},
      {"0.2 1.5", "ref.in: the sky fraction of band 2 1.5 in record 3 is out of range (0 to 1)"},
      {"-0.1 0.3", "ref.in: the sky fraction of band 1 -0.1 in record 3 is out of range (0 to 1)"},
      {"0.2 1.0000001", "ref.in: the sky fraction of band 2 1.0000001 in record 3 is out of range (0 to 1)"},
      {"nan(1) 0.3", "ref.in: the sky fraction of band 1 nan in record 3 is out of range (0 to 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shares);
    textio::reader rd("ref.in", "30 120\n12\n" + std::string(c.shares) +
                                    "\n1000 800\n1.1\n1e-4\n0.5\n3\n4\n1\n1.5\n10\n");
    scenefiles::read_ref_sun(rd);
    const fail::run_end e = run_end_of([&] { scenefiles::read_ref_light(rd, 2); });
    if (*c.message == '\0') {
      EXPECT_EQ(e.message, "returned");
    } else {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.message, c.message);
    }
  }
}

}  // namespace
