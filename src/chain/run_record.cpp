// The record of the scanopy runs of a working directory, "runwords.dat".

#include "chain/run_record.hpp"

#include <algorithm>

#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace runrec {

namespace {

// " <product> <finite|endless|-> [<input> ...] scanopy <words>"; a record of
// an earlier version lists the inputs without brackets, or none.
constexpr std::string_view kind_words[] = {"-", "finite", "endless"};

std::string_view kind_word(scene_kind k) { return kind_words[static_cast<int>(k)]; }

// The words of a record, a quoted one as one word without its quotes; false
// for a record that does not read as one (an unclosed quote).
bool split(const std::string& record, std::vector<std::string>& words) {
  words.clear();
  std::size_t i = 0;
  while (true) {
    while (i < record.size() && (record[i] == ' ' || record[i] == '\t' || record[i] == '\r')) ++i;
    if (i == record.size()) return true;
    if (record[i] == '"') {
      const std::size_t end = record.find('"', i + 1);
      if (end == std::string::npos) return false;
      words.push_back(record.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      const std::size_t end = record.find_first_of(" \t\r", i);
      words.push_back(record.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? record.size() : end;
    }
  }
}

// The inputs of a record, the words between its kind and "scanopy": in
// brackets ("[leaf_lad.in texture.in]", "[]") the list of every one its run
// read; without, the list of a record of an earlier version. False for
// brackets that do not close.
bool listed_inputs(std::span<const std::string> between, run_line& line) {
  line.complete = !between.empty() && between.front().starts_with('[');
  if (!line.complete) {
    line.inputs.assign(between.begin(), between.end());
    return true;
  }
  if (!between.back().ends_with(']')) return false;
  for (std::size_t i = 0; i < between.size(); ++i) {
    std::string_view name = between[i];
    if (i == 0) name.remove_prefix(1);
    if (i + 1 == between.size()) name.remove_suffix(1);
    if (!name.empty()) line.inputs.emplace_back(name);
  }
  return true;
}

// The records that read as records of a run, in file order; none when the
// file is absent. A record that is there but cannot be read, or that holds
// a record longer than the reader takes, stops the run: taken for absent, it
// would switch the checks of the chain off.
std::vector<run_line> read_all() {
  std::vector<run_line> lines;
  if (!textio::reader::exists(file_name)) return lines;
  try {
    textio::reader rd(file_name);
    std::vector<std::string> w;
    while (!rd.at_end()) {
      if (!split(rd.take_record(), w) || w.size() < 3) continue;
      // the inputs read stand between the kind and "scanopy"
      const auto program = std::find(w.begin() + 2, w.end(), "scanopy");
      if (program == w.end()) continue;
      run_line line{w[0], scene_kind::unknown, {program + 1, w.end()}};
      if (!listed_inputs({w.begin() + 2, program}, line)) continue;
      bool known = false;
      for (int k = 0; k < 3; ++k)
        if (w[1] == kind_words[k]) {
          line.kind = static_cast<scene_kind>(k);
          known = true;
        }
      if (known) lines.push_back(std::move(line));
    }
  } catch (fail::run_end& e) {
    // the reader's stop on a record too long (status 1) names the record;
    // a file that cannot be opened or read ends it otherwise
    if (e.status != 1) fail::stop(file_name + " is there but cannot be read: make it readable");
    e.message += "; no run writes so long a record: move " + file_name + " away, then run the chain again";
    throw;
  }
  return lines;
}

bool is_inf(const std::string& word) { return textio::trim_right(word) == "inf"; }

}  // namespace

std::string kind_text(scene_kind k) {
  return k == scene_kind::endless ? "endless scene" : k == scene_kind::finite ? "finite scene" : "scene";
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
  for (const std::string& w : words)
    text += w.empty() || w.find_first_of(" \t") != std::string::npos ? " \"" + w + "\"" : " " + w;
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
