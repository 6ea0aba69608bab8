// Building blocks shared by the scan converters of image mode, of the
// sub-element images and of view-factor mode: bounding box and outside test
// (images.hpp), plane, edge marks, the search for the outermost marks of a
// row, the vertex rule and the pixel pattern of small polygons. The
// converters differ only in what one pixel does, which they pass in as
// inlined callables.
//
// Routines: `drlinnew`.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/geometry.hpp"
#include "foundation/rounding.hpp"
#include "raster/images.hpp"

namespace raster {

// Marks one non-horizontal edge from local cell (x1, y1) to (x2, y2) of the
// edge work image: +ibase once per row strictly between the end rows (every
// row below the upper end for a vertical edge), -ibase at both ends.
void drlinnew(std::int32_t x1, std::int32_t y1, std::int32_t ibase, std::int32_t x2, std::int32_t y2,
              std::int32_t* pad, std::int32_t npad);

// Prints one rasteriser warning as a free-format line on standard output.
void scan_warning(std::string_view text);

// Plane z = fa*x + fb*y + fc through the rounded pixels of vertices 1 to 3
// at their true depths.
inline void polygon_plane(const pol_t& pol, const std::array<float, 4>& zp, int nl, float& fa, float& fb,
                          float& fc) {
  float pp[12] = {};
  for (int i = 0; i < nl; ++i) {
    pp[3 * i] = static_cast<float>(pol[i].x);
    pp[3 * i + 1] = static_cast<float>(pol[i].y);
    pp[3 * i + 2] = zp[i];
  }
  math::planeequation(pp, fa, fb, fc);
}

// Depth of the plane at picture pixel (k, j), in this order of operations.
inline float plane_depth(float fa, float fb, float fc, std::int32_t k, std::int32_t j) {
  return (fa * static_cast<float>(k) + fb * static_cast<float>(j)) + fc;
}

// Depth-tested write: an empty pixel is taken whatever depth it holds; an
// owned one only by a strictly nearer depth (unordered never wins).
inline bool depth_write(std::int32_t* pic, float* zbuffer, std::size_t p, float zz, std::int32_t ics) {
  if (pic[p] == 0 || zz > zbuffer[p]) {
    zbuffer[p] = zz;
    pic[p] = ics;
    return true;
  }
  return false;
}

// Edges in the order of the scan: vertex i to i + 1 for i = 1..nl-1, then
// the closing edge from vertex 1 to vertex nl. Horizontal edges go to
// hori(x1, x2, row) in picture coordinates, the others are marked.
template <class Hori>
void mark_edges(const scan_images& img, const pol_t& pol, int nl, const scan_box& b, std::int32_t ibase,
                Hori&& hori) {
  for (int e = 0; e < nl; ++e) {
    const vertex_pix& p = e < nl - 1 ? pol[e] : pol[0];
    const vertex_pix& q = e < nl - 1 ? pol[e + 1] : pol[nl - 1];
    if (p.y == q.y) {
      hori(p.x, q.x, p.y);
    } else {
      drlinnew(p.x - b.minx1, p.y - b.miny1, ibase, q.x - b.minx1, q.y - b.miny1, img.pad, img.npad);
    }
  }
}

// Column (1-based) of the leftmost cell of a pad row holding +-ibase, 0 if none.
inline std::int32_t left_mark(const std::int32_t* row, std::int32_t width, std::int32_t ibase) {
  for (std::int32_t k = 1; k <= width; ++k) {
    const std::int32_t v = row[k - 1];
    if (v == ibase || v == -ibase) return k;
  }
  return 0;
}

// Column (1-based) of the rightmost cell of a pad row holding +-ibase, 0 if none.
inline std::int32_t right_mark(const std::int32_t* row, std::int32_t width, std::int32_t ibase) {
  for (std::int32_t k = width; k >= 1; --k) {
    const std::int32_t v = row[k - 1];
    if (v == ibase || v == -ibase) return k;
  }
  return 0;
}

// Outermost marks k1 and k2 of a pad row for the solid and sub-element
// scans; false, after the rasteriser's warning, when one of them is missing.
inline bool span_marks(const std::int32_t* row, std::int32_t width, std::int32_t ibase, std::int32_t& k1,
                       std::int32_t& k2) {
  k1 = left_mark(row, width, ibase);
  if (k1 == 0) {
    scan_warning("Error 1 in pf00new");
    return false;
  }
  k2 = right_mark(row, width, ibase);
  if (k2 == 0) {
    scan_warning("Error 2 in pf00new");
    return false;
  }
  return true;
}

// Centre pixel of a small polygon: mean of the vertex pixels, rounded.
inline vertex_pix centre_pixel(const pol_t& pol, int nl) {
  // summed in 64 bits: vertex pixels of a polygon far off the picture must not overflow
  std::int64_t sx = 0, sy = 0;
  for (int i = 0; i < nl; ++i) {
    sx += pol[i].x;
    sy += pol[i].y;
  }
  const float fn = static_cast<float>(nl);
  return {rnd::nint(static_cast<float>(sx) / fn), rnd::nint(static_cast<float>(sy) / fn)};
}

// Outcome of the vertex rule.
struct vertex_rule_result {
  bool itakeone = true;     // no edge claimed a vertex of more than three corners
  std::int32_t iskipss = 0; // edges whose code is not 1
};

// The vertex rule: every edge whose code is not 1 and whose starting vertex
// has more than three corners paints the vertex pixels its code claims (2:
// first end, 4: second end; the closing edge's ends are vertices 1 and nl).
// When no edge did so, a large polygon paints its vertex 1. paint(x, y) is
// called only for pixels inside the image; pixels beyond it are dropped.
template <class Paint>
vertex_rule_result vertex_rule(const scan_images& img, const pol_t& pol, int nl,
                               const std::array<std::int32_t, 4>& vcount, const std::int32_t* codes,
                               bool large, Paint&& paint) {
  vertex_rule_result r;
  auto paint_in = [&](const vertex_pix& v) {
    if (img.in_image(v.x, v.y)) paint(v.x, v.y);
  };
  for (int i = 1; i <= nl; ++i) {
    const std::int32_t ik = codes[i - 1];
    if (ik == 1) continue;
    ++r.iskipss;
    if (vcount[i - 1] > 3) {
      r.itakeone = false;
      const int first = i < nl ? i : 1;
      const int second = i < nl ? i + 1 : nl;
      if ((ik / 2) - 2 * (ik / 4) == 1) paint_in(pol[first - 1]);
      if (ik / 4 == 1) paint_in(pol[second - 1]);
    }
  }
  if (r.itakeone && large) paint_in(pol[0]);
  return r;
}

// The pixels of a small polygon for its (possibly lowered) pixel area:
// area 1 the centre; area nl + 1 the centre and every vertex pixel; any
// other area the midpoints between the centre and vertices 1..area. Calls
// paint(x, y, always) for each pixel inside the image, always being true
// for the lone centre of area 1 (painted even over the polygon's own id).
template <class Paint>
void small_pixels(const scan_images& img, const pol_t& pol, int nl, std::int32_t ifarea1, vertex_pix c,
                  Paint&& paint) {
  auto paint_in = [&](std::int32_t x, std::int32_t y, bool always) {
    if (img.in_image(x, y)) paint(x, y, always);
  };
  if (ifarea1 == 1) {
    paint_in(c.x, c.y, true);
  } else if (ifarea1 == nl + 1) {
    paint_in(c.x, c.y, false);
    for (int i = 0; i < nl; ++i) paint_in(pol[i].x, pol[i].y, false);
  } else {
    for (std::int32_t i = 0; i < ifarea1 && i < nl; ++i) {
      // integer halves toward zero; the sum in 64 bits for vertices far off the picture
      const auto half = [](std::int32_t p, std::int32_t q) {
        return static_cast<std::int32_t>((std::int64_t{p} + q) / 2);
      };
      paint_in(half(pol[i].x, c.x), half(pol[i].y, c.y), false);
    }
  }
}

}  // namespace raster
