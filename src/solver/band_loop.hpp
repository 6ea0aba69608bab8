// The solver: source terms of every unknown, the view-factor sum pass
// ("vfsum.dat"), the band loop and the output pass.
//
// Unknowns and source terms lie in one vector each, facet by facet with the
// bands of one facet adjacent: facet k, band b at (k-1) x nb + b - 1.
//
// Routines: `solve`.
#pragma once

#include <string>
#include <vector>

#include "solver/band_solution.hpp"
#include "solver/solver_state.hpp"

namespace solver {

// Source term of every unknown (nb x 2N entries of right).
void source_terms(const sharedef& sd, const bandtabs& t, unknowns& right);

// Writes the records of "vfsum.dat" to path: per polygon the pixel-count
// sums of both sides over the pixel total and the self-view share.
void vfsum_pass(sharedef& sd, tabwalk& w, const std::string& path = "vfsum.dat");

// Solves bands 1..nb into xsol: in band order on one thread, or side by
// side on sd.threads threads with the same unknowns, tolerance and console
// lines (printed in band order). t.eps holds the tolerance in force on return.
void solve_bands(sharedef& sd, bandtabs& t, tabwalk& w, unknowns& xsol, const unknowns& right);

// Solves every band and, unless "skip" was given, writes the radiosity files
// and flux products, which appear under their names only once the whole
// output pass has succeeded ("vfsum.dat" with them). A band whose results
// are NaN or Inf then ends the run (exit status 1) with a line naming it.
// t.eps holds the tolerance in force on return.
void solve(sharedef& sd, bandtabs& t);

// Same, handing back the unknowns (for callers that check them).
void solve(sharedef& sd, bandtabs& t, unknowns& xsol);

}  // namespace solver
