/*
 * Tests the range checks of inrange, each of which takes a where (a file name and record number)
 * or a plain label, a value and what the value is, and either returns or refuses with one message
 * naming the file, the value, the record and the allowed range. support::refusal runs a check and
 * yields that message, or an empty string when the value is taken. The cases probe edges, values
 * just beyond them, NaN and infinity, sums across optical bands, leaf-angle class frequencies and
 * the sun zenith.
 */
#include "foundation/inrange.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "foundation/run_end.hpp"
#include "support/refusal.hpp"

namespace {

using support::refusal;

// Shared by every case of EdgesAndMessages, so each expected message begins with "ref.in:" and
// says "in record 3".
const inrange::where at{"ref.in", 3};
// NaN fails every comparison, so each check must refuse it explicitly; the messages print it as
// "nan".
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Edges are taken, one step beyond and NaN are refused, each naming the
// file, the value, the record and the range.
TEST(InRange, EdgesAndMessages) {
  // Each case pairs a closure calling one check with the message expected from it, empty when the
  // value passes.
  const struct {
    std::function<void()> check;
    const char* message;
  } cases[] = {
      {[] { inrange::share(at, 0.0f, "the sky fraction"); }, ""},
      {[] { inrange::share(at, 1.0f, "the sky fraction"); }, ""},
      {[] { inrange::share(at, 1.0000001f, "the sky fraction"); },
       "ref.in: the sky fraction 1.0000001 in record 3 is out of range (0 to 1)"},
      {[] { inrange::share(at, -1e-30f, "the sky fraction"); },
       "ref.in: the sky fraction -1e-30 in record 3 is out of range (0 to 1)"},
      {[] { inrange::share(at, nan, "the sky fraction"); },
       "ref.in: the sky fraction nan in record 3 is out of range (0 to 1)"},
      {[] { inrange::finite(at, -3e38f, "a coordinate"); }, ""},
      {[] { inrange::finite(at, inf, "a coordinate"); },
       "ref.in: a coordinate inf in record 3 is out of range (a finite number)"},
      {[] { inrange::at_least(at, 0.0f, 0.0f, "the irradiance"); }, ""},
      {[] { inrange::at_least(at, inf, 0.0f, "the irradiance"); },
       "ref.in: the irradiance inf in record 3 is out of range (at least 0, finite)"},
      {[] { inrange::above(at, 0.0f, 0.0f, "the relaxation factor"); },
       "ref.in: the relaxation factor 0 in record 3 is out of range (above 0, finite)"},
      {[] { inrange::above(at, 1e-30f, 0.0f, "the relaxation factor"); }, ""},
      // an open range: both edges refused, what follows the range said after it
      {[] { inrange::between(at, 1e-30f, 0.0f, 2.0f, "the relaxation factor"); }, ""},
      {[] { inrange::between(at, 1.9999999f, 0.0f, 2.0f, "the relaxation factor"); }, ""},
      {[] { inrange::between(at, 0.0f, 0.0f, 2.0f, "the relaxation factor"); },
       "ref.in: the relaxation factor 0 in record 3 is out of range (above 0 and below 2)"},
      {[] { inrange::between(at, 2.0f, 0.0f, 2.0f, "the relaxation factor", ": why"); },
       "ref.in: the relaxation factor 2 in record 3 is out of range (above 0 and below 2): why"},
      {[] { inrange::between(at, nan, 0.0f, 2.0f, "the relaxation factor"); },
       "ref.in: the relaxation factor nan in record 3 is out of range (above 0 and below 2)"},
      {[] { inrange::count(at, 4, 3, 4, "the vertex count"); }, ""},
      {[] { inrange::count(at, 5, 3, 4, "the vertex count"); },
       "ref.in: the vertex count 5 in record 3 is out of range (3 to 4)"},
      {[] { inrange::count_at_least(at, -3, 1, "the number of directions"); },
       "ref.in: the number of directions -3 in record 3 is out of range (at least 1)"},
  };
  // refusal turns a refused check into its message text, so passing and refused cases compare the
  // same way.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.check), c.message);
}

// Optical values: shares, and per band what is scattered at most what falls
// on the surface, with the rounding of a scale factor allowed for; class
// frequencies of leaf angles at least 0 with a finite sum.
TEST(InRange, OpticsAndFrequencies) {
  // Reflectance and transmittance come from two records; a refusal names the record of the value
  // at fault, and a refused sum is charged to the transmittance record, 5.
  const inrange::where r{"optics.in", 4}, t{"optics.in", 5};
  const float c = 0.01f;
  // 45 * c and 55 * c are float products whose sum may round a little above 1; the bound of
  // 1.00001 seen below lets them pass.
  EXPECT_EQ(refusal([&] { inrange::optics(r, t, std::vector<float>{45 * c}, std::vector<float>{55 * c}); }), "");
  EXPECT_EQ(refusal([&] { inrange::optics(r, t, std::vector<float>{0.0f, 1.0f}, std::vector<float>{1.0f, 0.0f}); }),
            "");
  // Bands count from 1, so the second element is reported as band 2.
  EXPECT_EQ(refusal([&] { inrange::optics(r, t, std::vector<float>{0.1f, 1.5f}, std::vector<float>{0.0f, 0.0f}); }),
            "optics.in: the reflectance of band 2 1.5 in record 4 is out of range (0 to 1)");
  EXPECT_EQ(refusal([&] { inrange::optics(r, t, std::vector<float>{0.6f}, std::vector<float>{-0.1f}); }),
            "optics.in: the transmittance of band 1 -0.1 in record 5 is out of range (0 to 1)");
  // 0.6 and 0.5 are each shares, but their sum 1.1 exceeds 1.00001.
  EXPECT_EQ(refusal([&] { inrange::optics(r, t, std::vector<float>{0.6f}, std::vector<float>{0.5f}); }),
            "optics.in: the reflectance plus transmittance of band 1 1.1 in record 5 is out of range (0 to 1.00001)");

  const inrange::where w{"leaf_lad.in", 4};
  // Eighteen inclination classes; all zero passes, since each is at least 0 and the sum, 0, is
  // finite.
  std::vector<float> f(18, 0.0f);
  EXPECT_EQ(refusal([&] { inrange::frequencies(w, f); }), "");
  f[17] = -5.0f;
  EXPECT_EQ(refusal([&] { inrange::frequencies(w, f); }),
            "leaf_lad.in: the frequency of inclination class 18 -5 in record 4 is out of range (at least 0, finite)");
  // Each 3e38 is finite, but eighteen of them overflow the float sum to inf, which only the sum
  // check catches.
  f.assign(18, 3e38f);
  EXPECT_EQ(refusal([&] { inrange::frequencies(w, f); }),
            "leaf_lad.in: the sum of the class frequencies inf in record 4 is out of range (a finite number)");
}

// From 0 to below 90 degrees; NaN is refused.
TEST(InRange, SunZenith) {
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
    // Here the location is free text rather than a file and record, and it leads the message as
    // given.
    const std::string msg = refusal([&] { inrange::sun_zenith(c.zen, "ref.in record 1"); });
    EXPECT_EQ(msg.empty(), c.good) << c.zen << ": " << msg;
  }
  // The label "-sza 95" stands where a file name would, and no record is mentioned.
  EXPECT_EQ(refusal([] { inrange::sun_zenith(95.0f, "-sza 95"); }),
            "-sza 95: the sun zenith 95 is out of range (0 to below 90 degrees)");
}

}  // namespace
