// View-to-sun pixel map of a plane element. Routines: `create_pxpy`, `create_pxpy_mpi`,
// `shoot_pxpy`, `dvdiff`, `ddt`.

#include "porous/view_to_sun_map.hpp"

#include <cmath>

#include "state/view_transform.hpp"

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
  const std::string what = "the view-to-sun pixel maps (" + std::to_string(nleaf) +
                           " elements for each of the " + std::to_string(maxpoly) +
                           " polygons of \"poly.in\")";
  for (state::real_table* t : {&px0, &px1, &px2, &py0, &py1, &py2}) t->allocate(nleaf, maxpoly, what);
  xsp.assign(px0.v.size(), 0);
  ysp.assign(px0.v.size(), 0);
}

namespace {

// The map's six coefficients in double precision (px0, px1, px2, py0, py1,
// py2) and |det|; false when the corners are degenerate.
bool map_coefficients(const double (&pt)[3][2], const double (&vec)[3][3], const float* xhs, const float* yhs,
                      float a, float b, float d, double (&co)[6], float& absdet) {
  const double x1 = pt[0][0], y1 = pt[0][1];
  const double x2 = pt[1][0], y2 = pt[1][1];
  const double x3 = pt[2][0], y3 = pt[2][1];

  // corner determinant in the view plane
  const float det = static_cast<float>((y3 - y1) * (x2 - x1) - (x3 - x1) * (y2 - y1));
  absdet = std::fabs(det);
  if (absdet < 1e-5f) return false;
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

  co[0] = g[2] * T0 + g[1] * S0 + g[0] * da + db;
  co[1] = g[2] * t1 + g[1] * s1;
  co[2] = g[2] * t2 + g[1] * s2;
  co[3] = h[2] * T0 + h[1] * S0 + h[0] * da + dd;
  co[4] = h[2] * t1 + h[1] * s1;
  co[5] = h[2] * t2 + h[1] * s2;
  return true;
}

}  // namespace

float create_pxpy(std::int32_t i, std::int32_t j, pixel_map& m, const double (&pt)[3][2],
                  const double (&vec)[3][3], const float* xhs, const float* yhs, float a, float b,
                  float /*c*/, float d) {
  double co[6];
  float absdet = 0.0f;
  if (!map_coefficients(pt, vec, xhs, yhs, a, b, d, co, absdet)) return absdet;
  m.px0(j, i) = static_cast<float>(co[0]);
  m.px1(j, i) = static_cast<float>(co[1]);
  m.px2(j, i) = static_cast<float>(co[2]);
  m.py0(j, i) = static_cast<float>(co[3]);
  m.py1(j, i) = static_cast<float>(co[4]);
  m.py2(j, i) = static_cast<float>(co[5]);

  // steps: a step of 10 or more is not stored
  const std::int32_t sx = map_step(co[1], co[2]);
  const std::int32_t sy = map_step(co[4], co[5]);
  if (sy < 10) m.ysp[m.at(j, i)] = static_cast<std::int8_t>(sy);
  if (sx < 10) m.xsp[m.at(j, i)] = static_cast<std::int8_t>(sx);
  return absdet;
}

float create_pxpy_mpi(const double (&pt)[3][2], const double (&vec)[3][3], const float* xhs, const float* yhs,
                      float a, float b, float /*c*/, float d, std::array<float, 4>& px,
                      std::array<float, 4>& py) {
  double co[6];
  float absdet = 0.0f;
  if (!map_coefficients(pt, vec, xhs, yhs, a, b, d, co, absdet)) return absdet;
  px[0] = static_cast<float>(co[0]);
  px[1] = static_cast<float>(co[1]);
  px[2] = static_cast<float>(co[2]);
  py[0] = static_cast<float>(co[3]);
  py[1] = static_cast<float>(co[4]);
  py[2] = static_cast<float>(co[5]);
  const std::int32_t sx = map_step(co[1], co[2]);
  const std::int32_t sy = map_step(co[4], co[5]);
  if (sy < 10) py[3] = static_cast<float>(sy);
  if (sx < 10) px[3] = static_cast<float>(sx);
  return absdet;
}

float shoot_pxpy(std::int32_t i, std::int32_t j, pixel_map& m, const state::point3 (&corner)[4],
                 const state::point3& xvw, const float* xh, const float* yh, const float* xhs,
                 const float* yhs, float a, float b, float /*c*/, float d) {
  // view and sun pixel positions of the four corners, and their centroids
  double p[4][2], q[4][2];
  double cp[2] = {0.0, 0.0}, cq[2] = {0.0, 0.0};
  for (int k = 0; k < 4; ++k) {
    float u = 0.0f, v = 0.0f, us = 0.0f, vs = 0.0f;
    viewing::look(xvw.data(), corner[k].data(), xh, yh, u, v);
    viewing::look(xvw.data(), corner[k].data(), xhs, yhs, us, vs);
    p[k][0] = static_cast<double>(a) * u + b;
    p[k][1] = static_cast<double>(a) * v + d;
    q[k][0] = static_cast<double>(a) * us + b;
    q[k][1] = static_cast<double>(a) * vs + d;
    for (int c = 0; c < 2; ++c) {
      cp[c] += 0.25 * p[k][c];
      cq[c] += 0.25 * q[k][c];
    }
  }
  // rotation and scaling that carry the centred view corners best onto the sun corners
  double dot = 0.0, crs = 0.0, norm = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double px = p[k][0] - cp[0], py = p[k][1] - cp[1];
    const double qx = q[k][0] - cq[0], qy = q[k][1] - cq[1];
    dot += px * qx + py * qy;
    crs += px * qy - py * qx;
    norm += px * px + py * py;
  }
  if (!(norm > 0.0)) return 0.0f;
  const double scale = std::sqrt(dot * dot + crs * crs) / norm;
  const double angle = std::atan2(crs, dot);
  const double r11 = scale * std::cos(angle), r21 = scale * std::sin(angle);
  m.px1(j, i) = static_cast<float>(r11);
  m.px2(j, i) = static_cast<float>(-r21);
  m.px0(j, i) = static_cast<float>(cq[0] - r11 * cp[0] + r21 * cp[1]);
  m.py1(j, i) = static_cast<float>(r21);
  m.py2(j, i) = static_cast<float>(r11);
  m.py0(j, i) = static_cast<float>(cq[1] - r21 * cp[0] - r11 * cp[1]);
  m.xsp[m.at(j, i)] = 2;
  m.ysp[m.at(j, i)] = 2;
  return static_cast<float>(scale);
}

void dvdiff(double* c, const float* a, const float* b) {
  for (int k = 0; k < 3; ++k) c[k] = static_cast<double>(a[k] - b[k]);
}

double ddt(const double* u, const float* v) {
  return (u[0] * static_cast<double>(v[0]) + u[1] * static_cast<double>(v[1])) +
         u[2] * static_cast<double>(v[2]);
}

}  // namespace porous
