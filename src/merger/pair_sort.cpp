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
constexpr std::int64_t stable_least = std::int64_t{1} << 12;      // buckets of a long group sorted by
constexpr std::int64_t stable_most = std::int64_t{1} << 22;       // stable passes: from, up to this long
constexpr int stable_digit = 11;                                  // widest digit of a stable pass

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

  // The digit of one most-significant-digit pass over keys in least..most:
  // the next bits below the highest one in which the keys differ, no wider
  // than n entries need, so bits that all of them share cost nothing.
  struct digit_plan {
    int shift = 0;
    std::uint64_t mask = 0;
    int buckets = 0;  // 0: all keys equal
    int of(std::uint64_t k) const { return static_cast<int>((k >> shift) & mask); }
  };
  static digit_plan plan(std::int64_t n, std::uint64_t least, std::uint64_t most) {
    digit_plan d;
    const int bits = static_cast<int>(std::bit_width(least ^ most));
    if (bits == 0) return d;
    const int width = std::min({bits, max_digit, static_cast<int>(std::bit_width(std::uint64_t(n)))});
    d.shift = bits - width;
    d.mask = (std::uint64_t{1} << width) - 1;
    d.buckets = 1 << width;
    return d;
  }

  void swap_entries(std::int64_t p, std::int64_t q) const {
    std::swap(ia[p], ia[q]);
    std::swap(ja[p], ja[q]);
    std::swap(an[p], an[q]);
  }

  // Bucket sizes of lo..hi-1 into count, on nthreads threads when more than one.
  void count_digits(std::int64_t lo, std::int64_t hi, const digit_plan& dp, std::int64_t* count,
                    int nthreads) const {
    std::fill_n(count, dp.buckets, 0);
    if (nthreads <= 1) {
      for (std::int64_t p = lo; p < hi; ++p) ++count[dp.of(key(p))];
      return;
    }
    const std::int64_t parts = nthreads;
    std::vector<std::array<std::int64_t, 1 << max_digit>> part(static_cast<std::size_t>(parts));
    workers::for_each(parts, nthreads, [&](std::int64_t i, int) {
      auto& c = part[static_cast<std::size_t>(i)];
      c.fill(0);
      const std::int64_t a = lo + (hi - lo) * i / parts, b = lo + (hi - lo) * (i + 1) / parts;
      for (std::int64_t p = a; p < b; ++p) ++c[dp.of(key(p))];
    });
    for (const auto& c : part)
      for (int d = 0; d < dp.buckets; ++d) count[d] += c[d];
  }

  // Places every unplaced entry into its bucket: bucket d's unplaced part is
  // head[d]..end[d]-1 (head advances to end), and the entries there are
  // exactly those that belong in the unplaced parts of all buckets, as many
  // of each digit as its part holds. Rounds over the unplaced part of every
  // unfinished bucket: each entry met is exchanged into the next free place
  // of its own bucket. The places written depend only on the entries read in
  // order, not on one another, so the memory accesses of many entries
  // overlap (a cycle-following exchange waits for every load in turn).
  void place(const digit_plan& dp, std::int64_t* head, const std::int64_t* end) const {
    std::uint8_t open[1 << max_digit];  // unfinished buckets
    int nopen = 0;
    for (int d = 0; d < dp.buckets; ++d)
      if (head[d] < end[d]) open[nopen++] = static_cast<std::uint8_t>(d);
    while (nopen > 1) {
      int still = 0;
      for (int r = 0; r < nopen; ++r) {
        const int d = open[r];
        const std::int64_t stop = end[d];
        for (std::int64_t p = head[d]; p < stop; ++p) swap_entries(p, head[dp.of(key(p))]++);
        if (head[d] != end[d]) open[still++] = static_cast<std::uint8_t>(d);
      }
      nopen = still;
    }
  }

  // One in-place pass over lo..hi-1 by the digit of dp on one thread; count
  // (out) gets the bucket sizes and end (out) their ends.
  void partition(std::int64_t lo, std::int64_t hi, const digit_plan& dp, std::int64_t* count,
                 std::int64_t* end) const {
    count_digits(lo, hi, dp, count, 1);
    std::int64_t head[1 << max_digit];
    bucket_bounds(lo, dp, count, head, end);
    place(dp, head, end);
  }

  static void bucket_bounds(std::int64_t lo, const digit_plan& dp, const std::int64_t* count,
                            std::int64_t* head, std::int64_t* end) {
    std::int64_t at = lo;
    for (int d = 0; d < dp.buckets; ++d) {
      head[d] = at;
      at += count[d];
      end[d] = at;
    }
  }

  // The same pass split into `stripes` pieces that can run side by side:
  // every bucket's unplaced part is cut into as many stripes, and stripe s
  // exchanges entries only among the s-th stripes of all buckets. An entry
  // whose bucket has no room left in its stripe stays behind, misplaced; each
  // bucket then gathers its misplaced entries at its end, exchanging them
  // with its own entries found there, and the next round places those.
  // The stripes depend on the entries alone, not on the threads, so the
  // order the pass leaves is the same for every thread count. Once few
  // entries are left they are placed on one thread.
  void partition_striped(const digit_plan& dp, std::int64_t* head, const std::int64_t* end,
                         int nthreads) const {
    constexpr int stripes = 16;
    constexpr int max_rounds = 6;
    const int nb = dp.buckets;
    std::vector<std::int64_t> from(static_cast<std::size_t>(stripes * nb)), to(from.size());
    for (int round = 0;; ++round) {
      std::int64_t left = 0;
      for (int d = 0; d < nb; ++d) left += end[d] - head[d];
      if (left == 0) return;
      if (left < parallel_entries || round == max_rounds) {
        place(dp, head, end);
        return;
      }
      for (int s = 0; s < stripes; ++s)
        for (int d = 0; d < nb; ++d) {
          const std::int64_t len = end[d] - head[d];
          from[s * nb + d] = head[d] + len * s / stripes;
          to[s * nb + d] = head[d] + len * (s + 1) / stripes;
        }
      // stripe s: from[s][d] advances past the entries placed in bucket d,
      // in rounds as in place(), until a round moves nothing: from..to-1 of
      // each bucket is then left misplaced
      workers::for_each(stripes, nthreads, [&](std::int64_t s, int) {
        std::int64_t* ph = from.data() + s * nb;
        const std::int64_t* pt = to.data() + s * nb;
        for (bool moved = true; moved;) {
          moved = false;
          for (int d = 0; d < nb; ++d) {
            const std::int64_t stop = pt[d];
            for (std::int64_t p = ph[d]; p < stop; ++p) {
              const int k = dp.of(key(p));
              if (ph[k] < pt[k]) {
                swap_entries(p, ph[k]++);
                moved = true;
              }
            }
          }
        }
      });
      // each bucket: its own entries first, the misplaced ones last
      workers::for_each(nb, nthreads, [&](std::int64_t d, int) {
        std::int64_t misplaced = 0;
        for (int s = 0; s < stripes; ++s) misplaced += to[s * nb + d] - from[s * nb + d];
        const std::int64_t bound = end[d] - misplaced;
        std::int64_t q = bound;
        for (int s = 0; s < stripes; ++s) {
          const std::int64_t stop = std::min(to[s * nb + d], bound);
          for (std::int64_t p = from[s * nb + d]; p < stop; ++p) {
            while (dp.of(key(q)) != d) ++q;
            swap_entries(p, q++);
          }
        }
        head[d] = bound;
      });
    }
  }

  // Scratch of one worker for stable_passes.
  struct scratch {
    std::vector<std::int32_t> a, b, c;
  };

  // Sorts lo..hi-1 by least-significant-digit passes through s, each a
  // stable counting pass from the arrays to s or back: a few streaming
  // passes instead of the exchanges of a radix pass and its buckets. Only
  // the bits in which the keys differ are passed over; a pass whose digit is
  // the same in every key is left out.
  void stable_passes(std::int64_t lo, std::int64_t hi, scratch& s) const {
    const auto [least, most] = range(lo, hi);
    const int bits = static_cast<int>(std::bit_width(least ^ most));
    if (bits == 0) return;
    const int passes = (bits + stable_digit - 1) / stable_digit;
    const int width = (bits + passes - 1) / passes;
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    const std::int64_t n = hi - lo;
    // bucket sizes of every pass at once
    std::vector<std::int64_t> count(static_cast<std::size_t>(passes) << width);
    for (std::int64_t p = lo; p < hi; ++p) {
      const std::uint64_t k = key(p);
      for (int q = 0; q < passes; ++q)
        ++count[(static_cast<std::size_t>(q) << width) + ((k >> (q * width)) & mask)];
    }
    if (static_cast<std::int64_t>(s.a.size()) < n) {
      s.a.resize(static_cast<std::size_t>(n));
      s.b.resize(static_cast<std::size_t>(n));
      s.c.resize(static_cast<std::size_t>(n));
    }
    std::int32_t* src[3] = {ia + lo, ja + lo, an + lo};
    std::int32_t* dst[3] = {s.a.data(), s.b.data(), s.c.data()};
    for (int q = 0; q < passes; ++q) {
      std::int64_t* c = count.data() + (static_cast<std::size_t>(q) << width);
      if (std::find(c, c + (std::int64_t{1} << width), n) != c + (std::int64_t{1} << width)) continue;
      std::int64_t at = 0;
      for (std::int64_t d = 0; d <= static_cast<std::int64_t>(mask); ++d) at += std::exchange(c[d], at);
      const int shift = q * width;
      for (std::int64_t p = 0; p < n; ++p) {
        const std::int32_t a = src[0][p], b = src[1][p];
        const std::int64_t to = c[(join(a, b) >> shift) & mask]++;
        dst[0][to] = a;
        dst[1][to] = b;
        dst[2][to] = src[2][p];
      }
      std::swap(src, dst);
    }
    if (src[0] != ia + lo)
      for (int v = 0; v < 3; ++v) std::copy_n(src[v], n, dst[v]);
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
    const digit_plan dp = plan(hi - lo, least, most);
    if (dp.buckets == 0) return;
    std::int64_t count[1 << max_digit], end[1 << max_digit];
    partition(lo, hi, dp, count, end);
    // every bucket on its own
    for (int d = 0; d < dp.buckets; ++d) finish(end[d] - count[d], end[d]);
  }

  // The same for a long group on nthreads threads (the result does not
  // depend on their number): the key range and the bucket sizes of the first
  // pass are found in parts side by side, its exchanges are made in stripes,
  // and then the buckets are sorted and marked side by side, the longest
  // first. The marks are those of mark_changes.
  void radix_parallel(std::int64_t lo, std::int64_t hi, std::uint8_t* mark, int nthreads) const {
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
    const digit_plan dp = plan(hi - lo, least, most);
    if (dp.buckets == 0) {
      mark_changes(lo, mark, lo, hi);
      return;
    }
    std::int64_t count[1 << max_digit], head[1 << max_digit], end[1 << max_digit];
    count_digits(lo, hi, dp, count, nthreads);
    bucket_bounds(lo, dp, count, head, end);
    partition_striped(dp, head, end, nthreads);
    std::vector<int> order(static_cast<std::size_t>(dp.buckets));
    for (int d = 0; d < dp.buckets; ++d) order[d] = d;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return count[x] > count[y]; });
    // The scratches of the workers together hold at most an eighth of the
    // group: fewer workers when its buckets are long. Each bucket is sorted
    // the same way whichever worker takes it.
    std::int64_t longest = 0;
    for (int d = 0; d < dp.buckets; ++d)
      if (count[d] >= stable_least && count[d] <= stable_most) longest = std::max(longest, count[d]);
    const int bucket_threads =
        longest == 0 ? nthreads
                     : static_cast<int>(std::clamp<std::int64_t>((hi - lo) / 8 / longest, 1, nthreads));
    std::vector<scratch> scratches(static_cast<std::size_t>(bucket_threads));
    workers::for_each(dp.buckets, bucket_threads, [&](std::int64_t i, int worker) {
      const int d = order[static_cast<std::size_t>(i)];
      if (count[d] == 0) return;
      if (count[d] >= stable_least && count[d] <= stable_most)
        stable_passes(end[d] - count[d], end[d], scratches[static_cast<std::size_t>(worker)]);
      else
        finish(end[d] - count[d], end[d]);
      mark_changes(lo, mark, end[d] - count[d], end[d]);
    });
  }

  // Marks of the sorted part from..to-1 of the group that starts at lo:
  // every change of the pair. The group's first mark becomes 1 when its first
  // pair is not (0, 0), as the bit passes of sorting::bitsortl rewrite it (a
  // lone or first part whose key has a bit set); at position 0 without a
  // caller's mark that sets it. A part that starts inside the group is a
  // bucket of a radix pass: its pairs differ from all before it.
  void mark_changes(std::int64_t lo, std::uint8_t* mark, std::int64_t from, std::int64_t to) const {
    if (from > lo || ia[from] != 0 || ja[from] != 0) mark[from] = 1;
    for (std::int64_t p = from + 1; p < to; ++p)
      if (ia[p] != ia[p - 1] || ja[p] != ja[p - 1]) mark[p] = 1;
  }
};

