#include "foundation/sorting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vi = std::vector<std::int32_t>;

// Entries of a radix sort with the caller's usual marks: 0 and the sentinel n.
struct table {
  vi keys, c1, c2;
  std::vector<std::uint8_t> mark;
  explicit table(vi k) : keys(std::move(k)), c1(keys.size()), c2(keys.size()), mark(keys.size() + 1, 0) {
    for (std::size_t p = 0; p < keys.size(); ++p) {
      c1[p] = static_cast<std::int32_t>(p);
      c2[p] = static_cast<std::int32_t>(100 + p);
    }
    mark.front() = 1;
    mark.back() = 1;
  }
  std::int64_t n() const { return static_cast<std::int64_t>(keys.size()); }
  // companions still travel with their key
  void expect_records_kept(const vi& original) const {
    for (std::size_t p = 0; p < keys.size(); ++p) {
      EXPECT_EQ(keys[p], original[c1[p]]) << "position " << p;
      EXPECT_EQ(c2[p], c1[p] + 100) << "position " << p;
    }
  }
  std::vector<int> marked() const {
    std::vector<int> at;
    for (std::size_t p = 0; p < mark.size(); ++p)
      if (mark[p]) at.push_back(static_cast<int>(p));
    return at;
  }
};

std::string sort_output(table& t) {
  testing::internal::CaptureStdout();
  sorting::bitsortl(t.keys.data(), t.c1.data(), t.c2.data(), t.mark.data(), t.n());
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(PairOrder, DifferenceOfFirstThenSecond) {
  EXPECT_LT(sorting::cmppair(3, 3, 7, 9), 0);  // (3,7) before (3,9)
  EXPECT_GT(sorting::cmppair(4, 3, 1, 9), 0);  // (4,1) after (3,9)
  EXPECT_EQ(sorting::cmppair(3, 3, 7, 7), 0);
  EXPECT_EQ(sorting::cmppair(10, 4, 0, 0), 6);
  EXPECT_EQ(sorting::cmppair(5, 5, 2, 9), -7);
  // 32-bit wrap-around, no trap
  EXPECT_EQ(sorting::cmppair(INT32_MIN, 1, 0, 0), INT32_MAX);
}

TEST(RadixLong, ExampleWithProgressAndMarks) {
  // companions A, B, C, D are positions 0..3
  table t({5, 3, 5, 1});
  EXPECT_EQ(sort_output(t), "will sort 4 elements...\nmax. = 5\nshift = 3\n");
  EXPECT_EQ(t.keys, (vi{1, 3, 5, 5}));
  EXPECT_EQ(t.c1[0], 3);  // D
  EXPECT_EQ(t.c1[1], 1);  // B
  t.expect_records_kept({5, 3, 5, 1});
  // new marks at 1 and 2; 3 stays unmarked (equal keys at 2 and 3)
  EXPECT_EQ(t.marked(), (std::vector<int>{0, 1, 2, 4}));
}

TEST(RadixLong, TwoKeysGiveLexicographicOrder) {
  // pairs (2,9), (1,4), (2,3), (1,8) with a carried value
  vi first{2, 1, 2, 1}, second{9, 4, 3, 8}, carried{29, 14, 23, 18};
  std::vector<std::uint8_t> mark(5, 0);
  mark[0] = '1';
  mark[4] = '1';
  testing::internal::CaptureStdout();
  sorting::bitsortl(first.data(), second.data(), carried.data(), mark.data(), 4);
  sorting::bitsortl(second.data(), first.data(), carried.data(), mark.data(), 4);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, (vi{1, 1, 2, 2}));
  EXPECT_EQ(second, (vi{4, 8, 3, 9}));
  EXPECT_EQ(carried, (vi{14, 18, 23, 29}));
  EXPECT_NE(mark[0], 0);  // marks are never cleared
}

TEST(RadixLong, KeysCompareUnsignedAndGroupsStayApart) {
  // two groups given by the caller: [0,3) and [3,6)
  table t({static_cast<std::int32_t>(0x80000000u), 7, 0, 9, 1, 9});
  t.mark[3] = 1;
  const std::string out = sort_output(t);
  EXPECT_NE(out.find("max. = -2147483648\n"), std::string::npos);  // printed as %d
  EXPECT_NE(out.find("shift = 32\n"), std::string::npos);
  EXPECT_EQ(t.keys, (vi{0, 7, static_cast<std::int32_t>(0x80000000u), 1, 9, 9}));
  t.expect_records_kept({static_cast<std::int32_t>(0x80000000u), 7, 0, 9, 1, 9});
  EXPECT_EQ(t.marked(), (std::vector<int>{0, 1, 2, 3, 4, 6}));
}

