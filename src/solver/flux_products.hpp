// Output pass: irradiance of every polygon from the facets it sees, the
// sunlit and shaded radiosities and their partitions, absorbed radiation, and
// the ring means of "xsol.dat".
//
// Written files: "absorbv.dat", "radflux.dat", "selfflux.dat",
// "specularflux.dat", "scatterflux.dat", "absorb.dat", "xsol.dat". They are
// registered with the run's result files, which the caller moves into place
// once the whole pass has succeeded.
#pragma once

#include <vector>

#include "foundation/file_ops.hpp"
#include "solver/band_solution.hpp"
#include "solver/solver_state.hpp"

namespace solver {

// Removes the result files of an earlier run, "vfsum.dat" among them, and
// the mark of a failed solve ("fluxfail.dat") once its radiosities are gone.
void remove_earlier_products();

// Stops the run when anything but a plain file stands in place of a file
// that a run writing its products removes, writes or renames into place:
// the result files, "vfsum.dat" and the mark of a failed solve, with their
// working names (fileops::require_clear).
void require_clear_products();

// Returns, per band (0-based), whether a value written for it is NaN or Inf.
std::vector<bool> write_products(sharedef& sd, const bandtabs& t, const unknowns& xsol, tabwalk& w,
                                 fileops::staged& results);

}  // namespace solver
