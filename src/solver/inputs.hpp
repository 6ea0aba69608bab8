// Input stage of fluxeq: every input of the working directory read in one
// fixed order, polygon counts checked against each other, the per-category
// tables filed under the numbers of "cat.rt" record 1, the side fractions of
// every category and the scene box.
#pragma once

#include <array>

#include "solver/solver_state.hpp"

namespace solver {

// Every file of an earlier run that fluxeq reads is at least as new as the
// files it is made from (chain::sources_of: "poly.in"; "optics.cat" for
// "cat.rt"; the pixel totals and sky fractions of the view-factor run for
// "vfnum.dat"; "darea.dat" and "tc.in" for "emis.dat"): one stop names every
// file older than one of them, and every such source dated in the future.
// Files absent are passed over here.
void check_ages();

// Polygon count of "fd.dat" (of "pint.dat" when it exists) against N of
// "poly.in", with the first two console lines of the input stage: made before
// the state is allocated, so a count that disagrees costs no memory.
void check_facet_files(const sharedef& sd);

// Reads "fd.dat" (with "pint.dat"), "cat.rt", "poly.in", "leaf_lad.in",
// "optics.in", "ref.in", "darea.dat", "emis.dat", "pcenter.dat", "pnorm.dat",
// "vfnum.dat" and "vfsc.dat", in this order. sd must be sized and the facet
// files checked.
void read_inputs(sharedef& sd, bandtabs& t);

// Upper-side and lower-side fractions of categories 1..99 from plad.
void side_fractions(sharedef& sd);

// Unit vector toward the sun: the command-line zenith sun_zen (azimuth 0)
// when given, else the angles of "ref.in" record 1 (degrees). Prints which.
std::array<float, 3> sun_vector(bool given, float sun_zen, float zen, float azim);

}  // namespace solver
