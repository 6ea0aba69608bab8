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
  state::assign(s.ia, m + 1, 0);
  state::assign(s.ja, m + 1, 0);
  state::assign(s.an, m + 1, 0);
  s.isc.assign(n + 1, 0);
  s.islot.assign(n + 1, 0);
  pairtab::getfun(s.islot, n, n, m);
}

// Stored pairs (ia, ja) -> pixel count, wherever the table keeps them.
inline std::map<std::pair<int, int>, int> stored_pairs(const state::sharedef& s, std::int64_t m) {
  std::map<std::pair<int, int>, int> out;
  for (std::int64_t e = 1; e <= m; ++e)
    if (s.ia[e] != 0) out[{s.ia[e], s.ja[e]}] += s.an[e];
  return out;
}

}  // namespace support
