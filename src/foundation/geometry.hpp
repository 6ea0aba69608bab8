// Geometry kernel shared by all three programs: angle conversion, vector
// algebra, rotation of point sets, the plane through three corners, areas,
// a stable index sort and the comparison of two optical spectra (the
// reader of a category list, `getcat`, is catmap's). No state; single
// precision throughout.
//
// Vectors are 3 consecutive floats (x, y, z). A point set is a flat array of
// 3 floats per point: point k (1-based) at offset 3*(k-1). A polygon's
// corners are such a set of 4 points.
//
// Routines: `rad`, `deg`, `dot`, `cross`, `anorm`, `triarea`, `quarea`, `rotat`, `rot2`,
// `planeequation`, `sort`, `isgn`, `box_finite`.
#pragma once

#include <cmath>
#include <string_view>

namespace math {

// The kernel's pi (bit pattern 0x40490FDA), one ulp below the correctly
// rounded single-precision pi; angle conversions depend on this value.
inline constexpr float pi = 3.1415925f;

// Degrees to radians: (pi * x) / 180.
float rad(float x);
// Radians to degrees: (180 * x) / pi.
float deg(float x);

// 1 when reflectances r, vr and transmittances t, vt agree within 6e-4 in
// every band 1..nb, else 0; nb <= 0 gives 1.
int isgn(int nb, const float* r, const float* vr, const float* t, const float* vt);

// Stable straight-insertion sort of a[0..n-1] ascending; ia[k] receives the
// 1-based position that the k-th smallest value had before the sort. max is
// the declared length of both arrays and is not used otherwise.
void sort(int* ia, float* a, int n, int max);

// Length of zz, sqrt((x^2 + y^2) + z^2); zz is divided by it in place unless
// the length is 0. Inline, as dot: the edge-on filter of the merger calls
// both for every pair.
inline float anorm(float* zz) {
  const float len = std::sqrt((zz[0] * zz[0] + zz[1] * zz[1]) + zz[2] * zz[2]);
  if (len != 0.0f) {
    zz[0] = zz[0] / len;
    zz[1] = zz[1] / len;
    zz[2] = zz[2] / len;
  }
  return len;
}
// x = y cross z; x must not share storage with y or z.
void cross(float* x, const float* y, const float* z);
// x1*y1 + x2*y2 + x3*y3, summed in that order.
inline float dot(const float* xx, const float* yy) { return (xx[0] * yy[0] + xx[1] * yy[1]) + xx[2] * yy[2]; }

// Rotates points 1..naa of the point set za about the axis aa through the
// origin by theta radians (right-hand rule). aa is normalised in place. A
// zero angle or a zero axis leaves everything unchanged. mxn is the
// declared number of points of za.
void rotat(int naa, float* za, float* aa, float theta, int mxn);
// The rotation matrix of rotat alone (used by no program): rr[i][j] row i,
// column j, also for a zero angle; aa normalised in place; a zero axis
// leaves rr as it was.
void rot2(float* aa, float theta, float rr[3][3]);

// Plane z = fa*x + fb*y + fc through corners 1 to 3 of pp_big (4 corners of
// 3 floats). Corners collinear in x-y, or depths all within 0.01 of the
// first, give the flat plane through corner 1.
void planeequation(const float* pp_big, float& fa, float& fb, float& fc);

// Area of the triangle a, b, c by Heron's formula.
float triarea(const float* a, const float* b, const float* c);
// Area of the quadrilateral a, b, c, d split along the diagonal a-c.
float quarea(const float* a, const float* b, const float* c, const float* d);

// True for a box (corners lo and hi, 3 floats each) whose centre and
// squared diagonal are finite in single precision: the pixel mapping takes
// a radius about the centre, the square root of a sum of squares, and such
// a box bounds every such sum. A scene is read only into such a box.
bool box_finite(const float* lo, const float* hi);
// What box_finite asks, as the stops of a scene's readers and writers say it.
inline constexpr std::string_view box_range =
    "the span of the scene, squared, and its centre must be finite in single precision";

}  // namespace math
