// Polygon information pass of the scene preparation: area, unit normal,
// centre and soil flag of every polygon, and its face-on pixel footprint at
// the scene's resolution. A polygon whose footprint covers no pixel is
// marked (corner count 2 at its last slot, normal (1, 0, 0)) and drops out of
// every later projection. Also applies the pixel-mapping override of
// "ref.in" and prints the leaf-area-index summary of the categories named
// "leaf" against those named "soil".
#pragma once

#include <array>
#include <cstdint>

#include "foundation/sharedef.hpp"

namespace driver {

inline constexpr float default_soil_limit = 0.001f;  // soil height limit without "soilhigh.in", m

// Pixel count of one polygon drawn face-on through the rasteriser with id 0.
//   xp, yp   real pixel coordinates of corners 1..nl (at [0..nl-1])
//   codes    the polygon's edge codes (skips of its slots)
//   vcount   corners merged into each corner's representative
//   ibase    marker of the pass's edge work image, advanced once per scan call
// The pixel area is taken from the unrounded corners; a polygon below one
// pixel of area is not drawn and counts 0. s.pic stays all zero.
std::int32_t footprint(state::sharedef& s, const std::array<float, 4>& xp, const std::array<float, 4>& yp, int nl,
                       const std::int32_t* codes, const std::array<std::int32_t, 4>& vcount, std::int32_t& ibase);

// The pass over polygons 1..jjc. a, b, c, d: the driver's pixel mapping,
// replaced here by the override of "ref.in" records 7 to 9. Sets psize,
// pnorm, pcenter and soilhigh, and marks the polygons without pixels in
// nlist. Reads "soilhigh.in" (optional), "cat.rt" and "ref.in". Stops with
// "bad cat" for a category outside 1..maxcat.
void polyinfo(state::sharedef& s, std::int32_t jjc, float& a, float& b, float& c, float& d);

}  // namespace driver
