// The view-factor files of one run of all directions. Routines:
// `require_all_directions`.

#include "solver/view_factor_files.hpp"

#include <string>

#include "foundation/chain_advice.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace solver {

void require_all_directions() {
  if (textio::reader::exists("fd.dat") || !textio::reader::exists("pint.dat")) return;
  fail::stop(
      "fd.dat is missing beside pint.dat: the view factors here are those of a direction selector run "
      "(scanopy -para) or of a run with case0, which write no fd.dat; " +
      chain::all_directions_remedy());
}

}  // namespace solver
