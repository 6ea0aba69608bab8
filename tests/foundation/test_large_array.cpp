#include "foundation/large_array.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"

namespace {

using foundation::large_array;

// Both ways of getting memory hand out zero elements that can be written
// end to end, also after a reallocation of a used array.
TEST(LargeArray, ZeroElementsFromBothAllocators) {
  const std::int64_t small = 1000;                                    // calloc
  const std::int64_t mapped = large_array<std::int32_t>::map_bytes;   // 4x the mapping threshold
  for (const std::int64_t n : {small, mapped}) {
    large_array<std::int32_t> a(n, "test array");
    ASSERT_EQ(a.size(), n);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](std::int32_t v) { return v == 0; })) << n;
    std::fill(a.begin(), a.end(), -1);
    EXPECT_EQ(a[n - 1], -1);
    a.allocate(n, "test array");
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](std::int32_t v) { return v == 0; })) << n;
  }
}

TEST(LargeArray, EmptyAndMoved) {
  large_array<float> e(0, "empty");
  EXPECT_TRUE(e.empty());
  EXPECT_NE(e.data(), nullptr);
  EXPECT_TRUE(e.span().empty());
  large_array<float> a(5, "five");
  a[4] = 2.5f;
  large_array<float> b(std::move(a));
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(b.size(), 5);
  EXPECT_EQ(b[4], 2.5f);
  a = std::move(b);
  EXPECT_EQ(a[4], 2.5f);
}

// Sizes whose bytes overflow 64 bits, or that no memory can hold, end the run
// naming the size and what it was for.
TEST(LargeArray, ImpossibleSizesAreNamed) {
  struct {
    std::int64_t n;
    std::string bytes;  // as the message gives them
  } cases[] = {
      {std::numeric_limits<std::int64_t>::max() / 2, "of 4611686018427387903 elements of 4 bytes"},
      {std::int64_t{1} << 50, "4503599627370496"},  // 4 PB: beyond any address space
  };
  for (const auto& c : cases) {
    try {
      large_array<std::int32_t> a(c.n, "the table chunk (N of \"poly.in\")");
      ADD_FAILURE() << "allocated " << c.n;
    } catch (const fail::run_end& e) {
      EXPECT_EQ(e.status, 255);
      EXPECT_EQ(e.message, "? Error: cannot allocate " + c.bytes + " bytes for the table chunk (N of \"poly.in\")");
    }
  }
}

// A vector sized from an input count: a size whose bytes overflow ends the
// run naming the count and what it was for, before anything is allocated.
TEST(ZeroFilled, SizesAndImpossibleSizes) {
  std::vector<float> v{1.0f};
  foundation::zero_filled(v, 3, "three reals");
  EXPECT_EQ(v, (std::vector<float>{0.0f, 0.0f, 0.0f}));
  foundation::zero_filled(v, -2, "no reals");
  EXPECT_TRUE(v.empty());
  try {
    foundation::zero_filled(v, std::numeric_limits<std::int64_t>::max() / 2, "the array fd (N of \"poly.in\")");
    ADD_FAILURE() << "allocated";
  } catch (const fail::run_end& e) {
    EXPECT_EQ(e.status, 255);
    EXPECT_EQ(e.message,
              "? Error: cannot allocate 4611686018427387903 elements of 4 bytes for the array fd (N of \"poly.in\")");
  }
}

TEST(LargeArray, Memset64ChunkPlan) {
  using foundation::memset64_plan;
  constexpr std::int64_t c = std::int64_t{1} << 28;
  struct row {
    std::int64_t n;
    bool announce;
    std::vector<std::pair<std::int64_t, std::int64_t>> chunks;
  };
  const row cases[] = {
      {0, false, {}},
      {-5, false, {}},
      {1, false, {{0, 1}}},
      {2 * c - 1, false, {{0, 2 * c - 1}}},
      {2 * c, true, {{0, c}, {c, c}}},
      {2 * c + 1, true, {{0, c}, {c, c}, {2 * c, 1}}},
      {3 * c, true, {{0, c}, {c, c}, {2 * c, c}}},
      {5 * c + 7, true, {{0, c}, {c, c}, {2 * c, c}, {3 * c, c}, {4 * c, c}, {5 * c, 7}}},
  };
  for (const row& r : cases) {
    const foundation::fill_plan p = memset64_plan(r.n);
    EXPECT_EQ(p.announce, r.announce) << "n = " << r.n;
    EXPECT_EQ(p.chunks, r.chunks) << "n = " << r.n;
    for (const auto& [start, count] : p.chunks) EXPECT_LT(count * 4, std::int64_t{1} << 31);
  }
}

TEST(LargeArray, Memset64ClearsExactlyTheGivenElements) {
  std::vector<std::int32_t> a(12, -1);
  testing::internal::CaptureStdout();
  foundation::memset64(a.data() + 1, 10);  // elements 1..10 of a 1-based array of 10
  foundation::memset64(a.data(), 0);       // nothing
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");  // short arrays are cleared without a message
  EXPECT_EQ(a[0], -1);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(a[i], 0) << i;
  EXPECT_EQ(a[11], -1);
}

TEST(LargeArray, Memset64LongArrayLineThenChunkByChunk) {
  // the chunks of a long array, scaled down: the line comes first, once, and
  // exactly the listed elements are cleared
  std::vector<std::int32_t> a(6, -1);
  const foundation::fill_plan plan{true, {{0, 2}, {3, 2}}};
  testing::internal::CaptureStdout();
  foundation::memset64_apply(plan, a.data());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Array length is greater than 2GB\n");
  EXPECT_EQ(a, (std::vector<std::int32_t>{0, 0, -1, 0, 0, -1}));
}

}  // namespace
