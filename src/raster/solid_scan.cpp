// Scan conversion of one projected solid polygon into an id image and the depth image. Routines:
// `pf00new`, `drlinnew`, `delhori`.

#include "raster/solid_scan.hpp"

#include <cstdlib>

#include "foundation/textio.hpp"
#include "raster/scan_parts.hpp"
#include "raster/scan_walk.hpp"

namespace raster {

void scan_warning(std::string_view text) { textio::say(text); }

void drlinnew(std::int32_t x1, std::int32_t y1, std::int32_t ibase, std::int32_t x2, std::int32_t y2,
              std::int32_t* pad, std::int32_t npad) {
  auto cell = [&](std::int32_t i, std::int32_t j) -> std::int32_t& { return pad[state::pad_cell(npad, i, j)]; };
  if (x1 == x2) {
    // vertical: one mark per row above the lower end, the upper end included
    const std::int32_t lo = y1 < y2 ? y1 : y2;
    const std::int32_t hi = y1 < y2 ? y2 : y1;
    for (std::int32_t j = lo + 1; j <= hi; ++j) cell(x1, j) = ibase;
  } else if (y1 == y2) {
    scan_warning("error3 in drlinnew");
  } else {
    // walk from the end with the smaller row
    const bool first_low = y1 < y2;
    const std::int32_t ix1 = first_low ? x1 : x2, iy1 = first_low ? y1 : y2;
    const std::int32_t ix2 = first_low ? x2 : x1, iy2 = first_low ? y2 : y1;
    if (std::abs(x2 - x1) > std::abs(y2 - y1)) {
      // flat edge: running single-precision column, rounded per row
      const float s = static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1);
      float f = static_cast<float>(ix1);
      for (std::int32_t j = iy1 + 1; j <= iy2 - 1; ++j) {
        f = f + s;
        cell(rnd::nint(f), j) = ibase;
      }
    } else {
      // steep edge: integer stepping of the column toward ix2
      const std::int32_t dy = iy2 - iy1;
      const std::int32_t adx = std::abs(ix2 - ix1);
      const std::int32_t step = ix2 > ix1 ? 1 : -1;
      std::int32_t col = ix1;
      std::int32_t c = 0;
      for (std::int32_t j = iy1 + 1; j <= iy2 - 1; ++j) {
        c = c - 2 * adx;
        if (c < -dy) {
          col += step;
          c = c + 2 * dy;
        }
        cell(col, j) = ibase;
      }
    }
  }
  if (ibase < 0) scan_warning("error 4 in Drlinnew");
  // end marks replace whatever the cells held
  cell(x1, y1) = -ibase;
  cell(x2, y2) = -ibase;
}

void delhori(const scan_images& img, std::int32_t x1, std::int32_t x2, std::int32_t yy, std::int32_t miny1,
             std::int32_t& ibottom, std::int32_t& jarea, std::int32_t ics, float fa, float fb, float fc) {
  const std::int32_t a = x1 < x2 ? x1 : x2;
  const std::int32_t b = x1 < x2 ? x2 : x1;
  if (b - a <= 1 || yy != miny1 + 1) return;
  ++ibottom;
  const float fby = fb * static_cast<float>(yy);
  std::int32_t* pic = img.pic;
  float* zb = img.zbuffer;
  const std::size_t row = img.at(0, yy);
  for (std::int32_t i = a; i <= b; ++i) {
    const float zz = (fa * static_cast<float>(i) + fby) + fc;
    depth_write(pic, zb, row + static_cast<std::size_t>(i), zz, ics);
  }
  jarea += b - a + 1;
}

