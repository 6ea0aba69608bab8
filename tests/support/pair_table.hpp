// An empty view-factor pair table for tests of the routines that report to
// it, and its stored pairs read back in key order.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "raster/pair_table.hpp"
#include "state/shared_state.hpp"

namespace support {

// Sizes the table of s for n polygons and m entries, all empty, with its row slots.
inline void empty_pair_table(state::sharedef& s, std::int32_t n, std::int64_t m) {
  s.pairs.allocate(m, "a pair table");
  s.pairs.clear(m);
  s.isc.assign(n + 1, 0);
  s.pairs.islot.assign(n + 1, 0);
  s.pairs.islotfull.assign(n + 1, 0);
  pairtab::getfun(s.pairs.islot, n, n, m);
}

// Stored pairs (ia, ja) -> pixel count, wherever the table keeps them.
inline std::map<std::pair<int, int>, int> stored_pairs(const state::sharedef& s, std::int64_t m) {
  std::map<std::pair<int, int>, int> out;
  for (std::int64_t e = 1; e <= m; ++e)
    if (s.pairs[e].ia != 0) out[{s.pairs[e].ia, s.pairs[e].ja}] += s.pairs[e].an;
  return out;
}

}  // namespace support
