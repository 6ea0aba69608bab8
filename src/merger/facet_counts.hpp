// Per-facet entry counts of the merged table: the counting step over
// "table1.000" and the file "vfnum.dat" that the solver reads.
//
// Routines: `ranges`.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/vfnum_file.hpp"
#include "merger/merger_state.hpp"

namespace merger {

// Counts the entries of every viewing facet 1..2 npoly of the merged set
// "table1.000" into sd.vfnum, reading it through sd.ia in chunks of
// sd.maxhash entries. Returns the number of entries.
std::int64_t ranges(sharedef& sd, std::int32_t npoly);

// Writes the "vfnum.dat" records to path (the driver writes it under a
// working name first): one record per interleaved facet 1..2 npoly, then a
// blank record.
void write_vfnum(const sharedef& sd, std::int32_t npoly, const std::string& path = vfnum::file_name);

}  // namespace merger
