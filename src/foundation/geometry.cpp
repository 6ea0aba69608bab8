// Geometry kernel shared by all three programs. Routines: `rad`, `deg`, `cross`,
// `triarea`, `quarea`, `rotat`, `rot2`, `planeequation`, `sort`, `isgn` (`getcat`, the
// reader of a category list, is catmap's, beside the one reader of "cat.rt").

#include "foundation/geometry.hpp"

#include <cmath>
#include <cstddef>

namespace math {

namespace {

constexpr float spectrum_tolerance = 6e-4f;  // equal reflectance or transmittance
constexpr float plane_tolerance = 0.01f;     // equal pixel coordinates or depths

bool near(float p, float q, float tol) { return std::fabs(p - q) <= tol; }

}  // namespace

float rad(float x) { return (pi * x) / 180.0f; }

float deg(float x) { return (180.0f * x) / pi; }

int isgn(int nb, const float* r, const float* vr, const float* t, const float* vt) {
  int same = 1;
  for (int j = 0; j < nb; ++j) {
    if (!near(r[j], vr[j], spectrum_tolerance) || !near(t[j], vt[j], spectrum_tolerance)) same = 0;
  }
  return same;
}

void sort(int* ia, float* a, int n, int /*max*/) {
  for (int i = 0; i < n; ++i) ia[i] = i + 1;
  for (int i = 1; i < n; ++i) {
    const float v = a[i];
    const int iv = ia[i];
    int j = i - 1;
    // Move only past strictly greater keys: equal keys keep their order.
    while (j >= 0 && a[j] > v) {
      a[j + 1] = a[j];
      ia[j + 1] = ia[j];
      --j;
    }
    a[j + 1] = v;
    ia[j + 1] = iv;
  }
}

void cross(float* x, const float* y, const float* z) {
  x[0] = y[1] * z[2] - y[2] * z[1];
  x[1] = y[2] * z[0] - y[0] * z[2];
  x[2] = y[0] * z[1] - y[1] * z[0];
}

namespace {

// The rotation matrix about the axis aa by theta, aa normalised in place;
// false, with rr untouched, for a zero axis.
bool rotation_matrix(float* aa, float theta, float rr[3][3]) {
  const float ss = std::sin(theta);
  const float cs = std::cos(theta);
  // Unit axis; the caller's axis is normalised too.
  if (anorm(aa) == 0.0f) return false;
  const float a1 = aa[0], a2 = aa[1], a3 = aa[2];

  // Frame (bb, cc, aa): bb is the x axis (the y axis when the rotation axis
  // is the x axis itself) projected onto the plane normal to aa, cc = aa x bb.
  float bb[3], cc[3];
  float r = std::sqrt(1.0f - a1 * a1);
  if (r == 0.0f) {
    r = std::sqrt(1.0f - a2 * a2);
    bb[0] = -a2 * a1;
    bb[1] = 1.0f - a2 * a2;
    bb[2] = -a3 * a2;
    cc[0] = -a3;
    cc[1] = 0.0f;
    cc[2] = a1;
  } else {
    bb[0] = 1.0f - a1 * a1;
    bb[1] = -a2 * a1;
    bb[2] = -a3 * a1;
    cc[0] = 0.0f;
    cc[1] = a3;
    cc[2] = -a2;
  }
  for (int i = 0; i < 3; ++i) {
    bb[i] = bb[i] / r;
    cc[i] = cc[i] / r;
  }

  // Rodrigues' matrix written in the frame.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      rr[i][j] =
          (aa[i] * aa[j] + cs * (bb[i] * bb[j] + cc[i] * cc[j])) - ss * (bb[i] * cc[j] - cc[i] * bb[j]);
    }
  }
  return true;
}

}  // namespace

void rot2(float* aa, float theta, float rr[3][3]) { rotation_matrix(aa, theta, rr); }

