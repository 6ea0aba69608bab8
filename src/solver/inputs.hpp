// Input stage of fluxeq: every input of the working directory read in one
// fixed order, polygon counts checked against each other, the per-category
// tables filed under the numbers of "cat.rt" record 1, the side fractions of
// every category and the scene box.
#pragma once

#include <array>

#include "solver/solver_state.hpp"

namespace solver {

// Every file of an earlier run that fluxeq reads is at least as new as every
// file it is made from, directly or through other files (chain::made_from:
// the scene files, "optics.cat", "tc.in" and "optics.in" for "emis.dat", the
// files of the runs before it), and none of them, nor an input of the
// radiosities ("optics.in"), is dated in the future: one stop names every
// such file. Then the view factors, the direct sun and the emission must come
// from runs on one kind of scene, finite or endless ("runwords.dat"). Files
// absent are passed over here.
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
