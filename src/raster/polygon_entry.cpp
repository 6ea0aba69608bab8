// Per-polygon entries of the rasteriser and the dispatch by polygon kind. Routines: `polyf2new`,
// `newpf2new`, `brfscan5`, `gapscan5`, `polyf2new_sub`, `brfscan5_sub`.

#include "raster/polygon_entry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/textio.hpp"
#include "porous/elements.hpp"
#include "porous/gfunction.hpp"
#include "raster/clip.hpp"
#include "raster/element_scan.hpp"
#include "raster/pair_scan.hpp"
#include "raster/point_rendering.hpp"
#include "raster/scan_walk.hpp"
#include "raster/solid_scan.hpp"
#include "state/scene_mapping.hpp"
#include "state/value_trial.hpp"
#include "state/view_transform.hpp"

namespace raster {

namespace {

constexpr double pi_d = 3.1415925;                                 // pi of the element normals, double
constexpr int soil_triangles = 36;                                 // 9 cells x 4 sides of the apex pyramid
constexpr std::array<std::int32_t, 4> element_vcount{1, 1, 1, 1};  // element corners are never shared
constexpr std::array<std::int32_t, 4> plain_codes{1, 1, 1, 1};     // edges that claim no vertex pixels

// How a polygon is drawn.
enum class kind {
  solid,  // the plain scan conversion
  trunk,  // trunk faces or trunk points
  crown,  // sub-leaves or crown points
  soil,   // 36 soil triangles (image mode)
  none    // nothing (0.9 < plai <= 0.99 in image mode)
};

// The polygon number of a signed id when it names a polygon of the scene,
// else 0 (id 0, or ids beyond the scene such as occluder marks).
std::int32_t polygon_of(const state::sharedef& s, std::int32_t ics) {
  const std::int32_t p = std::abs(ics);
  return p >= 1 && static_cast<std::size_t>(p) < s.plai.size() ? p : 0;
}

// Kind in image mode; the thresholds are single-precision values. A leaf
// area index above 0 and at most 1e-5 is a trunk object, as in view-factor
// mode and in the sunlit shares that read these pictures.
kind image_kind(const state::sharedef& s, std::int32_t p) {
  if (p < 1 || s.do_far) return kind::solid;
  const float lai = s.plai[p];
  if (state::solid_lai(lai)) return kind::solid;
  if (lai < 0.1f) return kind::trunk;
  if (lai <= 0.9f) return kind::crown;
  if (lai > 0.99f) return kind::soil;
  return kind::none;
}

// Kind in view-factor mode: every porous value from 0.1 up is a crown, and a
// porous polygon without radius or height is solid.
kind vf_kind(const state::sharedef& s, std::int32_t p) {
  if (p < 1) return kind::solid;
  if (state::solid_lai(s.plai[p]) || s.pr[p] <= 0.0f || s.ph[p] <= 0.0f) return kind::solid;
  if (s.plai[p] < 0.1f) return kind::trunk;
  return kind::crown;
}

// Truncated pixel area |0.5 s| of the corners, s the shoelace sum taken in
// corner order; areas beyond 32 bits are held at the largest count.
std::int32_t pixel_area(const float* x, const float* y, int nl) {
  float sum = 0.0f;
  for (int i = 0; i < nl; ++i) {
    const int j = i + 1 < nl ? i + 1 : 0;
    sum = sum + (x[j] - x[i]) * (y[i] + y[j]);
  }
  const float a = std::fabs(0.5f * sum);
  return a < 2147483648.0f ? static_cast<std::int32_t>(a) : 2147483647;
}

// Rounds the corners to pixels and takes the pixel area; true when the
// polygon goes to the dispatch: it covers a pixel, or it is porous.
bool enter(const state::sharedef& s, const std::array<float, 4>& xp, const std::array<float, 4>& yp, int nl,
           std::int32_t ics, pol_t& pol, std::int32_t& ifarea1) {
  ifarea1 = pixel_area(xp.data(), yp.data(), nl);
  for (int i = 0; i < nl; ++i) pol[i] = {pixel_round(xp[i]), pixel_round(yp[i])};
  const std::int32_t p = polygon_of(s, ics);
  return ifarea1 > 0 || (p >= 1 && state::isporous(s, p) != 0);
}

// One element projected to pixels: corners truncated, not rounded.
struct element_pixels {
  pol_t pol{};
  std::array<float, 4> zp{};
  std::array<float, 4> x{}, y{};  // unrounded corner pixels
  std::int32_t area = 0;          // truncated pixel area from the unrounded corners
  bool inside = true;             // every corner within columns 1..mxpic and rows 1..mypic (unrounded)
};

// The pixel mapping of the pictures and their extent (columns 1..mxpic,
// rows 1..mypic).
struct picture_frame {
  state::pixel_map pix;
  std::int32_t mxpic = 0, mypic = 0;
};

// The pictures of s.
picture_frame frame_of(const state::sharedef& s) {
  return {{s.scalea, s.offa, s.scaleb, s.offb}, s.mxpic, s.mypic};
}

// Projects nl scene points (3 floats each) with the view basis and the pixel mapping of frame.
element_pixels project_points(const state::sharedef& s, const picture_frame& frame, const view_dir& view,
                              const float* pts, int nl) {
  element_pixels e;
  float* x = e.x.data();
  float* y = e.y.data();
  for (int i = 0; i < nl; ++i) {
    float u, w;
    viewing::look3(s.xvw.data(), pts + 3 * i, view.xh.data(), view.yh.data(), view.zh.data(), u, w, e.zp[i]);
    x[i] = frame.pix.a * u + frame.pix.b;
    y[i] = frame.pix.c * w + frame.pix.d;
    e.pol[i] = {pixel_trunc(x[i]), pixel_trunc(y[i])};
    if (x[i] < 1.0f || x[i] > static_cast<float>(frame.mxpic) || y[i] < 1.0f ||
        y[i] > static_cast<float>(frame.mypic))
      e.inside = false;
  }
  e.area = pixel_area(x, y, nl);
  return e;
}

// Projects nl scene points (3 floats each) with the view basis and the shared pixel mapping.
element_pixels project_points(const state::sharedef& s, const view_dir& view, const float* pts, int nl) {
  return project_points(s, frame_of(s), view, pts, nl);
}

// Projects the flen x fwd rectangle of list row `row` (centre, inclination,
// azimuth) into frame; a triangular polygon takes its first three corners.
element_pixels project_rect(const state::sharedef& s, const picture_frame& frame, const view_dir& view,
                            const std::array<float, 6>& row, float flen, float fwd, int nl) {
  const float hl = flen / 2.0f, hw = fwd / 2.0f;
  float c[12] = {-hl, -hw, 0.0f, hl, -hw, 0.0f, hl, hw, 0.0f, -hl, hw, 0.0f};
  // tilt about x by the inclination, then turn about z by the azimuth
  float xaxis[3] = {1.0f, 0.0f, 0.0f};
  math::rotat(4, c, xaxis, row[4], 4);
  float zaxis[3] = {0.0f, 0.0f, 1.0f};
  math::rotat(4, c, zaxis, row[5], 4);
  for (int i = 0; i < 4; ++i) {
    c[3 * i] = row[1] + c[3 * i];
    c[3 * i + 1] = row[2] + c[3 * i + 1];
    c[3 * i + 2] = row[3] + c[3 * i + 2];
  }
  return project_points(s, frame, view, c, nl);
}

// project_rect into the shared pixel mapping.
element_pixels project_rect(const state::sharedef& s, const view_dir& view, const std::array<float, 6>& row,
                            float flen, float fwd, int nl) {
  return project_rect(s, frame_of(s), view, row, flen, fwd, nl);
}

// Unit normal of an element of inclination a and azimuth b.
std::array<float, 3> element_normal(float a, float b) {
  const double sa = static_cast<double>(std::sin(a));
  const double tb = static_cast<double>(b) - pi_d / 2.0;
  return {static_cast<float>(sa * std::cos(tb)), static_cast<float>(sa * std::sin(tb)), std::cos(a)};
}

// Unit vector of the direction (zen, azim).
std::array<float, 3> direction(float zen, float azim) {
  return {std::sin(zen) * std::cos(azim), std::sin(zen) * std::sin(azim), std::cos(zen)};
}

// Element code of element j: +j when the sun and the view see the same
// face of it, else -j (also when either is edge-on).
std::int16_t element_code(std::int32_t j, const std::array<float, 3>& n, const std::array<float, 3>& sun,
                          const std::array<float, 3>& view) {
  const bool same = math::dot(sun.data(), n.data()) * math::dot(view.data(), n.data()) > 0.0f;
  return static_cast<std::int16_t>(same ? j : -j);
}

// Signed distance toward the viewer of point c from the scene centre.
float view_key(const state::sharedef& s, const float* c, const std::array<float, 3>& v) {
  const float d[3] = {c[0] - s.xvw[0], c[1] - s.xvw[1], c[2] - s.xvw[2]};
  return math::dot(d, v.data());
}

// The clipping rectangle: the picture's columns 1..mxpic and rows 1..mypic,
// whose rounded or truncated corners pass the scan converters' outside test.
clipped_polygon clip_picture(const state::sharedef& s, const float* x, const float* y, const float* z,
                             int nl) {
  return clip_to_picture(x, y, z, nl, 1.0f, static_cast<float>(s.mxpic), 1.0f, static_cast<float>(s.mypic));
}

// Calls draw(x, y, z) for each triangle of the fan from corner 1 of a clipped
// polygon (three corners each, as arrays of 4).
template <class Draw>
void for_each_piece(const clipped_polygon& c, Draw&& draw) {
  for (int i = 1; i + 1 < c.n; ++i) {
    const std::array<float, 4> x{c.x[0], c.x[i], c.x[i + 1], 0.0f};
    const std::array<float, 4> y{c.y[0], c.y[i], c.y[i + 1], 0.0f};
    const std::array<float, 4> z{c.z[0], c.z[i], c.z[i + 1], 0.0f};
    draw(x, y, z);
  }
}

// The sub-element image as the element scan sees it.
sub_image sub_image_of(state::sharedef& s) {
  const bool allocated = static_cast<std::size_t>(s.pic_sub.size()) == state::image_size(s.mxpic, s.mypic);
  return {allocated ? s.pic_sub.data() : nullptr, allocated && s.draw_picsub};
}

// crsubleaf(j, p) where the table has that entry, else null.
float* subleaf_entry(state::sharedef& s, std::int32_t j, std::int32_t p) {
  state::real_table& t = s.crsubleaf;
  return t.allocated && j >= 1 && j <= t.rows && p <= t.cols ? &t(j, p) : nullptr;
}

// A crown is drawn as points with "gapall", or with "gap" when its
// sub-leaves come out larger than 1.2 leaf sizes or than its layer height.
bool crown_as_points(const state::sharedef& s, std::int32_t p, float flen) {
  if (s.mustgap) return true;
  return s.usegap && (flen > 1.2f * s.plsize[p] / 100.0f || flen > s.ph[p]);
}

// Lists the trunk faces or sub-leaves of a trunk object or crown into list;
// when the gap options ask for points instead, draws those and returns true
// with their count. maxpoly, maxhash and dovf serve the points' pairs.
bool list_or_points(state::sharedef& s, const view_dir& view, kind kd, int& nl, std::int32_t ics,
                    std::int32_t p, std::int32_t& ibase, state::int_array& pic, std::int32_t maxpoly,
                    std::int64_t maxhash, bool dovf, float& flen, float& fwd, std::int32_t& num,
                    porous::element_list& list, std::int32_t& points) {
  if (kd == kind::trunk) {
    porous::list_porous_trunk(s, nl, ics, flen, fwd, num, list);
    if (!s.usegap && !s.mustgap) return false;
    plotgaptrunk(s, view.zen, view.azim, nl, ics, ibase, pic, maxpoly, maxhash, points, 0.0, dovf);
    return true;
  }
  porous::list_porous_leaf(s, nl, ics, flen, fwd, num, list);
  if (!crown_as_points(s, p, flen)) return false;
  plotgapobj(s, view.zen, view.azim, nl, ics, ibase, pic, maxpoly, maxhash, points,
             static_cast<double>(porous::get_g(s, ics)), dovf);
  return true;
}

// Image mode: the listed rectangles (trunk faces or sub-leaves) far to near,
// each drawn with the draw code idraw. With bounded, an element reaching
// outside the picture is skipped (not drawn, not counted); without, the scan
// refuses it, and its count becomes state::beyond_picture.
void draw_rects(state::sharedef& s, const view_dir& view, const porous::element_list& list, std::int32_t num,
                float flen, float fwd, int nl, std::int32_t idraw, std::int32_t p, std::int32_t& ibase,
                const scan_images& img, const std::int32_t* codes, std::int32_t& jarea, bool& outside,
                bool bounded) {
  const std::array<float, 3> v = direction(view.zen, view.azim);
  const std::array<float, 3> sun = direction(math::rad(s.theta_sun), math::rad(s.phi_sun));
  const sub_image sub = sub_image_of(s);

  // depth order: farthest first, equal keys in list order
  if (num > porous::max_elements) num = porous::max_elements;
  std::array<float, porous::max_elements> key;
  std::array<int, porous::max_elements> order;
  for (std::int32_t j = 1; j <= num; ++j) key[j - 1] = view_key(s, &list[j][1], v);
  math::sort(order.data(), key.data(), num, porous::max_elements);

  for (std::int32_t q = 0; q < num; ++q) {
    const std::int32_t j = order[q];
    float* tally = subleaf_entry(s, j, p);
    if (tally) *tally = 0.0f;
    element_pixels e = project_rect(s, view, list[j], flen, fwd, nl);
    if (bounded && !e.inside) continue;
    const std::int16_t code = element_code(j, element_normal(list[j][4], list[j][5]), sun, v);
    std::int32_t count = 0, painted = 0;
    pf00newsub(img, sub, e.pol, e.zp, nl, idraw, ibase, count, painted, element_vcount, codes, outside,
               e.area, code);
    jarea += count;
    // the element's own count takes every pixel it paints, also over farther
    // elements of the polygon: its lit pixels are compared with it
    if (tally)
      *tally = painted == 0 && outside ? state::beyond_picture : *tally + static_cast<float>(painted);
  }
}

// Image mode: the 36 soil triangles of a rough-soil polygon, far to near,
// each drawn with the draw code idraw.
void draw_soil(state::sharedef& s, const view_dir& view, const porous::element_list& list, int nl,
               std::int32_t idraw, std::int32_t& ibase, const scan_images& img, const std::int32_t* codes,
               std::int32_t& jarea, bool& outside, bool clip) {
  const std::array<float, 3> v = direction(view.zen, view.azim);
  const std::array<float, 3> sun = direction(math::rad(s.theta_sun), math::rad(s.phi_sun));
  const sub_image sub = sub_image_of(s);

  // triangle j = 4 (c - 1) + m: corners m and m + 1 of cell c and its apex
  auto corner = [&](std::int32_t j, int which) -> const float* {
    const std::int32_t c = (j - 1) / 4 + 1, m = (j - 1) % 4 + 1;
    const std::int32_t row = which == 0 ? 5 * (c - 1) + m : which == 1 ? 5 * (c - 1) + m % 4 + 1 : 5 * c;
    return &list[row][1];
  };

  std::array<float, soil_triangles> key;
  std::array<int, soil_triangles> order;
  for (std::int32_t j = 1; j <= soil_triangles; ++j) {
    const float *a = corner(j, 0), *b = corner(j, 1), *c = corner(j, 2);
    const float g[3] = {(a[0] + b[0] + c[0]) / 3.0f, (a[1] + b[1] + c[1]) / 3.0f,
                        (a[2] + b[2] + c[2]) / 3.0f};
    key[j - 1] = view_key(s, g, v);
  }
  math::sort(order.data(), key.data(), soil_triangles, soil_triangles);

  for (int q = 0; q < soil_triangles; ++q) {
    const std::int32_t j = order[q];
    const float *a = corner(j, 0), *b = corner(j, 1), *c = corner(j, 2);
    // P1, P2, P3 and P1 again: a quadrilateral polygon closes its triangle on the first corner
    const float pts[12] = {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2], a[0], a[1], a[2]};
    element_pixels e = project_points(s, view, pts, nl);
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    std::array<float, 3> n{};
    math::cross(n.data(), e1, e2);
    math::anorm(n.data());
    const std::int16_t code = element_code(j, n, sun, v);
    if (clip && !e.inside) {
      // a triangle across the picture's border keeps its pixels inside
      for_each_piece(
          clip_picture(s, e.x.data(), e.y.data(), e.zp.data(), 3),
          [&](const std::array<float, 4>& x, const std::array<float, 4>& y, const std::array<float, 4>& z) {
            pol_t pol{};
            for (int i = 0; i < 3; ++i) pol[i] = {pixel_trunc(x[i]), pixel_trunc(y[i])};
            std::int32_t area = pixel_area(x.data(), y.data(), 3);
            std::int32_t count = 0, painted = 0;
            pf00newsub(img, sub, pol, z, 3, idraw, ibase, count, painted, element_vcount, plain_codes.data(),
                       outside, area, code);
            jarea += count;
          });
      continue;
    }
    std::int32_t count = 0, painted = 0;
    pf00newsub(img, sub, e.pol, e.zp, nl, idraw, ibase, count, painted, element_vcount, codes, outside,
               e.area, code);
    jarea += count;
  }
}

}  // namespace

