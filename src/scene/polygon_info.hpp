// Polygon information pass of the scene preparation: area, unit normal,
// centre and soil flag of every polygon, and its face-on pixel footprint at
// the scene's resolution. A polygon whose footprint covers no pixel is
// marked (corner count 2 at its last slot, normal (1, 0, 0)) and drops out of
// every later projection. Also applies the pixel-mapping override of
// "ref.in" and prints the leaf-area-index summary of the categories named
// "leaf" against those named "soil".
//
// Routines: `polyinfo`.
#pragma once

#include <cstdint>

#include "state/shared_state.hpp"

namespace scene {

inline constexpr float default_soil_limit = 0.001f;  // soil height limit without "soilhigh.in", m

// The pass over polygons 1..jjc. radius: the scene's bounding radius, m
// (delx / 2 of the pixel mapping), which bounds the scale override. a, b,
// c, d: the driver's pixel mapping, replaced here by the override of
// "ref.in" records 7 to 9. Sets psize,
// pnorm, pcenter and soilhigh, and marks the polygons without pixels in
// nlist. Reads "soilhigh.in" (optional), "cat.rt" and "ref.in". Stops with
// "bad cat", and a line naming the polygon and its category, for a category
// without a block of the maxcat blocks of "optics.in" (catmap::block_of;
// category 1 may go without one, as in fluxeq).
void polyinfo(state::sharedef& s, std::int32_t jjc, float radius, float& a, float& b, float& c, float& d);

}  // namespace scene
