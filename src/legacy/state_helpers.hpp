// Accessors and checks of scanopy's shared state that no program calls:
// setiseed, leaf_type, forbrf, sun_obj_view, isnan, test_boundary,
// setistest18 and testaddq.
//
// Routines: `setiseed`, `leaf_type`, `forbrf`, `sun_obj_view`, `isnan`, `test_boundary`,
// `setistest18`, `testaddq`.
#pragma once

#include <cstdint>

#include "state/shared_state.hpp"

namespace legacy {

// iseed_sun = iseed.
void setiseed(state::sharedef& s);

// True when the leaf size of polygon ipoly is below 0.9 cm or below its
// sixth porous attribute (plthick).
bool leaf_type(const state::sharedef& s, std::int32_t ipoly);

// isbrf as a real.
float forbrf(const state::sharedef& s);

// 1.0 when the sun direction (ths, phs) and the view direction (thv, phv)
// lie on the same side of the plane whose normal direction is (tho, pho):
// the product of their cosines with that normal is positive; else 0.0.
// Zenith and azimuth in radians.
float sun_obj_view(float ths, float phs, float tho, float pho, float thv, float phv);

// The system's own overflow test: 1 when t equals t + 1 in single precision,
// else 0. That holds for an infinity and every value of magnitude 2^25 or
// more; between 2^24 and 2^25 in magnitude only for every second value, the
// ones that t + 1 rounds back to (2^24 itself, not -2^24). A NaN equals
// nothing and gives 0.
std::int32_t isnan(float t);

// Prints "Beyond boundary: " with i and j, then " > " and m when i or j
// exceeds m; and such a line with " < " and 0 when i or j is negative.
void test_boundary(std::int32_t i, std::int32_t j, std::int32_t m);

// Does nothing.
void setistest18();

// Prints every pair-table entry e = 1..maxhash whose first or second id
// equals ipoly, with its count; then the sum of those counts and
// pint[ipoly]. Stops the run without a message (status 1) when the sum
// exceeds pint[ipoly]. maxpoly, the polygon count, is not used; a maxhash
// beyond the allocated pair table reads only the entries there are.
void testaddq(const state::sharedef& s, std::int32_t maxpoly, std::int64_t maxhash, std::int32_t ipoly);

}  // namespace legacy