view_dir make_view(float zen, float azim) {
  view_dir v;
  v.zen = zen;
  v.azim = azim;
  viewing::view2(zen, azim, v.xh.data(), v.yh.data(), v.zh.data());
  return v;
}

scan_result brfscan5(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                     const pol_t& pol, std::int32_t ifarea1, const scan_target& out) {
  const scan_images img = images_of(s, out.pic);
  const std::int32_t* codes = edge_codes(s, poly.index);
  const std::int32_t p = polygon_of(s, poly.ics);
  const kind kd = image_kind(s, p);
  scan_result r;
  r.nl = poly.nl;
  if (kd == kind::solid) {
    pf00new(img, pol, poly.zp, poly.nl, poly.ics, out.ibase, r.jarea, poly.vcount, codes, r.outside, ifarea1);
    return r;
  }

  // porous: its elements (or points) stand for it; nothing drawn counts nothing
  r.nl = s.nlist[s.ind[p]];
  if (kd == kind::none) return r;
  porous::element_list list;
  float flen = 0.0f, fwd = 0.0f;
  std::int32_t num = 0;
  switch (kd) {
    case kind::trunk:
    case kind::crown: {
      std::int32_t points = 0;
      if (list_or_points(s, view, kd, r.nl, poly.ics, p, out.ibase, out.pic, 0, 0, false, flen, fwd, num,
                         list, points)) {
        r.jarea = points;
        return r;
      }
      draw_rects(s, view, list, num, flen, fwd, r.nl, poly.ics, p, out.ibase, img, codes, r.jarea, r.outside,
                 false);
      return r;
    }
    case kind::soil:
      porous::list_sub_soil(s, r.nl, poly.ics, flen, fwd, num, list);
      // a vertical soil polygon lists nothing and is not drawn
      if (num >= 5 * 9)
        draw_soil(s, view, list, r.nl, poly.ics, out.ibase, img, codes, r.jarea, r.outside, false);
      return r;
    default:
      return r;
  }
}

