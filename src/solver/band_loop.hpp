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
// side on sd.threads threads with the same unknowns, tolerance, console
// lines (printed in band order) and ends. t.eps holds the tolerance in force
// on return.
std::vector<band_result> solve_bands(sharedef& sd, bandtabs& t, tabwalk& w, unknowns& xsol,
                                     const unknowns& right);

// The closing lines of the bands that failed, one line per kind, each band
// with the bands that took its solution; empty when none failed. ends[b - 1]:
// how band b ended (band_result::lowered: the tolerance 0.001 in force for
// it); bad[b - 1]: a result of band b written or solved is NaN or Inf; f: the
// relaxation factor, whose size decides the advice for the bands of every
// kind but the sweep limit, with the largest values of the bands solved under the tolerance of
// "ref.in" record 6 (a tolerance is named only where it serves them all).
std::string failed_bands(const std::vector<band_result>& ends, const std::vector<bool>& bad, float f);

// Solves every band and, unless "skip" was given, writes the radiosity files
// and flux products, which appear under their names only once the whole
// output pass has succeeded ("vfsum.dat" with them); the products of an
// earlier run are removed before the first computation. A band whose results
// are NaN or Inf, that was abandoned, whose sweeps diverge, or that reached
// its sweep limit (with a tolerance and a limit above 0, stalled at the
// rounding of its values or not) then ends the run
// (exit status 1) with lines naming it; those lines are written first into
// the mark of a failed solve ("fluxfail.dat", chain/failed_solve.hpp), before
// the files are moved into place. t.eps holds the tolerance in force on
// return.
void solve(sharedef& sd, bandtabs& t);

// Same, handing back the unknowns (for callers that check them).
void solve(sharedef& sd, bandtabs& t, unknowns& xsol);

}  // namespace solver
