// The record of the scanopy runs whose products a working directory holds:
// "runwords.dat", one record for each kind of product (view factors, direct
// sun, emission, ...), naming the kind of scene the run drew (finite or
// endless), the scene files it read of those a run reads only when they are
// there ("leaf_lad.in", "texture.in", ...) in brackets, and the words it was
// run with:
//
//    view-factors endless [leaf_lad.in] scanopy inf -size 150
//    solar-direct endless [leaf_lad.in] scanopy inf spec -size 150
//    emission endless [] scanopy emis
//
// The brackets mark a record that lists every such file its run read:
// records of earlier versions list them without brackets, or list none.
//
// A run replaces the record of its own products (the file written under
// another name, then renamed) and leaves the others; a run that removes the
// products of an earlier run first writes it right after that removal, so
// that the record never names a run whose products it does not describe. Later runs read it to
// refuse products of the two kinds of scene in one chain, and to name a run
// to repeat with the words it was run with. A directory without the record,
// or without the record of one kind of product, is judged as before; a
// record that is there but cannot be read (no read permission, a record
// longer than the reader takes), or that does not read as the record of a
// run (cut short, a byte or a word that no run writes, words that do not
// make its product or its kind of scene, a value word that the run's own
// command line does not read), stops every run that reads it, naming the
// file and the record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runrec {

inline const std::string file_name = "runwords.dat";

// What to run once a record that no run writes, or anything but a file in
// place of the record, is moved away, after "then run ": the runs of the
// chain, each of which writes its record anew (without the record the
// checks of the chain's kinds and inputs are off).
inline constexpr std::string_view runs_after_moving = "the chain again";

// The products a record names, by the run that writes them.
inline constexpr std::string_view view_factors =
    "view-factors";  // dumps, fd.dat, pint.dat, vfsc.dat, fileno.dat
inline constexpr std::string_view solar_direct = "solar-direct";    // darea.dat, subdarea.dat
inline constexpr std::string_view emission = "emission";            // emis.dat
inline constexpr std::string_view reflectance = "reflectance";      // the reflectance products
inline constexpr std::string_view base_tables = "base-tables";      // leaf_view<cc>.dat
inline constexpr std::string_view derived_scene = "derived-scene";  // poly_real.in, poly_HOM.in

// The mode words of a scanopy run, by the product it records, in the order
// the run tests them: the first entry with a word among the run's words
// names its product, a run with none of them makes the view factors. "hom"
// makes the derived scene only on a scene with textured categories: on
// another the run is what its other words make. The chain's stops name a
// run by these words, and a record whose words make another product is
// none that a run writes.
struct mode {
  std::string_view product;
  std::array<std::string_view, 2> words;  // either word ("" none), the first the one the stops name
  bool textured_only = false;             // the scene decides whether the words make product
};
inline constexpr mode modes[] = {
    {emission, {"emis", ""}},       {derived_scene, {"hom", "HOM"}, true}, {base_tables, {"base", "comp"}},
    {derived_scene, {"leafs", ""}}, {reflectance, {"bidir", ""}},          {solar_direct, {"spec", ""}},
};

// The mode word that makes product ("spec" the direct sun, "emis", "base"),
// "" for the view factors.
std::string_view mode_word(std::string_view product);

// The kind of scene a run drew. An emission run draws none: its products
// are of the kind of the direct sun it read.
enum class scene_kind { unknown, finite, endless };

// "finite scene" or "endless scene".
std::string kind_text(scene_kind k);

struct run_line {
  std::string product;  // one of the names above
  scene_kind kind = scene_kind::unknown;
  std::vector<std::string> words;        // the words after "scanopy"
  std::vector<std::string> inputs = {};  // the scene files read that a run reads only when there
  bool complete = true;  // inputs lists every one the run read (in brackets); false: a record of an
                         // earlier version, which may leave some out
};

// Every record of the working directory, in file order (none without the file).
std::vector<run_line> all_recorded();

// The record of product in the working directory, if any.
std::optional<run_line> recorded(std::string_view product);
// The same among lines (of all_recorded).
std::optional<run_line> recorded(const std::vector<run_line>& lines, std::string_view product);

// Replaces the record of line.product (the other records kept).
void record(const run_line& line);

// The command a record names: "scanopy" and its words, a word holding a
// blank or a tab (or empty) in double quotes, and one holding another
// control character (a line end), which no record holds, as messages show
// it ("\x0a").
std::string command(std::span<const std::string> words);

// True when word is one of the words (blanks after a word no part of it).
bool holds(std::span<const std::string> words, std::string_view word);

// The words without a keyword and its value word ("-para", "-sza").
std::vector<std::string> without(std::span<const std::string> words, std::string_view keyword);

// The words of a run on the scene of kind k: "inf" added in front, or
// removed, as the kind asks.
std::vector<std::string> of_kind(std::span<const std::string> words, scene_kind k);

}  // namespace runrec