scan_result gapscan5(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                     const pol_t& pol, std::int32_t ifarea1, const scan_target& out,
                     const pair_counting& counting) {
  const scan_images img = images_of(s, out.pic);
  const std::int32_t* codes = edge_codes(s, poly.index);
  const std::int32_t jjc = counting.jjc;
  const pair_sink pairs{s, jjc, counting.maxhash, counting.itest1, jjc};
  const std::int32_t p = polygon_of(s, poly.ics);
  scan_result r;
  r.nl = poly.nl;
  if (vf_kind(s, p) == kind::solid) {
    pf01new(img, pol, poly.zp, poly.nl, poly.ics, r.jarea, pairs, out.ibase, poly.vcount, codes, r.outside,
            ifarea1);
    return r;
  }

  // porous: trunk faces or sub-leaves in list order, or points
  r.nl = s.nlist[s.ind[p]];
  porous::element_list list;
  float flen = 0.0f, fwd = 0.0f;
  std::int32_t num = 0;
  std::int32_t points = 0;
  if (list_or_points(s, view, vf_kind(s, p), r.nl, poly.ics, p, out.ibase, out.pic, jjc, counting.maxhash,
                     true, flen, fwd, num, list, points)) {
    r.jarea += points;
    return r;
  }
  // list order; no list holds more than max_elements rows
  for (std::int32_t j = 1; j <= num && j <= porous::max_elements; ++j) {
    element_pixels e = project_rect(s, view, list[j], flen, fwd, r.nl);
    std::int32_t area = e.area;
    std::int32_t count = 0;
    const float started = s.cpu_time();
    pf01new(img, e.pol, e.zp, r.nl, poly.ics, count, pairs, out.ibase, element_vcount, codes, r.outside,
            area);
    s.run_time[3] += s.cpu_time() - started;
    r.jarea += count;
  }
  return r;
}

