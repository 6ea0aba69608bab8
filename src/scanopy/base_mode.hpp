// Base mode ("base" or "comp"): per category of porous polygons, its first
// porous polygon redrawn alone as a standard 1 m x 1 m leaf layer 0.2 m high,
// projected toward the sun and toward every direction of the view file, and
// the lit and shaded shares of each view written to the category's
// base-scene table "leaf_view<cc>.dat".
//
// Routines: `create_basescenes`.
#pragma once

#include <cstdint>

#include "porous/base_tables.hpp"
#include "state/shared_state.hpp"

namespace scanopy {

// Most directions a view file may hold for the base mode.
inline constexpr std::int32_t base_max_directions = 1000;

// One direction's row of a base-scene table from the classification counts
// of the layer (sunlit side 1, sunlit side 2, shaded pixels) and the two
// sub-leaf means: the three shares of their total T, then s1 and s2. A
// direction in which the layer shows no pixel (T = 0) gives no information:
// 1, 0, 0, 0, 0, as for a category without a table.
porous::basescene_row base_row(float zen_deg, float azim_deg, std::int32_t up, std::int32_t down,
                               std::int64_t shaded, float s1, float s2);

// Runs the base mode on the prepared scene of npoly polygons (the count of
// "poly.in" record 3 must agree). Leaves the shared state as the last
// category's drawing left it.
void create_basescenes(state::sharedef& s, std::int32_t npoly);

}  // namespace scanopy
