// Pixel mapping of scanopy: the scene centre and the four numbers a, b, c, d
// that turn view-plane coordinates (u, v), measured from the centre, into
// pixel coordinates x = a u + b, y = c v + d, chosen so that the whole scene
// stays inside the image in every direction; and the override of the
// mapping from "ref.in" records 7 to 9.
//
// Routines: `scale2`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/shared_state.hpp"

namespace scene {

// Computes the mapping from the vertex box smin, smax (components 0..2) and
// vertex slots 1..jj of s.za, for an image of s.mxpic x s.mypic:
//   s.xvw       box midpoint (scene centre), m
//   delx, dely  twice the bounding radius about the centre, m
//   a = c       pixels per metre, one pixel of margin on each side
//   b, d        the image centre, pixels
// dx, dy are the extents the scene reader found; they are only reported.
// A scene whose vertices all coincide has no scale and stops the run.
void scale2(state::sharedef& s, float& a, float& b, float& c, float& d, std::int32_t jj, float& delx,
            float& dely, float dx, float dy, const std::array<float, 4>& smin, const std::array<float, 4>& smax);

// Pixel coordinates a mapping override may reach: 2^24 pixels, beyond which
// single precision no longer holds whole pixels.
inline constexpr float pixel_reach = 16777216.0f;

// Reads the leading values of records 7, 8 and 9 of the settings file (one
// read per record from record 1 on) and puts each one that is not 0 in
// place of a and c, of b, and of d; prints the mapping then in force. The
// caller stores it in the shared members. A value in use must be in range,
// else the run stops naming the file and record: the scale in 0 to
// pixel_reach / radius (radius: the scene's bounding radius, m, so that the
// scene spans at most pixel_reach pixels from its centre), the offsets in
// -pixel_reach to pixel_reach.
void mapping_override(float& a, float& b, float& c, float& d, float radius,
                      const std::string& path = "ref.in");

}  // namespace scene