scan_result brfscan5_sub(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                         std::int32_t idraw, const pol_t& pol, std::int32_t ifarea1, const scan_target& out) {
  const scan_images img = images_of(s, out.pic);
  const std::int32_t* codes = edge_codes(s, poly.index);
  const std::int32_t p = polygon_of(s, poly.ics);
  const kind kd = p >= 1 ? image_kind(s, p) : kind::solid;
  scan_result r;
  r.nl = poly.nl;
  if (kd == kind::solid) {
    pf00new(img, pol, poly.zp, poly.nl, idraw, out.ibase, r.jarea, poly.vcount, codes, r.outside, ifarea1);
    return r;
  }

  // porous: its elements stand for it, always as elements (no points here)
  r.nl = s.nlist[s.ind[p]];
  if (kd == kind::none) return r;
  porous::element_list list;
  float flen = 0.0f, fwd = 0.0f;
  std::int32_t num = 0;
  if (kd == kind::soil) {
    porous::list_sub_soil(s, r.nl, poly.ics, flen, fwd, num, list);
    // a vertical soil polygon lists nothing and is not drawn
    if (num >= 5 * 9) draw_soil(s, view, list, r.nl, idraw, out.ibase, img, codes, r.jarea, r.outside, true);
    return r;
  }
  if (kd == kind::trunk)
    porous::list_porous_trunk(s, r.nl, poly.ics, flen, fwd, num, list);
  else
    porous::list_porous_leaf(s, r.nl, poly.ics, flen, fwd, num, list);
  draw_rects(s, view, list, num, flen, fwd, r.nl, idraw, p, out.ibase, img, codes, r.jarea, r.outside, true);
  return r;
}

