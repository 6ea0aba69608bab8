#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/scratch.hpp"
#include "viewfactors/hemisphere.hpp"

namespace {

using support::outcome;
using support::run;

constexpr double pi = 3.14159274101257324;  // the makers' pi, 3.1415927 in single precision

struct dirlist {
  std::vector<float> zen, azi;
  explicit dirlist(std::int32_t maxdir = 2000) : zen(maxdir + 1, -1.0f), azi(maxdir + 1, -1.0f) {}
};

// ---------------------------------------------------------------- equal solid angle

TEST(Tiles, SmallCountsAreThePolarCap) {
  struct {
    std::int32_t n;
    double zenith;
    bool cap_line;
  } cases[] = {
      {1, 0.0, false},  // one direction: the zenith
      {2, pi / 4, true},
      {6, pi / 4, true},  // the whole hemisphere is the cap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    dirlist d;
    const outcome o = run([&] { hemi::tiles(c.n, d.zen, d.azi, 2000); });
    ASSERT_FALSE(o.end);
    for (std::int32_t i = 1; i <= c.n; ++i) {
      EXPECT_FLOAT_EQ(d.zen[i], static_cast<float>(c.zenith)) << i;
      // azimuth k 2 pi / n at position n - k
      EXPECT_FLOAT_EQ(d.azi[c.n - i + 1], static_cast<float>(2.0 * pi * (i - 1) / c.n)) << i;
    }
    EXPECT_EQ(d.zen[c.n + 1], -1.0f);  // nothing beyond the count
    EXPECT_EQ(o.out.find("cap is divided into") != std::string::npos, c.cap_line) << o.out;
    EXPECT_EQ(o.out.find("will compute"), 1u);
  }
  // n = 6: positions 6 down to 1 hold azimuths 0, pi/3, ..., 5 pi/3
  dirlist d;
  run([&] { hemi::tiles(6, d.zen, d.azi, 2000); });
  EXPECT_FLOAT_EQ(d.azi[6], 0.0f);
  EXPECT_FLOAT_EQ(d.azi[5], static_cast<float>(pi / 3));
  EXPECT_FLOAT_EQ(d.azi[1], static_cast<float>(5 * pi / 3));
}

TEST(Tiles, EveryCountUpToTheCapacityDividesTheHemisphere) {
  for (std::int32_t n = 1; n <= 2000; ++n) {
    dirlist d;
    const outcome o = run([&] { hemi::tiles(n, d.zen, d.azi, 2000); });
    ASSERT_FALSE(o.end) << n << ": " << o.end->message;
    // rings: zeniths ascend with the position, every ring equally spaced
    // in azimuth from 0 at its last position
    std::int32_t first = 1;
    while (first <= n) {
      std::int32_t last = first;
      while (last < n && d.zen[last + 1] == d.zen[first]) ++last;
      const std::int32_t nd = last - first + 1;
      ASSERT_TRUE(last == n || d.zen[last + 1] > d.zen[first]) << n << " at " << last;
      for (std::int32_t k = 0; k < nd; ++k)
        ASSERT_FLOAT_EQ(d.azi[last - k], static_cast<float>(2.0 * pi * k / nd)) << n << " ring at " << first;
      ASSERT_GE(d.zen[first], 0.0f);
      ASSERT_LT(d.zen[first], static_cast<float>(pi / 2));
      first = last + 1;
    }
  }
}

TEST(Tiles, RingsHoldEqualSolidAngles) {
  // Rebuild the ring edges from the horizon up (each middle zenith is the
  // mean of its edges): the cap above every upper edge holds exactly the
  // directions before that ring.
  for (std::int32_t n : {7, 100, 2000}) {
    SCOPED_TRACE(n);
    dirlist d;
    run([&] { hemi::tiles(n, d.zen, d.azi, 2000); });
    const double omega = 2 * pi / n;
    double lower = pi / 2;
    std::int32_t last = n;
    std::int32_t rings = 0;
    while (last >= 1) {
      std::int32_t first = last;
      while (first > 1 && d.zen[first - 1] == d.zen[last]) --first;
      if (first == 1) break;  // the cap: its upper edge is the zenith
      const double upper = 2.0 * d.zen[last] - lower;
      EXPECT_NEAR(2 * pi * (1 - std::cos(upper)) / omega, first - 1, 1e-3) << "ring ending at " << last;
      lower = upper;
      last = first - 1;
      ++rings;
    }
    EXPECT_GT(rings, 0);
  }
}

TEST(Tiles, CountsAboveTheCapacityStop) {
  dirlist d(2000);
  const outcome o = run([&] { hemi::tiles(2001, d.zen, d.azi, 2000); });
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->message, "number of dir. too large");
  EXPECT_EQ(o.end->status, 1);
  dirlist e(2000);
  EXPECT_FALSE(run([&] { hemi::tiles(2000, e.zen, e.azi, 2000); }).end);
  // the same check alone, which the runs make before they remove an earlier
  // run's files (every count up to the capacity divides, as tested above)
  const outcome alone = run([&] { hemi::check_count(501, 500); });
  ASSERT_TRUE(alone.end);
  EXPECT_EQ(alone.end->message, "number of dir. too large");
  EXPECT_FALSE(run([&] { hemi::check_count(500, 500); }).end);
}

// ---------------------------------------------------------------- grid around the sun

