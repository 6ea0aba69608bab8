// The alternative reflectance routines on scenes prepared as a reflectance
// run prepares them: the chain runs as processes in a scratch directory, then
// the run sequence of "scanopy bidir" up to the whole-scene driver's sun
// picture runs in process, and the routine that no mode word reaches takes
// over from there.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "legacy/crown_sunlit_shares.hpp"
#include "legacy/gap_object_loop.hpp"
#include "reflectance_state.hpp"
#include "state/shared_state.hpp"
#include "support/scratch.hpp"

namespace {

using namespace reflectance_e2e;

// The records of a text file split into numbers, from record `first` (0-based)
// on; records without a leading number are left out.
std::vector<std::vector<double>> numbers(const std::string& text, std::size_t first) {
  std::vector<std::vector<double>> out;
  std::istringstream in(text);
  std::size_t i = 0;
  for (std::string line; std::getline(in, line); ++i) {
    if (i < first) continue;
    std::istringstream rec(line);
    std::vector<double> v;
    for (double x; rec >> x;) v.push_back(x);
    if (!v.empty()) out.push_back(v);
  }
  return out;
}

// A horizontal quad x0..x1 by y0..y1 at height z, facing up, with the
// optics of two bands "r1 t1 r2 t2" (which decide its category) and, for a
// leaf layer, its leaf area index, layer height (m) and leaf size (cm).
std::string quad(float x0, float x1, float y0, float y1, float z, const std::string& optics,
                 float plai = 0.0f, float ph = 0.0f, float plsize = 0.0f) {
  std::ostringstream o;
  o << "4 1 " << optics << " 0.0 0.0 " << plai << " 1 1.0 " << ph << " " << plsize << " 0.0\n"
    << x0 << " " << y0 << " " << z << "\n"
    << x1 << " " << y0 << " " << z << "\n"
    << x1 << " " << y1 << " " << z << "\n"
    << x0 << " " << y1 << " " << z << "\n";
  return o.str();
}

const std::string soil_optics = "0.10 0.0 0.25 0.0";

class GapRoutines : public support::scratch_dir_test {};

// A flat Lambertian soil in full sun under unit irradiance: the gap-object
// loop's scene BRF is the soil's reflectance in every band, but for the
// border pixels.
TEST_F(GapRoutines, SoilInFullSunGivesItsReflectance) {
  put("poly.in", "10\n10\n2\n" + quad(0, 5, 0, 10, 0, soil_optics) + quad(5, 10, 0, 10, 0, soil_optics));
  put("optics.in", "1 2 1.0\nwavelengths 660 860\nsoil\n0.10 0.25\n0.00 0.00\n");
  put("optics.cat", "1 2 1.0\nreference_optics\nsoil\n0.10 0.25\n0.00 0.00\n");
  put("leaf_lad.in", "1 18 1.0\nleaf_angle_distributions\nsoil\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
  // sun at 30 degrees, 40 sky directions, unit irradiance in both bands
  put("ref.in", "30.0 120.0\n40\n0.2 0.3\n1.0 1.0\n1.0\n0.0001 200\n0.0\n0.0\n0.0\n0\n1.5\n10.0\n");
  ASSERT_EQ(program("scanopy", "-size 100"), 0) << slurp("scanopy.err");
  ASSERT_EQ(program("scanopy", "spec -size 100"), 0) << slurp("scanopy.err");
  ASSERT_EQ(program("tabjoin", ""), 0) << slurp("tabjoin.err");
  ASSERT_EQ(program("fluxeq", ""), 0) << slurp("fluxeq.err");
  put("viewbidir.dat", " 0.5 0.0 m\r\n 3\r\n 0 0\r\n 20 90\r\n 40 300\r\n");

  reflectance_state st({"bidir", "-size", "100"});
  const support::outcome o = support::run([&] { legacy::gap_alldir(st.s, st.args); });
  ASSERT_FALSE(o.end) << o.end->message;
  const auto brf = numbers(slurp("BRF.dat"), 2);
  ASSERT_EQ(brf.size(), 3u);
  for (const auto& row : brf) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_NEAR(row[2], 0.10, 0.10 * 0.02) << row[0];
    EXPECT_NEAR(row[3], 0.25, 0.25 * 0.02) << row[0];
  }
  // the soil's pixels nearly all sunlit
  const auto fari = numbers(slurp("fari01.dat"), 2);
  ASSERT_EQ(fari.size(), 3u);
  for (const auto& row : fari) EXPECT_GT(row[2] / (row[2] + row[3]), 0.98) << row[0];
}

// Textured crowns (two texture discs each, horizontal leaves), the sun at
// 45 degrees toward +x: crown 2 lies in the shadow of a crown of three dense
// layers (4 to 6) standing higher toward the sun, crown 3 in full sun. The
// solar-direct run runs first (as a process), then gap_sunlit in process.
class TexturedCrowns : public GapRoutines {
 protected:
  static constexpr std::int32_t n = 6;
  // View directions: nadir, toward the sun, 30 degrees from the other side.
  static constexpr std::int32_t nadir = 1, toward_sun = 2, away = 3;

