// Porous attributes of the scene: the texture discs of heterogeneous
// objects ("texture.in"), the clumping value of each polygon
// ("leaf_clump.in"), the sub-leaf limit nmaxnumleaf estimated from the leaf
// area and leaf size of every porous object, and the plant area index and
// smallest sub-leaf report lines.
#pragma once

#include <array>
#include <cstdint>

#include "state/shared_state.hpp"

namespace scene {

inline constexpr std::int32_t max_discs = 250;           // texture discs kept per category
inline constexpr std::int32_t texture_categories = 100;  // categories of the texture tables
inline constexpr std::int16_t max_subleaves = 3000;      // limit of nmaxnumleaf

// Leaf area of polygon i, m^2: psize plai |nz|, and for a textured category
// only the share of the texture area that its discs (radii scaled by the
// clumping value) cover. A textured category with a texture area of 0 stops
// the run naming "texture.in".
float leaf_area(const state::sharedef& s, std::int32_t i);

// Sub-leaves of porous object i (one with a leaf size) at pixel scale a
// (pixels per metre): a^2 times its leaf area over the pixels of one
// sub-leaf of its leaf size, at least 12. NaN for an infinite leaf area
// over infinite pixels.
float subleaf_estimate(const state::sharedef& s, std::int32_t i, float a);

// The sub-leaf limit nmaxnumleaf of a run at pixel scale a: the largest
// estimate of the porous objects 1..npoly with a leaf size (NaN ones left
// out), at least state::first_subleaf_limit, at most max_subleaves. The
// limit that porous_attributes sets, at another scale.
std::int16_t subleaf_limit(const state::sharedef& s, std::int32_t npoly, float a);

// The step over polygons 1..npoly: reads "texture.in" and "leaf_clump.in"
// when present, sets ntexture, ntextures, xytextures, texture, pclump (1.0
// for porous objects with a leaf size that have none, or one at most 0), the
// records those values came from (texture_record, clump_record) and
// nmaxnumleaf (subleaf_limit at a), and
// prints the plant area index and sub-leaf lines. a is the pixel scale in
// force (pixels per metre); smin, smax the scene box of the scene reader.
void porous_attributes(state::sharedef& s, std::int32_t npoly, float a, const std::array<float, 4>& smin,
                       const std::array<float, 4>& smax);

}  // namespace scene