void rotat(int naa, float* za, float* aa, float theta, int /*mxn*/) {
  if (theta == 0.0f) return;
  float rr[3][3];
  if (!rotation_matrix(aa, theta, rr)) return;

  for (int k = 0; k < naa; ++k) {
    float* p = za + 3 * k;
    float xx[3];
    for (int i = 0; i < 3; ++i) xx[i] = (rr[i][0] * p[0] + rr[i][1] * p[1]) + rr[i][2] * p[2];
    p[0] = xx[0];
    p[1] = xx[1];
    p[2] = xx[2];
  }
}

void planeequation(const float* pp_big, float& fa, float& fb, float& fc) {
  const float x1 = pp_big[0], y1 = pp_big[1], z1 = pp_big[2];
  const float x2 = pp_big[3], y2 = pp_big[4], z2 = pp_big[5];
  const float x3 = pp_big[6], y3 = pp_big[7], z3 = pp_big[8];

  // Depths all alike: the flat plane through corner 1.
  if (near(z1, z2, plane_tolerance) && near(z1, z3, plane_tolerance)) {
    fa = 0.0f;
    fb = 0.0f;
    fc = z1;
    return;
  }

  // The same two equations solved with a divisor chosen so that no near-equal
  // x pair divides; a zero determinant (corners on one line in x-y, an
  // edge-on polygon) gives the flat plane through corner 1.
  fa = 0.0f;
  fb = 0.0f;
  if (near(x3, x2, plane_tolerance)) {
    const float den = (y1 - y2) * (x1 - x3) - (y1 - y3) * (x1 - x2);
    if (den != 0.0f) {
      fb = ((z1 - z2) * (x1 - x3) - (z1 - z3) * (x1 - x2)) / den;
      fa = (z1 - z2 - (y1 - y2) * fb) / (x1 - x2);
    }
  } else if (near(x1, x2, plane_tolerance)) {
    const float den = (x2 - x3) * (y1 - y3) - (y2 - y3) * (x1 - x3);
    if (den != 0.0f) {
      fb = ((x2 - x3) * (z1 - z3) - (z2 - z3) * (x1 - x3)) / den;
      fa = (z1 - z3 - (y1 - y3) * fb) / (x1 - x3);
    }
  } else if (near(x1, x3, plane_tolerance)) {
    const float den = (x2 - x3) * (y1 - y2) - (y2 - y3) * (x1 - x2);
    if (den != 0.0f) {
      fb = ((x2 - x3) * (z1 - z2) - (z2 - z3) * (x1 - x2)) / den;
      fa = (z1 - z2 - (y1 - y2) * fb) / (x1 - x2);
    }
  } else {
    const float den = (y1 - y2) / (x1 - x2) - (y1 - y3) / (x1 - x3);
    if (den != 0.0f) {
      fb = ((z1 - z2) / (x1 - x2) - (z1 - z3) / (x1 - x3)) / den;
      fa = (z1 - z2 - (y1 - y2) * fb) / (x1 - x2);
    }
  }
  fc = z1 - y1 * fb - x1 * fa;
}

float triarea(const float* a, const float* b, const float* c) {
  float u2 = 0.0f, v2 = 0.0f, w2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    u2 = u2 + (b[i] - a[i]) * (b[i] - a[i]);
    v2 = v2 + (c[i] - a[i]) * (c[i] - a[i]);
    w2 = w2 + (c[i] - b[i]) * (c[i] - b[i]);
  }
  const float u = std::sqrt(u2), v = std::sqrt(v2), w = std::sqrt(w2);
  // Heron: p is the half perimeter; the absolute value guards against a
  // slightly negative product of a flat triangle.
  const float p = 0.5f * ((v + u) + w);
  const float s = std::fabs(((p * (p - u)) * (p - v)) * (p - w));
  return s > 0.0f ? std::sqrt(s) : s;
}

float quarea(const float* a, const float* b, const float* c, const float* d) {
  return triarea(a, b, c) + triarea(c, d, a);
}

bool box_finite(const float* lo, const float* hi) {
  float span[3];
  for (int i = 0; i < 3; ++i) {
    span[i] = hi[i] - lo[i];
    if (!std::isfinite(0.5f * (lo[i] + hi[i]))) return false;
  }
  return std::isfinite(dot(span, span));
}

}  // namespace math
