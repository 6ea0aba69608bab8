// One picture of the scene for the tiled reflectance driver: the whole scene
// projected in parallel along one direction, far to near, with the pixel
// mapping zoomed onto one sub-scene of the tiling grid. A polygon whose
// corner centroid lies in the sub-scene is drawn with its signed id; any
// other polygon whose box meets the picture is drawn with the occluder code
// -(N+1), so it hides and shades without being counted here; every other
// polygon is not drawn. A polygon reaching beyond the picture (a soil
// polygon larger than a sub-scene, say) is cut to the picture, so its pixels
// inside are drawn and counted; one wholly inside is drawn uncut.
//
// Routines: `project_sub`.
#pragma once

#include <array>
#include <cstdint>

#include "raster/polygon_entry.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/projection.hpp"

namespace reflectance {

// One sub-scene of the grid: its x and y bounds (elements 0 and 1 of lo and
// hi, m) and whether it is the grid's last column or row. A centroid belongs
// to the sub-scene when lo <= c < hi on both axes, the upper bound taken in
// only at the last column (x) and last row (y): a centroid on the border of
// two sub-scenes belongs to exactly one.
struct sub_scene {
  std::array<float, 4> lo{}, hi{};  // smin, smax of the sub-scene (x, y used)
  bool last_column = true;          // ix = nx
  bool last_row = true;             // iy = ny
};

// True when the centroid (cx, cy) belongs to the sub-scene.
bool member(const sub_scene& sub, float cx, float cy);

// Projects polygons 1..N along (zen, azim) (unit vector sun) into pic with
// the mapping map (x = a u + b, y = c v + d). The caller has cleared pic,
// pic_sub and the depth image and set the shared mapping to map. On return
// view holds the view basis, s.aa and s.indx the sorted keys and the drawing
// order; crsubleaf holds the element counts of the porous polygons drawn.
// Stops with "nl>4" for a polygon of more than four corners.
void project_sub(state::sharedef& s, float zen, float azim, const state::point3& sun, state::int_array& pic,
                 const viewfactors::pixel_map& map, const sub_scene& sub, std::int32_t maxpoly,
                 raster::view_dir& view);

}  // namespace reflectance
