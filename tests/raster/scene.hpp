// A small scene in a shared state for the entry and point-rendering tests:
// polygons added one by one (each with vertex slots of its own, no shared
// corners), images of a given resolution, a pair table, and a projection
// of chosen polygons along a direction as the direction loop makes it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/geometry.hpp"
#include "raster/polygon_entry.hpp"
#include "state/shared_state.hpp"
#include "state/view_transform.hpp"

namespace rastertest {

using state::point3;

// Porous attributes of an added polygon (all 0: a solid polygon).
struct porous_attr {
  float plai = 0.0f;
  float pr = 0.0f;
  float ph = 0.0f;
  float plsize = 0.0f;
  std::int32_t ilad = 1;
  float pclump = 1.0f;
  std::int8_t fsign = 1;
};

struct scene {
  std::unique_ptr<state::sharedef> sp = std::make_unique<state::sharedef>();
  state::sharedef& s = *sp;
  std::int32_t n = 0;           // polygons
  std::int64_t maxhash = 4000;  // pair-table entries
  std::int32_t ibase = 1;
  std::int32_t ifull = 0;  // fill counter of the projection

  // res: picture resolution; scale: pixels per metre; the scene centre (0, 0, 0)
  // lands on pixel (off, off).
  scene(std::int32_t res, float scale, float off, std::int32_t capacity = 8) {
    s.mxpic = s.mypic = s.npad = res;
    s.scalea = s.scaleb = scale;
    s.offa = s.offb = off;
    s.nmaxnumleaf = 3000;
    const std::size_t px = state::image_size(res, res);
    state::assign(s.pic, px, 0);
    state::assign(s.zbuffer, px, -9999.0f);
    state::assign(s.pic_sub, px, 0);
    state::assign(s.pad, static_cast<std::size_t>(res) * res, 0);
    const std::size_t slots = 4 * static_cast<std::size_t>(capacity) + 1;
    s.za.assign(slots, {});
    s.zpoint.assign(slots, 0);
    s.nlist.assign(slots, 1);
    s.skips.assign(slots + 4, 0);
    s.vertexcount.assign(slots, 1);
    const std::size_t polys = static_cast<std::size_t>(capacity) + 1;
    s.ind.assign(slots, 0);
    for (auto* v : {&s.plai, &s.pr, &s.ph, &s.plsize, &s.pclump, &s.psize, &s.plthick})
      v->assign(polys, 0.0f);
    s.ilad.assign(polys, 0);
    s.fsign.assign(polys, 1);
    s.pnorm.assign(polys, {});
    s.pairs.allocate(maxhash, "a pair table");
    s.isc.assign(polys, 0);
    s.pairs.islot.assign(polys, 0);
    // spherical leaf angles in every category
    for (int c = 1; c <= 40; ++c)
      for (int i = 1; i <= 18; ++i) s.plad[c][i] = std::sin(static_cast<float>(92 - 5 * i) * 0.017453292f);
    s.cpu_time = [] { return 0.0f; };
  }

  // Adds a polygon of 3 or 4 corners; returns its number.
  std::int32_t add(const std::vector<point3>& corners, const porous_attr& a = {}) {
    const std::int32_t k = ++n;
    const int nl = static_cast<int>(corners.size());
    const std::int32_t base = 4 * (k - 1);
    for (int l = 1; l <= nl; ++l) {
      s.za[base + l] = corners[l - 1];
      s.zpoint[base + l] = base + l;
    }
    s.ind[k] = base + nl;
    s.nlist[base + nl] = nl;
    // edge codes of a polygon sharing no edge (see the scan tests)
    const std::array<std::int32_t, 4> codes =
        nl == 3 ? std::array<std::int32_t, 4>{6, 4, 0, 0} : std::array<std::int32_t, 4>{6, 4, 4, 0};
    for (int l = 1; l <= nl; ++l) s.skips[base + l] = codes[l - 1];
    float e1[3], e2[3], nv[3];
    for (int i = 0; i < 3; ++i) {
      e1[i] = corners[1][i] - corners[0][i];
      e2[i] = corners[2][i] - corners[1][i];
    }
    math::cross(nv, e1, e2);
    math::anorm(nv);
    s.pnorm[k] = {nv[0], nv[1], nv[2]};
    s.psize[k] =
        nl == 3 ? math::triarea(corners[0].data(), corners[1].data(), corners[2].data())
                : math::quarea(corners[0].data(), corners[1].data(), corners[2].data(), corners[3].data());
    // a pair table of n polygons: every row based at entry 0, islot(n) = n
    std::fill(s.pairs.islot.begin(), s.pairs.islot.end(), 0);
    s.pairs.islot[k] = k;
    s.plai[k] = a.plai;
    s.pr[k] = a.pr;
    s.ph[k] = a.ph;
    s.plsize[k] = a.plsize;
    s.ilad[k] = a.ilad;
    s.pclump[k] = a.pclump;
    s.fsign[k] = a.fsign;
    return k;
  }

