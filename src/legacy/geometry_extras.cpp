// Older geometry-kernel routines that no program calls. Routines: `rand2`, `rand3`, `totriangle`,
// `solutiontriangle`, `gauss`, `solve_ab`, `getcrossplane`, `getcrossplane2`, `rotat3`,
// `rotate_by_vector`, `check_shoot2`.

#include "legacy/geometry_extras.hpp"

#include <cmath>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"

namespace legacy {

namespace {

constexpr float zero_p = 0.0001f;          // a coordinate of the first point counts as zero
constexpr float zero_q = 0.001f;           // a coordinate of the second point counts as zero
constexpr float parallel_sine = 0.001f;    // a line along the given normal
constexpr float residual_limit = 0.0001f;  // residuals worth printing
constexpr float edge_on_dot = 0.01f;       // least cosine of a quadrilateral that faces a direction

bool zero(float v, float tol) { return std::fabs(v) <= tol; }

void difference(float* out, const float* a, const float* b) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

// Unit normal of the plane through p1 holding the unit vectors u and v, with
// its offset d; false when u and v are parallel within parallel_sine.
bool plane_through(const float* p1, const float* u, const float* v, float* plane) {
  float m[3];
  math::cross(m, u, v);
  if (math::anorm(m) <= parallel_sine) return false;
  plane[0] = m[0];
  plane[1] = m[1];
  plane[2] = m[2];
  plane[3] = math::dot(m, p1);
  return true;
}

// The unit direction of the line and the unit given normal.
void line_and_normal(const float* p1, const float* p2, const float* given, float* u, float* v) {
  difference(u, p2, p1);
  math::anorm(u);
  v[0] = given[0];
  v[1] = given[1];
  v[2] = given[2];
  math::anorm(v);
}

// Applies the 3 x 3 matrix rr to every corner - p1 and moves it back.
void turn_corners(float* corners, const float* p1, const float rr[3][3]) {
  for (int k = 0; k < 4; ++k) {
    float* c = corners + 3 * k;
    float d[3];
    difference(d, c, p1);
    for (int i = 0; i < 3; ++i) c[i] = ((rr[i][0] * d[0] + rr[i][1] * d[1]) + rr[i][2] * d[2]) + p1[i];
  }
}

}  // namespace

void rand2(float& r, double& seed) {
  seed = std::fmod(8192.0 * seed, 67099547.0);
  r = static_cast<float>(seed / 67099546.0);
}

double rand3(rand3_state& g) { return static_cast<double>(g.engine() >> 11) * 0x1p-53; }

void totriangle(augmented& a) {
  for (int k = 0; k < 2; ++k) {
    for (int i = k + 1; i < 3; ++i) {
      const float f = a[i][k] / a[k][k];
      for (int j = k; j < 4; ++j) a[i][j] = a[i][j] - f * a[k][j];
    }
  }
}

void solutiontriangle(augmented& a) {
  a[2][3] = a[2][3] / a[2][2];
  a[1][3] = (a[1][3] - a[1][2] * a[2][3]) / a[1][1];
  a[0][3] = ((a[0][3] - a[0][1] * a[1][3]) - a[0][2] * a[2][3]) / a[0][0];
}

void gauss(augmented& a) {
  totriangle(a);
  solutiontriangle(a);
}

void solve_ab(const float* p, const float* q, float& fa, float& fb) {
  const float x1 = p[0], y1 = p[1], z1 = p[2];
  const float x2 = q[0], y2 = q[1], z2 = q[2];
  // each case: one coordinate zero, its two divisors not
  if (zero(x1, zero_p) && !zero(y1, zero_p) && !zero(x2, zero_q)) {
    fb = z1 / y1;
    fa = (z2 - fb * y2) / x2;
  } else if (zero(y1, zero_p) && !zero(x1, zero_p) && !zero(y2, zero_q)) {
    fa = z1 / x1;
    fb = (z2 - fa * x2) / y2;
  } else if (zero(x2, zero_q) && !zero(y2, zero_q) && !zero(x1, zero_p)) {
    fb = z2 / y2;
    fa = (z1 - fb * y1) / x1;
  } else if (zero(y2, zero_q) && !zero(x2, zero_q) && !zero(y1, zero_p)) {
    fa = z2 / x2;
    fb = (z1 - fa * x1) / y1;
  } else {
    textio::say("other situation not handled");
    fa = 0.0f;
    fb = 0.0f;
  }
}

void getcrossplane(const float* p1, const float* p2, const float* given, float* plane) {
  float u[3], v[3];
  line_and_normal(p1, p2, given, u, v);
  if (!plane_through(p1, u, v, plane)) plane[0] = plane[1] = plane[2] = plane[3] = 0.0f;
}

void getcrossplane2(const float* p1, const float* p2, const float* given, float phv, float* plane) {
  float u[3], v[3];
  line_and_normal(p1, p2, given, u, v);
  if (!plane_through(p1, u, v, plane)) {
    // the plane through the line that faces the viewer's azimuth
    const float h[3] = {-std::sin(phv), std::cos(phv), 0.0f};
    if (!plane_through(p1, u, h, plane)) plane[0] = plane[1] = plane[2] = plane[3] = 0.0f;
  }
  const float r1 = math::dot(plane, p1) - plane[3];
  const float r2 = math::dot(plane, p2) - plane[3];
  if (std::fabs(r1) > residual_limit || std::fabs(r2) > residual_limit)
    textio::console(textio::list() << r1 << r2);
}

void rotat3(float* corners, const float* p1, const float* p2, float theta) {
  float axis[3];
  difference(axis, p2, p1);
  for (int k = 0; k < 4; ++k) difference(corners + 3 * k, corners + 3 * k, p1);
  math::rotat(4, corners, axis, theta, 4);
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) corners[3 * k + i] = corners[3 * k + i] + p1[i];
  }
}

void rotate_by_vector(float* corners, const float* p1, const float* p2, float theta) {
  float k[3];
  difference(k, p2, p1);
  if (math::anorm(k) == 0.0f) return;
  const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
  const float rr[3][3] = {
      {t * k[0] * k[0] + c, t * k[0] * k[1] - s * k[2], t * k[0] * k[2] + s * k[1]},
      {t * k[0] * k[1] + s * k[2], t * k[1] * k[1] + c, t * k[1] * k[2] - s * k[0]},
      {t * k[0] * k[2] - s * k[1], t * k[1] * k[2] + s * k[0], t * k[2] * k[2] + c},
  };
  turn_corners(corners, p1, rr);
}

void check_shoot2(const float* corners, const float* dir, float& angle) {
  float e1[3], e2[3], n[3];
  difference(e1, corners + 3, corners);
  difference(e2, corners + 6, corners);
  math::cross(n, e1, e2);
  math::anorm(n);
  float d[3] = {dir[0], dir[1], dir[2]};
  math::anorm(d);
  if (math::dot(n, d) > edge_on_dot) angle = 0.2f;
}

}  // namespace legacy
