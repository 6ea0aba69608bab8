// The polygon outline that every element lister starts from.

#include "porous/outline.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/geometry.hpp"

namespace porous {

// Lifts (x, y) onto the polygon's plane, then adds the triangle each edge makes with that point.
float outline::fan_area(float x, float y) const {
  const state::point3 q{x, y, height(x, y)};
  float sum = 0.0f;
  for (std::int32_t j = 1; j < nl; ++j) sum += math::triarea(p[j].data(), p[j + 1].data(), q.data());
  // Closes the fan with the edge from the last corner back to corner 1.
  sum += math::triarea(p[nl].data(), p[1].data(), q.data());
  return sum;
}

bool read_outline(const state::sharedef& s, std::int32_t poly, outline& o) {
  // s.ind[poly] indexes the polygon's last entry: nlist there gives the corner count, and
  // zpoint[last - nl + 1 .. last] gives its corners.
  const std::int32_t last = s.ind[poly];
  o.nl = s.nlist[last];
  if (o.nl < 3 || o.nl > 4) return false;
  for (std::int32_t l = 1; l <= o.nl; ++l) {
    o.p[l] = s.za[s.zpoint[last - o.nl + l]];
    // The box only widens from o's current bounds, which start at ±10000 in a fresh outline.
    o.xmin = std::min(o.xmin, o.p[l][0]);
    o.xmax = std::max(o.xmax, o.p[l][0]);
    o.ymin = std::min(o.ymin, o.p[l][1]);
    o.ymax = std::max(o.ymax, o.p[l][1]);
  }
  // plane normal from the first three corners
  const state::point3 e1{o.p[2][0] - o.p[1][0], o.p[2][1] - o.p[1][1], o.p[2][2] - o.p[1][2]};
  const state::point3 e2{o.p[3][0] - o.p[2][0], o.p[3][1] - o.p[2][1], o.p[3][2] - o.p[2][2]};
  state::point3 v{};
  math::cross(v.data(), e1.data(), e2.data());
  if (std::fabs(v[2]) <= 1e-4f) return false;
  // Solving v · (P - P1) = 0 for z gives z = -(v0/v2) x - (v1/v2) y + (v · P1)/v2.
  o.fa = -v[0] / v[2];
  o.fb = -v[1] / v[2];
  o.fc = math::dot(v.data(), o.p[1].data()) / v[2];
  o.area = o.nl == 3 ? math::triarea(o.p[1].data(), o.p[2].data(), o.p[3].data())
                     : math::quarea(o.p[1].data(), o.p[2].data(), o.p[3].data(), o.p[4].data());
  return true;
}

}  // namespace porous
