// Clipping of one projected polygon to the picture, in floating point.
//
// A polygon that reaches beyond the picture is cut to the rectangle of
// columns lo_x..hi_x and rows lo_y..hi_y before its corners become integers,
// so corners far off the picture never overflow. The cut polygon has at most
// 8 corners while the scan converters take at most 4, so it is drawn as a fan
// of triangles from its first corner. The pieces are drawn with plain edge
// codes and single corner counts: the vertex rule of the scan converter then
// claims no shared-vertex pixels for them, which is what a cut edge needs (its
// ends are no vertices of the scene) and costs at most the claim pixels of the
// few original vertices inside the picture.
#pragma once

#include <array>
#include <cstdint>

namespace raster {

// A convex or concave polygon of up to 8 picture points with their depths.
struct clipped_polygon {
  static constexpr int max_corners = 8;
  std::array<float, max_corners> x{}, y{}, z{};
  int n = 0;
};

namespace detail {

// One Sutherland-Hodgman pass against the half-plane inside(p) on axis
// `axis` (0: x, 1: y) at bound `at`; keep_above selects the side kept. The
// depth is linear along an edge, so it is cut like the coordinates.
inline void clip_pass(const clipped_polygon& in, clipped_polygon& out, int axis, float at, bool keep_above) {
  out.n = 0;
  auto coord = [&](int i) { return axis == 0 ? in.x[i] : in.y[i]; };
  auto inside = [&](int i) { return keep_above ? coord(i) >= at : coord(i) <= at; };
  auto push = [&](float x, float y, float z) {
    if (out.n < clipped_polygon::max_corners) {
      out.x[out.n] = x;
      out.y[out.n] = y;
      out.z[out.n] = z;
      ++out.n;
    }
  };
  for (int i = 0; i < in.n; ++i) {
    const int j = i + 1 < in.n ? i + 1 : 0;
    const bool a = inside(i), b = inside(j);
    if (a) push(in.x[i], in.y[i], in.z[i]);
    if (a != b) {
      const float t = (at - coord(i)) / (coord(j) - coord(i));
      float cx = in.x[i] + t * (in.x[j] - in.x[i]);
      float cy = in.y[i] + t * (in.y[j] - in.y[i]);
      // the cut lies exactly on the bound, whatever the rounding of t
      if (axis == 0) cx = at; else cy = at;
      push(cx, cy, in.z[i] + t * (in.z[j] - in.z[i]));
    }
  }
}

}  // namespace detail

// Cuts the nl corners (xp, yp, zp) to lo_x <= x <= hi_x, lo_y <= y <= hi_y.
// Fewer than 3 corners in the result means nothing is left to draw.
inline clipped_polygon clip_to_picture(const float* xp, const float* yp, const float* zp, int nl, float lo_x,
                                       float hi_x, float lo_y, float hi_y) {
  clipped_polygon a, b;
  a.n = nl;
  for (int i = 0; i < nl; ++i) {
    a.x[i] = xp[i];
    a.y[i] = yp[i];
    a.z[i] = zp[i];
  }
  detail::clip_pass(a, b, 0, lo_x, true);
  detail::clip_pass(b, a, 0, hi_x, false);
  detail::clip_pass(a, b, 1, lo_y, true);
  detail::clip_pass(b, a, 1, hi_y, false);
  return a;
}

// True when every corner lies within the rectangle.
inline bool within(const float* xp, const float* yp, int nl, float lo_x, float hi_x, float lo_y, float hi_y) {
  for (int i = 0; i < nl; ++i)
    if (!(xp[i] >= lo_x && xp[i] <= hi_x && yp[i] >= lo_y && yp[i] <= hi_y)) return false;
  return true;
}

// True when the corners' box meets the rectangle (non-finite corners never do).
inline bool box_meets(const float* xp, const float* yp, int nl, float lo_x, float hi_x, float lo_y, float hi_y) {
  float minx = xp[0], maxx = xp[0], miny = yp[0], maxy = yp[0];
  for (int i = 1; i < nl; ++i) {
    minx = xp[i] < minx ? xp[i] : minx;
    maxx = xp[i] > maxx ? xp[i] : maxx;
    miny = yp[i] < miny ? yp[i] : miny;
    maxy = yp[i] > maxy ? yp[i] : maxy;
  }
  return maxx >= lo_x && minx <= hi_x && maxy >= lo_y && miny <= hi_y;
}

}  // namespace raster
