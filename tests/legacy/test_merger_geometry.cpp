/*
 * Tests planeequation on each of its branches and sort_halves on small and random arrays. The
 * plane cases compare fa, fb and fc with what the routine leaves in them, and check whether it
 * printed " error". The sort cases check the sorted values and the position each value held within
 * its half.
 */
#include "legacy/merger_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Only nine corner values are given, so the last three of the twelve stay zero.
struct plane_case {
  const char* what;
  float corners[12];
  float fa, fb, fc;  // expected
  bool error;        // "error" printed
};

// In the flat case the heights 2, 2.005 and 1.995 average to 2, giving fa = fb = 0 and fc = 2.
TEST(Planeequation, Branches) {
  const plane_case cases[] = {
      {"flat", {0, 0, 2, 5, 1, 2.005f, 3, 7, 1.995f}, 0, 0, 2, false},
      {"x1 = x3", {0, 0, 0, 1, 0, 1, 0, 1, 2}, 1, 2, 0, false},
      {"x3 = x2", {0, 0, 0, 1, 0, 1, 1, 1, 3}, 1, 2, 0, false},
      {"x1 = x2", {0, 0, 0, 0, 1, 2, 1, 0, 1}, 1, 2, 0, false},
      {"all x apart", {0, 0, 1, 1, 0, 2, 2, 1, 5}, 1, 2, 1, false},
      // all x equal, z not flat: zero determinant; fa keeps its value
      {"singular", {0, 0, 0, 0, 1, 1, 0, 2, 5}, 7, 0, 0, true},
  };
  for (const plane_case& c : cases) {
    // The outputs are seeded with 7, 9 and 11, so the singular case can show that fa keeps its
    // value while fb and fc become 0.
    float fa = 7, fb = 9, fc = 11;
    ::testing::internal::CaptureStdout();
    merger::planeequation(c.corners, fa, fb, fc);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(fa, c.fa) << c.what;
    EXPECT_FLOAT_EQ(fb, c.fb) << c.what;
    EXPECT_FLOAT_EQ(fc, c.fc) << c.what;
    EXPECT_EQ(out, c.error ? " error\n" : "") << c.what;
  }
}

TEST(SortHalves, SortsAndKeepsPositionsWithinEachHalf) {
  float a[] = {5, 1, 4, 3, 2, 0};
  std::int32_t ia[6] = {};
  merger::sort_halves(ia, a, 6, 6);
  EXPECT_EQ(std::vector<float>(a, a + 6), (std::vector<float>{0, 1, 2, 3, 4, 5}));
  // halves {5, 1, 4} and {3, 2, 0}: positions inside each half
  EXPECT_EQ(std::vector<std::int32_t>(ia, ia + 6), (std::vector<std::int32_t>{3, 2, 2, 1, 3, 1}));

  float one[] = {4.5f};
  std::int32_t i1[] = {0};
  merger::sort_halves(i1, one, 1, 1);  // first half empty
  EXPECT_EQ(one[0], 4.5f);
  EXPECT_EQ(i1[0], 1);

  // Values modulo 17 give many duplicates among the 101 entries, and only the sorted order is
  // compared.
  std::mt19937 gen(3);
  std::vector<float> v(101);
  for (float& x : v) x = float(gen() % 17);
  std::vector<std::int32_t> iv(101);
  std::vector<float> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  merger::sort_halves(iv.data(), v.data(), 101, 101);
  EXPECT_EQ(v, sorted);
}

}  // namespace
