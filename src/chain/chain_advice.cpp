// What a stop names to run to make a file of the chain again.

#include "chain/chain_advice.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/usage.hpp"

namespace chain {

namespace {

// The count of a view-factor run's dumps, which it writes last.
const std::string dumps_count = "fileno.dat";

bool is_word(const std::string& word, std::string_view w) { return textio::trim_right(word) == w; }

// The word after keyword, if any.
std::optional<std::string> value_of(std::span<const std::string> words, std::string_view keyword) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (is_word(words[i], keyword)) return words[i + 1];
  return std::nullopt;
}

// The words of a record without those that make another product: a
// direction selector ("-para" and its value) and "case0" leave out files of
// all directions, and "hom" on a textured scene writes poly_HOM.in instead
// (without textures it is the run without "hom").
std::vector<std::string> shaping_words(std::span<const std::string> words) {
  std::vector<std::string> kept;
  for (const std::string& w : runrec::without(words, "-para"))
    if (!is_word(w, "case0") && !is_word(w, "hom") && !is_word(w, "HOM")) kept.push_back(w);
  return kept;
}

// The records whose kind and resolution stand for the chain's where a product
// has none of its own, in this order.
constexpr std::array<std::string_view, 4> chain_records = {runrec::view_factors, runrec::solar_direct,
                                                           runrec::reflectance, runrec::base_tables};

// The command a stop names in a directory without a record of the run: the
// writer of the product's first row in the table ("scanopy spec -size N").
std::string unrecorded_command(std::string_view product) {
  for (const made_file& r : rows())
    if (r.product == product) return std::string(r.writer);
  return "scanopy " + std::string(runrec::mode_word(product));
}

// What N of an unrecorded command stands for.
std::string placeholder_note(std::string_view product) {
  if (product == runrec::view_factors) return "N the resolution of the chain, with inf for the endless scene";
  if (product == runrec::solar_direct)
    return "N the resolution of the view factors, with inf for the endless scene";
  return "N the resolution of the chain";
}

constexpr std::string_view split_note = "or the split runs gathered by tools/gather-split";

bool selector_run(const runrec::run_line& line) { return runrec::holds(line.words, "-para"); }

// Words that all dropped ("hom", "case0", "-para K" at the default
// resolution) would name the bare program, which prints its help: the run is
// named at the resolution it ran at.
std::vector<std::string> never_bare(std::vector<std::string> words) {
  if (words.empty()) words = {"-size", std::to_string(usage::default_size)};
  return words;
}

}  // namespace

std::string steps_text(const std::vector<step>& steps, bool again) {
  std::string text;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    text += (i == 0 ? "" : ", then ") + steps[i].command + (again ? " again" : "");
    if (!steps[i].note.empty()) text += " (" + steps[i].note + ")";
  }
  return text;
}

std::optional<std::vector<std::string>> run_words(const directory& dir, std::string_view product) {
  if (const std::optional<runrec::run_line> own = dir.of(product)) return shaping_words(own->words);
  if (product == runrec::emission) return std::vector<std::string>{"emis"};  // draws no scene
  for (const std::string_view other : chain_records) {
    const std::optional<runrec::run_line> line = dir.of(other);
    if (!line) continue;
    std::vector<std::string> words;
    const bool base = product == runrec::base_tables;  // draws one crown: no kind of scene
    if (line->kind == runrec::scene_kind::endless && !base) words.emplace_back("inf");
    if (const std::string_view mode = runrec::mode_word(product); !mode.empty()) words.emplace_back(mode);
    for (const std::string_view keyword : {"-size", "-infsize"}) {
      if (base && keyword == "-infsize") continue;
      if (const std::optional<std::string> v = value_of(line->words, keyword)) {
        words.emplace_back(keyword);
        words.push_back(*v);
      }
    }
    return words;
  }
  return std::nullopt;
}

step scanopy_step(std::string_view product, const std::optional<std::vector<std::string>>& words,
                  bool split) {
  step s;
  s.product = product;
  if (words) {
    s.command = runrec::command(never_bare(*words));
  } else {
    s.command = unrecorded_command(product);
    s.note = placeholder_note(product);
  }
  if (split && product == runrec::view_factors)
    s.note = s.note.empty() ? std::string(split_note) : s.note + ", " + std::string(split_note);
  return s;
}

std::vector<std::string> words_of_kind(const directory& dir, std::span<const std::string> words,
                                       runrec::scene_kind kind) {
  std::vector<std::string> kept = runrec::of_kind(words, kind);
  if (kind != runrec::scene_kind::endless) return runrec::without(kept, "-infsize");
  // (a run that does not use it, the solar-direct run, may leave it out)
  for (const std::string_view other : chain_records) {
    const std::optional<runrec::run_line> line = dir.of(other);
    if (!line || line->kind != kind) continue;
    if (const std::optional<std::string> v = value_of(line->words, "-infsize")) {
      kept = runrec::without(kept, "-infsize");
      kept.insert(kept.end(), {"-infsize", *v});
      break;
    }
  }
  return kept;
}

