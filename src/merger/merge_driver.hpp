// Driver of `tabjoin`: reads the scene and the dump count, merges the
// pair-table dumps of a view-factor run into the merged view-factor table
// ("table1.000" seen facets, "table2.000" pixel counts, grouped by viewing
// facet) and writes the per-facet entry counts "vfnum.dat".
//
// Routines: `shellme`.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "merger/merger_state.hpp"

namespace merger {

struct run_options {
  std::int64_t capacity = 0;      // entries of the work arrays; 0: from the polygon count
  std::istream* input = nullptr;  // where "ask" reads the limit; null: standard input
  int threads = 0;                // threads of the sort and filter; 0: workers::threads()
};

// The whole run in the working directory; words are the command-line words
// after the program name ("skip", "ask", "^e", "^erase"; "-h" or "--help"
// prints the usage text and ends quietly, any other word stops the run with
// it, before a file is read). "fileno.dat" is read first (read_dump_count:
// without it the stop names the missing view-factor run, or the selector run
// whose dump stands there); "pnorm.dat", "pcenter.dat", "fileno.dat" and
// every dump read must be at least as new as "poly.in", checked together
// (chain::require_current) before anything is removed or written. A directory
// without a dump set to merge (a merge that ended, or set 1 alone of several)
// ends the run before anything is changed, and before the normals, centres and
// porous values of the scene are read (check_dump_set). Every dump is checked
// whole and value by value (check_dump_files, check_dump_values) before an
// earlier file is removed or one is written. A file or memory failure
// while the complete merged set "table1.000" - "table3.000" is on disk (from
// its last rename into place until the first of the final renames) adds a
// line saying to run `tabjoin skip` once space is free. Ends with
// fail::stop_normal("Merging done.").
[[noreturn]] void shellme(const std::vector<std::string>& words, const run_options& opt = {});

// Merge rounds of the disk path over the scratch sets 1..n (n >= 2).
void merge_rounds(sharedef& sd, std::int32_t n, std::int32_t limit);

}  // namespace merger
