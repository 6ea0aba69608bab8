#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain/sun_check.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "support/refusal.hpp"
#include "support/scratch.hpp"
#include "support/workfiles.hpp"

namespace {

using support::refusal;

// Suns compared as unit vectors: the azimuth plays no part at zenith 0, a
// difference above 1e-4 stops naming both pairs of angles.
TEST(SunCheck, SameSun) {
  EXPECT_EQ(refusal([] { chain::require_same_sun({0.0f, 120.0f}, {0.0f, 0.0f}, "-sza 0"); }), "");
  EXPECT_EQ(refusal([] {
              chain::require_same_sun({30.0f, 120.0f}, {30.0f, 120.0f}, "ref.in record 1");
            }),
            "");
  EXPECT_EQ(refusal([] {
              chain::require_same_sun({30.0f, 120.0f}, {30.0f, 480.0f}, "ref.in record 1");
            }),
            "");
  EXPECT_NE(refusal([] {
              chain::require_same_sun({30.0f, 120.0f}, {60.0f, 100.0f}, "ref.in record 1");
            }),
            "");
  // 0.01 degree is about 1.7e-4 apart
  EXPECT_NE(refusal([] { chain::require_same_sun({30.0f, 0.0f}, {30.01f, 0.0f}, "-sza 30.01"); }), "");
}

class SunStop : public support::scratch_dir_test {};

// The stop for another sun names the solar-direct run with this run's sun:
// its recorded words with this run's "-sza" in place of its own; then every
// run after it whose files hold the sun of "darea.dat", in the order of the
// chain: the emission where "emis.dat" is there, fluxeq with the new sun
// for a reflectance run, the base tables where there are any.
TEST_F(SunStop, AnotherSunNamesEveryRunToRepeat) {
  const std::string head =
      "darea.dat record 3 holds the sun at zenith 30, azimuth 120; this run's sun is at zenith 40, azimuth ";
  const std::string sza_note =
      "; -sza gives this run another sun (that zenith at azimuth 0) in place of ref.in "
      "record 1";
  const struct {
    const char* what;
    std::vector<std::string> records;  // of runwords.dat
    std::vector<std::string> present;  // files of the directory
    float azim;                        // of this run's sun
    const char* from;
    bool reflectance;
    std::string remedy;
  } cases[] = {
      {"no record",
       {},
       {},
       100.0f,
       "ref.in record 1",
       false,
       "100 (ref.in record 1): run scanopy spec -size N again (N the resolution of the view factors, with "
       "inf "
       "for the endless scene)"},
      {"fluxeq with -sza, an emission",
       {"solar-direct endless scanopy inf spec -size 150"},
       {"emis.dat"},
       0.0f,
       "-sza 40",
       false,
       "0 (-sza 40): run scanopy inf spec -size 150 -sza 40 again, then scanopy emis again"},
      {"a reflectance run of the sun of ref.in after a chain of -sza",
       {"solar-direct finite scanopy spec -sza 40 -size 150"},
       {},
       100.0f,
       "ref.in record 1",
       true,
       "100 (ref.in record 1): run scanopy spec -size 150 again, then fluxeq again" + sza_note},
      {"a reflectance run with -sza, an emission and base tables",
       {"solar-direct finite scanopy spec -size 150", "base-tables finite scanopy base -sza 30 -size 150"},
       {"emis.dat", "leaf_view03.dat"},
       0.0f,
       "-sza 40",
       true,
       "0 (-sza 40): run scanopy spec -size 150 -sza 40 again, then scanopy emis again, then fluxeq -sza 40 "
       "again, then scanopy base -size 150 -sza 40 again" +
           sza_note},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::lay_out_runs(c.records, c.present);
    EXPECT_EQ(refusal([&] {
                chain::require_same_sun({30.0f, 120.0f}, {40.0f, c.azim}, c.from, c.reflectance);
              }),
              head + c.remedy);
  }
}

}  // namespace
