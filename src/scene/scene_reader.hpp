// Scene reader of scanopy: polygons and vertices of the scene file, the
// category of every polygon (established from the optical properties and
// named from "optics.cat" on the first run, taken from "cat.rt" later), the
// shoot parameters and the leaf angle distributions.
//
// Routines: `getpol`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state/shared_state.hpp"

namespace scene {

inline constexpr int max_established = 50;  // categories made from the scene file at most

// Reads the scene file fname into the shared state. A "cat.rt" older than
// a file it is made from (chain::sources_of with fname for the scene: the
// scene and "optics.cat") is established again. After the polygons that
// record 3 counts only blank records may follow (and an end-of-file mark as
// the last): any other record stops the run, naming it.
//   jj     out: vertex slots filled (sum of the vertex counts)
//   npoly  in: N from the sizing; replaced by the N of "cat.rt" when present
//   dx, dy out: extents of the vertex bounding box, m
//   maxpoint in: number of vertex slots
//   vmin, vmax in/out: bounding box of all vertices (callers start them at
//          1e7 and -1e7); the top is raised by the layer height of porous polygons
void getpol(state::sharedef& s, const std::string& fname, std::int32_t& jj, std::int32_t& npoly, float& dx,
            float& dy, std::int32_t maxpoint, std::array<float, 4>& vmin, std::array<float, 4>& vmax);

}  // namespace scene
