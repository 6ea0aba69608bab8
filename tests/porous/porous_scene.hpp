// A shared state built by hand for the porous-object tests: polygons with
// their corners in the shared vertex tables, unit normals, areas and porous
// attributes, and the leaf angle table.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/geometry.hpp"
#include "porous/elements.hpp"
#include "porous/view_to_sun_map.hpp"
#include "state/shared_state.hpp"
#include "state/view_transform.hpp"

namespace poroustest {

using state::point3;

// Porous attributes of one polygon.
struct attrs {
  float plai = 0.5f;      // leaf area index
  float ph = 1.0f;        // layer height, m
  float plsize = 12.0f;   // leaf size, cm
  std::int32_t ilad = 1;  // crown shape: >= 1 polygon, <= 0 disc
  std::int8_t fsign = 1;  // category
  float pclump = 1.0f;    // clumping
};

// Spherical leaf angle frequency of class i, as the driver's default table.
inline float spherical(std::int32_t i) { return std::sin(static_cast<float>(92 - 5 * i) * 0.017453f); }

struct scene {
  std::unique_ptr<state::sharedef> holder = std::make_unique<state::sharedef>();
  state::sharedef& s = *holder;

  // Room for npoly polygons; 4 vertex slots each. Spherical leaf angles in
  // every category, a fine pixel scale and the sub-leaf limit of 3000.
  explicit scene(std::int32_t npoly) {
    const std::size_t n = static_cast<std::size_t>(npoly) + 1;
    const std::size_t slots = 4 * static_cast<std::size_t>(npoly) + 1;
    s.za.assign(slots, point3{});
    s.zpoint.assign(slots, 0);
    s.nlist.assign(slots, 1);
    s.ind.assign(slots, 0);
    s.pnorm.assign(n, point3{});
    s.psize.assign(n, 0.0f);
    s.plai.assign(n, 0.0f);
    s.ph.assign(n, 0.0f);
    s.pr.assign(n, 0.0f);
    s.plsize.assign(n, 0.0f);
    s.ilad.assign(n, 0);
    s.fsign.assign(n, 0);
    s.pclump.assign(n, 1.0f);
    s.irea.assign(2 * n, 0);
    s.irea2.assign(2 * n, 0);
    for (std::int32_t c = 1; c <= 40; ++c)
      for (std::int32_t i = 1; i <= 18; ++i) s.plad[c][i] = spherical(i);
    s.scalea = 100.0f;
    s.scaleb = 100.0f;
    s.nmaxnumleaf = 3000;
    s.cpu_time = [] { return 0.0f; };
  }

  // Polygon k with the given corners (3 or 4) and attributes; its normal is
  // the unit vector of (P2 - P1) x (P3 - P2).
  void polygon(std::int32_t k, const std::vector<point3>& corners, const attrs& a = {}) {
    const std::int32_t nl = static_cast<std::int32_t>(corners.size());
    const std::int32_t base = 4 * (k - 1);
    for (std::int32_t l = 1; l <= nl; ++l) {
      s.za[base + l] = corners[l - 1];
      s.zpoint[base + l] = base + l;
    }
    s.ind[k] = base + nl;
    s.nlist[base + nl] = nl;
    if (nl >= 3) {
      const point3 e1{corners[1][0] - corners[0][0], corners[1][1] - corners[0][1],
                      corners[1][2] - corners[0][2]};
      const point3 e2{corners[2][0] - corners[1][0], corners[2][1] - corners[1][1],
                      corners[2][2] - corners[1][2]};
      point3 n{};
      math::cross(n.data(), e1.data(), e2.data());
      math::anorm(n.data());
      s.pnorm[k] = n;
    }
    s.plai[k] = a.plai;
    s.ph[k] = a.ph;
    s.plsize[k] = a.plsize;
    s.ilad[k] = a.ilad;
    s.fsign[k] = a.fsign;
    s.pclump[k] = a.pclump;
  }

  // Every class of category c zero but the given one.
  void single_class(std::int32_t c, std::int32_t cls, float value = 1.0f) {
    for (std::int32_t i = 1; i <= 18; ++i) s.plad[c][i] = i == cls ? value : 0.0f;
  }
};

// Axis-parallel horizontal rectangle at height z, counterclockwise (normal up).
inline std::vector<point3> rect(float x0, float y0, float x1, float y1, float z = 0.0f) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// A list whose every value is the sentinel, to see which rows a lister wrote.
inline porous::element_list filled_list(float sentinel = -777.0f) {
  porous::element_list l;
  for (auto& row : l) row.fill(sentinel);
  return l;
}

// One lister call with its outputs preset to sentinels.
struct listing {
  std::int32_t nl = -1;
  float flen = -1.0f;
  float fwd = -1.0f;
  std::int32_t count = -1;
  porous::element_list list = filled_list();
};

using lister = void (*)(state::sharedef&, std::int32_t&, std::int32_t, float&, float&, std::int32_t&,
                        porous::element_list&);

inline std::unique_ptr<listing> call(lister f, state::sharedef& s, std::int32_t ics) {
  auto r = std::make_unique<listing>();
  f(s, r->nl, ics, r->flen, r->fwd, r->count, r->list);
  return r;
}

// Inputs of the view-to-sun map of three corners: their view-plane
// coordinates about centre in the basis xh, yh, and the corner frame
// (first corner - centre, second - first, third - first).
inline void map_inputs(const float* centre, const float (&corner)[3][3], const float* xh, const float* yh,
                       double (&pt)[3][2], double (&vec)[3][3]) {
  for (int k = 0; k < 3; ++k) {
    float u = 0.0f, v = 0.0f;
    viewing::look(centre, corner[k], xh, yh, u, v);
    pt[k][0] = u;
    pt[k][1] = v;
  }
  porous::dvdiff(vec[0], corner[0], centre);
  porous::dvdiff(vec[1], corner[1], corner[0]);
  porous::dvdiff(vec[2], corner[2], corner[0]);
}

}  // namespace poroustest
