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

#include "foundation/run_record.hpp"
#include "foundation/textio.hpp"

namespace chain {

// What each file that one run leaves for later runs is made from, one row a
// file (or a family of files), in the order of the chain: view factors,
// merge, direct sun, emission, radiosities, base tables. The sources of a
// file are every input its writing run reads that changes it: "poly.in"
// stands for the scene file that a run reads (a caller that reads it under
// another name gives that name), then the other scene files, settings whose
// values the file holds ("tc.in", "optics.in" for emission and radiosities)
// and files of earlier runs. "ref.in" stays out (its sun is compared by
// value, and its view directions only add reflectance runs), and so does
// "shoot.in", which changes no file.
struct made_file {
  std::string_view name;     // the file; "table<t>.<nnn>" the dumps, "leaf_view<cc>.dat" the base tables
  std::string_view writer;   // the command that writes it
  std::string_view again;    // what to run to make it again, after "run " ("": the writer, again)
  std::string_view run;      // the run that writes it, as the cause of a stop names it
  std::string_view product;  // its record in "runwords.dat" (runrec), naming the words of its run ("": none)
  bool remade;               // made again by any scanopy run but emis when absent, older than a source or
                             // dated in the future: a file made from it is held to its sources instead
  std::array<std::string_view, 14> sources;  // the files it is made from ("": none)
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

// The files that name is made from directly, with scene for "poly.in"; none
// for a file that no run writes.
std::vector<std::string> sources_of(std::string_view name, const std::string& scene = "poly.in");

// Every file that name is made from, directly or through the files it is made
// from, in the order met: a file that any scanopy run makes again ("cat.rt",
// "pnorm.dat", "pcenter.dat") and the dumps stand for their own sources.
// "../0/poly.in" counts only in the directory of a piece of a larger scene
// (partial_scene_dir), and not for the files of a run on the endless scene.
std::vector<std::string> made_from(std::string_view name, const std::string& scene = "poly.in");

// True in the directory of a piece of a larger scene: "../0/poly.in" exists
// and the directory's name does not end in "0" (that of the whole scene).
bool partial_scene_dir();

// The command that makes name again, with the words of the run that made it
// where "runwords.dat" records them ("scanopy inf -size 150"), or else the
// writer; empty for an input.
std::string command_of(std::string_view name);

// What to run to make name again, after "run ": the command of command_of
// and " again", or for the merged table the view factors of all directions
// and tabjoin (all_directions, with the recorded words); empty for an input.
std::string again_of(std::string_view name);

// Checks at once every file of reads (those present) against every file it is
// made from (made_from, with scene), and stops the run once when one is older
// than a source, or dated in the future (after the present time by more than
// 2 seconds, the lead a file server's clock may have). The files of earlier
// runs that reads are made from are checked with them, so one stop names
// every run to repeat; the inputs that the files of writes are made from are
// checked for dates in the future only. One line for each input dated in the
// future first,
//   <input> is dated in the future: set its time to the present (or correct
//   the clock), then run the chain again from <first run that reads it>
// then the files of earlier runs dated in the future,
//   <file> is dated in the future: run <what makes it again>, then the runs
//   after it
// then the files older than a source, in chain order, each with its first
// newer source,
//   <file> is older than <source>[ (a later <run of source>)]: run <again>
// (files that the same runs make again share a line: "fd.dat, pint.dat and
// vfsc.dat are older than poly.in: ..."; more than three dumps as
// "table1.001 to table3.250 (750 dumps)"), and last
//   after a copy that did not keep the file times, restore them from the
//   original instead (docs/running.md, "Copying a run directory")
// Equal times pass.
void require_current(const std::vector<std::string>& reads, const std::string& scene = "poly.in",
                     const std::vector<std::string>& writes = {});

// Why a file that any scanopy run makes again ("cat.rt", "pnorm.dat",
// "pcenter.dat") is made again although present: "older than <source>" or
// "dated in the future"; empty when it is reused.
std::string remake_reason(std::string_view name, const std::string& scene = "poly.in");

// What to run for view-factor files that are not those of one run of all
// directions (the dumps or "pint.dat" of a direction selector run beside an
// earlier run's files, a view-factor run that did not finish), and for a
// merged table older than its sources: tabjoin deletes the dumps it merges,
// so the merged table is made again from a new view-factor run. The age stops
// say "run " and this; tabjoin and fluxeq name it when they stop on such files.
inline constexpr std::string_view all_directions =
    "the view factors of all directions (scanopy or scanopy inf, without -para, or the split runs "
    "gathered by tools/gather-split), then tabjoin again";

// "run " and all_directions, with the words of the view-factor run that
// "runwords.dat" records in the parentheses ("(scanopy inf -size 150)").
std::string all_directions_remedy();

// The products that one run combines, and the kind of scene (finite or
// endless) of the runs that made them, from "runwords.dat": every one must be
// of one kind. part names the product as the stop shows it.
struct combined {
  std::string part;          // "the view factors", "darea.dat", "emis.dat"
  std::string_view product;  // its record (runrec::view_factors, ...)
};
// Stops the run when the recorded products of parts, and this run (when
// this_kind is known: a reflectance run draws a kind of scene of its own,
// this_words its words) are not all of one kind of scene, naming the kind and
// the run of each and what to run for either kind. Products without a record
// pass.
void require_one_kind(const std::vector<combined>& parts,
                      runrec::scene_kind this_kind = runrec::scene_kind::unknown,
                      const std::vector<std::string>& this_words = {});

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
// and used (this run's, read from used_from: "ref.in record 1" or "-sza 30")
// differ by more than 1e-4 in length: the direct-sun factors belong to
// another sun. The stop names the solar-direct run to repeat with the words
// it was run with and this run's "-sza" (runwords.dat); a reflectance run
// adds that "-sza" gives it another sun. At zenith 0 the azimuth plays no
// part.
void require_same_sun(sun_angles made, sun_angles used, std::string_view used_from, bool reflectance = false);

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
