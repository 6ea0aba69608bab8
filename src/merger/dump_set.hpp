// What the view-factor run and an earlier merge left in the working
// directory, looked at before tabjoin changes anything: "fileno.dat"
// (present only beside a complete set of dumps of one run), the dumps it
// counts and the merged table ("table1.000", "table2.000", "vfnum.dat"); all
// but the lengths of the dumps also before it reads the scene's normals,
// centres and porous values.
//
// Routines: `read_dump_count`, `check_dump_set`, `check_dump_files`,
// `check_dump_values`, `check_entry`, `stop_bad_entry`, `stop_unequal_dump`.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "merger/merger_state.hpp"

namespace merger {

// The dump count, the one integer of "fileno.dat". Without "fileno.dat",
// beside a dump of set 1 ("table1.001", "table2.001" or "table3.001"), the
// dumps are those of a direction selector run (which removes "fileno.dat"
// in a directory of an earlier run of all directions, and writes it only
// for the last direction) or of a view-factor run that did not finish: a
// stop (status 1) saying to run the view factors of all directions, then
// tabjoin again. Without any dump, the failure of the missing file, with
// the command that writes it (status 255). Read before every other file of
// an earlier run, so that a missing view-factor run is named first. The
// record of the count holds that one value: more stop the run, naming the
// file and the record.
std::int32_t read_dump_count();

// Ends the run, before anything is changed (the polygon count of "poly.in",
// "fileno.dat" and the ages of the files of the view-factor run are read
// first), when the directory
// holds no dump set to merge (a count outside 1..max_dumps is left to the
// merge's own check):
//   - with skip, the merged table complete ("vfnum.dat", "table1.000" and
//     "table2.000", no "table3.000", which the end of a merge renames
//     away): nothing to count; a normal end (status 0) with a line saying so;
//   - without skip, a merge of this set ended ("vfnum.dat", written last,
//     at least as new as "fileno.dat" beside the merged table) and a dump of
//     the count is gone (the merge deleted them): a normal end with a line
//     saying that the dumps are merged and that a new merge needs a new
//     view-factor run;
//   (either normal end only once "vfnum.dat" reads back whole for the npoly
//   polygons of "poly.in", vfnum::read_counts, and "table1.000" and
//   "table2.000" hold the entries it counts, vfnum::require_table_lengths:
//   a file that does not ends the run as those checks do, naming it)
//   - otherwise set 1 alone of a count above 1 ("table1.002" missing): the
//     count and the dump of the last direction's selector run in a directory
//     of its own, or in one of an earlier run whose dumps it removed; a stop
//     (status 1) saying to run the view factors of all directions, then
//     tabjoin again;
//   - without skip, dump files beyond the count ("table1.003" beside a
//     count of 2): a merge would leave their pairs out; a stop naming them
//     and the view-factor run to repeat.
// Dumps all there with a merged table beside them (kept with "^e") are
// merged again.
void check_dump_set(std::int32_t ifile, bool skip, std::int32_t max_dumps, std::int32_t npoly);

// Ends the run, before anything is changed, unless every file of dumps
// 1..ifile opens and each dump is whole: its three files of one length, a
// whole number of 4-byte entries, and at least one entry (a view-factor run
// dumps an empty pair table as its placeholder entry, so an empty dump has
// lost its entries). A missing file is a table-file failure ("Cannot open
// dumpfile ...", status 1); a damaged dump is a stop naming its files.
void check_dump_files(std::int32_t ifile);

// Ends the run, before anything is changed, when a value of dumps 1..ifile
// cannot be merged: a polygon id of 0 or beyond the polygon count, a pixel
// count below 0 (check_entry, the first such entry in dump and entry order),
// or pixel counts of one pair of facets whose sum over the dumps passes the
// 32-bit range, which the merge would meet only after it has written its
// scratch sets ("overflow", then the pair and the entry at which its sum
// passes). One read of the dumps in chunks of a fixed size, with a 32-bit sum
// per facet; a second read, of the pairs of facets whose sum passes the
// range, only when there are such facets. The edge-on filter is applied as
// the merge applies it, so the pairs it drops are not summed. sd holds the
// polygon count, normals, centres and porous values.
void check_dump_values(const sharedef& sd, std::int32_t ifile);

// The stop for entry `entry` (1-based) of dump `dump`, (a, b, c), that
// check_entry refuses.
[[noreturn]] void stop_bad_entry(std::int32_t npoly, std::int32_t dump, std::int64_t entry, std::int32_t a,
                                 std::int32_t b, std::int32_t c);

// entry_ok: true when both polygon ids of the entry name one of npoly
// polygons and its pixel count is 0 or more. check_entry stops the run
// otherwise, naming the first fault in this order: a viewing id of 0 (the
// line "invalid v.f. in compr 4" first), a viewing id beyond the count, a
// seen id of 0 or beyond, a count below 0. Each stop names the dump file
// and the entry, and the view-factor run to repeat.
inline bool entry_ok(std::int32_t npoly, std::int32_t a, std::int32_t b, std::int32_t c) {
  const std::int64_t p = std::llabs(a), q = std::llabs(b);
  return p >= 1 && p <= npoly && q >= 1 && q <= npoly && c >= 0;
}
inline void check_entry(std::int32_t npoly, std::int32_t dump, std::int64_t entry, std::int32_t a,
                        std::int32_t b, std::int32_t c) {
  if (!entry_ok(npoly, a, b, c)) stop_bad_entry(npoly, dump, entry, a, b, c);
}

// A view-factor run dumps an empty pair table as the one entry (1, 2, 1).
// In a scene of one polygon no pair exists, so a dump of that entry alone is
// this placeholder (it names polygon 2); with more polygons it is read as a
// pair.
inline bool placeholder_dump(std::int32_t npoly, std::int64_t entries, std::int32_t a, std::int32_t b,
                             std::int32_t c) {
  return npoly == 1 && entries == 1 && a == 1 && b == 2 && c == 1;
}

// The stop for dump i whose table t is bytes_t bytes long and table 1
// bytes_1, naming the runs that make the dumps again.
[[noreturn]] void stop_unequal_dump(std::int32_t i, int t, std::int64_t bytes_1, std::int64_t bytes_t);

}  // namespace merger