  // The scene's input files.
  void SetUp() override {
    GapRoutines::SetUp();
    const std::string crown = "0.07 0.06 0.42 0.40";
    std::string poly = quad(-1, 9, -1, 3, 0, soil_optics);
    poly += quad(0, 2, 0, 2, 1, crown, 0.5f, 0.2f, 10.0f);
    poly += quad(6, 8, 0, 2, 1, crown, 0.2f, 0.2f, 10.0f);
    // the shadow of each layer at height z falls on crown 2 at height 1
    for (const float z : {3.0f, 3.3f, 3.6f}) poly += quad(z - 1, z + 1, 0, 2, z, crown, 0.85f, 0.2f, 10.0f);
    put("poly.in", "10\n4\n6\n" + poly);
    const std::string optics = "\nsoil\n0.10 0.25\n0.00 0.00\ncrown\n0.07 0.42\n0.06 0.40\n";
    put("optics.in", "2 2 1.0\nwavelengths 660 860" + optics);
    put("optics.cat", "2 2 1.0\nreference_optics" + optics);
    put("leaf_lad.in",
        "2 18 1.0\nleaf_angle_distributions\nsoil\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
        "crown\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n");
    // blocks in the order of "optics.in": none for the soil, two discs of 0.5 m for the crowns
    put("texture.in", "2\nsoil\n0 2.0 2.0\ncrown\n2 2.0 2.0\n0.5 1.0 0.5\n1.5 1.0 0.5\n");
    put("ref.in", "45.0 0.0\n40\n0.2 0.3\n1.0 1.0\n1.0\n0.0001 200\n0.0\n0.0\n0.0\n0\n1.5\n10.0\n");
    put("viewbidir.dat", " 0.5 0.0 m\r\n 3\r\n 0 0\r\n 45 0\r\n 30 180\r\n");
  }

  // The solar-direct run with the option words, then gap_sunlit; false when either stopped.
  bool shares(const std::string& option, const std::string& size = "600") {
    EXPECT_EQ(program("scanopy", "spec " + option + " -size " + size), 0) << slurp("scanopy.err");
    // lit fraction of polygon k: the lit shares of its two facets in "darea.dat"
    const auto darea = numbers(slurp("darea.dat"), 4);
    EXPECT_EQ(darea.size(), 2u * n);
    if (darea.size() != 2u * n) return false;
    for (std::int32_t k = 1; k <= n; ++k)
      lit[static_cast<std::size_t>(k)] = darea[k - 1][2] + darea[n + k - 1][2];
    std::vector<std::string> words{"bidir", "-size", size};
    if (!option.empty()) words.push_back(option);
    st = std::make_unique<reflectance_state>(words);
    return sunlit();
  }
  // gap_sunlit on the prepared state (after a fresh sun picture).
  bool sunlit() {
    st->sun_picture();
    const support::outcome o = support::run([&] { legacy::gap_sunlit(st->s, st->args); });
    EXPECT_FALSE(o.end) << o.end->message;
    return !o.end;
  }
  float share(std::int32_t k, std::int32_t d) const { return st->s.fhetsunlit(k, d); }