TEST(RadixLong, MatchesReferenceOrderOnManyKeys) {
  vi keys;
  std::uint32_t s = 12345;
  for (int p = 0; p < 5000; ++p) {
    s = s * 69069u + 1u;
    keys.push_back(static_cast<std::int32_t>((s >> 8) % 700));
  }
  table t(keys);
  sort_output(t);
  vi want = keys;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(t.keys, want);
  t.expect_records_kept(keys);
  for (std::size_t p = 1; p < t.keys.size(); ++p)
    EXPECT_EQ(t.mark[p] != 0, t.keys[p] != t.keys[p - 1]) << "position " << p;
}

TEST(RadixInt, SortsSilentlyAndLeavesZerosAlone) {
  table t({0, 0, 0});
  testing::internal::CaptureStdout();
  sorting::bitsorti(t.keys.data(), t.c1.data(), t.c2.data(), t.mark.data(), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(t.c1, (vi{0, 1, 2}));
  EXPECT_EQ(t.marked(), (std::vector<int>{0, 3}));

  // edge list by (lower vertex, higher vertex) with the code carried along
  vi lo{4, 2, 4, 2, 0}, hi{6, 5, 5, 3, 1}, code{46, 25, 45, 23, 1};
  std::vector<std::uint8_t> mark(6, 0);
  mark[0] = mark[5] = 1;
  sorting::bitsorti(lo.data(), hi.data(), code.data(), mark.data(), 5);
  sorting::bitsorti(hi.data(), lo.data(), code.data(), mark.data(), 5);
  EXPECT_EQ(lo, (vi{0, 2, 2, 4, 4}));
  EXPECT_EQ(hi, (vi{1, 3, 5, 5, 6}));
  EXPECT_EQ(code, (vi{1, 23, 25, 45, 46}));
}

TEST(RadixInt, GroupWithSharedBitIsNotReordered) {
  // every key has bit 2 set: the top pass leaves the group as it is
  table t({6, 4, 7, 5});
  sorting::bitsorti(t.keys.data(), t.c1.data(), t.c2.data(), t.mark.data(), 4);
  EXPECT_EQ(t.keys, (vi{4, 5, 6, 7}));
  t.expect_records_kept({6, 4, 7, 5});
}

TEST(Quicksort, ExampleAndSingleEntry) {
  std::vector<float> a{0.5f, -1.0f, 0.5f, 2.0f};
  vi ia{1, 2, 3, 4};
  sorting::qsortf(ia.data(), a.data(), 0, 3);
  EXPECT_EQ(a, (std::vector<float>{-1.0f, 0.5f, 0.5f, 2.0f}));
  EXPECT_EQ(ia, (vi{2, 3, 1, 4}));  // the exchange scheme swaps the equal keys

  std::vector<float> b{3.0f, 1.0f, 2.0f};
  vi ib{1, 2, 3};
  sorting::qsortf(ib.data(), b.data(), 1, 1);
  EXPECT_EQ(b, (std::vector<float>{3.0f, 1.0f, 2.0f}));
  EXPECT_EQ(ib, (vi{1, 2, 3}));
  sorting::qsortf(ib.data(), b.data(), 1, 2);  // only positions 1..2
  EXPECT_EQ(b, (std::vector<float>{3.0f, 1.0f, 2.0f}));
  sorting::qsortf(ib.data(), b.data(), 0, 1);
  EXPECT_EQ(b, (std::vector<float>{1.0f, 3.0f, 2.0f}));
  EXPECT_EQ(ib, (vi{2, 1, 3}));
}

TEST(Quicksort, OrdersManyKeysWithTies) {
  std::vector<float> a;
  vi ia;
  std::uint32_t s = 99;
  for (int p = 0; p < 3000; ++p) {
    s = s * 69069u + 1u;
    a.push_back(static_cast<float>((s >> 8) % 50) * 0.25f - 3.0f);
    ia.push_back(p + 1);
  }
  const std::vector<float> keys = a;
  sorting::qsortf(ia.data(), a.data(), 0, static_cast<std::int32_t>(a.size()) - 1);
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
  for (std::size_t p = 0; p < a.size(); ++p) EXPECT_EQ(a[p], keys[ia[p] - 1]);
  vi perm = ia;
  std::sort(perm.begin(), perm.end());
  for (std::size_t p = 0; p < perm.size(); ++p) ASSERT_EQ(perm[p], static_cast<std::int32_t>(p + 1));
}