namespace {

// True where a projection of `kinds` draws polygon p as a crown or leaf layer.
bool crown_of(const state::sharedef& s, std::int32_t p, const listed_kinds& kinds) {
  return (kinds.view_factors && vf_kind(s, p) == kind::crown) ||
         (kinds.pictures && image_kind(s, p) == kind::crown);
}

// The pixel scale of the projections of `kinds` in s while it lives: the
// lister counts sub-leaves by pixels of leaf area.
using listing_scale = state::value_trial<float>;

}  // namespace

void check_element_lists(state::sharedef& s, std::int32_t npoly, const listed_kinds& kinds) {
  const listing_scale scale(s.scalea, kinds.scale);
  auto list = std::make_unique<porous::element_list>();
  for (std::int32_t p = 1; p <= npoly; ++p) {
    if (!crown_of(s, p, kinds)) continue;
    const float flen = porous::check_porous_leaf(s, p, *list).flen;
    if (kinds.points && crown_as_points(s, p, flen)) check_gap_points(s, p);
  }
}

bool list_drawn_crown(state::sharedef& s, std::int32_t p, const listed_kinds& kinds,
                      porous::element_list& list, porous::leaf_listing& listed) {
  if (!crown_of(s, p, kinds)) return false;
  {
    const listing_scale scale(s.scalea, kinds.scale);
    listed = porous::check_porous_leaf(s, p, list);
  }
  // a crown that the gap options draw as points shows no sub-leaves
  return !(kinds.points && crown_as_points(s, p, listed.flen));
}

