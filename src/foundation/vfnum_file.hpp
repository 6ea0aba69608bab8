// "vfnum.dat", the entry counts of the merged view-factor table: the layout
// of its records, written by tabjoin, read by fluxeq, and read back by
// tabjoin before it takes a merged table for complete.
//
//   records 1..2N   one record per interleaved facet i      i10,1x,i6,1x,2x,i1,1x,i9
//                   (2k - 1 and 2k the sides of polygon k):
//                   facet, entry count, side, polygon
//   record 2N+1     a blank record
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "foundation/textio.hpp"

namespace vfnum {

inline const std::string file_name = "vfnum.dat";

// The record of facet i with its entry count; a count beyond six digits is
// written whole, so that the record still reads back.
textio::fixed count_record(std::int64_t i, std::int32_t count);

// Reads the entry counts of the counts.size() facets, in facet order. Each
// record holds the values of its layout and the number of its facet, and
// only blank records follow the last (a record that does not stops the run
// naming the file as damaged, reader::damaged); a count below 0 stops it
// ("invalid entry count in vfnum.dat"); a read that fails ends it as the
// reader does (reader::failure).
void read_counts(std::span<std::int32_t> counts);

}  // namespace vfnum
