#include "foundation/sorting.hpp"

#include <string>
#include <utility>

#include "foundation/textio.hpp"

namespace sorting {

namespace {

// Number of bit passes: how often the largest key can be halved before it
// reaches 0, at least 1 (0 and 1 give 1, 5 gives 3).
template <typename Key>
int bit_passes(Key m) {
  int b = 0;
  do {
    m >>= 1;
    ++b;
  } while (m != 0);
  return b;
}

// The passes of the radix exchange sort, most significant bit first. Each
// pass splits every group into its entries with the bit 0 followed by those
// with the bit 1 and marks where the second part begins. Index is the
// position type (64-bit for the large tables of the merger).
template <typename Index>
void exchange_passes(std::int32_t* keys, std::int32_t* c1, std::int32_t* c2, std::uint8_t* mark, Index n,
                     int bits) {
  for (int t = bits - 1; t >= 0; --t) {
    const std::uint32_t bit = std::uint32_t{1} << t;
    const auto set = [keys, bit](Index p) { return (static_cast<std::uint32_t>(keys[p]) & bit) != 0; };
    Index s = 0;  // start of the current group
    while (s < n) {
      // first entry of the group with the bit set; the scan ends at a group
      // mark at the latest (byte n is the sentinel)
      Index f = s;
      if (!set(s)) {
        f = s + 1;
        while (mark[f] == 0 && !set(f)) ++f;
        if (mark[f] != 0) {  // the whole group has the bit 0: unchanged
          s = f;
          continue;
        }
      }
      // move the entries with the bit 0 in front of those with the bit 1
      Index j = f;
      Index i = f + 1;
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

std::int32_t cmppair(std::int32_t a1, std::int32_t b1, std::int32_t a2, std::int32_t b2) {
  // the difference wraps as in 32-bit hardware arithmetic
  const auto diff = [](std::int32_t p, std::int32_t q) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p) - static_cast<std::uint32_t>(q));
  };
  return a1 != b1 ? diff(a1, b1) : diff(a2, b2);
}

void bitsortl(std::int32_t* keys, std::int32_t* c1, std::int32_t* c2, std::uint8_t* mark, std::int64_t n) {
  textio::console("will sort " + std::to_string(n) + " elements...");
  std::uint32_t m = 0;
  for (std::int64_t p = 0; p < n; ++p) {
    const auto k = static_cast<std::uint32_t>(keys[p]);
    if (k > m) m = k;
  }
  // printed as a signed 32-bit number
  textio::console("max. = " + std::to_string(static_cast<std::int32_t>(m)));
  const int bits = bit_passes(m);
  textio::console("shift = " + std::to_string(bits));
  exchange_passes<std::int64_t>(keys, c1, c2, mark, n, bits);
}

void bitsorti(std::int32_t* keys, std::int32_t* c1, std::int32_t* c2, std::uint8_t* mark, std::int32_t n) {
  std::int32_t m = -1000000;
  for (std::int32_t p = 0; p < n; ++p) {
    if (keys[p] > m) m = keys[p];
  }
  // Outside the precondition (no entries, or only negative keys): the
  // halving would never reach 0, so leave everything as it is.
  if (m < 0) return;
  exchange_passes<std::int32_t>(keys, c1, c2, mark, n, bit_passes(m));
}

void qsortf(std::int32_t* ia, float* a, std::int32_t lo, std::int32_t hi) {
  if (hi < lo) return;  // an empty range: nothing to sort
  quicksortf(a, ia, lo, hi);
}

void quicksortf(float* a, std::int32_t* ia, std::int32_t lo, std::int32_t hi) {
  const float pivot = a[(lo + hi) / 2];
  std::int32_t i = lo;
  std::int32_t j = hi;
  do {
    // both scans stop at keys equal to the pivot
    while (i < hi && a[i] < pivot) ++i;
    while (j > lo && a[j] > pivot) --j;
    if (i <= j) {
      std::swap(a[i], a[j]);
      std::swap(ia[i], ia[j]);
      ++i;
      --j;
    }
  } while (i < j);
  if (lo < j) quicksortf(a, ia, lo, j);
  if (i < hi) quicksortf(a, ia, i, hi);
}

}  // namespace sorting
