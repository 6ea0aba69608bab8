#include "foundation/darea_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/textio.hpp"
#include "support/refusal.hpp"
#include "support/scratch.hpp"

namespace {

using support::refusal;

// Record 3 of "darea.dat" as the solar-direct run writes it, and records
// that hold no sun.
TEST(DareaRecords, SunRecord) {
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
    rd.skip_record();
    rd.skip_record();
    darea::sun_angles s;
    const std::string msg = refusal([&] { s = darea::read_sun(rd); });
    if (c.good) {
      EXPECT_EQ(msg, "") << c.record;
      EXPECT_EQ(s.zen, c.zen);
      EXPECT_EQ(s.azim, c.azim);
    } else {
      EXPECT_EQ(msg, "darea.dat: record 3 does not hold the sun zenith and azimuth") << c.record;
    }
  }
}

class DareaRoundTrip : public support::scratch_dir_test {};

// The records as the solar-direct run writes them read back as its readers
// take them: the polygon count, the sun of record 3 and each facet record
// with exactly the values of its layout (a lit count beyond six digits in
// asterisks).
TEST_F(DareaRoundTrip, WrittenRecordsReadBack) {
  {
    textio::writer out(darea::file_name);
    darea::write_head(out, 1, {30.5f, 120.0f});
    out.record(darea::facet_record(1, 0.25f, 0.5f, 12, 24.0f, 0.75f, 1));
    out.record(darea::facet_record(2, 0.0f, 1.0f, 1234567, 24.0f, 0.75f, 1));
    out.record(textio::list() << "");
    out.close();
  }
  textio::reader rd(darea::file_name);
  rd.skip_record();
  std::int32_t n = 0;
  rd.read() >> n;
  EXPECT_EQ(n, 1);
  const darea::sun_angles sun = darea::read_sun(rd);
  EXPECT_EQ(sun.zen, 30.5f);
  EXPECT_EQ(sun.azim, 120.0f);
  rd.skip_record();
  const darea::facet f1 = darea::read_facet(rd);
  EXPECT_EQ(f1.number, 1);
  EXPECT_EQ(f1.factor, 0.25f);
  EXPECT_EQ(f1.lit, 0.5f);
  const std::string second = rd.take_record();
  EXPECT_EQ(second,
            "        2    0.00000000E+00  0.10000000E+01  ******    0.24000000E+02  0.75000000E+00          1");
  EXPECT_TRUE(rd.only_blank_left());
}

}  // namespace
