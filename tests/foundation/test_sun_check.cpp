/*
 * Tests the chain's sun checks: reading the sun zenith and azimuth from record 3 of darea.dat,
 * comparing the stored sun with this run's sun, and bounding a sun zenith. Each call runs inside
 * refusal, whose returned message is empty when the call goes through and otherwise holds the text
 * the call stopped with.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "foundation/run_end.hpp"
#include "foundation/sun_check.hpp"
#include "foundation/textio.hpp"
#include "support/refusal.hpp"

namespace {

using support::refusal;

// Record 3 of "darea.dat" as the solar-direct run writes it, and records
// that hold no sun.
TEST(SunCheck, SunOfDarea) {
  // Each case gives the text of record 3, the angles it should yield and whether it holds a sun. A
  // record with no azimuth, one with a NaN zenith and an empty record are all refused.
  const struct {
    const char* record;
    float zen, azim;
    bool good;
  } cases[] = {
      {" sun zenith =    30.00000     ,azimuth =    120.0000     ", 30.0f, 120.0f, true},
      {" sun zenith = 0 ,azimuth = -45.5", 0.0f, -45.5f, true},
      {" sun zenith = 30", 0.0f, 0.0f, false},
      {" sun zenith = nan ,azimuth = 3", 0.0f, 0.0f, false},
      {"", 0.0f, 0.0f, false},
  };
  for (const auto& c : cases) {
    textio::reader rd("darea.dat", std::string("head\n 4\n") + c.record + "\nfacet\n");
    // The two skips pass records 1 and 2, so read_darea_sun reads the case's record as record 3,
    // the number its message names.
    rd.skip_record();
    rd.skip_record();
    chain::sun_angles s;
    // s is set only when the read goes through, so its angles are checked only in the good cases.
    const std::string msg = refusal([&] { s = chain::read_darea_sun(rd); });
    if (c.good) {
      EXPECT_EQ(msg, "") << c.record;
      EXPECT_EQ(s.zen, c.zen);
      EXPECT_EQ(s.azim, c.azim);
    } else {
      EXPECT_EQ(msg, "darea.dat: record 3 does not hold the sun zenith and azimuth") << c.record;
    }
  }
}

// Suns compared as unit vectors: the azimuth plays no part at zenith 0, a
// difference above 1e-4 stops naming both pairs of angles.
TEST(SunCheck, SameSun) {
  EXPECT_EQ(refusal([] { chain::require_same_sun({0.0f, 120.0f}, {0.0f, 0.0f}, "-sza 0"); }), "");
  EXPECT_EQ(refusal([] {
              chain::require_same_sun({30.0f, 120.0f}, {30.0f, 120.0f}, "ref.in record 1");
            }),
            "");
  // Azimuth 480 is 120 plus a full turn, so both pairs give the same unit vector and there is no
  // refusal.
  EXPECT_EQ(refusal([] {
              chain::require_same_sun({30.0f, 120.0f}, {30.0f, 480.0f}, "ref.in record 1");
            }),
            "");
  // The message gives the darea.dat pair first, then this run's pair with the passed label in
  // parentheses.
  EXPECT_EQ(refusal([] {
              chain::require_same_sun({30.0f, 120.0f}, {60.0f, 100.0f}, "ref.in record 1");
            }),
            "darea.dat record 3 holds the sun at zenith 30, azimuth 120; this run's sun is at zenith 60, "
            "azimuth 100 (ref.in record 1): run scanopy spec (or scanopy inf spec) again with this sun");
  // 0.01 degree is about 1.7e-4 apart
  EXPECT_NE(refusal([] { chain::require_same_sun({30.0f, 0.0f}, {30.01f, 0.0f}, "-sza 30.01"); }), "");
}

// From 0 to below 90 degrees; NaN is refused.
TEST(SunCheck, SunZenithRange) {
  const struct {
    float zen;
    bool good;
  } cases[] = {{0.0f, true},
               {89.99f, true},
               {90.0f, false},
               {120.0f, false},
               {-0.0001f, false},
               {-30.0f, false},
               {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    const std::string msg = refusal([&] { chain::check_sun_zenith(c.zen, "ref.in record 1"); });
    EXPECT_EQ(msg.empty(), c.good) << c.zen << ": " << msg;
  }
  // The passed label opens the message, ahead of the zenith and the range.
  EXPECT_EQ(refusal([] { chain::check_sun_zenith(95.0f, "-sza 95"); }),
            "-sza 95: the sun zenith 95 is out of range (0 to below 90 degrees)");
}

}  // namespace
