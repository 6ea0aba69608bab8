// The merger's sort of its work arrays by (viewing facet, seen facet).

#include "merger/pair_sort.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

#include "foundation/sorting.hpp"
#include "foundation/workers.hpp"

namespace merger {

namespace {

constexpr int max_digit = 8;                                      // widest radix digit: 256 buckets
constexpr std::int64_t few_entries = 32;                          // ranges this short are insertion-sorted
constexpr std::int64_t parallel_entries = std::int64_t{1} << 16;  // groups this long use the threads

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

  // Key range of lo..hi-1: the lowest and the highest key.
  std::pair<std::uint64_t, std::uint64_t> range(std::int64_t lo, std::int64_t hi) const {
    std::uint64_t least = key(lo), most = least;
    for (std::int64_t p = lo + 1; p < hi; ++p) {
      const std::uint64_t k = key(p);
      least = std::min(least, k);
      most = std::max(most, k);
    }
    return {least, most};
  }

  // One in-place most-significant-digit pass ("American flag") over lo..hi-1
  // whose keys lie in least..most: the digit is taken from the highest bit
  // in which the keys differ, so bits that all of them share cost nothing.
  // count (out) gets the bucket sizes, end (out) their ends; the bucket
  // count is returned (0 when all keys are equal). With nthreads > 1 the
  // sizes are counted on that many threads.
  int partition(std::int64_t lo, std::int64_t hi, std::uint64_t least, std::uint64_t most,
                std::int64_t* count, std::int64_t* end, int nthreads) const {
    const int bits = static_cast<int>(std::bit_width(least ^ most));
    if (bits == 0) return 0;  // all equal

    // digit: the next bits from the top, no wider than the range needs
    const int width = std::min({bits, max_digit, static_cast<int>(std::bit_width(std::uint64_t(hi - lo)))});
    const int shift = bits - width;
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    const int buckets = 1 << width;
    const auto digit = [&](std::uint64_t k) { return static_cast<int>((k >> shift) & mask); };

    // bucket sizes
    std::fill_n(count, buckets, 0);
    if (nthreads <= 1) {
      for (std::int64_t p = lo; p < hi; ++p) ++count[digit(key(p))];
    } else {
      const std::int64_t parts = nthreads;
      std::vector<std::array<std::int64_t, 1 << max_digit>> part(static_cast<std::size_t>(parts));
      workers::for_each(parts, nthreads, [&](std::int64_t i, int) {
        auto& c = part[static_cast<std::size_t>(i)];
        c.fill(0);
        const std::int64_t a = lo + (hi - lo) * i / parts, b = lo + (hi - lo) * (i + 1) / parts;
        for (std::int64_t p = a; p < b; ++p) ++c[digit(key(p))];
      });
      for (const auto& c : part)
        for (int d = 0; d < buckets; ++d) count[d] += c[d];
    }

    // next free place and end of every bucket
    std::int64_t head[1 << max_digit];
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
    return buckets;
  }

  // Sorts bucket lo..hi-1 left by a pass: by radix when long, else by insertion.
  void finish(std::int64_t lo, std::int64_t hi) const {
    if (hi - lo > few_entries)
      radix(lo, hi);
    else if (hi - lo > 1)
      insertion(lo, hi);
  }

  // In-place most-significant-digit radix sort of lo..hi-1.
  void radix(std::int64_t lo, std::int64_t hi) const {
    const auto [least, most] = range(lo, hi);
    std::int64_t count[1 << max_digit], end[1 << max_digit];
    const int buckets = partition(lo, hi, least, most, count, end, 1);
    // every bucket on its own
    for (int d = 0; d < buckets; ++d) finish(end[d] - count[d], end[d]);
  }

  // The same on nthreads threads: the key range and the bucket sizes of the
  // first pass are found by all of them, the exchanges of that pass are made
  // by one, and then the buckets are sorted side by side, the longest first.
  void radix_parallel(std::int64_t lo, std::int64_t hi, int nthreads) const {
    const std::int64_t parts = nthreads;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges(static_cast<std::size_t>(parts));
    workers::for_each(parts, nthreads, [&](std::int64_t i, int) {
      const std::int64_t a = lo + (hi - lo) * i / parts, b = lo + (hi - lo) * (i + 1) / parts;
      ranges[static_cast<std::size_t>(i)] = range(a, b);
    });
    std::uint64_t least = ranges[0].first, most = ranges[0].second;
    for (const auto& [l, m] : ranges) {
      least = std::min(least, l);
      most = std::max(most, m);
    }
    std::int64_t count[1 << max_digit], end[1 << max_digit];
    const int buckets = partition(lo, hi, least, most, count, end, nthreads);
    std::vector<int> order(static_cast<std::size_t>(buckets));
    for (int d = 0; d < buckets; ++d) order[d] = d;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return count[x] > count[y]; });
    workers::for_each(buckets, nthreads, [&](std::int64_t i, int) {
      const int d = order[static_cast<std::size_t>(i)];
      finish(end[d] - count[d], end[d]);
    });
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
void sort_pairs(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::uint8_t* mark, std::int64_t n,
                int nthreads) {
  sorting::announce_sort(ia, n);
  const int low = sorting::announce_sort(ja, n);
  const pair_table t{ia, ja, an, low};
  // each of the caller's groups alone; byte n ends the last one
  std::int64_t s = 0;
  while (s < n) {
    std::int64_t e = s + 1;
    while (mark[e] == 0) ++e;
    if (nthreads > 1 && e - s >= parallel_entries)
      t.radix_parallel(s, e, nthreads);
    else
      t.finish(s, e);
    mark_changes(t, mark, s, e);
    s = e;
  }
}

}  // namespace merger