  // Horizontal square of side `side` m centred on (cx, cy) at height z, normal up.
  std::int32_t add_square(float cx, float cy, float z, float side, const porous_attr& a = {}) {
    const float h = side / 2.0f;
    return add({{cx - h, cy - h, z}, {cx + h, cy - h, z}, {cx + h, cy + h, z}, {cx - h, cy + h, z}}, a);
  }

  // Starts a pass: empty id and sub-element images, depth -9999, clear edge work image.
  void clear() {
    std::fill(s.pic.begin(), s.pic.end(), 0);
    std::fill(s.pic_sub.begin(), s.pic_sub.end(), 0);
    std::fill(s.zbuffer.begin(), s.zbuffer.end(), -9999.0f);
    std::fill(s.pad.begin(), s.pad.end(), 0);
    ibase = 1;
  }

  // What one entry call gave.
  struct drawn {
    std::int32_t jarea = 0;
    bool outside = false;
    std::int32_t calls = 0;  // advances of ibase
  };

  // Draws polygon k along the direction through the entry of the mode, with
  // the signed id the projection gives it.
  drawn draw(std::int32_t k, float zen, float azim, bool viewfac) {
    const raster::view_dir view = raster::make_view(zen, azim);
    const std::int32_t last = s.ind[k];
    int nl = s.nlist[last];
    std::array<float, 4> xp{}, yp{}, zp{};
    std::array<std::int32_t, 4> vcount{};
    for (int l = 0; l < nl; ++l) {
      const std::int32_t slot = last - nl + 1 + l;
      float u, w;
      viewing::look3(s.xvw.data(), s.za[s.zpoint[slot]].data(), view.xh.data(), view.yh.data(),
                     view.zh.data(), u, w, zp[l]);
      xp[l] = s.scalea * u + s.offa;
      yp[l] = s.scaleb * w + s.offb;
      vcount[l] = s.vertexcount[s.zpoint[slot]];
    }
    const std::int32_t ics = math::dot(s.pnorm[k].data(), view.zh.data()) < 0.0f ? -k : k;
    drawn r;
    const std::int32_t before = ibase;
    const raster::projected_polygon poly{xp, yp, zp, nl, ics, vcount, last - nl};
    const raster::scan_target out{s.pic, ibase};
    const raster::scan_result got = viewfac ? raster::newpf2new(s, view, poly, out, {maxhash, ifull, n})
                                            : raster::polyf2new(s, view, poly, out);
    r.jarea = got.jarea;
    r.outside = got.outside;
    r.calls = ibase - before;
    return r;
  }

  // Stored pairs: (ia, ja) -> pixel count.
  std::map<std::pair<int, int>, int> pairs() const {
    std::map<std::pair<int, int>, int> out;
    for (std::int64_t e = 1; e <= maxhash; ++e)
      if (s.pairs[e].ia != 0) out[{s.pairs[e].ia, s.pairs[e].ja}] += s.pairs[e].an;
    return out;
  }

  std::int32_t id(std::int32_t x, std::int32_t y) const { return s.pic[state::pixel(s.mxpic, x, y)]; }
  std::int16_t code(std::int32_t x, std::int32_t y) const { return s.pic_sub[state::pixel(s.mxpic, x, y)]; }
  // Pixels of columns and rows 1..res holding polygon k (either sign).
  std::int32_t pixels_of(std::int32_t k) const {
    std::int32_t c = 0;
    for (std::int32_t y = 1; y <= s.mypic; ++y)
      for (std::int32_t x = 1; x <= s.mxpic; ++x) c += std::abs(id(x, y)) == k;
    return c;
  }
};

}  // namespace rastertest