porous::reach_advice crown_beyond_reach(state::sharedef& s, std::int32_t p, const listed_kinds& kinds,
                                        float reach) {
  auto list = std::make_unique<porous::element_list>();
  const listing_scale scale(s.scalea, kinds.scale);
  return porous::beyond_reach(s, p, *list, reach);
}

std::int32_t element_overshoot(const state::sharedef& s, const view_dir& view,
                               const std::array<float, 6>& row, const porous::leaf_listing& listed,
                               std::int32_t grow) {
  const picture_frame frame{
      {s.scalea, s.offa + static_cast<float>(grow), s.scaleb, s.offb + static_cast<float>(grow)},
      s.mxpic + 2 * grow,
      s.mypic + 2 * grow};
  const element_pixels e = project_rect(s, frame, view, row, listed.flen, listed.fwd, listed.nl);
  // the scan's own outside test, on the sizes of the widened pictures
  scan_images widened;
  widened.mxpic = frame.mxpic;
  widened.mypic = frame.mypic;
  widened.npad = s.npad + 2 * grow;
  if (!scan_refuses(widened, e.pol, listed.nl, e.area)) return 0;
  // how far its corner pixels lie beyond the pictures, at least a pixel
  const scan_box b = make_box(e.pol, listed.nl);
  const std::int64_t beyond =
      std::max({std::int64_t{1}, std::int64_t{1} - b.minx, std::int64_t{1} - b.miny,
                std::int64_t{b.maxx} - frame.mxpic, std::int64_t{b.maxy} - frame.mypic});
  return static_cast<std::int32_t>(std::min<std::int64_t>(beyond, 1 << 30));
}

