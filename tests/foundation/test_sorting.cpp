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

namespace {

// The exchange passes written pass by pass over the whole array, as the
// sort is defined: every pass scans all groups from position 0.
void passes_over_whole_array(vi& keys, vi& c1, vi& c2, std::vector<std::uint8_t>& mark, int bits) {
  const std::size_t n = keys.size();
  for (int t = bits - 1; t >= 0; --t) {
    const auto set = [&](std::size_t p) { return ((static_cast<std::uint32_t>(keys[p]) >> t) & 1u) != 0; };
    std::size_t s = 0;
    while (s < n) {
      std::size_t f = s;
      if (!set(s)) {
        f = s + 1;
        while (mark[f] == 0 && !set(f)) ++f;
        if (mark[f] != 0) {
          s = f;
          continue;
        }
      }
      std::size_t j = f, i = f + 1;
      for (; mark[i] == 0; ++i) {
        if (!set(i)) {
          std::swap(keys[i], keys[j]);
          std::swap(c1[i], c1[j]);
          std::swap(c2[i], c2[j]);
          ++j;
        }
      }
      mark[j] = 1;
      s = i;
    }
  }
}

}  // namespace

// The sort finishes one group before the next; the exchanges, the order of
// equal keys and the marks must be those of the pass-by-pass definition.
TEST(RadixLong, SameExchangesAsPassesOverTheWholeArray) {
  std::uint32_t seed = 12345;
  const auto draw = [&seed](std::uint32_t range) {
    seed = seed * 69069u + 1u;
    return (seed >> 8) % range;
  };
  for (int round = 0; round < 60; ++round) {
    const std::size_t n = 1 + draw(round < 30 ? 40 : 3000);
    const std::uint32_t range = round % 3 == 0 ? 4 : (round % 3 == 1 ? 1000 : 0xFFFFFFu);
    table got{vi(n)};
    for (auto& k : got.keys) k = static_cast<std::int32_t>(draw(range));
    if (round % 4 == 1) got.keys[0] = static_cast<std::int32_t>(0x80000001u);  // an unsigned key above 2^31
    for (std::size_t p = 1; p < n; ++p)
      if (draw(10) == 0) got.mark[p] = 1;  // groups of an earlier sort
    if (round % 5 == 2) got.mark[0] = 0;    // the first group needs no mark
    table want = got;
    std::uint32_t m = 0;
    for (auto k : want.keys) m = std::max(m, static_cast<std::uint32_t>(k));
    int bits = 0;
    do {
      m >>= 1;
      ++bits;
    } while (m != 0);
    passes_over_whole_array(want.keys, want.c1, want.c2, want.mark, bits);
    testing::internal::CaptureStdout();
    sorting::bitsortl(got.keys.data(), got.c1.data(), got.c2.data(), got.mark.data(), got.n());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(got.keys, want.keys) << round;
    ASSERT_EQ(got.c1, want.c1) << round;
    ASSERT_EQ(got.c2, want.c2) << round;
    ASSERT_EQ(got.mark, want.mark) << round;
    if (range != 0xFFFFFFu || n > 1000) continue;
    // the same on the 32-bit variant with non-negative keys
    table gi = got, wi = got;
    for (auto& k : gi.keys) k = static_cast<std::int32_t>(draw(range));
    wi = gi;
    std::fill(gi.mark.begin() + 1, gi.mark.end() - 1, 0);
    wi.mark = gi.mark;
    passes_over_whole_array(wi.keys, wi.c1, wi.c2, wi.mark, 24);
    sorting::bitsorti(gi.keys.data(), gi.c1.data(), gi.c2.data(), gi.mark.data(), static_cast<std::int32_t>(n));
    std::int32_t mi = 0;
    for (auto k : gi.keys) mi = std::max(mi, k);
    if (mi >= (1 << 23)) {
      ASSERT_EQ(gi.keys, wi.keys) << round;
      ASSERT_EQ(gi.c1, wi.c1) << round;
      ASSERT_EQ(gi.mark, wi.mark) << round;
    }
  }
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

TEST(PairOrder, SixteenBitPairsDifferExactly) {
  struct pair_case {
    std::uint16_t a1, b1, a2, b2;
    std::int32_t want;
  };
  for (const pair_case& c : std::vector<pair_case>{
           {3, 3, 7, 9, -2},         // (3,7) before (3,9)
           {4, 3, 1, 9, 1},          // (4,1) after (3,9)
           {3, 3, 7, 7, 0},          // equal pairs
           {65535, 0, 0, 0, 65535},  // the whole 16-bit range, no wrap
           {0, 65535, 9, 1, -65535},
           {8, 8, 0, 65535, -65535},
       }) {
    EXPECT_EQ(sorting::cmppairh(c.a1, c.b1, c.a2, c.b2), c.want)
        << c.a1 << " " << c.b1 << " " << c.a2 << " " << c.b2;
    // the same sign as the 32-bit comparison of the same numbers
    EXPECT_EQ(sorting::cmppairh(c.a1, c.b1, c.a2, c.b2), sorting::cmppair(c.a1, c.b1, c.a2, c.b2));
  }
}

namespace {

// One comparison of the radix variants with the live sorts: n keys drawn
// from 0..range-1 (small ranges give many tied keys), with or without groups
// of an earlier sort in the caller's marks.
struct variant_case {
  std::size_t n;
  std::uint32_t range;
  bool groups;
};

const std::vector<variant_case> variant_cases = {
    {1, 5, false},   {4, 2, false},      {9, 1, false},       {40, 3, true},
    {300, 50, true}, {2000, 700, false}, {2000, 32768, true}, {5000, 65536, false},
};

// The keys and marks of a case, and a table for the live sort holding them.
table drawn(const variant_case& c, std::uint32_t& seed) {
  const auto next = [&seed](std::uint32_t range) {
    seed = seed * 69069u + 1u;
    return (seed >> 8) % range;
  };
  table t{vi(c.n)};
  for (auto& k : t.keys) k = static_cast<std::int32_t>(next(c.range));
  for (std::size_t p = 1; c.groups && p < c.n; ++p)
    if (next(7) == 0) t.mark[p] = 1;
  return t;
}

template <class To, class From>
std::vector<To> converted(const std::vector<From>& v) {
  return std::vector<To>(v.begin(), v.end());
}

}  // namespace

// The variants carry other widths through the exchanges of the live sorts:
// on the same keys and marks they leave the same order (tied keys
// included), the same companions and the same marks.
TEST(RadixVariants, UnsignedKeysFollowTheLongSort) {
  std::uint32_t seed = 4711;
  for (const variant_case& c : variant_cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " range " << c.range);
    const table given = drawn(c, seed);
    const auto n = static_cast<std::int32_t>(c.n);
    table want = given;
    const std::string lines = sort_output(want);

    // three 32-bit companions, silent; the third one travels as well
    std::vector<std::uint32_t> k3 = converted<std::uint32_t>(given.keys);
    vi a = given.c1, b = given.c2, d(c.n);
    for (std::size_t p = 0; p < c.n; ++p) d[p] = -7 * static_cast<std::int32_t>(p);
    std::vector<std::uint8_t> m3 = given.mark;
    testing::internal::CaptureStdout();
    sorting::bitsort3(k3.data(), a.data(), b.data(), d.data(), m3.data(), n);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(converted<std::int32_t>(k3), want.keys);
    EXPECT_EQ(a, want.c1);
    EXPECT_EQ(b, want.c2);
    for (std::size_t p = 0; p < c.n; ++p) ASSERT_EQ(d[p], -7 * a[p]) << "position " << p;
    EXPECT_EQ(m3, want.mark);

    // one 32-bit companion, silent
    std::vector<std::uint32_t> k1 = converted<std::uint32_t>(given.keys);
    vi a1 = given.c1;
    std::vector<std::uint8_t> m1 = given.mark;
    testing::internal::CaptureStdout();
    sorting::bitsort1(k1.data(), a1.data(), m1.data(), n);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(converted<std::int32_t>(k1), want.keys);
    EXPECT_EQ(a1, want.c1);
    EXPECT_EQ(m1, want.mark);

    // 16-bit keys and two 16-bit companions, with the same three lines
    std::vector<std::uint16_t> kh = converted<std::uint16_t>(given.keys);
    std::vector<std::int16_t> h1 = converted<std::int16_t>(given.c1), h2(c.n);
    for (std::size_t p = 0; p < c.n; ++p) h2[p] = static_cast<std::int16_t>(-1 - static_cast<int>(p));
    std::vector<std::uint8_t> mh = given.mark;
    testing::internal::CaptureStdout();
    sorting::bitsorth(kh.data(), h1.data(), h2.data(), mh.data(), n);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), lines);
    EXPECT_EQ(converted<std::int32_t>(kh), want.keys);
    EXPECT_EQ(converted<std::int32_t>(h1), want.c1);
    for (std::size_t p = 0; p < c.n; ++p) ASSERT_EQ(h2[p], -1 - h1[p]) << "position " << p;
    EXPECT_EQ(mh, want.mark);
  }
}

