// Disk merge of two sorted scratch sets into one, streamed through the work
// arrays: a quarter of the capacity per input, half for the output. Inputs
// are cut down to their unread tails whenever a full output buffer is
// appended, so the disk use stays close to the size of the inputs.
//
// Routines: `merge2`.
#pragma once

#include <cstdint>

#include "merger/merger_state.hpp"

namespace merger {

// Merges the "temp" sets kin1 and kin2 into set kout. A merge that is not
// final keeps equal pairs as adjacent entries; the final merge sums them,
// drops counts not above limit and leaves the merged set "table1.000",
// "table2.000", "table3.000" (sd.merged_set_in_place is set before they take
// these names). Both inputs are deleted, unless one of them is the output of
// a merge that is not final.
void merge2(sharedef& sd, std::int32_t kin1, std::int32_t kin2, std::int32_t kout, bool final,
            std::int32_t limit);

}  // namespace merger
