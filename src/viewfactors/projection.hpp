// One direction's picture of the scene: every polygon projected in parallel
// along the direction and handed to the rasteriser in a depth order computed
// here, with facet-pair counting in view-factor runs, pixel totals per facet,
// and the count of the pixels that stay visible, split by facing side.
//
// A projection keeps its edge marker, depth order and counters in its
// workspace, and draws into the id image the workspace names; the
// rasteriser's entries take the depth and edge work images and the edge
// codes from the shared state.
//
// Routines: `project`, `onedir`, `hist`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "raster/polygon_entry.hpp"
#include "state/scene_mapping.hpp"
#include "state/shared_state.hpp"

namespace viewfactors {

// What one projection draws into and counts.
struct workspace {
  state::int_array* pic = nullptr;  // id image drawn into (pic, pic1 or pic2 of the shared state)
  std::int32_t ibase = 1;           // edge marker: advanced once per polygon scan-converted
  std::span<float> keys;            // [i] depth key of polygon i = 1..N (aa)
  std::span<std::int32_t> order;    // [q] polygon at drawing position q = 1..N (indx)
  std::span<std::int32_t> irea;   // [k] visible pixels facing the direction; area count of an outside polygon
  std::span<std::int32_t> irea2;  // [k] visible pixels not facing the direction
  std::span<float> pint;          // [facet] pixel totals, added to by pair-counting and sun projections
};

// The workspace over the shared state's own order and counters, drawing
// into the id image pic3 (pic, pic1 or pic2 of s).
workspace shared_workspace(state::sharedef& s, state::int_array& pic3);

// Pixel mapping: pixel x = a u + b, pixel y = c v + d (a = c).
using pixel_map = state::pixel_map;

// How a projection draws.
struct project_mode {
  bool sortpol = true;   // compute the depth order anew (far to near)
  bool viewfac = false;  // record facet pairs in the pair table
  bool reverse = false;  // draw near to far, ids negated
  bool drawsol = false;  // add the pixel counts to the totals without pair counting
};

// Where a pair-counting projection reports: the table capacity and the fill
// counter of the running direction loop.
struct pair_counter {
  std::int64_t maxhash = 0;
  std::int32_t* ifull = nullptr;
};

// Unit vector of the direction (zen, azim): (sin zen cos azim, sin zen sin azim, cos zen).
state::point3 direction_vector(float zen, float azim);

// Projects polygons 1..jjc (or polyidtodraw alone) along (zen, azim) with
// unit vector sun into ws, which the caller has cleared. Clears the edge
// work image, restarts the edge marker at 1, sets view, and draws in depth
// order (qsortf of the centroid depths, far first; reversed with
// mode.reverse). Signed ids: +k, negated when the normal turns away from
// sun, negated again with mode.reverse. With viewfac or drawsol each
// polygon's pixel count is added to pint of both its facets; a polygon the
// rasteriser reports as outside counts area x a^2 x |cos| pixels instead
// (also stored in irea). Stops: "a not = c", "nl>4", "pint overflow".
void project(state::sharedef& s, workspace& ws, float zen, float azim, const state::point3& sun,
             const pixel_map& map, std::int32_t jjc, const project_mode& mode, const pair_counter& pairs,
             raster::view_dir& view);

// The sun picture: polygons 1..jjc drawn far to near into ws along the sun
// direction (zen, azim, unit vector sun), without pair counting, each
// polygon's pixel count added to pint of both its facets. view receives the
// sun's view basis.
void sun_projection(state::sharedef& s, workspace& ws, float zen, float azim, const state::point3& sun,
                    const pixel_map& map, std::int32_t jjc, std::int64_t maxhash, raster::view_dir& view);
// Depth keys of polygons 1..jjc into ws.keys (centroid minus scene centre,
// dotted with sun) and the drawing order into ws.order: qsortf of the keys,
// farthest first.
void depth_order(const state::sharedef& s, workspace& ws, std::int32_t jjc, const state::point3& sun);
// The per-direction entry of the direction loops: clears the picture and
// the visible-pixel counts (2 jjc facets) and projects with the depth order
// computed anew, pairs counted when not loadb and iac > 0.
void onedir(state::sharedef& s, workspace& ws, float zen, float azim, std::int32_t iac, bool loadb,
            const pixel_map& map, std::int32_t jjc, const pair_counter& pairs, raster::view_dir& view);

// Counts the visible pixels of the picture (columns 1..mxpic, rows
// 1..mypic) per polygon 1..jjc into irea (facing sun) and irea2 (not
// facing), both cleared first over 2 jjc facets; empty pixels and replica
// ids are not counted.
void hist(const state::sharedef& s, workspace& ws, std::int32_t jjc, const state::point3& sun);

}  // namespace viewfactors
