// "vfnum.dat", the entry counts of the merged view-factor table: the layout
// of its records, written by tabjoin, read by fluxeq, and read back by
// tabjoin before it takes a merged table for complete; and the length that
// the counts give each file of the table ("table1.000", "table2.000").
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

// Writes the records of the entry counts of the counts.size() facets, in
// facet order, and the closing blank record to path; a count beyond six
// digits is written whole, so that its record still reads back.
void write_counts(const std::string& path, std::span<const std::int32_t> counts);

// Reads the entry counts of the counts.size() facets, in facet order. Each
// record holds the values of its layout and the number of its facet, and
// only blank records follow the last (a record that does not stops the run
// naming the file as damaged, reader::damaged); a count below 0 stops it
// ("invalid entry count in vfnum.dat"); a read that fails ends it as the
// reader does (reader::failure).
void read_counts(std::span<std::int32_t> counts);

// The stop for the file of merged table `table` (1 or 2) holding fewer (or
// more) entries than the counts of "vfnum.dat" add up to, naming it as
// damaged (fail::stop_damaged: the program adds the runs that make the
// table again):
//   table1.000 holds fewer entries than vfnum.dat counts
[[noreturn]] void stop_table_length(int table, bool fewer);

// Each file of the merged table holds one 4-byte entry for each entry that
// counts (read_counts) adds up: a file of another length is that of another
// merge, or cut, and stops the run (stop_table_length). Counts that add up
// to no entry leave the files unread, and so unchecked; a file that cannot
// be opened ends the run naming it (tables::require_table).
void require_table_lengths(std::span<const std::int32_t> counts);

}  // namespace vfnum
