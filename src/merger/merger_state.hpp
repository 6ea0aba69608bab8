// State of the table merger `tabjoin`: the polygon geometry it filters with,
// the merge work arrays and the per-facet entry counts.
#pragma once

#include <cstdint>

#include "foundation/large_array.hpp"
#include "foundation/table_files.hpp"

namespace merger {

// Table-file kinds the merger uses.
using tables::kind_table;
using tables::kind_temp;
using tables::kind_tempx;
using tables::kind_tempy;

template <class T>
using array = foundation::large_array<T>;

// Largest polygon count: facet numbers up to 2N are 32-bit table entries.
inline constexpr std::int32_t max_polygons = 1073741823;

struct sharedef {
  std::int32_t maxpoly = 0;  // N, polygon count ("poly.in" record 3)
  std::int32_t maxp2 = 0;    // 2N, facet count
  std::int64_t maxhash = 0;  // capacity of the merge work arrays, entries
  // The work arrays' pages read as zero and are not touched until a run
  // writes them, so capacity that a run never reaches costs no memory.
  array<std::int32_t> ia;       // viewing facet of each entry (read as a signed polygon id)
  array<std::int32_t> ja;       // seen facet of each entry (read as a signed polygon id)
  array<std::int32_t> an;       // pixel count of each entry
  array<std::int32_t> copybuf;  // copy buffer for cutting merge inputs
  std::int64_t maxcopy = 0;     // entries of copybuf
  array<std::uint8_t> marker;   // group starts of the radix sort, maxhash + 1 bytes
  array<float> pnorm;           // unit normal of polygon k at 3(k-1)
  array<float> pcenter;         // centre of polygon k at 3(k-1), m
  array<float> plai;            // leaf area index of polygon k at k-1; > 0: porous
  array<std::int32_t> vfnum;    // entries of interleaved facet i at i-1
  std::int64_t written = 0;     // entries of ia ever written by the presort; zeros beyond
  std::int64_t prefaulted = 0;  // entries whose pages the presort has touched in advance
  int threads = 1;              // threads of the sort and filter steps (1: the reference)
  // the merged set is taking, or has taken, its names "table1.000" - "table3.000"
  // (from which `tabjoin skip` goes on while it is whole)
  bool merged_set_in_place = false;
};

// Capacity of the merge work arrays for n polygons: 60,000,000 entries below
// 50,000 polygons, else (4000 + 0.001 n) n in single precision, truncated.
std::int64_t capacity(std::int32_t n);

// Sizes the arrays of sd for sd.maxpoly polygons (1..max_polygons) and
// sd.maxhash entries; an allocation that cannot be made ends the run naming
// its size and "poly.in", whose polygon count set it.
void allocate(sharedef& sd);

}  // namespace merger
