// View-to-sun pixel map of a plane element: the affine map that takes a
// pixel of a view picture to the pixel of the sun picture that shows the same
// point of the element's plane, with a coarse step size of the map; and the
// two double-precision vector helpers that prepare its inputs.
//
// Routines: `create_pxpy`, `create_pxpy_mpi`, `shoot_pxpy`, `dvdiff`, `ddt`.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/shared_state.hpp"

namespace porous {

// Per element j (row) of polygon i (column): the map
//   sun column Xs = px0 + px1 X + px2 Y,  sun row Ys = py0 + py1 X + py2 Y
// for view column X and row Y, and its steps along sun columns (xsp) and
// rows (ysp), 0..9.
struct pixel_map {
  state::real_table px0, px1, px2, py0, py1, py2;
  std::vector<std::int8_t> xsp, ysp;  // (j, i) at (j - 1) + rows * (i - 1)

  // Sizes every table to nleaf rows x maxpoly columns, all zero.
  void allocate(std::int32_t nleaf, std::int32_t maxpoly);
  std::size_t at(std::int32_t j, std::int32_t i) const { return px0.at(j, i); }
};

// Builds the map of element j of polygon i and stores it at (j, i) of m.
// pt[k] = (u, v): view-plane coordinates of corner k = 0, 1, 2 relative to
// the scene centre (before the pixel mapping); vec[0] = corner 0 minus the
// scene centre, vec[1] and vec[2] = corners 1 and 2 minus corner 0; xhs, yhs
// the first two vectors of the sun's view basis; column = a u + b,
// row = c v + d with a = c (c is not read). Returns |det| of the corners in
// the view plane; below 1e-5 nothing is stored.
float create_pxpy(std::int32_t i, std::int32_t j, pixel_map& m, const double (&pt)[3][2],
                  const double (&vec)[3][3], const float* xhs, const float* yhs, float a, float b, float c,
                  float d);

// The same map for one element, returned as (px0, px1, px2, column step)
// and (py0, py1, py2, row step); a step of 10 or more leaves its entry as it
// was, and degenerate corners leave both vectors unchanged. Returns |det|.
float create_pxpy_mpi(const double (&pt)[3][2], const double (&vec)[3][3], const float* xhs, const float* yhs,
                      float a, float b, float c, float d, std::array<float, 4>& px, std::array<float, 4>& py);

// Map of a shoot leaf through all four corners: the view and sun pixel
// positions of the corners are centred on their centroids and the rotation
// and scaling that carry the view corners best onto the sun corners (least
// squares) make the map; both steps are 2. Stored at (j, i) of m. Returns the
// scaling, 0 (nothing stored) when the corners fall on one view pixel point.
float shoot_pxpy(std::int32_t i, std::int32_t j, pixel_map& m, const state::point3 (&corner)[4],
                 const state::point3& xvw, const float* xh, const float* yh, const float* xhs,
                 const float* yhs, float a, float b, float c, float d);

// c = a - b, subtracted in single precision and widened.
void dvdiff(double* c, const float* a, const float* b);

// (u1 v1 + u2 v2) + u3 v3 in double precision, v widened.
double ddt(const double* u, const float* v);

}  // namespace porous
