// Where a program ends a run: the advice for a missing or damaged file.

#include "chain/program_end.hpp"

#include <algorithm>
#include <string>

#include "chain/category_map.hpp"
#include "chain/chain_advice.hpp"

namespace chain {

namespace {

// The line after the read error of file, naming the runs that make it again;
// a map that is there is read as it stands, so it is deleted first. Empty
// for a file that no run writes.
std::string unreadable_line(const std::string& file) {
  const std::string again = again_of(file);
  if (again.empty()) return {};
  return file + " is damaged or belongs to another run: " +
         (file == catmap::file_name ? catmap::remake_advice() : "run " + again);
}

}  // namespace

fail::run_end advised(fail::run_end e) {
  const fail::file_note& note = e.about;
  // one more line of the failure is in its form: "? " before each line of
  // an unchecked failure
  const std::string next_line = e.status == 255 && e.where == fail::channel::err ? "\n? " : "\n";
  std::string advice;
  if (note.fault == fail::file_fault::missing) {
    // something in the way of the runs that make the file: a stop that names
    // it first, then the runs
    if (const std::string obstacle = missing_obstacle(note.file); !obstacle.empty())
      return {1, obstacle + "\n" + missing_hint(note.file), fail::channel::err};
    if (const std::string hint = missing_hint(note.file); !hint.empty()) advice = next_line + hint;
  } else if (note.fault == fail::file_fault::damaged) {
    if (const std::string again = again_of(note.file); !again.empty()) advice = "; run " + again;
  } else if (note.fault == fail::file_fault::unreadable) {
    if (const std::string line = unreadable_line(note.file); !line.empty()) advice = next_line + line;
  } else if (note.fault == fail::file_fault::not_a_file) {
    // moved away, the file is absent: a run that reads it only when there
    // would go on without it
    if (const std::string runs = runs_after_moving(note.file); !runs.empty()) advice = ", then run " + runs;
  }
  if (!advice.empty()) e.message.insert(std::min(note.at, e.message.size()), advice);
  return e;
}

int run_program(const std::function<void()>& body) { return fail::run_program(body, advised); }

}  // namespace chain
