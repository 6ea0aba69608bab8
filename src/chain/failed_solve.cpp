// The mark of a failed solve, "fluxfail.dat".

#include "chain/failed_solve.hpp"

#include <algorithm>
#include <vector>

#include "chain/chain_advice.hpp"
#include "chain/chain_files.hpp"
#include "foundation/file_ops.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace chain {

void mark_failed_solve(std::string_view lines) {
  const std::string working = fileops::working_name(failed_solve_file);
  {
    textio::writer out(working);
    for (std::size_t at = 0; at <= lines.size();) {
      const std::size_t end = std::min(lines.find('\n', at), lines.size());
      out.record(lines.substr(at, end - at));
      at = end + 1;
    }
    out.close();
  }
  fileops::rename_over(working, failed_solve_file, "fluxeq");
}

void clear_failed_solve() { fileops::remove(failed_solve_file); }

void require_solved(const std::string& radiosities) {
  if (!present(radiosities)) return;
  const std::string again = "run " + steps_text({solver_step(directory{})});
  const std::string lead = radiosities + " is of a failed solve (fluxeq ended with status 1";
  const fileops::kind mark = fileops::kind_of(failed_solve_file);
  if (mark != fileops::kind::none && mark != fileops::kind::file) {
    // a mark that is no file still marks the radiosities beside it: moved
    // away alone, it would leave them to pass for solved, so they go with it
    std::vector<std::string> moved{failed_solve_file};
    for (const std::string f : {"radflux.dat", "selfflux.dat"})
      if (present(f)) moved.push_back(f);
    fail::stop(lead + "; " + failed_solve_file + " is " + std::string(fileops::kind_text(mark)) + "): move " +
               textio::joined(moved) + " away, then " + again);
  }
  if (!present(failed_solve_file)) return;
  std::vector<std::string> lines;
  {
    textio::reader rd(failed_solve_file);
    while (!rd.at_end()) {
      std::string line = rd.take_record();
      line.erase(line.find_last_not_of(" \t\r") + 1);  // (npos + 1 empties a blank record)
      if (!line.empty()) lines.push_back(line);
    }
  }
  // a mark without lines still marks a failed solve; the run names its bands again
  if (lines.empty()) fail::stop(lead + "; " + failed_solve_file + " names no band): " + again);
  std::string text = lead + "): ";
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  fail::stop(text + ", then " + again);
}

}  // namespace chain
