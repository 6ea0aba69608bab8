// The merger's sort of its work arrays by (viewing facet, seen facet).

#include "merger/pair_sort.hpp"

#include <algorithm>
#include <bit>

#include "foundation/sorting.hpp"

namespace merger {

namespace {

constexpr int max_digit = 8;             // widest radix digit: 256 buckets
constexpr std::int64_t few_entries = 32;  // ranges this short are insertion-sorted

// The work arrays seen as one table of entries (ia, ja, an) whose sort key
// is the pair (ia, ja) joined into one unsigned number: ia above the `low`
// bits that hold ja.
struct pair_table {
  std::int32_t* ia;
  std::int32_t* ja;
  std::int32_t* an;
  int low;  // bit length of the largest ja

  std::uint64_t join(std::int32_t a, std::int32_t b) const {
    return (std::uint64_t{static_cast<std::uint32_t>(a)} << low) | static_cast<std::uint32_t>(b);
  }
  std::uint64_t key(std::int64_t p) const { return join(ia[p], ja[p]); }

  // Straight insertion on lo..hi-1.
  void insertion(std::int64_t lo, std::int64_t hi) const {
    for (std::int64_t i = lo + 1; i < hi; ++i) {
      const std::int32_t a = ia[i], b = ja[i], c = an[i];
      const std::uint64_t k = join(a, b);
      std::int64_t j = i;
      for (; j > lo && key(j - 1) > k; --j) {
        ia[j] = ia[j - 1];
        ja[j] = ja[j - 1];
        an[j] = an[j - 1];
      }
      ia[j] = a;
      ja[j] = b;
      an[j] = c;
    }
  }

  // In-place most-significant-digit radix sort ("American flag") of
  // lo..hi-1. Each pass takes its digit from the highest bit in which the
  // keys of the range differ, so bits that all of them share cost nothing.
  void radix(std::int64_t lo, std::int64_t hi) const {
    // key range
    std::uint64_t least = key(lo), most = least;
    for (std::int64_t p = lo + 1; p < hi; ++p) {
      const std::uint64_t k = key(p);
      least = std::min(least, k);
      most = std::max(most, k);
    }
    const int bits = static_cast<int>(std::bit_width(least ^ most));
    if (bits == 0) return;  // all equal

    // digit: the next bits from the top, no wider than the range needs
    const int width = std::min({bits, max_digit, static_cast<int>(std::bit_width(std::uint64_t(hi - lo)))});
    const int shift = bits - width;
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    const int buckets = 1 << width;
    const auto digit = [&](std::uint64_t k) { return static_cast<int>((k >> shift) & mask); };

    // bucket sizes
    std::int64_t count[1 << max_digit];
    std::fill_n(count, buckets, 0);
    for (std::int64_t p = lo; p < hi; ++p) ++count[digit(key(p))];

    // next free place and end of every bucket
    std::int64_t head[1 << max_digit], end[1 << max_digit];
    std::int64_t at = lo;
    for (int d = 0; d < buckets; ++d) {
      head[d] = at;
      at += count[d];
      end[d] = at;
    }
    // Rounds over the unplaced part of every unfinished bucket: each entry
    // met is exchanged into the next free place of its own bucket. The
    // places written depend only on the entries read in order, not on one
    // another, so the memory accesses of many entries overlap (a
    // cycle-following exchange waits for every load in turn).
    std::uint8_t open[1 << max_digit];  // unfinished buckets
    int nopen = 0;
    for (int d = 0; d < buckets; ++d)
      if (count[d] > 0) open[nopen++] = static_cast<std::uint8_t>(d);
    while (nopen > 1) {
      int still = 0;
      for (int r = 0; r < nopen; ++r) {
        const int d = open[r];
        const std::int64_t stop = end[d];
        for (std::int64_t p = head[d]; p < stop; ++p) {
          const std::int64_t q = head[digit(key(p))]++;
          std::swap(ia[p], ia[q]);
          std::swap(ja[p], ja[q]);
          std::swap(an[p], an[q]);
        }
        if (head[d] != end[d]) open[still++] = static_cast<std::uint8_t>(d);
      }
      nopen = still;
    }

    // every bucket on its own
    for (int d = 0; d < buckets; ++d) {
      if (count[d] > few_entries)
        radix(end[d] - count[d], end[d]);
      else if (count[d] > 1)
        insertion(end[d] - count[d], end[d]);
    }
  }
};

// Marks of one sorted group lo..hi-1: every change of the pair. The group's
// first mark becomes 1 when its first pair is not (0, 0), as the bit passes
// of sorting::bitsortl rewrite it (a lone or first part whose key has a bit
// set); at position 0 without a caller's mark that sets it.
void mark_changes(const pair_table& t, std::uint8_t* mark, std::int64_t lo, std::int64_t hi) {
  if (t.ia[lo] != 0 || t.ja[lo] != 0) mark[lo] = 1;
  for (std::int64_t p = lo + 1; p < hi; ++p)
    if (t.ia[p] != t.ia[p - 1] || t.ja[p] != t.ja[p - 1]) mark[p] = 1;
}

}  // namespace

// The merger sums every run of equal pairs right after this sort, so the
// order of the entries inside such a run does not show in its results (with
// pixel counts, which are never negative: the sum stops on a negative count
// unless it comes first in its run). That freedom lets one radix sort on the
// joined pair replace the two bit-by-bit exchange sorts, whose exact
// exchanges only other callers depend on.
void sort_pairs(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::uint8_t* mark, std::int64_t n) {
  sorting::announce_sort(ia, n);
  const int low = sorting::announce_sort(ja, n);
  const pair_table t{ia, ja, an, low};
  // each of the caller's groups alone; byte n ends the last one
  std::int64_t s = 0;
  while (s < n) {
    std::int64_t e = s + 1;
    while (mark[e] == 0) ++e;
    if (e - s > few_entries)
      t.radix(s, e);
    else
      t.insertion(s, e);
    mark_changes(t, mark, s, e);
    s = e;
  }
}

}  // namespace merger
