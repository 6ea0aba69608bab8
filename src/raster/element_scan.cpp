// Sub-element scan conversion of porous-object elements. Routines: `pf00newsub`, `delhorisub`.

#include "raster/element_scan.hpp"

#include "raster/scan_parts.hpp"
#include "raster/scan_walk.hpp"
#include "raster/sparse_edge.hpp"

namespace raster {

void delhorisub(const scan_images& img, const sub_image& sub, std::int32_t x1, std::int32_t x2, std::int32_t yy,
                std::int32_t miny1, std::int32_t& mdify1, std::int32_t& ibottom, std::int32_t& jarea,
                std::int32_t& ilomit, std::int32_t& iromit, std::int32_t ics, std::int16_t isubindex, float fa,
                float fb, float fc) {
  jarea += sparse_edge(img, x1, x2, yy, miny1, mdify1, ibottom, ilomit, iromit, fa, fb, fc,
                       [&](std::size_t p, float zz) {
                         // the code goes with the pixel: only where the depth test gives it to the element
                         if (depth_write(img.pic, img.zbuffer, p, zz, ics) && sub.draw)
                           sub.pic_sub[p] = isubindex;
                       });
}

void pf00newsub(const scan_images& img, const sub_image& sub, const pol_t& pol, const std::array<float, 4>& zp,
                int nl, std::int32_t ics, std::int32_t& ibase, std::int32_t& jarea, std::int32_t& painted,
                const std::array<std::int32_t, 4>& vcount, const std::int32_t* codes, bool& outside,
                std::int32_t& ifarea1, std::int16_t isubindex) {
  std::int32_t* pic = img.pic;
  float* zb = img.zbuffer;
  painted = 0;

  // vertex-rule pixels: no depth test, depth kept, the code written
  auto paint = [&](std::int32_t x, std::int32_t y) {
    const std::size_t p = img.at(x, y);
    pic[p] = ics;
    ++jarea;
    ++painted;
    if (sub.draw) sub.pic_sub[p] = isubindex;
  };

  auto hori = [&](scan_frame& f, std::int32_t xa, std::int32_t xb, std::int32_t yy) {
    const std::int32_t before = jarea;
    delhorisub(img, sub, xa, xb, yy, f.b.miny1, f.mdify1, f.ibottom, jarea, f.ilomit, f.iromit, ics, isubindex, f.fa,
               f.fb, f.fc);
    painted += jarea - before;
  };

  // one row of the scan: from the leftmost mark to the rightmost, which is
  // left out when it is an end mark
  auto row = [&](scan_frame& f, std::int32_t j) {
    const std::int32_t* prow = img.pad_row(j);
    std::int32_t k1 = 0, k2 = 0;
    if (!span_marks(prow, f.b.mdifx1, ibase, k1, k2)) return;
    const std::int32_t kend = prow[k2 - 1] == -ibase ? k2 - 1 : k2;
    const std::int32_t jm = f.b.miny1 + j;
    const float fby = f.fb * static_cast<float>(jm);
    const std::size_t base = img.at(0, jm);
    // every pixel of the span is the element's, also those an earlier element
    // of the same polygon took, which the polygon does not count again
    if (kend >= k1) painted += kend - k1 + 1;
    for (std::int32_t k = f.b.minx1 + k1; k <= f.b.minx1 + kend; ++k) {
      const std::size_t p = base + static_cast<std::size_t>(k);
      if (pic[p] != ics) ++jarea;
      // depth test; the code only where the element takes the pixel, so that
      // a pixel of a nearer polygon never holds the code of an element behind it
      if (depth_write(pic, zb, p, (f.fa * static_cast<float>(k) + fby) + f.fc, ics) && sub.draw)
        sub.pic_sub[p] = isubindex;
    }
  };

  // a pattern pixel already holding the polygon is left alone in both images
  auto small_paint = [&](std::int32_t x, std::int32_t y, bool always) {
    if (always || pic[img.at(x, y)] != ics) paint(x, y);
  };

  scan_polygon(img, pol, zp, nl, ibase, jarea, vcount, codes, outside, ifarea1, small_lowering::by_edges, hori, row,
               paint, small_paint);
}

}  // namespace raster
