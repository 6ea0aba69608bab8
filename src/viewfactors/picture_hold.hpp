// Pictures of a view-factor run that hold every sub-leaf it draws.
//
// The pixel mapping fits the scene's vertices into the pictures. The
// sub-leaves of a crown can reach beyond them: texture discs gather them
// around each disc, out to the disc's radius times the clumping value of
// "leaf_clump.in", and they stand up to the crown's layer height above it.
// A sub-leaf that the scan refuses as outside the picture in a direction
// adds none of its pixels there (sky, pairs, pixel total), and where it is
// the last one drawn its crown takes the pixel count of its area instead of
// its sub-leaves' (the scan's outside flag is that of the last element):
// the crown's sky fractions and view factors would rest on sub-leaves the
// picture cut off. So before it removes anything the run projects, toward
// each direction of the hemisphere, the sub-leaves that reach beyond the
// sphere that its pictures show whole, with the scan's own outside test,
// and widens its pictures on every side at the same pixel scale until the
// scan draws every sub-leaf; pictures that would have to be wider than
// twice the resolution stop the run, naming what spreads the sub-leaves
// and a value that keeps them within: a texture disc or clumping value
// where one does, else the pixel scale of "ref.in" record 7 (the scale that
// the record sets, or the one fitted to the scene, cannot hold the crown
// whatever its discs).
#pragma once

#include <cstdint>
#include <functional>

#include "raster/polygon_entry.hpp"
#include "state/shared_state.hpp"

namespace viewfactors {

// What the pictures of a run grow by to hold its sub-leaves.
struct picture_growth {
  std::int32_t pixels = 0;   // added on every side of the pictures (0: they hold them already)
  std::int32_t polygon = 0;  // the crown whose sub-leaves need most of it
};

// The sub-leaf limit nmaxnumleaf of the run at another pixel scale
// (scene::subleaf_limit): a stop that names a scale lists the sub-leaves as
// a run at that scale would.
using limit_at_scale = std::function<std::int16_t(float)>;

// The pixels by which the pictures of a view-factor run must grow on every
// side so that the scan draws every sub-leaf of every crown that the
// projections of `kinds` draw, toward each of the nn directions of the
// hemisphere (tiles; maxdir its capacity), at the pixel scale of s: 0 for a
// scene whose sub-leaves the pictures hold already, which runs as it did.
// Pictures wider than `widest` pixels stop the run, before it removes or
// writes anything: for a crown whose texture discs gather its sub-leaves,
// naming the record of "texture.in" (or "leaf_clump.in") and a radius (or
// clumping value) that keeps them within `widest` (raster::crown_beyond_reach);
// where no disc value does (no disc gathers them, or the centre of one lies
// beyond), naming "ref.in" record 7 and the pixel scale at which the
// pictures hold the sub-leaves of every crown, as the crowns list them at
// that scale (records 8 and 9 too where the scene centre they place leaves
// no room about it). A growth above 0 is named on the console. The state is
// left as it was.
picture_growth hold_sub_leaves(state::sharedef& s, std::int32_t npoly, const raster::listed_kinds& kinds,
                               std::int32_t nn, std::int32_t maxdir, std::int32_t widest,
                               const limit_at_scale& limit_at);

}  // namespace viewfactors
