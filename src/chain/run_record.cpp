// The record of the scanopy runs of a working directory, "runwords.dat".

#include "chain/run_record.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "chain/chain_files.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "foundation/usage.hpp"

namespace runrec {

namespace {

// " <product> <finite|endless|-> [<input> ...] scanopy <words>"; a record of
// an earlier version lists the inputs without brackets, or none.
constexpr std::string_view kind_words[] = {"-", "finite", "endless"};

std::string_view kind_word(scene_kind k) { return kind_words[static_cast<int>(k)]; }

// The keywords of a scanopy command line that take the word after them as
// their value.
constexpr std::string_view value_keywords[] = {"-size", "-infsize", "-sza", "-para", "-file"};

// What mends a record that no run writes.
std::string away() { return "move " + file_name + " away, then run " + std::string(runs_after_moving); }

// A byte that no record holds: a control character but the tab (the line
// end is no part of the record; a word is written with such a byte shown as
// \xhh).
bool control_byte(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7f'; }

// The words of a record, a quoted one as one word without its quotes; false
// for a record that does not read as one (an unclosed quote).
bool split(const std::string& record, std::vector<std::string>& words) {
  words.clear();
  std::size_t i = 0;
  while (true) {
    while (i < record.size() && (record[i] == ' ' || record[i] == '\t')) ++i;
    if (i == record.size()) return true;
    if (record[i] == '"') {
      const std::size_t end = record.find('"', i + 1);
      if (end == std::string::npos) return false;
      words.push_back(record.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      const std::size_t end = record.find_first_of(" \t", i);
      words.push_back(record.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? record.size() : end;
    }
  }
}

bool known_input(std::string_view name) {
  const auto& optional = chain::optional_scene_files;
  return name == chain::whole_scene || std::find(optional.begin(), optional.end(), name) != optional.end();
}

// The inputs of a record, the words between its kind and "scanopy": in
// brackets ("[leaf_lad.in texture.in]", "[]") the list of every one its run
// read; without, the list of a record of an earlier version. Why they do not
// read as such a list (brackets that do not close, a name that no run
// lists), or "" when they do.
std::string listed_inputs(std::span<const std::string> between, run_line& line) {
  line.complete = !between.empty() && between.front().starts_with('[');
  if (line.complete && !between.back().ends_with(']')) return "brackets that do not close";
  for (std::size_t i = 0; i < between.size(); ++i) {
    std::string_view name = between[i];
    if (line.complete && i == 0) name.remove_prefix(1);
    if (line.complete && i + 1 == between.size()) name.remove_suffix(1);
    if (name.empty() && line.complete) continue;
    if (!known_input(name)) return "a scene file that no run lists";
    line.inputs.emplace_back(name);
  }
  return {};
}

// True when word reads as the value of keyword as the run's own command line
// reads it: the sun zenith of "-sza", one whole number of the others but
// "-file" (whose name a run checks as it opens it).
bool reads_as_value(std::string_view keyword, std::string_view word) {
  try {
    if (keyword == "-sza")
      usage::sun_zenith_word(word);
    else if (keyword != "-file")
      usage::one_whole_number(keyword, word);
    return true;
  } catch (const fail::run_end&) {
    return false;  // the run's stop for the word, which no run that records it met
  }
}

// True when words make product: that of the first mode whose word they hold
// (of a later one too, past "hom", which the scene decides), the view
// factors where they hold none.
bool makes(std::span<const std::string> words, std::string_view product) {
  for (const mode& m : modes) {
    if (!holds(words, m.words[0]) && (m.words[1].empty() || !holds(words, m.words[1]))) continue;
    if (m.product == product) return true;
    if (!m.textured_only) return false;
  }
  return product == view_factors;
}

// Why the words of line do not make what it records (a value word that the
// run's command line does not read, another product, another kind of scene
// than "inf" draws), or "" when they do. An emission run draws no scene: it
// records the kind of the direct sun it read.
std::string words_make_line(const run_line& line) {
  const std::vector<std::string>& w = line.words;
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    for (const std::string_view keyword : value_keywords)
      if (textio::trim_right(w[i]) == keyword && !reads_as_value(keyword, w[i + 1]))
        return "a value word that no run reads";
  if (!makes(w, line.product)) return "words that make another product";
  if (line.product == emission) return {};
  if (line.kind != (holds(w, "inf") ? scene_kind::endless : scene_kind::finite))
    return "a kind of scene that its words do not draw";
  return {};
}

// The record as the record of a run: why it does not read as one (the
// stop names it), or "" with line filled. Nothing of a record that does not
// read reaches a check or a stop's advice.
std::string parse(const std::string& record, run_line& line) {
  if (std::any_of(record.begin(), record.end(), control_byte)) return "a byte that no run writes";
  std::vector<std::string> w;
  if (!split(record, w)) return "a quote that does not close";
  if (w.size() < 3) return "fewer words than a record holds";
  const std::string_view products[] = {view_factors, solar_direct, emission,
                                       reflectance,  base_tables,  derived_scene};
  if (std::find(std::begin(products), std::end(products), w[0]) == std::end(products))
    return "a product that no run records";
  const auto kind = std::find(std::begin(kind_words), std::end(kind_words), w[1]);
  if (kind == std::end(kind_words)) return "a kind of scene that no run records";
  // the inputs read stand between the kind and "scanopy"
  const auto program = std::find(w.begin() + 2, w.end(), "scanopy");
  if (program == w.end()) return "no scanopy command";
  line = {w[0], static_cast<scene_kind>(kind - std::begin(kind_words)), {program + 1, w.end()}};
  if (const std::string why = listed_inputs({w.begin() + 2, program}, line); !why.empty()) return why;
  if (!line.words.empty() && std::find(std::begin(value_keywords), std::end(value_keywords),
                                       textio::trim_right(line.words.back())) != std::end(value_keywords))
    return "a keyword without its value word";
  return words_make_line(line);
}

// True when the file's last record ends with its line end, as a run writes
// every record: a file cut short ends inside its last record.
bool ends_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() <= 0) return true;
  in.seekg(-1, std::ios::end);
  return in.get() == '\n';
}

// The records of the file, in file order; none when the file is absent. A
// file that is there but cannot be read, that holds a record longer than
// the reader takes, no record at all, or a record that does not read as the
// record of a run (ends without its line end, holds a byte or a word that
// no run writes), stops the run: taken for absent, or its records left out, it would switch
// the checks of the chain off, or name runs that no record names.
std::vector<run_line> read_all() {
  std::vector<run_line> lines;
  if (!textio::reader::exists(file_name)) return lines;
  std::string refused;  // why a record does not read as one
  long record = 0;
  try {
    textio::reader rd(file_name);
    while (refused.empty() && !rd.at_end()) {
      run_line line;
      refused = parse(rd.take_record(), line);
      record = rd.record_no();
      lines.push_back(std::move(line));
    }
  } catch (fail::run_end& e) {
    // the reader's stop on a record too long (status 1) names the record;
    // a file that cannot be opened or read ends it otherwise
    if (e.status != 1) fail::stop(file_name + " is there but cannot be read: make it readable");
    e.message += "; no run writes so long a record: " + away();
    throw;
  }
  // every run that writes the file writes a record in it
  if (record == 0) fail::stop(file_name + " is empty; no run writes it so: " + away());
  if (refused.empty() && !ends_whole(file_name)) refused = "it ends without its line end";
  if (!refused.empty())
    fail::stop(file_name + ": record " + std::to_string(record) + " does not read as the record of a run (" +
               refused + "); no run writes such a record: " + away());
  return lines;
}

bool is_inf(const std::string& word) { return textio::trim_right(word) == "inf"; }

}  // namespace

std::string kind_text(scene_kind k) {
  return k == scene_kind::endless ? "endless scene" : k == scene_kind::finite ? "finite scene" : "scene";
}

std::string_view mode_word(std::string_view product) {
  for (const mode& m : modes)
    if (m.product == product) return m.words[0];
  return "";  // the view factors
}

std::vector<run_line> all_recorded() { return read_all(); }

std::optional<run_line> recorded(std::string_view product) { return recorded(read_all(), product); }

std::optional<run_line> recorded(const std::vector<run_line>& lines, std::string_view product) {
  for (const run_line& line : lines)
    if (line.product == product) return line;
  return std::nullopt;
}

void record(const run_line& line) {
  std::vector<run_line> lines = read_all();
  bool replaced = false;
  for (run_line& l : lines)
    if (l.product == line.product) {
      l = line;
      replaced = true;
    }
  if (!replaced) lines.push_back(line);
  const std::string working = fileops::working_name(file_name);
  {
    textio::writer out(working);
    for (const run_line& l : lines) {
      std::string text = " " + l.product + " " + std::string(kind_word(l.kind));
      std::string inputs;
      for (const std::string& input : l.inputs) inputs += (inputs.empty() ? "" : " ") + input;
      if (l.complete)
        text += " [" + inputs + "]";
      else if (!inputs.empty())
        text += " " + inputs;
      out.record(text + " " + command(l.words));
    }
    out.close();
  }
  fileops::rename_over(working, file_name, "scanopy");
}

std::string command(std::span<const std::string> words) {
  std::string text = "scanopy";
  for (const std::string& word : words) {
    // a control byte, which no record holds, as messages show it
    const std::string w = std::any_of(word.begin(), word.end(), control_byte) ? textio::escaped(word) : word;
    text += w.empty() || w.find_first_of(" \t") != std::string::npos ? " \"" + w + "\"" : " " + w;
  }
  return text;
}

bool holds(std::span<const std::string> words, std::string_view word) {
  for (const std::string& w : words)
    if (textio::trim_right(w) == word) return true;
  return false;
}

std::vector<std::string> without(std::span<const std::string> words, std::string_view keyword) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (textio::trim_right(words[i]) == keyword) {
      ++i;  // and its value word
      continue;
    }
    kept.push_back(words[i]);
  }
  return kept;
}

std::vector<std::string> of_kind(std::span<const std::string> words, scene_kind k) {
  std::vector<std::string> kept;
  if (k == scene_kind::endless) kept.emplace_back("inf");
  for (const std::string& w : words)
    if (!is_inf(w)) kept.push_back(w);
  return kept;
}

}  // namespace runrec
