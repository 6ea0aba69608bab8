// Sub-scene projection of one tile of the tiled driver. Routines: `project_sub`.

#include "reflectance/subscene_projection.hpp"

#include <algorithm>

#include "foundation/geometry.hpp"
#include "foundation/run_end.hpp"
#include "raster/clip.hpp"
#include "raster/images.hpp"
#include "state/view_transform.hpp"

namespace reflectance {

namespace {

// True when every corner rounds to a pixel of columns 1..mxpic and rows
// 1..mypic: the polygon is drawn whole, without cutting.
bool corners_inside(const std::array<float, 4>& xp, const std::array<float, 4>& yp, int nl,
                    std::int32_t mxpic, std::int32_t mypic) {
  for (int m = 0; m < nl; ++m) {
    const std::int32_t x = raster::pixel_round(xp[m]), y = raster::pixel_round(yp[m]);
    if (x < 1 || x > mxpic || y < 1 || y > mypic) return false;
  }
  return true;
}

}  // namespace

bool member(const sub_scene& sub, float cx, float cy) {
  const bool in_x = sub.lo[0] <= cx && (cx < sub.hi[0] || (sub.last_column && cx == sub.hi[0]));
  const bool in_y = sub.lo[1] <= cy && (cy < sub.hi[1] || (sub.last_row && cy == sub.hi[1]));
  return in_x && in_y;
}

void project_sub(state::sharedef& s, float zen, float azim, const state::point3& sun, state::int_array& pic,
                 const viewfactors::pixel_map& map, const sub_scene& sub, std::int32_t maxpoly,
                 raster::view_dir& view) {
  const std::int32_t n = maxpoly;
  const std::int32_t occluder = -(n + 1);
  const float fx = static_cast<float>(s.mxpic);
  const float fy = static_cast<float>(s.mypic);

  // view basis, and edge markers no earlier pass used
  view = raster::make_view(zen, azim);
  std::int32_t ibase = 1;
  const raster::pad_pass pass(s, ibase);

  // depth keys and the far-to-near order
  viewfactors::workspace ws = viewfactors::shared_workspace(s, pic);
  viewfactors::depth_order(s, ws, n, sun);

  for (std::int32_t q = 1; q <= n; ++q) {
    const std::int32_t k = s.indx[q];
    const std::int32_t top = s.ind[k];
    const std::int32_t nl = s.nlist[top];
    if (nl > 4) fail::stop("nl>4");
    // a polygon covering no pixel at preparation is stored with two corners
    if (nl < 3) continue;

    // corners in the view basis, and their centroid
    raster::projected_polygon poly{.nl = nl, .index = top - nl};
    float sx = 0.0f, sy = 0.0f;
    for (std::int32_t m = 0; m < nl; ++m) {
      const std::int32_t slot = s.zpoint[poly.index + 1 + m];
      const state::point3& p = s.za[slot];
      float u, v, w;
      viewing::look3(s.xvw.data(), p.data(), view.xh.data(), view.yh.data(), view.zh.data(), u, v, w);
      poly.xp[m] = u * map.a + map.b;
      poly.yp[m] = v * map.c + map.d;
      poly.zp[m] = w;
      poly.vcount[m] = s.vertexcount[slot];
      sx += p[0];
      sy += p[1];
    }
    const float fnl = static_cast<float>(nl);
    const float cx = sx / fnl, cy = sy / fnl;

    // facing sign: edge-on keeps +k
    const std::int32_t k2 = math::dot(s.pnorm[k].data(), sun.data()) < 0.0f ? -k : k;
    poly.ics = k2;

    // draw code: a member with its signed id, any other polygon whose box
    // meets the picture as occluder, the rest not at all
    const bool is_member = member(sub, cx, cy);
    const bool inside = corners_inside(poly.xp, poly.yp, nl, s.mxpic, s.mypic);
    if (!is_member && !inside && !raster::box_meets(poly.xp.data(), poly.yp.data(), nl, 1.0f, fx, 1.0f, fy))
      continue;
    const std::int32_t idraw = is_member ? k2 : occluder;

    const raster::scan_target out{pic, ibase};
    if (inside)
      raster::polyf2new_sub(s, view, poly, idraw, out);
    else
      raster::polyf2new_sub_clipped(s, view, poly, idraw, out);
  }
}

}  // namespace reflectance
