// Files that one run of the chain leaves for a later one: which command
// writes each, whether one still belongs to the scene it was made from, and
// whether the sun it was made for is the sun of the present run.
//
// A file older than a scene file it is made from belongs to an earlier scene
// (or to a copy that did not keep the times); a later run refuses it rather
// than give results that mix two scenes.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/textio.hpp"

namespace chain {

// What each file that one run leaves for later runs is made from, one row a
// file (or a family of files), in the order of the chain: view factors,
// merge, direct sun, emission, radiosities, base tables. "poly.in" stands
// for the scene file that a run reads; a caller that reads it under another
// name gives that name. A file is made from scene files and from files of
// earlier runs only: "ref.in" and optical values leave every file current.
struct made_file {
  std::string_view name;    // the file; "table<t>.<nnn>" the dumps, "leaf_view<cc>.dat" the base tables
  std::string_view writer;  // the command that writes it
  std::string_view again;   // what to run to make it again, after "run " ("": the writer, again)
  std::string_view run;     // the run that writes it, as the cause of a stop names it
  std::array<std::string_view, 4> sources;  // the files it is made from ("": none)
};

// The row of name ("table2.007" finds the dumps' row), or null for a file
// that no run of the chain writes (an input the user writes).
const made_file* row_of(std::string_view name);

// The command that writes name in a working directory ("scanopy spec",
// "tabjoin", ...), or empty for a file that no run of the chain writes (an
// input the user writes).
std::string writer_of(std::string_view name);

// The line that follows a stop for the missing file name, naming the command
// that writes it; empty when no run writes it.
std::string missing_hint(std::string_view name);

// The files that name is made from, with scene for "poly.in"; none for a
// file that no run writes.
std::vector<std::string> sources_of(std::string_view name, const std::string& scene = "poly.in");

// Checks at once every file of files (those present) against the files it
// is made from (sources_of, with scene), and stops the run once when one is
// older than a source, or a source newer than one of them is dated after the
// present time (by more than 2 seconds, the lead a file server's clock may
// have): one line for each such source first,
//   <source> is dated in the future: set its time to the present (or
//   correct the clock), then run the chain again from <first run that reads it>
// (for a file of an earlier run: run <what makes it again>, then the runs
// after it), then the files older than a source, in chain order, each with
// its first newer source that is not in the future,
//   <file> is older than <source>[ (a later <run of source>)]: run <again>
// (files of one source that the same runs make again share a line: "fd.dat,
// pint.dat and vfsc.dat are older than poly.in: ..."; more than three dumps
// as "table1.001 to table3.250 (750 dumps)"), and last
//   after a copy that did not keep the file times, restore them from the
//   original instead (docs/running.md, "Copying a run directory")
// Equal times pass.
void require_current(const std::vector<std::string>& files, const std::string& scene = "poly.in");

// What to run for view-factor files that are not those of one run of all
// directions (the dumps or "pint.dat" of a direction selector run beside an
// earlier run's files, a view-factor run that did not finish), and for a
// merged table older than its sources: tabjoin deletes the dumps it merges,
// so the merged table is made again from a new view-factor run. The age stops
// say "run " and this; tabjoin and fluxeq name it when they stop on such files.
inline constexpr std::string_view all_directions =
    "the view factors of all directions (scanopy or scanopy inf, without -para, or the split runs "
    "gathered by tools/gather-split), then tabjoin again";

// "run " and all_directions.
inline std::string all_directions_remedy() { return "run " + std::string(all_directions); }

// Sun directions in degrees.
struct sun_angles {
  float zen = 0.0f;   // zenith
  float azim = 0.0f;  // azimuth
};

// The sun that "darea.dat" was made for: its record 3 ("sun zenith = 30
// ,azimuth = 120"), the next record of rd after the polygon count. A record
// without two numbers stops the run naming it.
sun_angles read_darea_sun(textio::reader& rd);

// Stops the run when the unit vectors toward the suns made (of darea.dat)
// and used (this run's, read from used_from) differ by more than 1e-4 in
// length: the direct-sun factors belong to another sun. At zenith 0 the
// azimuth plays no part.
void require_same_sun(sun_angles made, sun_angles used, std::string_view used_from);

// A sun zenith from source (for example "ref.in record 1", "-sza 95")
// must lie from 0 up to below 90 degrees: a sun on or below the horizon
// stops the run, naming the source.
void check_sun_zenith(float zen, std::string_view source);

// The stop of check_sun_zenith with the zenith shown as given (a value word
// as the user wrote it) and an explanation appended after it, if any:
//   <source>: the sun zenith <shown> is out of range (0 to below 90 degrees)<tail>
[[noreturn]] void sun_zenith_out_of_range(std::string_view source, std::string_view shown,
                                          std::string_view tail = {});

}  // namespace chain
