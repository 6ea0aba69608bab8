// Sorting primitives: pair comparison, radix exchange sorts, quicksort of real keys. Routines:
// `cmppairh`, `bitsortl`, `bitsorts`, `bitsort1`, `bitsort3`, `bitsorth`, `bitsorti`,
// `qsortf`, `quicksortf`.

#include "foundation/sorting.hpp"

#include <string>
#include <tuple>
#include <type_traits>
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
// position type (64-bit for those tables); Key and the companions are the
// element types of each sort's arrays (the keys' bits are taken unsigned).
template <typename Index, typename Key, typename... Comp>
struct exchange_sort {
  Key* keys;
  std::tuple<Comp*...> comps;
  std::uint8_t* mark;

  static std::uint32_t bits_of(Key k) { return static_cast<std::make_unsigned_t<Key>>(k); }
  bool set(Index p, std::uint32_t bit) const { return (bits_of(keys[p]) & bit) != 0; }

  // Exchanges entries i and j of a when zero holds (without a branch: the
  // bit of a key is as good as random here).
  template <typename T>
  static void exchange_if(T* a, Index i, Index j, bool zero) {
    const T ai = a[i], aj = a[j];
    a[i] = zero ? aj : ai;
    a[j] = zero ? ai : aj;
  }

  // Passes t down to 0 on the group lo..hi-1 (no mark inside it, one at hi).
  void group(Index lo, Index hi, int t) {
    for (; t >= 0; --t) {
      if (hi - lo == 1) {
        // a lone entry is never moved; a pass whose bit it has marks its position
        const std::uint32_t low = t >= 31 ? ~std::uint32_t{0} : (std::uint32_t{2} << t) - 1;
        if ((bits_of(keys[lo]) & low) != 0) mark[lo] = 1;
        return;
      }
      const std::uint32_t bit = std::uint32_t{1} << t;
      // first entry with the bit set
      Index f = lo;
      while (f < hi && !set(f, bit)) ++f;
      if (f == hi) continue;  // the whole group has the bit 0: unchanged
      // move the entries with the bit 0 in front of those with the bit 1
      Index j = f;
      for (Index i = f + 1; i < hi; ++i) {
        const bool zero = !set(i, bit);
        exchange_if(keys, i, j, zero);
        std::apply([&](Comp*... c) { (exchange_if(c, i, j, zero), ...); }, comps);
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

template <typename Index, typename Key, typename... Comp>
void exchange_passes(Key* keys, std::uint8_t* mark, Index n, int bits, Comp*... comps) {
  exchange_sort<Index, Key, Comp...>{keys, {comps...}, mark}.run(n, bits);
}

// Largest key of keys[0..n-1] compared unsigned, starting from 0, with the
// progress lines of the announcing sorts when loud: "will sort <n>
// elements...", "max. = <m>" (printed as a signed 32-bit number) and "shift =
// <bits>". Returns the number of bit passes.
template <typename Key, typename Index>
int unsigned_passes(const Key* keys, Index n, bool loud) {
  std::uint32_t m = 0;
  for (Index p = 0; p < n; ++p) {
    const std::uint32_t k = static_cast<std::make_unsigned_t<Key>>(keys[p]);
    if (k > m) m = k;
  }
  return loud ? announce_sort(static_cast<std::int64_t>(n), m) : bit_passes(m);
}

// Largest key of keys[0..n-1] compared signed, starting from -1000000; the
// number of bit passes, or 0 outside the precondition (no entries, or only
// negative keys), where the halving would never reach 0: then nothing is
// sorted.
template <typename Key>
int signed_passes(const Key* keys, std::int32_t n) {
  std::int32_t m = -1000000;
  for (std::int32_t p = 0; p < n; ++p) {
    if (keys[p] > m) m = keys[p];
  }
  return m < 0 ? 0 : bit_passes(m);
}

}  // namespace

int announce_sort(const std::int32_t* keys, std::int64_t n) { return unsigned_passes(keys, n, true); }

int announce_sort(std::int64_t n, std::uint32_t m) {
  textio::console("will sort " + std::to_string(n) + " elements...");
  const int bits = bit_passes(m);
  textio::console("max. = " + std::to_string(static_cast<std::int32_t>(m)));
  textio::console("shift = " + std::to_string(bits));
  return bits;
}

void bitsortl(std::int32_t* keys, std::int32_t* c1, std::int32_t* c2, std::uint8_t* mark, std::int64_t n) {
  exchange_passes<std::int64_t>(keys, mark, n, announce_sort(keys, n), c1, c2);
}

void bitsorti(std::int32_t* keys, std::int32_t* c1, std::int32_t* c2, std::uint8_t* mark, std::int32_t n) {
  if (const int bits = signed_passes(keys, n)) exchange_passes<std::int32_t>(keys, mark, n, bits, c1, c2);
}

std::int32_t cmppairh(std::uint16_t a1, std::uint16_t b1, std::uint16_t a2, std::uint16_t b2) {
  // the 16-bit values widen first, so the difference is exact
  return a1 != b1 ? std::int32_t{a1} - std::int32_t{b1} : std::int32_t{a2} - std::int32_t{b2};
}

void bitsorth(std::uint16_t* keys, std::int16_t* c1, std::int16_t* c2, std::uint8_t* mark, std::int32_t n) {
  exchange_passes<std::int32_t>(keys, mark, n, unsigned_passes(keys, n, true), c1, c2);
}

void bitsort3(std::uint32_t* keys, std::int32_t* c1, std::int32_t* c2, std::int32_t* c3, std::uint8_t* mark,
              std::int32_t n) {
  exchange_passes<std::int32_t>(keys, mark, n, unsigned_passes(keys, n, false), c1, c2, c3);
}

void bitsort1(std::uint32_t* keys, std::int32_t* c1, std::uint8_t* mark, std::int32_t n) {
  exchange_passes<std::int32_t>(keys, mark, n, unsigned_passes(keys, n, false), c1);
}

void bitsorts(std::int16_t* keys, std::int16_t* c1, std::int32_t* c2, std::uint8_t* mark, std::int32_t n) {
  if (const int bits = signed_passes(keys, n)) exchange_passes<std::int32_t>(keys, mark, n, bits, c1, c2);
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
