// The merger's sort of its work arrays by (viewing facet, seen facet).
#pragma once

#include <cstdint>

namespace merger {

// Orders entries 0..n-1 by (ia, ja), both compared as unsigned 32-bit
// numbers, carrying an with its entry, inside each group of the mark array
// (n + 1 bytes, byte n non-zero, as for sorting::bitsortl). Prints the six
// lines of sorting::bitsortl on ia and then on ja, and leaves the same keys
// and marks as those two calls: a mark at every position where the pair
// differs from the one before, within the groups, none cleared. Entries with
// equal pairs may come out in another order than the two calls would give
// them. n >= 1. Long groups are sorted on nthreads threads; the keys, the
// marks and the order of equal pairs are the same for every thread count
// (every long group takes the same striped passes, on one thread too).
void sort_pairs(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::uint8_t* mark, std::int64_t n,
                int nthreads = 1);

}  // namespace merger