TEST(TilesNew, GridOfZenithsAndAzimuthsAroundTheSun) {
  struct {
    std::int32_t poc;
    std::int32_t added;
    std::int32_t nadd;
  } cases[] = {{3, 49, 3}, {2, 25, 2}, {1, 15, 3}};
  const float step = static_cast<float>(pi / 180);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.poc);
    dirlist d;
    std::int32_t n = 4;  // appended after the first four positions
    const outcome o = run([&] { hemi::tilesnew(n, c.poc, 0.5f, 1.0f, d.zen, d.azi, 2000); });
    ASSERT_FALSE(o.end);
    EXPECT_EQ(n, 4 + c.added);
    EXPECT_EQ(d.zen[4], -1.0f);
    EXPECT_NE(o.out.find(std::to_string(c.added) + " directions added!"), std::string::npos) << o.out;
    // azimuth loop outside, zenith inside
    std::int32_t pos = 5;
    for (std::int32_t i = -(c.poc + c.nadd); i <= c.poc + c.nadd; i += 2) {
      for (std::int32_t j = -c.poc; j <= c.poc; ++j, ++pos) {
        EXPECT_FLOAT_EQ(d.zen[pos], 0.5f + j * step) << pos;
        EXPECT_FLOAT_EQ(d.azi[pos], 1.0f + i * step) << pos;
      }
    }
  }
}

TEST(TilesNew, ZenithsBelowZeroAreMirroredAndNegativeAzimuthsRaised) {
  dirlist d;
  std::int32_t n = 0;
  const float deg = static_cast<float>(pi / 180);
  run([&] { hemi::tilesnew(n, 3, deg, 0.0f, d.zen, d.azi, 2000); });
  ASSERT_EQ(n, 49);
  // first azimuth column: i = -6, j = -3 gives zenith -2 degrees
  EXPECT_NEAR(d.zen[1], 2 * deg, 1e-6);
  EXPECT_NEAR(d.azi[1], -6 * deg + pi, 1e-6);
  // j = 0 of the same column: zenith 1 degree, azimuth -6 degrees raised by a full turn
  EXPECT_NEAR(d.zen[4], deg, 1e-6);
  EXPECT_NEAR(d.azi[4], 2 * pi - 6 * deg, 1e-5);
}

TEST(TilesNew, GridThatWouldPassTheCapacityStopsBeforeStoring) {
  dirlist d(60);
  std::int32_t n = 12;
  const outcome o = run([&] { hemi::tilesnew(n, 3, 0.5f, 0.5f, d.zen, d.azi, 60); });
  ASSERT_TRUE(o.end);
  EXPECT_EQ(o.end->message, "number of dir. too large");
  EXPECT_EQ(d.zen[13], -1.0f);
  std::int32_t over = 61;
  EXPECT_TRUE(run([&] { hemi::tilesnew(over, 1, 0.5f, 0.5f, d.zen, d.azi, 60); }).end);
}

// ---------------------------------------------------------------- rings and lookup

TEST(Rings, IndexAndNearestDirectionOfATilesList) {
  for (std::int32_t n : {1, 6, 7, 100, 1000}) {
    SCOPED_TRACE(n);
    dirlist d;
    run([&] { hemi::tiles(n, d.zen, d.azi, 2000); });
    hemi::rings r;
    const outcome o = run([&] { r = hemi::dirang(n, d.zen); });
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(r.first[1], 1);
    EXPECT_EQ(r.first[r.count + 1], n + 1);
    EXPECT_NE(o.out.find(" directions have "), std::string::npos);
    EXPECT_NE(o.out.find(" different zeniths"), std::string::npos);
    for (std::int32_t k = 1; k <= r.count; ++k) {
      for (std::int32_t i = r.first[k]; i < r.first[k + 1]; ++i) ASSERT_EQ(d.zen[i], d.zen[r.first[k]]);
      if (k > 1) {
        ASSERT_GT(d.zen[r.first[k]], d.zen[r.first[k] - 1]);
      }
    }
    // every direction finds itself
    for (std::int32_t i = 1; i <= n; ++i) ASSERT_EQ(hemi::finddir(d.zen[i], d.azi[i], d.zen, r), i);
  }
}

TEST(Rings, NearestDirectionOfNearbyAngles) {
  dirlist d;
  run([&] { hemi::tiles(100, d.zen, d.azi, 2000); });
  hemi::rings r;
  run([&] { r = hemi::dirang(100, d.zen); });
  const float turn = static_cast<float>(2 * pi);
  // the horizon ring holds azimuth 0 at position 100: just below a full turn
  // and just above 0 both land there, as does a zenith beyond the last ring
  EXPECT_EQ(hemi::finddir(d.zen[100], turn - 0.001f, d.zen, r), 100);
  EXPECT_EQ(hemi::finddir(static_cast<float>(pi / 2), 0.001f, d.zen, r), 100);
  EXPECT_EQ(hemi::finddir(d.zen[100], -0.001f, d.zen, r), 100);
  // straight up: the cap
  EXPECT_LT(hemi::finddir(0.0f, 0.0f, d.zen, r), r.first[2]);
  // a small zenith offset keeps the ring, a small azimuth offset the step
  const std::int32_t k = r.count / 2;
  const std::int32_t i = r.first[k] + 1;
  EXPECT_EQ(hemi::finddir(d.zen[i] + 0.001f, d.azi[i] - 0.001f, d.zen, r), i);
  EXPECT_EQ(hemi::finddir(0.0f, 0.0f, d.zen, hemi::rings{}), 0);
}

}  // namespace
