// Older routines of the geometry kernel that no program calls: two random
// generators (rand2, rand3), a 3 x 3 linear system by elimination without
// pivoting (totriangle, solutiontriangle, gauss), the coefficients of a plane
// through the origin and two points (solve_ab), planes through two points
// perpendicular to another plane (getcrossplane, getcrossplane2), rotations
// of a polygon's corners about an axis through two points (rotat3,
// rotate_by_vector) and a test of a quadrilateral against a direction
// (check_shoot2). Single precision unless stated; vectors and points are 3
// consecutive floats, a polygon's corners 4 such points.
//
// No conifer shoot template is built: no computation of the system draws
// conifer shoots.
//
// Routines: `rand2`, `rand3`, `totriangle`, `solutiontriangle`, `gauss`, `solve_ab`,
// `getcrossplane`, `getcrossplane2`, `rotat3`, `rotate_by_vector`, `check_shoot2`.
#pragma once

#include <cstdint>
#include <random>

namespace legacy {

// Multiplicative generator on a double-precision seed:
// seed = mod(8192 seed, 67099547), r = seed / 67099546.
void rand2(float& r, double& seed);

// The double-precision generator of the standard library that rand3 wraps:
// the 64-bit Mersenne twister with its default seed, one stream per state.
struct rand3_state {
  std::mt19937_64 engine;
};
// The next number of the stream, uniform in [0, 1) from the 53 high bits of
// one draw (the argument 0 of the stream: next number, no reseeding).
double rand3(rand3_state& g);

// Augmented 3 x 4 system a[i][j] (row i, column j; column 3 the right-hand
// side). No pivoting: a zero pivot divides by zero.
using augmented = float[3][4];
// Forward elimination: rows 2 and 3 lose their entries below the diagonal.
void totriangle(augmented& a);
// Back substitution on the triangle: the solution replaces column 3
// (a[i][3] = x_i).
void solutiontriangle(augmented& a);
// totriangle, then solutiontriangle.
void gauss(augmented& a);

// Coefficients fa, fb of fa x + fb y = z through the points p and q (a
// plane through the origin), solved only in the special cases where one
// coordinate is near zero: a coordinate of p counts as zero within 0.0001,
// one of q within 0.001, and a divisor must lie beyond the same tolerance.
// The cases are tried in this order: x of p zero, y of p zero, x of q zero,
// y of q zero. Otherwise the line "other situation not handled" is printed
// and fa = fb = 0.
void solve_ab(const float* p, const float* q, float& fa, float& fb);

// Plane a x + b y + c z = d through p1 and p2 perpendicular to the plane
// whose normal is given (its first three coefficients): it holds the line
// p1-p2 and the given normal. plane = (a, b, c, d) with (a, b, c) a unit
// vector. When the line runs along the normal within 0.001 (the sine of the
// angle between them) the plane is not fixed and all four are 0.
void getcrossplane(const float* p1, const float* p2, const float* given, float* plane);
// As getcrossplane; when the line runs along the normal, the plane through
// the line facing the view azimuth phv (radians) is taken instead: the one
// holding the horizontal screen axis (-sin phv, cos phv, 0). The residuals
// a x + b y + c z - d of p1 and p2 are printed on one line when either
// exceeds 0.0001.
void getcrossplane2(const float* p1, const float* p2, const float* given, float phv, float* plane);

// Rotate the 4 corners (12 floats) about the axis from p1 to p2 by theta
// radians (right-hand rule about p2 - p1). rotat3 moves the corners by -p1,
// turns them with rotat and moves them back; rotate_by_vector applies the
// Rodrigues matrix cos t I + sin t [k]x + (1 - cos t) k k^T of the unit axis k
// to each corner - p1. A zero axis leaves the corners unchanged.
void rotat3(float* corners, const float* p1, const float* p2, float theta);
void rotate_by_vector(float* corners, const float* p1, const float* p2, float theta);

// angle = 0.2 when the unit normal of the quadrilateral (corner 2 - corner 1)
// x (corner 3 - corner 1) has a dot product above 0.01 with the unit vector
// of dir (the quadrilateral faces the direction: neither edge-on nor turned
// away from it); otherwise angle is left as it was.
void check_shoot2(const float* corners, const float* dir, float& angle);

}  // namespace legacy