  std::array<double, n + 1> lit{};
  std::unique_ptr<reflectance_state> st;
};

// Crowns drawn as sub-leaves keep the verdict of their pixels, which
// "subdarea.dat" does not change: near 1 toward the sun for every crown
// (whatever the viewer sees there, the sun sees; the hot spot), and at nadir
// no less than the solar-direct lit fraction, the mean over all the
// sub-leaves: the viewer sees the upper sub-leaves of a layer, which the sun
// reaches more often. The sparse crowns 2 and 3 (leaf area index 0.5 and
// 0.2) are within 0.1 of it; the layers of 0.85 shade themselves more. A
// layer of horizontal leaves in full sun has the lit fraction of Beer's law,
// (1 - exp(-L)) / L: 0.906 for crown 3, 0.673 for crown 6, the top layer.
TEST_F(TexturedCrowns, SubleafCrownsKeepThePixelVerdict) {
  ASSERT_TRUE(shares(""));
  EXPECT_GT(lit[3], 0.85);
  EXPECT_LT(lit[2], 0.15);
  EXPECT_NEAR(lit[3], (1.0 - std::exp(-0.2)) / 0.2, 0.03);
  EXPECT_NEAR(lit[6], (1.0 - std::exp(-0.85)) / 0.85, 0.03);
  EXPECT_EQ(share(1, nadir), 0.0f);  // the soil is no crown
  std::array<std::array<float, 4>, n + 1> with_table{};
  for (std::int32_t k = 2; k <= n; ++k) {
    EXPECT_GT(share(k, toward_sun), 0.95) << k;
    EXPECT_GT(share(k, nadir), lit[k] - 0.02) << k;
    if (k <= 3) {
      EXPECT_NEAR(share(k, nadir), lit[k], 0.1) << k;
    }
    for (std::int32_t d : {nadir, toward_sun, away}) with_table[k][d] = share(k, d);
  }
  EXPECT_LT(share(2, nadir), 0.15);

  std::filesystem::remove("subdarea.dat");
  ASSERT_TRUE(sunlit());
  for (std::int32_t k = 2; k <= n; ++k)
    for (std::int32_t d : {nadir, toward_sun, away})
      EXPECT_EQ(share(k, d), with_table[k][d]) << k << " " << d;
}

// With "gapall" the crowns are random points, which no element map
// follows: their pixels count shaded, and only the sub-leaf split gives
// their shares, then within 0.02 of the lit fraction.
TEST_F(TexturedCrowns, PointCrownsTakeTheirSharesFromTheSubleafSplit) {
  ASSERT_TRUE(shares("gapall"));
  EXPECT_GT(lit[3], 0.85);
  EXPECT_LT(lit[2], 0.15);
  for (std::int32_t d : {nadir, toward_sun, away})
    for (std::int32_t k = 2; k <= n; ++k) EXPECT_NEAR(share(k, d), lit[k], 0.02) << k << " " << d;

  std::filesystem::remove("subdarea.dat");
  ASSERT_TRUE(sunlit());
  for (std::int32_t d : {nadir, toward_sun, away})
    for (std::int32_t k = 1; k <= n; ++k) EXPECT_EQ(share(k, d), 0.0f) << k << " " << d;
}

// Six discs per crown at a low resolution: the textured solar-direct run
// writes nine cell values per disc (54) for a crown drawn as points, more
// than the sub-leaf rows of the run; gap_sunlit reads them all and splits
// the crowns by them, within 0.03 of the lit fraction.
TEST_F(TexturedCrowns, PointCrownsOfSixDiscs) {
  put("texture.in",
      "2\nsoil\n0 2.0 2.0\ncrown\n6 2.0 2.0\n0.35 0.5 0.3\n1.0 0.5 0.3\n1.65 0.5 0.3\n0.35 1.5 0.3\n"
      "1.0 1.5 0.3\n1.65 1.5 0.3\n");
  ASSERT_TRUE(shares("gapall", "200"));
  EXPECT_GT(lit[3], 0.85);
  EXPECT_LT(lit[2], 0.15);
  ASSERT_LT(st->s.nmaxnumleaf, 54);
  // the solar-direct run counted the cells beyond the sub-leaf rows too: crown
  // 3 in full sun has lit cells among them
  const auto sub = numbers(slurp("subdarea.dat"), 0);
  bool found = false;
  for (std::size_t i = 0; i + 1 < sub.size(); ++i) {
    if (sub[i].size() != 2 || sub[i][0] != 3) continue;
    found = true;
    ASSERT_EQ(sub[i][1], 54);
    ASSERT_EQ(sub[i + 1].size(), 55u);
    double beyond = 0;
    for (std::size_t j = static_cast<std::size_t>(st->s.nmaxnumleaf) + 1; j <= 54; ++j)
      beyond += sub[i + 1][j];
    EXPECT_GT(beyond, 0.5);
  }
  EXPECT_TRUE(found);
  for (std::int32_t d : {nadir, toward_sun, away})
    for (std::int32_t k = 2; k <= n; ++k) EXPECT_NEAR(share(k, d), lit[k], 0.03) << k << " " << d;
}

}  // namespace