TEST(RadixVariants, SignedShortKeysFollowTheIntSort) {
  std::uint32_t seed = 1234;
  for (const variant_case& c : variant_cases) {
    if (c.range > 32768) continue;  // non-negative signed 16-bit keys only
    SCOPED_TRACE(testing::Message() << "n " << c.n << " range " << c.range);
    const table given = drawn(c, seed);
    const auto n = static_cast<std::int32_t>(c.n);
    table want = given;
    sorting::bitsorti(want.keys.data(), want.c1.data(), want.c2.data(), want.mark.data(), n);

    std::vector<std::int16_t> ks = converted<std::int16_t>(given.keys),
                              s1 = converted<std::int16_t>(given.c1);
    vi s2 = given.c2;
    std::vector<std::uint8_t> ms = given.mark;
    testing::internal::CaptureStdout();
    sorting::bitsorts(ks.data(), s1.data(), s2.data(), ms.data(), n);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(converted<std::int32_t>(ks), want.keys);
    EXPECT_EQ(converted<std::int32_t>(s1), want.c1);
    EXPECT_EQ(s2, want.c2);
    EXPECT_EQ(ms, want.mark);
  }
}

TEST(RadixVariants, ShortKeysByTwoValuesAndTheWholeRange) {
  // two-key order through the same marks, with the 16-bit sort
  std::vector<std::uint16_t> first{2, 1, 2, 1}, second{9, 4, 3, 8};
  std::vector<std::int16_t> carried{29, 14, 23, 18}, unused(4);
  std::vector<std::uint8_t> mark{1, 0, 0, 0, 1};
  testing::internal::CaptureStdout();
  // the other key rides as a companion, its bits unchanged
  sorting::bitsorth(first.data(), reinterpret_cast<std::int16_t*>(second.data()), carried.data(), mark.data(),
                    4);
  sorting::bitsorth(second.data(), reinterpret_cast<std::int16_t*>(first.data()), carried.data(), mark.data(),
                    4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "will sort 4 elements...\nmax. = 2\nshift = 2\nwill sort 4 elements...\nmax. = 9\nshift = 4\n");
  EXPECT_EQ(first, (std::vector<std::uint16_t>{1, 1, 2, 2}));
  EXPECT_EQ(second, (std::vector<std::uint16_t>{4, 8, 3, 9}));
  EXPECT_EQ(carried, (std::vector<std::int16_t>{14, 18, 23, 29}));

  // keys use all 16 bits unsigned; the largest is printed as it is
  std::vector<std::uint16_t> k{65535, 0, 32768, 1};
  std::vector<std::int16_t> c1{0, 1, 2, 3}, c2{-1, -2, -3, -4};
  std::vector<std::uint8_t> m{1, 0, 0, 0, 1};
  testing::internal::CaptureStdout();
  sorting::bitsorth(k.data(), c1.data(), c2.data(), m.data(), 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "will sort 4 elements...\nmax. = 65535\nshift = 16\n");
  EXPECT_EQ(k, (std::vector<std::uint16_t>{0, 1, 32768, 65535}));
  EXPECT_EQ(c1, (std::vector<std::int16_t>{1, 3, 2, 0}));
  EXPECT_EQ(c2, (std::vector<std::int16_t>{-2, -4, -3, -1}));

  // unsigned 32-bit keys above 2^31 order after the smaller ones
  std::vector<std::uint32_t> big{0x80000001u, 5u, 0xFFFFFFFFu, 5u};
  vi b1{0, 1, 2, 3};
  std::vector<std::uint8_t> mb{1, 0, 0, 0, 1};
  sorting::bitsort1(big.data(), b1.data(), mb.data(), 4);
  EXPECT_EQ(big, (std::vector<std::uint32_t>{5u, 5u, 0x80000001u, 0xFFFFFFFFu}));
  EXPECT_EQ(b1[2], 0);
  EXPECT_EQ(b1[3], 2);
  EXPECT_EQ(mb, (std::vector<std::uint8_t>{1, 0, 1, 1, 1}));
}
