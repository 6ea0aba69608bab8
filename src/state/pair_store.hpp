// Storage of the view-factor pair table: one packed entry per signed facet
// pair, the row slots that spread the pairs' home positions, the fill and
// probe statistics, and the small front table in which the pairs of one
// drawn polygon gather before they reach the entries.
//
// An instance is self-contained (its own capacity, rows, statistics and
// front table), so a run may hold one per worker. The insertion, packing and
// dump operations are in raster/pair_table.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "foundation/large_array.hpp"

namespace state {

// One pair-table entry. The three numbers of a pair sit together, so a
// probe reads one place in memory.
struct pair_entry {
  std::int32_t ia;  // signed id of smaller magnitude, 0: entry empty
  std::int32_t ja;  // signed id of the other polygon
  std::int32_t an;  // pixels counted for the signed pair
};

// The home-position divisor of one row: its modulus and the 64-bit
// reciprocal that gives the remainder by two multiplications.
struct row_divisor {
  std::uint64_t magic = 0;   // 2^64 / modulus, rounded up
  std::int32_t modulus = 0;  // 0: not yet computed
};

// The pairs of one drawn polygon, keyed by the stored (folded, ordered)
// pair, in the order of their first report. slot[] is an open-addressing
// index over key[]; it is all zero whenever the front table is empty.
struct pair_front {
  static constexpr std::int32_t keys = 256;   // pairs held before they go on to the entries
  static constexpr std::int32_t slots = 512;  // index size, a power of two
  std::array<std::uint16_t, slots> slot{};    // 1 + position in key/count, 0 free
  std::array<std::uint64_t, keys> key{};      // stored pair: ia in the high word, ja in the low word
  std::array<std::int64_t, keys> count{};     // pixels gathered for it
  std::array<std::uint16_t, keys> at{};       // its index slot
  std::int32_t size = 0;                      // pairs held
};

struct pair_store {
  foundation::large_array<pair_entry> entries;  // [e] e = 1..capacity, element 0 unused
  std::int64_t occupied = 0;                    // entries holding a pair
  std::int32_t nhash = 0;                       // longest probe sequence since the last reset
  std::vector<std::int64_t> islot;              // [k] base of row k; islot[N] = N, the modulus base
  std::vector<std::uint8_t> islotfull;          // [k] 1: a pair of row k found the table full
  std::vector<row_divisor> divisors;            // [k] cached divisor of row k, filled on first use
  pair_front front;                             // pairs of the polygon being drawn

  // Entries 1..m, all empty (m + 1 elements); a failed allocation names what.
  void allocate(std::int64_t m, std::string_view what) {
    entries.allocate(m + 1, what);
    occupied = 0;
  }
  // The entries and what they cost are given back.
  void release() {
    entries = {};
    occupied = 0;
  }
  // Number of entries (0 when unallocated).
  std::int64_t capacity() const { return entries.size() > 0 ? entries.size() - 1 : 0; }
  // Empties entries 1..m.
  void clear(std::int64_t m) {
    if (m > 0) foundation::memset64(&entries[1].ia, 3 * m);
    occupied = 0;
  }
  pair_entry& operator[](std::int64_t e) { return entries[e]; }
  const pair_entry& operator[](std::int64_t e) const { return entries[e]; }
};

// Allocates a table holding the given entries, element 0 first.
inline void assign(pair_store& t, std::initializer_list<pair_entry> values) {
  t.allocate(static_cast<std::int64_t>(values.size()) - 1, "a pair table");
  std::int64_t e = 0;
  for (const pair_entry& v : values) {
    t.entries[e++] = v;
    if (e > 1 && v.ia != 0) ++t.occupied;
  }
}

}  // namespace state