namespace {

// The solid scan shared by pf00new and its footprint variant; they differ
// in how vertex-rule and small-polygon pixels are painted and counted.
template <class Paint, class SmallPaint>
void draw_solid(const scan_images& img, const pol_t& pol, const std::array<float, 4>& zp, int nl, std::int32_t ics,
                std::int32_t& ibase, std::int32_t& jarea, const std::array<std::int32_t, 4>& vcount,
                const std::int32_t* codes, bool& outside, std::int32_t& ifarea1, Paint&& paint,
                SmallPaint&& small_paint) {
  std::int32_t* const pic = img.pic;
  float* const zb = img.zbuffer;

  // a horizontal edge: only a wide bottom edge is drawn here
  auto hori = [&](scan_frame& f, std::int32_t xa, std::int32_t xb, std::int32_t yy) {
    delhori(img, xa, xb, yy, f.b.miny1, f.ibottom, jarea, ics, f.fa, f.fb, f.fc);
  };

  // one row: span between the outermost marks, both included
  auto row = [&](const scan_frame& f, std::int32_t j) {
    const std::int32_t* prow = img.pad_row(j);
    std::int32_t k1 = 0, k2 = 0;
    if (!span_marks(prow, f.b.mdifx1, ibase, k1, k2)) return;
    jarea += k2 - k1 + 1;  // every span pixel, visible or not
    const std::int32_t jm = f.b.miny1 + j;
    const std::int32_t kfirst = f.b.minx1 + k1, klast = f.b.minx1 + k2;
    std::int32_t* const prow_pic = pic + img.at(0, jm);
    float* const prow_z = zb + img.at(0, jm);
    // rows lie a page or more apart: ask for the next row's cells while this one is drawn
    if (j < f.b.mdify1) {
      __builtin_prefetch(img.pad_row(j + 1));
      __builtin_prefetch(prow_pic + img.stride() + kfirst, 1);
      __builtin_prefetch(prow_z + img.stride() + kfirst, 1);
    }
    // plane values and id held in locals: the stores below cannot change them
    const float fa = f.fa, fc = f.fc, fby = f.fb * static_cast<float>(jm);
    const std::int32_t id = ics;
    // depth test and write along the row
    for (std::int32_t k = kfirst; k <= klast; ++k) {
      const float zz = (fa * static_cast<float>(k) + fby) + fc;
      if (prow_pic[k] == 0 || zz > prow_z[k]) {
        prow_z[k] = zz;
        prow_pic[k] = id;
      }
    }
  };

  scan_polygon(img, pol, zp, nl, ibase, jarea, vcount, codes, outside, ifarea1, small_lowering::by_edges, hori,
               row, paint, small_paint);
}

}  // namespace

void pf00new(const scan_images& img, const pol_t& pol, const std::array<float, 4>& zp, int nl,
             std::int32_t ics, std::int32_t& ibase, std::int32_t& jarea,
             const std::array<std::int32_t, 4>& vcount, const std::int32_t* codes, bool& outside,
             std::int32_t& ifarea1) {
  std::int32_t* const pic = img.pic;

  // vertex-rule pixels: no depth test, depth kept, counted even if drawn already
  auto paint = [&](std::int32_t x, std::int32_t y) {
    pic[img.at(x, y)] = ics;
    ++jarea;
  };

  // small-polygon pixels: skipped where the polygon is already, but for a lone centre
  auto small_paint = [&](std::int32_t x, std::int32_t y, bool always) {
    const std::size_t p = img.at(x, y);
    if (always || pic[p] != ics) {
      pic[p] = ics;
      ++jarea;
    }
  };

  draw_solid(img, pol, zp, nl, ics, ibase, jarea, vcount, codes, outside, ifarea1, paint, small_paint);
}

void pf00new_footprint(const scan_images& img, const pol_t& pol, int nl, std::int32_t& ibase, std::int32_t& jarea,
                       const std::array<std::int32_t, 4>& vcount, const std::int32_t* codes, bool& outside,
                       std::int32_t& ifarea1) {
  std::int32_t* const pic = img.pic;
  static constexpr std::array<float, 4> flat{0.0f, 0.0f, 0.0f, 0.0f};

  // Pixels this call has painted: the ones a real id would hold by now. The
  // vertex rule paints at most two per edge, the small pattern at most five.
  std::array<std::size_t, 16> held{};
  std::size_t nheld = 0;
  auto holds = [&](std::size_t p) {
    for (std::size_t i = 0; i < nheld; ++i)
      if (held[i] == p) return true;
    return false;
  };
  auto hold = [&](std::size_t p) {
    if (nheld < held.size()) held[nheld++] = p;
  };

  // vertex-rule pixels: counted every time, as by pf00new
  auto paint = [&](std::int32_t x, std::int32_t y) {
    const std::size_t p = img.at(x, y);
    pic[p] = 0;
    ++jarea;
    hold(p);
  };

  // small-polygon pixels: skipped only where this call has painted already
  auto small_paint = [&](std::int32_t x, std::int32_t y, bool always) {
    const std::size_t p = img.at(x, y);
    if (always || !holds(p)) {
      pic[p] = 0;
      ++jarea;
      hold(p);
    }
  };

  draw_solid(img, pol, flat, nl, 0, ibase, jarea, vcount, codes, outside, ifarea1, paint, small_paint);
}

}  // namespace raster
