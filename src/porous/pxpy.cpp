#include "porous/pxpy.hpp"

#include <cmath>

namespace porous {

namespace {

// Step of the map along one sun axis from its two coefficients: the mean
// magnitude truncated, a small but real step (above 0.1) counted as 1.
std::int32_t map_step(double c1, double c2) {
  const double v = 0.5 * (std::fabs(c1) + std::fabs(c2));
  std::int32_t step = static_cast<std::int32_t>(v);
  if (step == 0 && v > static_cast<double>(0.1f)) step = 1;
  return step;
}

}  // namespace

void pixel_map::allocate(std::int32_t nleaf, std::int32_t maxpoly) {
  for (state::real_table* t : {&px0, &px1, &px2, &py0, &py1, &py2}) t->allocate(nleaf, maxpoly);
  xsp.assign(px0.v.size(), 0);
  ysp.assign(px0.v.size(), 0);
}

float create_pxpy(std::int32_t i, std::int32_t j, pixel_map& m, const double (&pt)[3][2],
                  const double (&vec)[3][3], const float* xhs, const float* yhs, float a, float b,
                  float /*c*/, float d) {
  const double x1 = pt[0][0], y1 = pt[0][1];
  const double x2 = pt[1][0], y2 = pt[1][1];
  const double x3 = pt[2][0], y3 = pt[2][1];

  // corner determinant in the view plane
  const float det = static_cast<float>((y3 - y1) * (x2 - x1) - (x3 - x1) * (y2 - y1));
  if (std::fabs(det) < 1e-5f) return std::fabs(det);
  const double deti = static_cast<double>(1.0f / det);

  // affine coordinates (s, t) of a view-plane point (u, v)
  const double s0 = (x3 * y1 - y3 * x1) * deti;
  const double s1 = (y3 - y1) * deti;
  const double s2 = (x1 - x3) * deti;
  const double t0 = (y2 * x1 - x2 * y1) * deti;
  const double t1 = (y1 - y2) * deti;
  const double t2 = (x2 - x1) * deti;

  // the pixel mapping folded in: (s, t) of a view pixel (X, Y)
  const double da = a, db = b, dd = d;
  const double S0 = da * s0 - db * s1 - dd * s2;
  const double T0 = da * t0 - db * t1 - dd * t2;

  // sun-plane coordinates of the corner frame
  double g[3], h[3];
  for (int k = 0; k < 3; ++k) {
    g[k] = ddt(vec[k], xhs);
    h[k] = ddt(vec[k], yhs);
  }

  const double px0 = g[2] * T0 + g[1] * S0 + g[0] * da + db;
  const double px1 = g[2] * t1 + g[1] * s1;
  const double px2 = g[2] * t2 + g[1] * s2;
  const double py0 = h[2] * T0 + h[1] * S0 + h[0] * da + dd;
  const double py1 = h[2] * t1 + h[1] * s1;
  const double py2 = h[2] * t2 + h[1] * s2;
  m.px0(j, i) = static_cast<float>(px0);
  m.px1(j, i) = static_cast<float>(px1);
  m.px2(j, i) = static_cast<float>(px2);
  m.py0(j, i) = static_cast<float>(py0);
  m.py1(j, i) = static_cast<float>(py1);
  m.py2(j, i) = static_cast<float>(py2);

  // steps: a step of 10 or more is not stored
  const std::int32_t sx = map_step(px1, px2);
  const std::int32_t sy = map_step(py1, py2);
  if (sy < 10) m.ysp[m.at(j, i)] = static_cast<std::int8_t>(sy);
  if (sx < 10) m.xsp[m.at(j, i)] = static_cast<std::int8_t>(sx);
  return std::fabs(det);
}

void dvdiff(double* c, const float* a, const float* b) {
  for (int k = 0; k < 3; ++k) c[k] = static_cast<double>(a[k] - b[k]);
}

double ddt(const double* u, const float* v) {
  return (u[0] * static_cast<double>(v[0]) + u[1] * static_cast<double>(v[1])) +
         u[2] * static_cast<double>(v[2]);
}

}  // namespace porous
