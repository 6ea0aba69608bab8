// What a stop names to run to make a file of the chain again.

#include "foundation/chain_advice.hpp"

#include <optional>
#include <vector>

#include "foundation/textio.hpp"

namespace chain {

namespace {

// The words of a view-factor run of all directions: without its direction
// selector (a run of one direction makes no file of all directions) and
// without "hom", which runs the view factors only where no category is
// textured.
std::vector<std::string> all_directions_words(const std::vector<std::string>& words) {
  std::vector<std::string> kept;
  for (const std::string& w : runrec::without(words, "-para"))
    if (textio::trim_right(w) != "hom" && textio::trim_right(w) != "HOM") kept.push_back(w);
  return kept;
}

std::string all_directions_in(const directory& dir) {
  const std::optional<runrec::run_line> line = dir.of(runrec::view_factors);
  if (!line) return std::string(all_directions);
  return "the view factors of all directions (" + all_directions_command(*line) + "), then tabjoin again";
}

}  // namespace

std::string all_directions_command(const runrec::run_line& line) {
  std::string text = runrec::command(all_directions_words(line.words));
  if (line.kind != runrec::scene_kind::endless) text += ", or the split runs gathered by tools/gather-split";
  return text;
}

std::string command_of(const directory& dir, const made_file& row) {
  const std::optional<runrec::run_line> line = dir.of(row.product);
  if (!line) return std::string(row.writer);
  if (row.product == runrec::view_factors) {
    const bool selector = runrec::without(line->words, "-para").size() != line->words.size();
    const std::string words = runrec::command(all_directions_words(line->words));
    return selector ? words + " (or the split runs gathered by tools/gather-split)" : words;
  }
  return runrec::command(line->words);
}

std::string again_of(const directory& dir, const made_file& row) {
  if (row.again == all_directions) return all_directions_in(dir);
  if (!row.again.empty()) return std::string(row.again);
  return command_of(dir, row) + " again";
}

std::string missing_hint(std::string_view name) {
  const std::string w = writer_of(name);
  if (w.empty()) return {};
  return std::string(name) + " is written by " + w + ": run it first";
}

std::string command_of(std::string_view name) {
  const made_file* row = row_of(name);
  return row ? command_of(directory{}, *row) : std::string();
}

std::string again_of(std::string_view name) {
  const made_file* row = row_of(name);
  return row ? again_of(directory{}, *row) : std::string();
}

std::string all_directions_remedy() { return "run " + all_directions_in(directory{}); }

}  // namespace chain