step recorded_step(const directory& dir, std::string_view product, runrec::scene_kind kind) {
  const std::optional<runrec::run_line> own = dir.of(product);
  std::optional<std::vector<std::string>> words = run_words(dir, product);
  if (words && kind != runrec::scene_kind::unknown)
    words = own && own->kind == kind ? runrec::of_kind(*words, kind) : words_of_kind(dir, *words, kind);
  // without any record the split runs are named too: the view factors may have been split
  const bool split = own ? selector_run(*own) : !words;
  return scanopy_step(product, words, split && kind != runrec::scene_kind::endless);
}

step recorded_step_with(const directory& dir, std::string_view product, std::string_view keyword,
                        std::string_view value) {
  std::optional<std::vector<std::string>> words = run_words(dir, product);
  const std::vector<std::string> set =
      value.empty() ? std::vector<std::string>{}
                    : std::vector<std::string>{std::string(keyword), std::string(value)};
  if (words) {
    words = runrec::without(*words, keyword);
    words->insert(words->end(), set.begin(), set.end());
  }
  step s = recorded_step(dir, product);
  if (words)
    s.command = runrec::command(*words);
  else if (!set.empty())
    s.command += " " + runrec::command(set).substr(std::string_view("scanopy ").size());
  return s;
}

step solver_step(std::string_view sza) {
  if (sza.empty()) return {"fluxeq", "", ""};
  // the command of a record quotes a word as the program reads it: the same words after "fluxeq"
  const std::vector<std::string> words{"-sza", std::string(sza)};
  return {"fluxeq" + runrec::command(words).substr(std::string_view("scanopy").size()), "", ""};
}

step solver_step(const directory& dir) {
  const std::optional<runrec::run_line> sun = dir.of(runrec::solar_direct);
  return solver_step(sun ? value_of(sun->words, "-sza").value_or("") : std::string());
}

step maker_of(const directory& dir, const made_file& row) {
  if (!row.product.empty()) return recorded_step(dir, row.product);
  if (row.remade) {
    // made again by any scanopy run but emis: the run of its writer in the
    // table, which is that of a product (the view factors for "cat.rt", the
    // solar-direct run for "pnorm.dat" and "pcenter.dat")
    for (const made_file& r : rows())
      if (!r.product.empty() && r.writer == row.writer) return recorded_step(dir, r.product);
  }
  if (row.writer == "fluxeq") return solver_step(dir);
  return {std::string(row.writer), "", ""};  // tabjoin
}

std::vector<step> remakers_of(const directory& dir, const made_file& row) {
  if (row.again == all_directions) return {recorded_step(dir, runrec::view_factors), maker_of(dir, row)};
  return {maker_of(dir, row)};
}

namespace {

// The runs that make the file of row again for a run that reads it: its
// remakers; for a file of the view-factor run, which removes the merged
// table, those of the merged table (the view factors, then tabjoin).
std::vector<step> remakers_for_readers(const directory& dir, const made_file& row) {
  return remakers_of(dir, row.product == runrec::view_factors ? *row_of("vfnum.dat") : row);
}

}  // namespace

std::string again_of(const directory& dir, const made_file& row) {
  return steps_text(remakers_for_readers(dir, row));
}

std::string again_of(std::string_view name) {
  const made_file* row = row_of(name);
  return row ? again_of(directory{}, *row) : std::string();
}

std::vector<step> merge_runs(const directory& dir) {
  const made_file* merged = row_of("vfnum.dat");
  // the dumps of an earlier merge are deleted, unless kept ("tabjoin ^e")
  // beside their count
  if (present(dumps_count) && present("table1.001")) return {maker_of(dir, *merged)};
  return remakers_of(dir, *merged);
}

std::string missing_obstacle(std::string_view name) {
  const made_file* row = row_of(name);
  if (!row || row->again != all_directions) return {};
  try {
    textio::reader::exists(dumps_count);
  } catch (const fail::run_end& e) {
    return e.message;
  }
  return {};
}

std::string missing_hint(std::string_view name) {
  const made_file* row = row_of(name);
  if (!row) return {};
  const directory dir;
  if (row->again == all_directions) {
    // anything but a file in place of the dumps' count is no count: the runs
    // once it is moved away
    const std::vector<step> merge = missing_obstacle(name).empty() ? merge_runs(dir) : remakers_of(dir, *row);
    if (merge.size() > 1)
      return std::string(name) + " is written by tabjoin from the dumps of a view-factor run: run " +
             steps_text(merge, false);
  }
  const step s = maker_of(dir, *row);
  return std::string(name) + " is written by " + steps_text({s}, false) + ": run it first";
}

std::string runs_after_moving(std::string_view name) {
  if (name == runrec::file_name) return std::string(runrec::runs_after_moving);
  const made_file* row = row_of(name);
  if (!row || (row->product == runrec::emission && !present(temperatures))) return {};
  return steps_text(remakers_for_readers(directory{}, *row), false);
}

std::string all_directions_remedy() {
  const directory dir;
  return "run " + steps_text({recorded_step(dir, runrec::view_factors), {"tabjoin", "", ""}});
}

}  // namespace chain
