// Sky counts of the view-factor runs: the visible pixels of one direction's
// picture, counted per polygon by facing side, added to the sky counts of
// the two facets of each polygon (facet k is side 1 of polygon k, facet
// N + k its side 2). The driver later divides them by the pixel totals.
//
// Routines: `set_fd`.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "state/shared_state.hpp"

namespace viewfactors {

// Leaf angle distributions exist for categories 1..40.
inline constexpr std::int32_t share_categories = 40;

// Share of a leaf layer's visible pixels given to side 1 seen from zenith
// angle zen (radians), per category 1..40 (element 0 unused):
// sum_j plad(c, j) (0.5 + 0.5 cos(pi (5j - 2.5) / 180 - zen)) / (1e-4 + sum_j plad(c, j)),
// pi = 3.1415927; 0 for a category without a distribution.
std::array<float, share_categories + 1> side1_shares(const state::sharedef& s, float zen);

// True for a polygon whose visible pixels are shared between its sides by
// its category's leaf angle distribution: 0.1 <= plai < 0.6.
inline bool shares_by_lad(float plai) { return plai >= 0.1f && plai < 0.6f; }

// Ends the run when a leaf layer (shares_by_lad) of polygons 1..n has a
// category without a leaf angle distribution (outside 1..40).
void check_share_categories(const state::sharedef& s, std::int32_t n);

// Facing value of polygon k toward the unit vector dir: pnorm(k) . dir; for a
// porous polygon (0 < plai < 0.9, as the solar-direct run tells them) of a
// textured category the vertical normal component when the two disagree in
// sign, so that the side turned up decides.
float facing(const state::sharedef& s, std::int32_t k, const state::point3& dir);

// Adds one direction's visible pixels of polygons 1..jjc to the sky counts
// fd (2 jjc facets). hist counts them in irea when the facing value t of the
// polygon toward sun2 is above 0 (side 1 turned to the direction), in irea2
// otherwise:
//   0 < plai < 0.1       half of all pixels to each side;
//   0.1 <= plai < 0.6    share f of the category to side 1, 1 - f to side 2,
//                        whichever side faces sun2;
//   any other plai       (solid polygons, rough soil) irea to side 1 and
//                        irea2 to side 2, whatever the sign of t, so that
//                        each facet gets the sky that it faces.
// zen is the direction's zenith (radians), sun2 its unit vector. Polygons of
// fewer than three vertices are passed over. Stops with "invalid dot
// product" when a normal is not of unit length.
void set_fd(const state::sharedef& s, std::int32_t jjc, float zen, const state::point3& sun2,
            std::span<const std::int32_t> irea, std::span<const std::int32_t> irea2, std::span<float> fd);

}  // namespace viewfactors
