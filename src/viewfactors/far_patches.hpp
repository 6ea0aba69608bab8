// Far patches of a partial-scene run. A large scene may be computed piece by
// piece, each piece in a working directory of its own with the whole scene in
// the sibling directory "0" ("../0/poly.in"). The polygons of the whole scene
// that lie well outside the piece are drawn into a finished picture as
// occluders without id, so that the piece's pixels behind them are no longer
// counted as seeing the sky, the sun or the viewer.
//
// Routines: `block_far`.
#pragma once

#include <array>
#include <string>

#include "state/shared_state.hpp"
#include "viewfactors/projection.hpp"

namespace viewfactors {

// Sibling file holding the whole scene.
inline const std::string whole_scene_file = "../0/poly.in";

// Edge-code slots kept after the scene's last vertex slot (skips holds
// maxpoint + 1 + spare_edge_slots elements, the spare ones 0): polygons drawn
// without slots of their own, such as the far patches, take their plain
// edges from there.
inline constexpr std::int32_t spare_edge_slots = 4;

// Slot base k of the spare slots (slots k + 1 .. k + 4); ends the run when
// the edge-code array has no zero spare slots.
std::int32_t spare_slot_base(const state::sharedef& s);

// True when the working directory is that of a partial-scene run: its name
// does not end in "0" and the whole-scene file exists.
bool partial_scene_run();

// In a partial-scene run, reads the whole-scene file through with the checks
// that block_far makes (vertex counts 1 to 4, finite corners), so that a run
// refuses a bad file before it removes the files of an earlier run. Does
// nothing outside a partial-scene run.
void check_far_patches();

// Draws the far patches into ws's picture (the projection along (zen, azim)
// that ws holds, its depth image included) with the mapping map. A polygon of
// the whole-scene file is a far patch unless one of its corners lies behind
// the scene centre (depth below 0 along the direction) or has x strictly
// between smin[0] + 5 and smax[0] - 5, or y strictly between smin[1] + 5 and
// smax[1] - 5 (metres). Its corners are clamped into columns 1..mxpic - 1 and
// rows 1..mypic - 1 and it is drawn with id 0, plain edges (the spare slots)
// and single corners.
// Nothing is drawn or printed outside a partial-scene run. Callers raise
// do_far around the call so that porous polygons are drawn solid.
void block_far(state::sharedef& s, workspace& ws, float zen, float azim, const pixel_map& map,
               const std::array<float, 4>& smin, const std::array<float, 4>& smax);

}  // namespace viewfactors
