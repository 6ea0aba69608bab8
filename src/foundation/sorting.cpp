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

// The radix exchange sort, most significant bit first. Each pass splits
// every group into its entries with the bit 0 followed by those with the bit
// 1 and marks where the second part begins. A pass works on each group alone,
// so running all passes on one group before the next gives the same
// exchanges and marks as running each pass over the whole array; done that
// way, a group is finished while it still sits in the cache, which matters
// for the merger's tables of tens of millions of entries. Index is the
// position type (64-bit for those tables).
template <typename Index>
struct exchange_sort {
  std::int32_t* keys;
  std::int32_t* c1;
  std::int32_t* c2;
  std::uint8_t* mark;

  bool set(Index p, std::uint32_t bit) const { return (static_cast<std::uint32_t>(keys[p]) & bit) != 0; }

  // Passes t down to 0 on the group lo..hi-1 (no mark inside it, one at hi).
  void group(Index lo, Index hi, int t) {
    for (; t >= 0; --t) {
      if (hi - lo == 1) {
        // a lone entry is never moved; a pass whose bit it has marks its position
        const std::uint32_t low = t >= 31 ? ~std::uint32_t{0} : (std::uint32_t{2} << t) - 1;
        if ((static_cast<std::uint32_t>(keys[lo]) & low) != 0) mark[lo] = 1;
        return;
      }
      const std::uint32_t bit = std::uint32_t{1} << t;
      // first entry with the bit set
      Index f = lo;
      while (f < hi && !set(f, bit)) ++f;
      if (f == hi) continue;  // the whole group has the bit 0: unchanged
      // move the entries with the bit 0 in front of those with the bit 1
      // (without a branch: the bit of a key is as good as random here)
      Index j = f;
      for (Index i = f + 1; i < hi; ++i) {
        const std::int32_t ki = keys[i], kj = keys[j];
        const std::int32_t ai = c1[i], aj = c1[j];
        const std::int32_t bi = c2[i], bj = c2[j];
        const bool zero = (static_cast<std::uint32_t>(ki) & bit) == 0;
        keys[i] = zero ? kj : ki;
        keys[j] = zero ? ki : kj;
        c1[i] = zero ? aj : ai;
        c1[j] = zero ? ai : aj;
        c2[i] = zero ? bj : bi;
        c2[j] = zero ? bi : bj;
        j += zero;
      }
      mark[j] = 1;
      if (j > lo) group(lo, j, t - 1);
      lo = j;  // the part with the bit 1 goes on in this loop
    }
  }

  // Every group of the caller's marks; group starts are position 0 and each
  // marked position, and the sentinel at n ends the last one.
  void run(Index n, int bits) {
    Index s = 0;
    while (s < n) {
      Index e = s + 1;
      while (mark[e] == 0) ++e;
      group(s, e, bits - 1);
      s = e;
    }
  }
};

template <typename Index>
void exchange_passes(std::int32_t* keys, std::int32_t* c1, std::int32_t* c2, std::uint8_t* mark, Index n,
                     int bits) {
  exchange_sort<Index>{keys, c1, c2, mark}.run(n, bits);
}

}  // namespace

std::int32_t cmppair(std::int32_t a1, std::int32_t b1, std::int32_t a2, std::int32_t b2) {
  // the difference wraps as in 32-bit hardware arithmetic
  const auto diff = [](std::int32_t p, std::int32_t q) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p) - static_cast<std::uint32_t>(q));
  };
  return a1 != b1 ? diff(a1, b1) : diff(a2, b2);
}

int announce_sort(const std::int32_t* keys, std::int64_t n) {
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
  return bits;
}

void bitsortl(std::int32_t* keys, std::int32_t* c1, std::int32_t* c2, std::uint8_t* mark, std::int64_t n) {
  exchange_passes<std::int64_t>(keys, c1, c2, mark, n, announce_sort(keys, n));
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
