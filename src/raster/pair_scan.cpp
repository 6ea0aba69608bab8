// View-factor scan conversion, reporting facet pairs to the pair table. Routines: `pf01new`,
// `delhori01`.

#include "raster/pair_scan.hpp"

#include "raster/scan_parts.hpp"
#include "raster/scan_walk.hpp"
#include "raster/sparse_edge.hpp"

namespace raster {

namespace {

// The horizontal edge of delhori01 with its pairs going to `report`.
template <class Report>
void horizontal_pairs(const scan_images& img, std::int32_t x1, std::int32_t x2, std::int32_t yy,
                      std::int32_t miny1, std::int32_t& mdify1, std::int32_t& ibottom, std::int32_t& jarea,
                      std::int32_t& ilomit, std::int32_t& iromit, std::int32_t ics, std::int32_t invics,
                      Report&& report, float fa, float fb, float fc) {
  std::int32_t* pic = img.pic;
  jarea += sparse_edge(img, x1, x2, yy, miny1, mdify1, ibottom, ilomit, iromit, fa, fb, fc,
                       [&](std::size_t p, float zz) {
                         // an owner meets the new polygon's reversed side, whatever the depths
                         const std::int32_t owner = pic[p];
                         if (owner != 0) report(invics, owner);
                         depth_write(pic, img.zbuffer, p, zz, ics);
                       });
}

}  // namespace

void delhori01(const scan_images& img, std::int32_t x1, std::int32_t x2, std::int32_t yy, std::int32_t miny1,
               std::int32_t& mdify1, std::int32_t& ibottom, std::int32_t& jarea, std::int32_t& ilomit,
               std::int32_t& iromit, std::int32_t ics, std::int32_t invics, const pair_sink& pairs, float fa,
               float fb, float fc) {
  horizontal_pairs(
      img, x1, x2, yy, miny1, mdify1, ibottom, jarea, ilomit, iromit, ics, invics,
      [&](std::int32_t first, std::int32_t second) { pairs(first, second); }, fa, fb, fc);
}

void pf01new(const scan_images& img, const pol_t& pol, const std::array<float, 4>& zp, int nl,
             std::int32_t ics2, std::int32_t& jarea, const pair_sink& pairs, std::int32_t& ibase,
             const std::array<std::int32_t, 4>& vcount, const std::int32_t* codes, bool& outside,
             std::int32_t& ifarea1) {
  const std::int32_t ics = ics2;
  const std::int32_t invics = -ics;
  std::int32_t* pic = img.pic;
  float* zb = img.zbuffer;
  // the polygon's pairs gather in the table's front and go on to its
  // entries when the polygon is done
  pairtab::pair_gatherer gathered(pairtab::table_of(pairs.s), pairs.maxpoly, pairs.maxhash, pairs.itest1,
                                  pairs.jjc);
  auto report = [&](std::int32_t first, std::int32_t second) { gathered.add(first, second); };

  // vertex-rule and small-polygon pixels: taken without depth test, the
  // owner meeting the new polygon's reversed side
  auto paint = [&](std::int32_t x, std::int32_t y) {
    const std::size_t p = img.at(x, y);
    const std::int32_t owner = pic[p];
    if (owner != 0) report(invics, owner);
    pic[p] = ics;
    ++jarea;
  };

  auto hori = [&](scan_frame& f, std::int32_t xa, std::int32_t xb, std::int32_t yy) {
    horizontal_pairs(img, xa, xb, yy, f.b.miny1, f.mdify1, f.ibottom, jarea, f.ilomit, f.iromit, ics, invics,
                     report, f.fa, f.fb, f.fc);
  };

  // one row of the scan; the omission state flips after every row that has marks
  auto row = [&](scan_frame& f, std::int32_t j) {
    const std::int32_t* prow = img.pad_row(j);
    const std::int32_t k1 = left_mark(prow, f.b.mdifx1, ibase);
    if (k1 == 0) return;
    if (prow[k1 - 1] == -ibase) f.ilomit = 1;
    const std::int32_t k2 = right_mark(prow, f.b.mdifx1, ibase);
    if (k2 == 0) {
      scan_warning("Error 2 in pf01new");
      return;
    }
    // span ends: an end mark is never drawn, an edge mark per the omission state
    std::int32_t kend = k2;
    if (prow[k2 - 1] == -ibase) {
      f.iromit = 0;
      kend = k2 - 1;
    }
    const std::int32_t first = f.b.minx1 + k1 + f.ilomit;
    const std::int32_t last = f.b.minx1 + kend - f.iromit;
    if (first <= last) {
      jarea += last - first + 1;
      const std::int32_t jm = f.b.miny1 + j;
      const float fby = f.fb * static_cast<float>(jm);
      const std::size_t base = img.at(0, jm);
      for (std::int32_t k = first; k <= last; ++k) {
        const std::size_t p = base + static_cast<std::size_t>(k);
        const std::int32_t owner = pic[p];
        const float zz = (f.fa * static_cast<float>(k) + fby) + f.fc;
        if (owner == 0) {
          // empty pixel: taken, no pair
          zb[p] = zz;
          pic[p] = ics;
        } else if (zz > zb[p]) {
          // nearer: taken; the owner sees the new polygon's reversed side
          zb[p] = zz;
          pic[p] = ics;
          report(invics, owner);
        } else {
          // equal or farther: kept; the new polygon sees the owner's reversed side
          report(ics, -owner);
        }
      }
    }
    f.ilomit = 1 - f.ilomit;
    f.iromit = 1 - f.iromit;
  };

  // every small-polygon pixel is painted, also over the polygon's own id (a self view)
  auto small_paint = [&](std::int32_t x, std::int32_t y, bool) { paint(x, y); };

  scan_polygon(img, pol, zp, nl, ibase, jarea, vcount, codes, outside, ifarea1,
               small_lowering::by_pixels_and_edges, hori, row, paint, small_paint);
  gathered.flush();
}

}  // namespace raster
