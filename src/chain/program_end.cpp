// Where a program ends a run: the advice for a missing or damaged file.

#include "chain/program_end.hpp"

#include <algorithm>
#include <string>

#include "chain/chain_advice.hpp"

namespace chain {

fail::run_end advised(fail::run_end e) {
  const fail::file_note& note = e.about;
  std::string advice;
  if (note.fault == fail::file_fault::missing) {
    // something in the way of the runs that make the file: a stop that names
    // it first, then the runs
    if (const std::string obstacle = missing_obstacle(note.file); !obstacle.empty())
      return {1, obstacle + "\n" + missing_hint(note.file), fail::channel::err};
    // one more line of the failure, in its form: "? " before each line of an
    // unchecked failure
    if (const std::string hint = missing_hint(note.file); !hint.empty())
      advice = (e.status == 255 && e.where == fail::channel::err ? "\n? " : "\n") + hint;
  } else if (note.fault == fail::file_fault::damaged) {
    if (const std::string again = again_of(note.file); !again.empty()) advice = "; run " + again;
  }
  if (!advice.empty()) e.message.insert(std::min(note.at, e.message.size()), advice);
  return e;
}

int run_program(const std::function<void()>& body) { return fail::run_program(body, advised); }

}  // namespace chain
