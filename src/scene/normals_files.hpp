// The normals and centres files "pnorm.dat" and "pcenter.dat": the unit
// normal and the centre of every polygon, handed to later runs and to the
// other programs. Both are written when "pnorm.dat" is absent, in a
// solar-direct run, and when "pcenter.dat" is absent or "pnorm.dat" or
// "pcenter.dat" is older than the scene file they are computed from (a
// console line says so); otherwise they are reused as an earlier run left
// them.
//
// Layout of each (free format): record 1 the polygon count N, then one
// record of three reals per polygon in polygon order.
#pragma once

#include <cstdint>
#include <string>

#include "state/shared_state.hpp"

namespace scene {

// Writes s.pnorm and s.pcenter of polygons 1..npoly when due (see above).
// Each file is written under a scratch name and renamed into place, the
// centres before the normals, so a "pnorm.dat" that is present always comes
// with a complete "pcenter.dat" of the same run.
void normals_files(const state::sharedef& s, std::int32_t npoly, bool dospec,
                   const std::string& scene = "poly.in");

}  // namespace scene
