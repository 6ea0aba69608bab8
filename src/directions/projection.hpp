// One direction's picture of the scene: every polygon projected in parallel
// along the direction and handed to the rasteriser in a depth order computed
// here, with facet-pair counting in view-factor runs, pixel totals per facet,
// and the count of the pixels that stay visible, split by facing side.
//
// A projection draws only into its workspace: its own id, depth and edge
// work images, edge marker, depth order and counters. Two projections with
// separate workspaces share nothing they write but the pair table (whose
// insertions add up in any order) and the accumulators they are given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/sharedef.hpp"
#include "raster/images.hpp"

namespace dirloop {

// The rasters and counters of one projection.
struct workspace {
  raster::scan_images img;         // id image drawn into, depth image, edge work image
  std::int32_t ibase = 1;          // edge marker: advanced once per polygon scan-converted
  std::span<float> keys;           // [i] depth key of polygon i = 1..N (aa)
  std::span<std::int32_t> order;   // [q] polygon at drawing position q = 1..N (indx)
  std::span<std::int32_t> irea;    // [k] visible pixels facing the direction; area count of an outside polygon
  std::span<std::int32_t> irea2;   // [k] visible pixels not facing the direction
  std::span<float> pint;           // [facet] pixel totals, added to by pair-counting and sun projections
};

// The workspace over the shared state's own rasters and counters, drawing
// into the id image pic3 (pic, pic1 or pic2 of s).
workspace shared_workspace(state::sharedef& s, std::vector<std::int32_t>& pic3);

// Pixel mapping: pixel x = a u + b, pixel y = c v + d (a = c).
struct pixel_map {
  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

// View basis of a direction: xh, yh across the picture, zh toward the viewer.
struct view_basis {
  state::point3 xh{}, yh{}, zh{};
};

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

// One polygon's projected corners as the rasteriser's entries take them.
struct corners {
  std::array<float, 4> xp, yp, zp;     // pixel position and depth of corners 1..nl (at [0..nl-1])
  std::array<std::int32_t, 4> vcount;  // corners merged into each corner's vertex
  std::int32_t nl;                     // corner count, 3 or 4
  std::int32_t id;                     // signed polygon id to store, 0 for an occluder
  const std::int32_t* codes;           // edge codes: codes[l - 1] of edge l
};

// Hands one polygon to the rasteriser: pixel area from the unrounded
// corners, corners rounded to pixels, then the scan conversion of the mode
// into ws, with facet pairs when viewfac. jarea is the pixel count (hidden
// pixels included), outside true when the polygon left the picture or its
// box exceeded the edge work image. A polygon under one pixel is not drawn.
void draw_polygon(state::sharedef& s, workspace& ws, const corners& p, bool viewfac, const pair_counter& pairs,
                  std::int32_t jjc, std::int32_t& jarea, bool& outside);

// Projects polygons 1..jjc (or polyidtodraw alone) along (zen, azim) with
// unit vector sun into ws, which the caller has cleared. Clears the edge
// work image, restarts the edge marker at 1, sets basis, and draws in depth
// order (qsortf of the centroid depths, far first; reversed with
// mode.reverse). Signed ids: +k, negated when the normal turns away from
// sun, negated again with mode.reverse. With viewfac or drawsol each
// polygon's pixel count is added to pint of both its facets; a polygon the
// rasteriser reports as outside counts area x a^2 x |cos| pixels instead
// (also stored in irea). Stops: "a not = c", "nl>4", "pint overflow".
void project(state::sharedef& s, workspace& ws, float zen, float azim, const state::point3& sun,
             const pixel_map& map, std::int32_t jjc, const project_mode& mode, const pair_counter& pairs,
             view_basis& basis);

// The per-direction entry of the direction loops: clears the picture and
// the visible-pixel counts (2 jjc facets) and projects with the depth order
// computed anew, pairs counted when not loadb and iac > 0.
void onedir(state::sharedef& s, workspace& ws, float zen, float azim, std::int32_t iac, bool loadb,
            const pixel_map& map, std::int32_t jjc, const pair_counter& pairs, view_basis& basis);

// Counts the visible pixels of the picture (columns 1..mxpic, rows
// 1..mypic) per polygon 1..jjc into irea (facing sun) and irea2 (not
// facing), both cleared first over 2 jjc facets; empty pixels and replica
// ids are not counted.
void hist(const state::sharedef& s, workspace& ws, std::int32_t jjc, const state::point3& sun);

}  // namespace dirloop
