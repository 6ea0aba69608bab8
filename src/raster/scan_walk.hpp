// The outline that the scan conversions share. A large polygon (pixel area
// above nl + 1) is tested against the picture, given its plane, has its
// edges marked or its horizontal edges drawn, and is filled row by row; a
// small one paints its centre, vertex or midpoint pixels. Both paths run the
// vertex rule and advance ibase exactly once. The converter supplies what
// differs, as inlined callables:
//   hori(f, x1, x2, yy)       a horizontal edge, picture columns x1, x2 on row yy
//   row(f, j)                 local row j of the row scan (1-based)
//   paint(x, y)               a vertex-rule pixel (inside the image)
//   small_paint(x, y, always) a small-polygon pattern pixel (see small_pixels)
#pragma once

#include <array>
#include <cstdint>

#include "raster/images.hpp"
#include "raster/scan_parts.hpp"

namespace raster {

// Working values of one large polygon while it is drawn.
struct scan_frame {
  scan_box b;                    // bounding box and edge work offsets
  float fa = 0.0f, fb = 0.0f, fc = 0.0f;  // plane z = fa x + fb y + fc
  std::int32_t mdify1 = 0;       // last local row of the row scan (a top edge may lower it)
  std::int32_t ibottom = 1;      // first local row of the row scan (a bottom edge raises it)
  std::int32_t ilomit = 0;       // omission state of the left span end
  std::int32_t iromit = 0;       // omission state of the right span end
};

// How a small polygon's area is lowered when its vertex rule claimed a vertex.
enum class small_lowering {
  by_edges,            // by the edges whose code is not 1
  by_pixels_and_edges  // by those edges and the pixels counted so far
};

// A polygon of pixel area ifarea1 with nl corners is drawn as a large one
// (outside test on its box, row scan) above nl + 1 pixels.
inline bool scanned_large(std::int32_t ifarea1, int nl) { return ifarea1 > nl + 1; }

// The outside test of a small polygon: its centre pixel off the picture.
inline bool centre_outside(const vertex_pix& c, const scan_images& img) {
  return c.x < 1 || c.y < 1 || c.x > img.mxpic || c.y > img.mypic;
}

// True where scan_polygon refuses the polygon as outside and draws nothing:
// a large one whose box leaves the picture or the edge work image, a small
// one whose centre pixel lies off the picture. Only the sizes of img count.
inline bool scan_refuses(const scan_images& img, const pol_t& pol, int nl, std::int32_t ifarea1) {
  if (scanned_large(ifarea1, nl)) return box_outside(make_box(pol, nl), img);
  return centre_outside(centre_pixel(pol, nl), img);
}

template <class Hori, class Row, class Paint, class SmallPaint>
void scan_polygon(const scan_images& img, const pol_t& pol, const std::array<float, 4>& zp, int nl,
                  std::int32_t& ibase, std::int32_t& jarea, const std::array<std::int32_t, 4>& vcount,
                  const std::int32_t* codes, bool& outside, std::int32_t& ifarea1, small_lowering lowering,
                  Hori&& hori, Row&& row, Paint&& paint, SmallPaint&& small_paint) {
  outside = false;
  if (scanned_large(ifarea1, nl)) {
    // large polygon: outside test, plane, edges, row scan
    jarea = 0;
    scan_frame f;
    f.b = make_box(pol, nl);
    if (box_outside(f.b, img)) {
      ++ibase;
      outside = true;
      return;
    }
    polygon_plane(pol, zp, nl, f.fa, f.fb, f.fc);
    f.mdify1 = f.b.mdify1;
    mark_edges(img, pol, nl, f.b, ibase,
               [&](std::int32_t xa, std::int32_t xb, std::int32_t yy) { hori(f, xa, xb, yy); });
    const std::int32_t top = f.mdify1;
    for (std::int32_t j = f.ibottom; j <= top; ++j) row(f, j);
    vertex_rule(img, pol, nl, vcount, codes, true, paint);
    ++ibase;
    return;
  }

  // small polygon: centre, vertex and midpoint pixels only
  const vertex_pix c = centre_pixel(pol, nl);
  if (centre_outside(c, img)) {
    ++ibase;
    outside = true;
    return;
  }
  const vertex_rule_result vr = vertex_rule(img, pol, nl, vcount, codes, false, paint);
  if (!vr.itakeone) ifarea1 -= vr.iskipss + (lowering == small_lowering::by_pixels_and_edges ? jarea : 0);
  small_pixels(img, pol, nl, ifarea1, c, small_paint);
  ++ibase;
}

}  // namespace raster