// Largest ia and ja of entries 0..n-1, compared unsigned, on nthreads threads.
std::pair<std::uint32_t, std::uint32_t> largest(const std::int32_t* ia, const std::int32_t* ja,
                                                std::int64_t n, int nthreads) {
  const std::int64_t parts = n >= parallel_entries ? nthreads : 1;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> most(static_cast<std::size_t>(parts));
  workers::for_each(parts, nthreads, [&](std::int64_t i, int) {
    std::uint32_t a = 0, b = 0;
    const std::int64_t last = n * (i + 1) / parts;
    for (std::int64_t p = n * i / parts; p < last; ++p) {
      a = std::max(a, static_cast<std::uint32_t>(ia[p]));
      b = std::max(b, static_cast<std::uint32_t>(ja[p]));
    }
    most[static_cast<std::size_t>(i)] = {a, b};
  });
  std::pair<std::uint32_t, std::uint32_t> m{0, 0};
  for (const auto& [a, b] : most) m = {std::max(m.first, a), std::max(m.second, b)};
  return m;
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
  const auto [most_a, most_b] = largest(ia, ja, n, nthreads);
  sorting::announce_sort(n, most_a);
  const int low = sorting::announce_sort(n, most_b);
  const pair_table t{ia, ja, an, low};
  // each of the caller's groups alone; byte n ends the last one
  std::int64_t s = 0;
  while (s < n) {
    std::int64_t e = s + 1;
    while (mark[e] == 0) ++e;
    // long groups take the striped passes whatever the thread count, so
    // that equal pairs come out in one order on any count
    if (e - s >= parallel_entries) {
      t.radix_parallel(s, e, mark, nthreads);
    } else {
      t.finish(s, e);
      t.mark_changes(s, mark, s, e);
    }
    s = e;
  }
}

}  // namespace merger
