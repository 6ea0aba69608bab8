// Output pass: irradiance of every polygon from the facets it sees, the
// sunlit and shaded radiosities and their partitions, absorbed radiation, and
// the ring means of "xsol.dat".
//
// Written files: "absorbv.dat", "radflux.dat", "selfflux.dat",
// "specularflux.dat", "scatterflux.dat", "absorb.dat", "xsol.dat".
#pragma once

#include <vector>

#include "solver/band.hpp"
#include "solver/state.hpp"

namespace solver {

void write_products(sharedef& sd, const bandtabs& t, const unknowns& xsol, tabwalk& w);

}  // namespace solver
