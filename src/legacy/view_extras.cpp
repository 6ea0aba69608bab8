// Older view routines that no program calls. Routines: `aprep`, `trinit`, `look_back`, `look1`,
// `view`.

#include "legacy/view_extras.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"

namespace legacy {

namespace {

constexpr std::int32_t rings = 14;

// Screen component of a unit direction, kept inside the range of asin.
float clamped(float v) { return std::clamp(v, -1.0f, 1.0f); }

}  // namespace

void aprep(ring_grid& g) {
  g.nr = rings;
  g.dph = grid_pi / 13.0f;
  g.mm.assign(rings + 1, 0);
  g.mt.assign(rings + 1, 0);
  g.dth.assign(rings + 1, 0.0f);
  const float two_pi = 2.0f * grid_pi;
  for (std::int32_t i = 1; i <= rings; ++i) {
    // one direction at each pole, whole sectors on the rings between
    g.mm[i] = (i == 1 || i == rings)
                  ? 1
                  : static_cast<std::int32_t>(two_pi * std::sin(static_cast<float>(i - 1) * g.dph) / g.dph);
    g.dth[i] = two_pi / static_cast<float>(g.mm[i]);
    g.mt[i] = g.mt[i - 1] + g.mm[i];
  }
  g.mtt = g.mt[rings];
  // (' total no. of angles =',i5)
  textio::console(textio::fixed().A(" total no. of angles =").I(g.mtt, 5));
}

void trinit(const ring_grid& g, disc_mesh& mesh) {
  mesh.xy.assign(static_cast<std::size_t>(g.mtt) + 1, {0.0f, 0.0f});
  mesh.tri.clear();
  // ring points on the disc
  for (std::int32_t i = 1; i <= g.nr; ++i) {
    const float r = static_cast<float>(i - 1) * g.dph;
    for (std::int32_t j = 1; j <= g.mm[i]; ++j) {
      const float a = (static_cast<float>(j) - 0.5f) * g.dth[i];
      mesh.xy[g.mt[i - 1] + j] = {r * std::cos(a), r * std::sin(a)};
    }
  }
  // walk each pair of neighbouring rings in angle
  for (std::int32_t i = 1; i < g.nr; ++i) {
    const std::int32_t na = g.mm[i], nb = g.mm[i + 1];
    const std::int32_t base_a = g.mt[i - 1], base_b = g.mt[i];
    // a ring of one point is never advanced: its neighbours fan around it
    const std::int32_t steps_a = na > 1 ? na : 0, steps_b = nb > 1 ? nb : 0;
    if (steps_a + steps_b > max_ring_steps)
      fail::stop("trinit: rings " + std::to_string(i) + " and " + std::to_string(i + 1) + " need more than " +
                 std::to_string(max_ring_steps) + " triangles");
    std::int32_t ia = 0, ib = 0;
    while (ia < steps_a || ib < steps_b) {
      // advance the ring whose next point comes first in angle
      const float next_a = (static_cast<float>(ia) + 1.5f) * g.dth[i];
      const float next_b = (static_cast<float>(ib) + 1.5f) * g.dth[i + 1];
      const bool advance_a = ib == steps_b || (ia < steps_a && next_a <= next_b);
      const std::int32_t a = base_a + ia % na + 1, b = base_b + ib % nb + 1;
      if (advance_a) {
        mesh.tri.push_back({a, b, base_a + (ia + 1) % na + 1});
        ++ia;
      } else {
        mesh.tri.push_back({a, b, base_b + (ib + 1) % nb + 1});
        ++ib;
      }
    }
  }
}

void look_back(const float* xloc, float* xpt, const float* xh, const float* yh, float xx, float yy) {
  // xx = dx xh1 + dy xh2 + dz xh3 and yy likewise, solved for dx and dy
  const float dz = xpt[2] - xloc[2];
  const float b1 = xx - dz * xh[2];
  const float b2 = yy - dz * yh[2];
  const float det = xh[0] * yh[1] - xh[1] * yh[0];
  if (det == 0.0f) return;
  xpt[0] = xloc[0] + (b1 * yh[1] - xh[1] * b2) / det;
  xpt[1] = xloc[1] + (xh[0] * b2 - b1 * yh[0]) / det;
}

void look1(const float* xloc, const float* xpt, const float* xh, const float* yh, const float* zh,
           float& ang1, float& ang2) {
  float d[3] = {xpt[0] - xloc[0], xpt[1] - xloc[1], xpt[2] - xloc[2]};
  math::anorm(d);
  ang1 = std::asin(clamped(math::dot(d, xh)));
  ang2 = std::asin(clamped(math::dot(d, yh)));
  if (math::dot(d, zh) > 0.0f) ang1 = grid_pi - ang1;  // behind the viewer
}

void view(const float* xloc, const float* xvw, float th, float* xh, float* yh, float* zh) {
  float z[3] = {xloc[0] - xvw[0], xloc[1] - xvw[1], xloc[2] - xvw[2]};
  math::anorm(z);
  float x[3] = {-z[1], z[0], 0.0f};
  if (math::anorm(x) == 0.0f) fail::stop("view");  // vertical line of sight
  float y[3];
  math::cross(y, z, x);
  const float c = std::cos(th), s = std::sin(th);
  for (int i = 0; i < 3; ++i) {
    xh[i] = c * x[i] + s * y[i];
    yh[i] = c * y[i] - s * x[i];
    zh[i] = z[i];
  }
}

}  // namespace legacy
