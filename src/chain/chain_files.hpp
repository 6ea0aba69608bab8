// Files that one run of the chain leaves for a later one: which command
// writes each and what each is made from.
//
// A file older than a scene file it is made from belongs to an earlier scene
// (or to a copy that did not keep the times); a later run refuses it rather
// than give results that mix two scenes (chain_age.hpp). What to run to make
// a file again is in chain_advice.hpp.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chain/run_record.hpp"

namespace chain {

// The scene files that every scanopy run but emis reads, with the category
// map "cat.rt": "poly.in" stands for the scene file that a run reads (a
// caller that reads it under another name gives that name).
inline constexpr std::array<std::string_view, 6> scene_files = {"poly.in",    "cat.rt",        "leaf_lad.in",
                                                                "texture.in", "leaf_clump.in", "soilhigh.in"};

// The scene files that a run reads only when they are there: the record of
// a run lists those it read, and a file made with one of them is refused
// once it is gone.
inline constexpr std::span<const std::string_view> optional_scene_files = std::span(scene_files).subspan<2>();

// The temperatures, read by the emission run: a source of "emis.dat" that
// the run does not do without, for it makes no "emis.dat" when they are
// absent. A file made from them by a recorded emission run is refused once
// they are gone.
inline constexpr std::string_view temperatures = "tc.in";

// The whole scene of a piece of a larger scene, whose far patches the
// view-factor and solar-direct runs of the piece draw.
inline constexpr std::string_view whole_scene = "../0/poly.in";

// What makes the merged table again, and what to run for view-factor files
// that are not those of one run of all directions (the dumps or "pint.dat"
// of a direction selector run beside an earlier run's files, a view-factor
// run that did not finish): tabjoin deletes the dumps it merges, so the
// merged table is made again from a new view-factor run. chain_advice.hpp
// names the runs, with the recorded words.
inline constexpr std::string_view all_directions = "the view factors of all directions, then tabjoin again";

// What each file that one run leaves for later runs is made from, one row a
// file (or a family of files), in the order of the chain: view factors,
// merge, direct sun, emission, radiosities, base tables. The sources of a
// file are every input its writing run reads that changes it: the scene
// files, settings whose values the file holds ("tc.in", "optics.in" for
// emission and radiosities) and files of earlier runs. "ref.in" stays out
// (its sun is compared by value, and its view directions only add reflectance
// runs), and so does "shoot.in", which changes no file.
struct made_file {
  std::string_view name;     // the file; "table<t>.<nnn>" the dumps, "leaf_view<cc>.dat" the base tables
  std::string_view writer;   // the command that writes it, as a stop names it in a directory without
                             // "runwords.dat" (N: the resolution); of a file that any scanopy run but
                             // emis makes again, the one run that stops name to make it
  std::string_view again;    // all_directions for the merged table ("": its writer makes it again)
  std::string_view run;      // the run that writes it, as the cause of a stop names it
  std::string_view product;  // its record in "runwords.dat" (runrec), naming the words of its run ("": none)
  bool remade;               // made again by any scanopy run but emis when absent, older than a source or
                             // dated in the future: a file made from it is held to its sources (made_from)
  std::array<std::string_view, 14> sources;  // the files it is made from ("": none)
  bool own_time = false;     // a file remade only when due (the category map "cat.rt"), so that a time
                             // after the files made from it is an edit by hand or a map made again: a file
                             // made from it is held to its time as well, and the files made from it
                             // follow it from the first run of the chain on, the view factors
};

// Every row, in chain order.
std::span<const made_file> rows();

// The row of name ("table2.007" finds the dumps' row), or null for a file
// that no run of the chain writes (an input the user writes).
const made_file* row_of(std::string_view name);

// The command that writes name in a working directory without a record of
// the runs ("scanopy spec -size N", "tabjoin", ...), or empty for a file that no run of the chain writes (an
// input the user writes).
std::string writer_of(std::string_view name);

// The files that name is made from directly, with scene for "poly.in"; none
// for a file that no run writes.
std::vector<std::string> sources_of(std::string_view name, const std::string& scene = "poly.in");

// True when the file name is in the working directory, as every check of
// the chain and every reader tests it (textio::reader::exists: anything but
// a file in its place stops the run, naming it).
bool present(std::string_view name);

// True in the directory of a piece of a larger scene: "../0/poly.in" exists
// and the directory's name does not end in "0" (that of the whole scene).
bool partial_scene_dir();

// The scene files a scanopy run reads that it reads only when they are
// there, as its record lists them: those of optional_scene_files present,
// and "../0/poly.in" for a run that draws the far patches of a piece of a
// larger scene (far: a run of the finite scene that draws them).
std::vector<std::string> optional_inputs_read(bool far);

// What the checks of one call know of the working directory: the records of
// "runwords.dat" and whether it holds a piece of a larger scene.
struct directory {
  std::vector<runrec::run_line> lines = runrec::all_recorded();
  bool partial = partial_scene_dir();

  // The record of product, if any ("": none).
  std::optional<runrec::run_line> of(std::string_view product) const;
};

// Every file that name is made from, directly or through the files it is made
// from, in the order met. "pnorm.dat", "pcenter.dat" (which any scanopy run
// but emis makes again when due, and every "spec" run anew) and the dumps
// (which tabjoin deletes) stand for their own sources; "cat.rt", made again
// only when due, counts by its own time too (an edit by hand), beside its
// sources. A file of a run that is absent carries no sources: "radflux.dat"
// made without "emis.dat" is not made from "tc.in". "../0/poly.in" counts
// only in the directory of a piece of a larger scene (partial_scene_dir),
// and not for the files of a run on the endless scene.
std::vector<std::string> made_from(std::string_view name, const std::string& scene = "poly.in");
std::vector<std::string> made_from(const directory& dir, std::string_view name,
                                   const std::string& scene = "poly.in");
std::vector<std::string> made_from(const directory& dir, const made_file& row, const std::string& scene);

// What the files of row are made from (made_from), and what the records of
// the runs (optional_inputs_read) say of the optional scene files they were
// made with, directly or through the files they are made from, in the order
// met, in one walk: gone, those that are gone now, and "tc.in" when it is
// gone and a file met is made from it by a recorded run; lacking, those
// they were made without that are there now (one put back by a move keeps
// its earlier time), as a record of this version lists them (one of an
// earlier version: those that the record of another run lists, and none
// where it lists none). gone and lacking are empty for files without a
// record.
struct row_sources {
  std::vector<std::string> sources;
  std::vector<std::string> gone;
  std::vector<std::string> lacking;
};
row_sources sources_of_row(const directory& dir, const made_file& row, const std::string& scene);

}  // namespace chain
