// The view-factor files of one run of all directions. Routines:
// `require_all_directions`.

#include "solver/view_factor_files.hpp"

#include <optional>
#include <string>

#include "chain/chain_advice.hpp"
#include "chain/run_record.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace solver {

namespace {

// Why "pint.dat" stands without "fd.dat", from the record of the view-factor
// run that wrote it: a run that writes no "fd.dat", or one that wrote it and
// the file removed since; without the record, either.
std::string missing_fd_cause() {
  const std::optional<runrec::run_line> line = runrec::recorded(runrec::view_factors);
  if (!line)
    return ": the view factors here are those of a direction selector run (scanopy -para) or of a run with "
           "case0, which write no fd.dat, or it was removed";
  const std::string run = runrec::command(line->words);
  if (runrec::holds(line->words, "-para"))
    return ": the view factors here are those of a direction selector run (" + run +
           "), which writes no fd.dat";
  if (runrec::holds(line->words, "case0"))
    return ": the view factors here are those of a run with case0 (" + run + "), which writes no fd.dat";
  return ", removed after the view-factor run (" + run + ") that wrote it";
}

}  // namespace

void require_all_directions() {
  if (textio::reader::exists("fd.dat") || !textio::reader::exists("pint.dat")) return;
  fail::stop("fd.dat is missing beside pint.dat" + missing_fd_cause() + "; " +
             chain::all_directions_remedy());
}

}  // namespace solver
