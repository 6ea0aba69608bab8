// A small scene put straight into a shared state, as scene preparation
// would leave it: corners in their own vertex slots (no merged vertices),
// unit normals from the corners, areas, a square pixel mapping around the
// origin, the images and the pair table with its row slots.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "foundation/geometry.hpp"
#include "raster/pair_table.hpp"
#include "state/shared_state.hpp"
#include "support/scratch.hpp"
#include "viewfactors/projection.hpp"

namespace testscene {

using state::point3;
using state::sharedef;

struct polygon {
  std::vector<point3> corners;  // 3 or 4 corners; side 1 faces (c2 - c1) x (c3 - c1)
  float plai = 0.0f;            // porous kind, 0 solid
  std::int8_t category = 1;
};

// A horizontal square of side 2 h centred on (x, y) at height z, facing up
// (down with down = true).
inline polygon square(float x, float y, float z, float h, bool down = false) {
  polygon p;
  p.corners = {{x - h, y - h, z}, {x + h, y - h, z}, {x + h, y + h, z}, {x - h, y + h, z}};
  if (down) std::swap(p.corners[1], p.corners[3]);
  return p;
}

// The state of the scene at resolution res, pixel scale a (pixels per metre)
// centred on the origin, pair table of maxhash entries.
inline sharedef build(const std::vector<polygon>& polys, std::int32_t res, float a,
                      std::int64_t maxhash = 20000) {
  const auto n = static_cast<std::int32_t>(polys.size());
  sharedef s;
  s.mxpic = s.mypic = s.npad = res;
  s.scalea = s.scaleb = a;
  s.offa = s.offb = 0.5f * static_cast<float>(res);
  const std::size_t slots = 4 * static_cast<std::size_t>(n) + 1;
  const std::size_t poly = static_cast<std::size_t>(n) + 1;
  const std::size_t facets = 2 * static_cast<std::size_t>(n) + 1;
  s.za.assign(slots, {});
  s.zpoint.assign(slots, 0);
  s.vertexcount.assign(slots, 1);
  s.skips.assign(slots + 4, 0);  // with the spare slots of the far patches
  s.nlist.assign(slots, 1);
  s.ind.assign(slots, 0);
  s.aa.assign(slots, 0.0f);
  s.indx.assign(slots, 0);
  s.pnorm.assign(poly, {});
  s.psize.assign(poly, 0.0f);
  s.pcenter.assign(poly, {});
  s.plai.assign(poly, 0.0f);
  s.fsign.assign(poly, 1);
  s.pr.assign(poly, 0.0f);
  s.ph.assign(poly, 0.0f);
  s.plsize.assign(poly, 0.0f);
  s.isc.assign(poly, 0);
  s.pairs.islot.assign(poly, 0);
  s.pairs.islotfull.assign(poly, 0);
  s.pint.assign(facets, 0.0f);
  s.fd.assign(facets, 0.0f);
  s.irea.assign(facets, 0);
  s.irea2.assign(facets, 0);
  const std::size_t image = state::image_size(res, res);
  state::assign(s.pic, image, 0);
  state::assign(s.pic1, image, 0);
  state::assign(s.zbuffer, image, -9999.0f);
  state::assign(s.pic_sub, image, 0);
  state::assign(s.pad, static_cast<std::size_t>(res) * static_cast<std::size_t>(res), 0);
  s.pairs.allocate(maxhash, "a pair table");
  for (std::int32_t k = 1; k <= n; ++k) {
    const polygon& p = polys[static_cast<std::size_t>(k - 1)];
    const auto nl = static_cast<std::int32_t>(p.corners.size());
    const std::int32_t last = 4 * k;
    s.ind[k] = last;
    s.nlist[last] = nl;
    point3 centre{};
    for (std::int32_t l = 0; l < nl; ++l) {
      const std::int32_t slot = last - nl + 1 + l;
      s.za[slot] = p.corners[static_cast<std::size_t>(l)];
      s.zpoint[slot] = slot;
      for (int i = 0; i < 3; ++i)
        centre[i] += p.corners[static_cast<std::size_t>(l)][i] / static_cast<float>(nl);
    }
    const point3& c1 = p.corners[0];
    const point3& c2 = p.corners[1];
    const point3& c3 = p.corners[2];
    const point3 u{c2[0] - c1[0], c2[1] - c1[1], c2[2] - c1[2]};
    const point3 v{c3[0] - c1[0], c3[1] - c1[1], c3[2] - c1[2]};
    math::cross(s.pnorm[k].data(), u.data(), v.data());
    math::anorm(s.pnorm[k].data());
    s.psize[k] = nl == 4 ? math::quarea(c1.data(), c2.data(), c3.data(), p.corners[3].data())
                         : math::triarea(c1.data(), c2.data(), c3.data());
    s.pcenter[k] = centre;
    s.plai[k] = p.plai;
    s.fsign[k] = p.category;
  }
  support::run([&] { pairtab::getfun(s.pairs.islot, n, n, maxhash); });
  return s;
}

inline viewfactors::pixel_map mapping(const sharedef& s) { return {s.scalea, s.offa, s.scaleb, s.offb}; }

// Each test runs in <fresh>/work: the far patches look for ../0/poly.in, so
// the sibling directories are the test's own.
class work_dir_test : public support::scratch_dir_test {
 protected:
  void SetUp() override {
    support::scratch_dir_test::SetUp();
    std::filesystem::create_directory(dir_ / "work");
    std::filesystem::current_path(dir_ / "work");
  }
};

}  // namespace testscene