void name_undrawn_trunks(const state::sharedef& s, std::int32_t npoly, const listed_kinds& kinds) {
  const bool file = textio::reader::exists("texture.in");
  for (std::int32_t p = 1; p <= npoly; ++p) {
    const bool trunk = (kinds.view_factors && vf_kind(s, p) == kind::trunk) ||
                       (kinds.pictures && image_kind(s, p) == kind::trunk);
    if (!trunk || porous::trunk_discs(s, p) > 0) continue;
    const std::string category = std::to_string(s.fsign[p]);
    textio::say("  >>polygon " + std::to_string(p) + " of poly.in, a trunk object, is drawn as nothing: " +
                (file ? "category " + category + " has no texture disc in texture.in"
                      : "without texture.in category " + category + " has no texture disc"));
  }
}

scan_result polyf2new_sub(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                          std::int32_t idraw, const scan_target& out) {
  pol_t pol{};
  std::int32_t ifarea1 = 0;
  if (!enter(s, poly.xp, poly.yp, poly.nl, poly.ics, pol, ifarea1)) return {0, false, poly.nl};
  return brfscan5_sub(s, view, poly, idraw, pol, ifarea1, out);
}

scan_result polyf2new_sub_clipped(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                                  std::int32_t idraw, const scan_target& out) {
  const std::int32_t p = polygon_of(s, poly.ics);
  // porous: elements beyond the picture are skipped, soil triangles cut
  if (p >= 1 && image_kind(s, p) != kind::solid) return polyf2new_sub(s, view, poly, idraw, out);
  scan_result r;
  r.nl = poly.nl;
  // a polygon covering no pixel stays undrawn, as on the whole path
  if (pixel_area(poly.xp.data(), poly.yp.data(), poly.nl) <= 0) return r;
  const scan_images img = images_of(s, out.pic);
  for_each_piece(
      clip_picture(s, poly.xp.data(), poly.yp.data(), poly.zp.data(), poly.nl),
      [&](const std::array<float, 4>& x, const std::array<float, 4>& y, const std::array<float, 4>& z) {
        std::int32_t area = pixel_area(x.data(), y.data(), 3);
        if (area <= 0) return;
        pol_t pol{};
        for (int i = 0; i < 3; ++i) pol[i] = {pixel_round(x[i]), pixel_round(y[i])};
        std::int32_t count = 0;
        pf00new(img, pol, z, 3, idraw, out.ibase, count, element_vcount, plain_codes.data(), r.outside, area);
        r.jarea += count;
      });
  return r;
}

scan_result polyf2new(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                      const scan_target& out) {
  pol_t pol{};
  std::int32_t ifarea1 = 0;
  if (!enter(s, poly.xp, poly.yp, poly.nl, poly.ics, pol, ifarea1)) return {0, false, poly.nl};
  return brfscan5(s, view, poly, pol, ifarea1, out);
}

scan_result newpf2new(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                      const scan_target& out, const pair_counting& pairs) {
  pol_t pol{};
  std::int32_t ifarea1 = 0;
  if (!enter(s, poly.xp, poly.yp, poly.nl, poly.ics, pol, ifarea1)) return {0, false, poly.nl};
  return gapscan5(s, view, poly, pol, ifarea1, out, pairs);
}

}  // namespace raster
