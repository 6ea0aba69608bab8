// What a stop names to run: whole command lines that make a file of the chain
// again, with the words of the runs that "runwords.dat" records.
//
// Every stop says what to run as "run A again, then B again": each command a
// whole command line that makes the files the check wants, of the chain's
// kind of scene and with the words that shape them; " again" says that it
// ran before, and words in parentheses after a command give another way to
// the same files or what a placeholder of the command stands for. A stop
// whose remedy needs several runs names them all, in order.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chain/chain_files.hpp"
#include "chain/run_record.hpp"

namespace chain {

// One run that a stop names.
struct step {
  std::string command;  // a whole command line: "scanopy inf spec -size 150", "tabjoin", "fluxeq -sza 40"
  std::string note;     // shown after it in parentheses ("": none)
  std::string_view product;  // the record of what it makes (runrec::view_factors, ...; "": tabjoin, fluxeq)

  friend bool operator==(const step&, const step&) = default;
};

// The steps in order, "A again (note), then B again" (without " again" when
// again is false).
std::string steps_text(const std::vector<step>& steps, bool again = true);

// The words of the scanopy run that makes product (runrec::view_factors,
// solar_direct, emission, base_tables): those of its record without the
// words that make another product ("-para" and its value, "case0", "hom");
// without its record, its mode word with the kind and resolution of another
// recorded run ("inf", "-size", "-infsize"); none in a directory without a
// record.
std::optional<std::vector<std::string>> run_words(const directory& dir, std::string_view product);

// The words of a recorded run made those of a run on the scene of kind: "inf"
// added or removed; "-infsize", a word of the endless scene, left out for
// the finite one and, for the endless one, that of the chain's first
// recorded run of the endless scene (view factors, direct sun, reflectance,
// base tables) that holds one: none where no record of the endless scene
// holds it.
std::vector<std::string> words_of_kind(const directory& dir, std::span<const std::string> words,
                                       runrec::scene_kind kind);

// The scanopy run of product with words (words that all dropped as the
// default resolution, "-size 5000"), or, without words, with the
// placeholder N for its resolution and a note saying what N is and where
// "inf" goes ("scanopy spec -size N (N the resolution of the view factors,
// with inf for the endless scene)"); split adds the split runs gathered by
// tools/gather-split as another way to the view factors of a finite scene.
step scanopy_step(std::string_view product, const std::optional<std::vector<std::string>>& words,
                  bool split = false);

// The scanopy run of product with the recorded words (run_words), on the
// scene of kind where that is known (words_of_kind, where its record is of
// the other kind), the split runs named beside the view factors where the
// record is of a direction selector run.
step recorded_step(const directory& dir, std::string_view product,
                   runrec::scene_kind kind = runrec::scene_kind::unknown);

// The scanopy run of product as recorded_step gives it, with keyword and
// value in place of its own keyword and value ("-sza 40", "-file v.dat"), or
// without the keyword where value is empty.
step recorded_step_with(const directory& dir, std::string_view product, std::string_view keyword,
                        std::string_view value);

// fluxeq with the "-sza" of the recorded solar-direct run, or with sza when
// given ("": none).
step solver_step(const directory& dir);
step solver_step(std::string_view sza);

// The run that writes the file of row: the scanopy run of its product; for
// a file that every scanopy run but emis makes again, the run that its
// writer in the table names: the solar-direct run for "pnorm.dat" and
// "pcenter.dat", the view-factor run for "cat.rt" (which counts by its own
// time: the files made from it follow it, from the first run of the chain
// on); tabjoin, fluxeq.
step maker_of(const directory& dir, const made_file& row);

// The runs that make the file of row again, in order: its maker, for the
// merged table (tabjoin deletes the dumps it merges) the view factors and
// then tabjoin.
std::vector<step> remakers_of(const directory& dir, const made_file& row);

// The runs that make the merged table ("table1.000", "table2.000",
// "vfnum.dat"): tabjoin where the dumps of a view-factor run are there to
// merge ("fileno.dat" and "table1.001"), otherwise the view factors of all
// directions first (remakers_of).
std::vector<step> merge_runs(const directory& dir);

// The line that follows a stop for the missing file name, naming the run that
// writes it ("darea.dat is written by scanopy inf spec -size 150: run it
// first"), or the runs that make it where one is not enough; empty when no
// run writes it.
std::string missing_hint(std::string_view name);

// What stands in the way of the runs that make the missing file name: for
// the merged table, anything but a file in place of "fileno.dat", which the
// view-factor run writes, named as the presence test names it ("fileno.dat
// is a directory, where a file of that name is read: move it away, or put
// the file in its place"); missing_hint then names the runs as once it is
// moved away. Empty when nothing stands in the way.
std::string missing_obstacle(std::string_view name);

// What to run once anything but a file in place of name, a file that a run
// of the chain writes, is moved away, after "then run ": the runs that make
// it (remakers_of, without " again": "scanopy -size 150, then tabjoin"; for
// a file of the view-factor run, which removes the merged table, those of
// the merged table, the view factors and then tabjoin, as again_of); for
// the record of the runs "runwords.dat", "the chain again", as for a record
// that no run writes (runrec::runs_after_moving). Empty for a file that no
// run writes, and for "emis.dat" without "tc.in": the chain then solves
// without emission.
std::string runs_after_moving(std::string_view name);

// What to run to make name again for a run that reads it, after "run ":
// steps_text of remakers_of, for a file of the view-factor run (the dumps,
// "fd.dat", "pint.dat", "vfsc.dat", "fileno.dat") of the merged table's
// ("scanopy -size 150 again, then tabjoin again"); empty for an input.
std::string again_of(std::string_view name);
std::string again_of(const directory& dir, const made_file& row);

// "run " and the view factors of all directions (the view-factor run of the
// record without its direction selector), then tabjoin.
std::string all_directions_remedy();

}  // namespace chain
