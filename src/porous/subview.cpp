/*
 * Counts, per polygon, the view-picture pixels that see sunlit surface. Each view pixel is carried
 * through an affine map into the sun picture, and the code checks which polygon and element the
 * sun picture shows there. hist5new maps only the elements of the polygon chosen for drawing and
 * prints a summary. hist5 maps the plane of each polygon with three or more corners, plus up to
 * 255 randomly placed leaves. Both build every map before the pixel pass, and both zero and then
 * fill the shared counters s.irea and s.irea2. read_subview loads subview.dat, which
 * ensure_subview creates empty when absent, into a byte table indexed by element and polygon.
 */
#include "porous/subview.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/fail.hpp"
#include "foundation/math.hpp"
#include "foundation/rng.hpp"
#include "foundation/textio.hpp"
#include "foundation/viewing.hpp"
#include "porous/elements.hpp"
#include "porous/pxpy.hpp"
#include "porous/scene_io.hpp"

namespace porous {

namespace {

using state::point3;

// Corners of one element, as many as the polygon has (3 or 4).
struct element_shape {
  // Only the first nl slots are read; the corner walk in map_element wraps inside them.
  std::array<point3, 4> p{};
  std::int32_t nl = 0;
};

// Builds the view-to-sun map of element j (row j, column 1 of m) from its
// corners, trying the triples (t, t + 1, t + 2) in turn until one is not
// degenerate; at most nl tries. An element whose every try fails keeps the
// zero map.
void map_element(pixel_map& m, std::int32_t j, const element_shape& e, const state::point3& xvw,
                 const view_sun_frame& f) {
  // The triple wraps around the corners: with nl = 4 and t = 3 it uses corners 3, 4 and 1.
  for (std::int32_t t = 1; t <= e.nl; ++t) {
    const float* c[3];
    for (std::int32_t l = 0; l < 3; ++l) {
      std::int32_t idx = t + l;
      if (idx > e.nl) idx -= e.nl;
      c[l] = e.p[static_cast<std::size_t>(idx - 1)].data();
    }
    double pt[3][2], vec[3][3];
    for (std::int32_t l = 0; l < 3; ++l) {
      float u = 0.0f, v = 0.0f;
      viewing::look(xvw.data(), c[l], f.xh, f.yh, u, v);
      pt[l][0] = u;
      pt[l][1] = v;
    }
    // create_pxpy gets the ray from the viewer to the first corner and the two edges leaving that
    // corner, in double precision.
    dvdiff(vec[0], c[0], xvw.data());
    dvdiff(vec[1], c[1], c[0]);
    dvdiff(vec[2], c[2], c[0]);
    // A result of 1e-5 or more accepts this triple and leaves row j as written; a smaller one
    // moves on to the next triple.
    if (create_pxpy(1, j, m, pt, vec, f.xhs, f.yhs, f.a, f.b, f.c, f.d) >= 1e-5f) return;
  }
}

// The polygon's own corners.
element_shape polygon_shape(const state::sharedef& s, std::int32_t k, std::int32_t nl) {
  element_shape e;
  e.nl = nl;
  // zpoint[ind[k] - nl + 1 .. ind[k]] hold the polygon's corner indices into za, and nlist[ind[k]]
  // holds its corner count.
  const std::int32_t base = s.ind[k] - nl;
  for (std::int32_t l = 1; l <= nl && l <= 4; ++l)
    e.p[static_cast<std::size_t>(l - 1)] = s.za[s.zpoint[base + l]];
  return e;
}

// Sun-picture position of view pixel (i, j) through element e's map,
// rounded: truncated, plus 1 above a half. False when it falls outside the
// picture (a zero map gives (0, 0)).
bool sun_pixel(const pixel_map& m, std::int32_t e, std::int32_t i, std::int32_t j, std::int32_t mxpic,
               std::int32_t mypic, std::int32_t& ix, std::int32_t& iy) {
  const float fi = static_cast<float>(i), fj = static_cast<float>(j);
  // The map is affine in the pixel indices: sun x = px0 + i px1 + j px2, and the same form with
  // py* gives y.
  const float x = (m.px0(e, 1) + fi * m.px1(e, 1)) + fj * m.px2(e, 1);
  const float y = (m.py0(e, 1) + fi * m.py1(e, 1)) + fj * m.py2(e, 1);
  // beyond the picture whatever the rounding (and never an integer overflow)
  if (!(x > -2.0f && y > -2.0f && x < static_cast<float>(mxpic) + 2.0f &&
        y < static_cast<float>(mypic) + 2.0f))
    return false;
  // Worked example: x = 3.6 truncates to 3, and its fraction 0.6 exceeds 0.5, so ix = 4. x = 3.5
  // stays 3. x = -0.7 truncates to 0 and is rejected below.
  ix = static_cast<std::int32_t>(x);
  if (x - static_cast<float>(ix) > 0.5f) ++ix;
  iy = static_cast<std::int32_t>(y);
  if (y - static_cast<float>(iy) > 0.5f) ++iy;
  return ix >= 1 && iy >= 1 && ix <= mxpic && iy <= mypic;
}

// Picture ids carry a sign; every comparison here ignores it.
std::int32_t iabs(std::int32_t v) { return v < 0 ? -v : v; }

// Creates "subview.dat" empty when absent; an existing file is not touched.
void ensure_subview() {
  if (std::filesystem::exists(subview_file)) return;
  // Append mode opens without truncating; if the file cannot be created the run goes through
  // fail::unchecked.
  std::ofstream out(subview_file, std::ios::binary | std::ios::app);
  if (!out) fail::unchecked({std::string("? cannot create \"") + subview_file + "\""});
}

// Ends the run, naming the file and the reader's current record number.
[[noreturn]] void subview_stop(const textio::reader& rd, const std::string& what) {
  fail::stop(std::string(subview_file) + ", record " + std::to_string(rd.record_no()) + ": " + what);
}

}  // namespace

// Fills s.irea[k] (sunlit on side 1), s.irea[n + k] (sunlit on side 2) and s.irea2[k] (shaded) for
// every polygon seen in the view picture. Only pixels of the drawn polygon k0 can ever be lit.
hist5_counts hist5new(state::sharedef& s, std::int32_t jjc, const picture_pair& pics,
                      const view_sun_frame& f) {
  const std::int32_t n = jjc;
  const std::int32_t nleaf = state::get_maxnumleaf(s);
  const auto k0 = static_cast<std::int32_t>(state::getdrawpolygon(s));
  // Entries 1..2n of both counters are cleared; entry 0 is left as it is.
  std::fill_n(s.irea.begin() + 1, 2 * static_cast<std::size_t>(n), 0);
  std::fill_n(s.irea2.begin() + 1, 2 * static_cast<std::size_t>(n), 0);
  ensure_subview();

  hist5_counts r;
  // element pass: maps of the drawn polygon's elements only (column 1)
  pixel_map m;
  std::int32_t mapped = 0;  // elements with a map row (codes above it count as shaded)
  std::int32_t nn_k0 = 0;   // element count of the drawn polygon
  if (k0 >= 1 && k0 <= n) {
    const std::int32_t cl = state::isporous(s, k0);
    const float lai = state::getlai(s, k0);
    // Class 1 allows up to nleaf elements and class 2 up to 36; any other class maps the polygon
    // itself as a single element.
    std::int32_t limit = cl == 1 ? nleaf : cl == 2 ? 36 : 1;
    std::int32_t nl = s.nlist[s.ind[k0]];
    if (nl >= 3) {
      auto list = std::make_unique<element_list>();
      float flen = 0.0f, fwd = 0.0f;
      std::int32_t num_leaf = 0;
      if (limit > 1) {
        // An LAI in (0.9, 0.99] falls through to the trunk case with limit 0, as does an LAI of
        // 0.1 or below.
        if (lai > 0.1f && lai <= 0.9f) {
          list_porous_leaf(s, nl, k0, flen, fwd, num_leaf, *list);
          // nn_k0 is set only in these two branches; otherwise it stays 0, and the neighbourhood
          // threshold below then uses 0.25.
          nn_k0 = limit = num_leaf;
        } else if (lai > 0.99f) {
          list_sub_soil(s, nl, k0, flen, fwd, num_leaf, *list);
          nn_k0 = limit = 36;
        } else {
          limit = 0;  // a trunk object has no sub-leaves to map
        }
      }
      // Caps the element count at nleaf, or at 1 when nleaf is below 1. For example, 36 soil
      // triangles with nleaf = 20 map only 20. A limit of 0 stays 0, so no pixel can count as lit.
      limit = std::min(limit, std::max(nleaf, std::int32_t{1}));
      mapped = limit;
      // At least one row is allocated, so m stays valid even when limit is 0.
      m.allocate(std::max(limit, std::int32_t{1}), 1);
      for (std::int32_t j = 1; j <= limit; ++j) {
        element_shape e;
        if (limit == 1) {
          e = polygon_shape(s, k0, std::min(nl, std::int32_t{4}));
        } else if (lai > 0.99f) {
          // soil triangle j: corner r, corner r', apex of cell q
          std::int32_t rr = j % 4;
          if (rr == 0) rr = 4;
          const std::int32_t q = (j - rr) / 4 + 1;
          std::int32_t r2 = rr + 1;
          if (r2 > 4) r2 = 1;
          const auto row = [&](std::int32_t i) {
            const auto& w = (*list)[static_cast<std::size_t>(i)];
            return point3{w[1], w[2], w[3]};
          };
          e.nl = std::min(nl, std::int32_t{4});
          e.p[0] = row(5 * q - 5 + rr);
          e.p[1] = row(5 * q - 5 + r2);
          e.p[2] = row(5 * q);
          // The fourth slot repeats the first corner, so a four-corner walk only ever visits the
          // triangle's corners.
          e.p[3] = e.p[0];
        } else {
          // sub-leaf j: the flen x fwd square turned by its angles, at its centre
          const auto& w = (*list)[static_cast<std::size_t>(j)];
          e.nl = std::min(nl, std::int32_t{4});
          // The corners come from the element's centre (w[1..3]) and its two angles (w[4], w[5]).
          e.p = scene_io::element_corners(flen, fwd, w[4], w[5], point3{w[1], w[2], w[3]});
        }
        map_element(m, j, e, s.xvw, f);
        // xsp/ysp of each row are the half-widths of that element's search window below; their
        // maxima are reported.
        const std::size_t at = m.at(j, 1);
        r.xspmax = std::max(r.xspmax, m.xsp[at]);
        r.yspmax = std::max(r.yspmax, m.ysp[at]);
      }
    }
  }

  // pixel pass
  const std::int32_t mxpic = s.mxpic, mypic = s.mypic;
  for (std::int32_t jy = 1; jy <= mypic; ++jy) {
    for (std::int32_t ix0 = 1; ix0 <= mxpic; ++ix0) {
      const std::size_t px = state::pixel(mxpic, ix0, jy);
      // Ids outside 1..n, such as empty pixels, are not counted at all.
      const std::int32_t k = iabs(pics.pic[px]);
      if (k < 1 || k > n) continue;
      const std::int32_t cl = state::isporous(s, k);
      std::int32_t e = 1, code = 1;
      // For a porous polygon, the element number comes from the sub-picture; a solid polygon uses
      // element 1.
      if (cl > 0) code = e = iabs(pics.picsub[px]);

      bool lit = false;
      std::int32_t same = 0, opposite = 0;
      std::int32_t ix = 0, iy = 0;
      // only the drawn polygon's elements have maps; any other maps to (0, 0)
      if (e >= 1 && k == k0 && e <= mapped && sun_pixel(m, e, ix0, jy, mxpic, mypic, ix, iy)) {
        const std::size_t sp = state::pixel(mxpic, ix, iy);
        // For a porous polygon, the sun picture must show the same element code, with either sign,
        // at the mapped pixel.
        if (iabs(pics.pic1[sp]) == k && (cl == 0 || iabs(pics.pic1sub[sp]) == code)) {
          lit = true;  // direct hit: side 1 whatever the signs
        } else {
          // neighbourhood of the mapped position, inside the picture
          const std::size_t at = m.at(e, 1);
          // The window reaches hx columns and hy rows each side of the mapped pixel, clipped to
          // the picture; counted includes every pixel in it.
          const std::int32_t hx = m.xsp[at], hy = m.ysp[at];
          const std::int16_t own = pics.picsub[px];
          std::int32_t counted = 0;
          for (std::int32_t ky = std::max(iy - hy, 1); ky <= std::min(iy + hy, mypic); ++ky)
            for (std::int32_t kx = std::max(ix - hx, 1); kx <= std::min(ix + hx, mxpic); ++kx) {
              ++counted;
              const std::size_t q = state::pixel(mxpic, kx, ky);
              if (iabs(pics.pic1[q]) != k) continue;
              const std::int16_t s4 = pics.pic1sub[q];
              // An equal signed code counts as same side; the same element with the other sign
              // counts as opposite. For a solid polygon every pixel of that polygon counts as
              // same.
              if (cl > 0 && own == s4)
                ++same;
              else if (cl > 0 && iabs(s4) == code)
                ++opposite;
              else if (cl == 0)
                ++same;
            }
          const float share = nn_k0 == 1 ? 0.15f : 0.25f;
          // Worked example: a full 3x3 window has counted = 9. With share 0.25 it needs same >
          // 2.25, so 3 pixels; with 0.15 (one element) it needs 2.
          lit = static_cast<float>(same) > share * static_cast<float>(counted);
        }
      }
      if (lit) {
        // A direct hit leaves same and opposite at 0, so it is credited to side 1 (irea[k]).
        if (same < opposite)
          ++s.irea[n + k];
        else
          ++s.irea[k];
        ++r.sunlit;
      } else {
        ++s.irea2[k];
        ++r.shaded;
      }
    }
  }

  // summary; with no pixel at all the percentage is 0/0
  const float pct = 100.0f * static_cast<float>(r.sunlit) / static_cast<float>(r.sunlit + r.shaded);
  textio::list row1;
  row1 << "  >>";
  // NaN gets its own text, so it keeps the spacing a number would have.
  if (std::isnan(pct))
    row1 << " NaN ";  // spaced as a number is
  else
    row1 << pct;
  // The skipped count, and ixzero and iyzero below, are always printed as 0.
  row1 << "% lit, (" << r.sunlit << ") " << std::int32_t{0} << " skipped";
  textio::console(row1);
  textio::console(textio::list() << "    >>isun  = " << r.sunlit);
  textio::console(textio::list() << "    >>idark = " << r.shaded);
  textio::console(textio::list() << "    >>total = " << r.sunlit + r.shaded);
  textio::console(textio::list() << "    >>xspmax = " << std::int32_t{r.xspmax});
  textio::console(textio::list() << "    >>yspmax = " << std::int32_t{r.yspmax});
  textio::console(textio::list() << "    >>ixzero = " << std::int32_t{0});
  textio::console(textio::list() << "    >>iyzero = " << std::int32_t{0});
  return r;
}

// Sizes the table to nmaxnumleaf rows by jjc columns, zero-filled. Each entry in the file is a
// header record (polygon p, count n) followed by a record of n values.
void read_subview(subview_table& fsubview, std::int32_t nmaxnumleaf, std::int32_t jjc) {
  fsubview.rows = std::max(nmaxnumleaf, std::int32_t{0});
  fsubview.cols = std::max(jjc, std::int32_t{0});
  fsubview.v.assign(static_cast<std::size_t>(fsubview.rows) * static_cast<std::size_t>(fsubview.cols), 0);

  textio::reader rd(subview_file);
  std::vector<std::int32_t> values;
  while (!rd.at_end()) {
    std::int32_t p = 0, n = 0;
    rd.read() >> p >> n;
    if (p < 1 || p > jjc)
      subview_stop(rd, "polygon " + std::to_string(p) + " outside 1.." + std::to_string(jjc));
    // The count may not exceed the table rows or 3000.
    if (n < 0 || n > 3000 || n > nmaxnumleaf)
      subview_stop(rd, "sub-leaf count " + std::to_string(n) + " outside 0.." +
                           std::to_string(std::min<std::int32_t>(3000, nmaxnumleaf)));
    values.assign(static_cast<std::size_t>(n), 0);
    // A count of zero still uses up a value record; if the file ends first, the reader reports a
    // failure.
    if (n == 0) {
      if (rd.at_end()) rd.failure("value record missing");
      rd.skip_record();
    } else {
      rd.read() >> std::span<std::int32_t>(values);
    }
    for (std::int32_t m = 1; m <= n; ++m) {
      const std::int32_t v = values[static_cast<std::size_t>(m - 1)];
      // Each value must fit a signed byte.
      if (v < -128 || v > 127) subview_stop(rd, "value " + std::to_string(v) + " outside -128..127");
      // A later entry for the same polygon overwrites only its first n rows.
      fsubview(m, p) = static_cast<std::int8_t>(v);
    }
  }
}

// Like hist5new, but for every polygon, with leaves placed at random instead of listed. elem holds
// each view pixel's leaf number.
void hist5(state::sharedef& s, std::int32_t jjc, const picture_pair& pics,
           const std::vector<std::uint8_t>& elem, const view_sun_frame& f) {
  const std::int32_t n = jjc;
  std::fill_n(s.irea.begin() + 1, 2 * static_cast<std::size_t>(n), 0);
  std::fill_n(s.irea2.begin() + 1, 2 * static_cast<std::size_t>(n), 0);

  // per polygon: row 1 its own plane, rows 2..count + 1 its placed sub-leaves
  constexpr std::int32_t max_leaves = 255;  // the element image holds one byte
  std::vector<pixel_map> maps(static_cast<std::size_t>(n) + 1);
  std::vector<std::int32_t> leaves(static_cast<std::size_t>(n) + 1, 0);
  for (std::int32_t k = 1; k <= n; ++k) {
    // A polygon with fewer than three corners keeps an unallocated map, and all its pixels count
    // as shaded (see the px0 test below).
    const std::int32_t nl = std::min(s.nlist[s.ind[k]], std::int32_t{4});
    if (nl < 3) continue;
    const element_shape own = polygon_shape(s, k, nl);
    const float lai = s.plai[k];
    std::int32_t count = 0;
    const float size = s.plsize[k] / 100.0f;  // leaf size, m
    if (lai > 0.1f && lai <= 0.9f && size > 0.0f) {
      // Worked example: lai 0.5, psize 2 and a 0.1 m leaf give 0.5 * 2 / 0.01 = 100 leaves. A
      // result below 1 still places one leaf.
      const float want = lai * s.psize[k] / (size * size);
      count =
          want >= static_cast<float>(max_leaves) ? max_leaves : std::max(1, static_cast<std::int32_t>(want));
    }
    pixel_map& mk = maps[static_cast<std::size_t>(k)];
    // Row 1 maps the polygon's own plane; rows 2..count + 1 map its leaves.
    mk.allocate(count + 1, 1);
    map_element(mk, 1, own, s.xvw, f);
    if (count == 0) continue;
    leaves[static_cast<std::size_t>(k)] = count;

    // bounding box shrunk by a quarter leaf width, base height of the layer
    point3 lo = own.p[0], hi = own.p[0];
    float zbase = 0.0f;
    for (std::int32_t l = 0; l < nl; ++l) {
      for (std::size_t c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], own.p[static_cast<std::size_t>(l)][c]);
        hi[c] = std::max(hi[c], own.p[static_cast<std::size_t>(l)][c]);
      }
      zbase += own.p[static_cast<std::size_t>(l)][2];
    }
    zbase /= static_cast<float>(nl);
    // Leaf centres are kept a quarter of a leaf width inside the bounding box on each side.
    const float q = 0.25f * size;
    // s.fsign selects one of 40 rows of the leaf angle table.
    const std::int32_t cat = std::clamp<std::int32_t>(s.fsign[k], 1, 40);
    float total = 0.0f;
    for (std::int32_t i = 1; i <= 18; ++i) total += s.plad[cat][i];
    // Reseeding with k + 100000 makes polygon k's leaf draws depend only on k, not on the polygons
    // handled before it.
    rng::ranf(s.generator, k + 100000);  // reseeding; its number is discarded
    for (std::int32_t j = 1; j <= count; ++j) {
      const float x = lo[0] + q + (hi[0] - lo[0] - 2.0f * q) * rng::ranf(s.generator);
      const float y = lo[1] + q + (hi[1] - lo[1] - 2.0f * q) * rng::ranf(s.generator);
      const float z = zbase + s.ph[k] * rng::ranf(s.generator);
      // inclination class from the cumulative leaf angle table
      const float pick = total * rng::ranf(s.generator);
      std::int32_t cls = 18;
      float cum = 0.0f;
      for (std::int32_t i = 1; i <= 18; ++i) {
        cum += s.plad[cat][i];
        if (pick < cum) {
          cls = i;
          break;
        }
      }
      // Class 1 gives an inclination of 87 degrees and class 18 gives 2 degrees.
      const float incl = math::rad(static_cast<float>(92 - 5 * cls));
      const float azim = 2.0f * math::pi * rng::ranf(s.generator);
      element_shape e;
      e.nl = nl;
      e.p = scene_io::element_corners(size, size, incl, azim, point3{x, y, z});
      map_element(mk, j + 1, e, s.xvw, f);
    }
  }

  std::int64_t lit = 0, dark = 0;
  for (std::int32_t jy = 1; jy <= s.mypic; ++jy)
    for (std::int32_t ix0 = 1; ix0 <= s.mxpic; ++ix0) {
      const std::size_t px = state::pixel(s.mxpic, ix0, jy);
      const std::int32_t k = iabs(pics.pic[px]);
      if (k < 1 || k > n) continue;
      const pixel_map& mk = maps[static_cast<std::size_t>(k)];
      std::int32_t row = 1;
      // A pixel beyond the element image, or one whose leaf number is above this polygon's leaf
      // count, uses the plane row 1.
      const std::int32_t code = px < elem.size() ? elem[px] : 0;
      if (code >= 1 && code <= leaves[static_cast<std::size_t>(k)]) row = code + 1;
      std::int32_t ix = 0, iy = 0, same = 0, counted = 0;
      if (!mk.px0.v.empty() && sun_pixel(mk, row, ix0, jy, s.mxpic, s.mypic, ix, iy)) {
        // Here the window is always 3x3 around the mapped pixel, clipped to the picture.
        for (std::int32_t ky = std::max(iy - 1, 1); ky <= std::min(iy + 1, s.mypic); ++ky)
          for (std::int32_t kx = std::max(ix - 1, 1); kx <= std::min(ix + 1, s.mxpic); ++kx) {
            ++counted;
            if (iabs(pics.pic1[state::pixel(s.mxpic, kx, ky)]) == k) ++same;
          }
      }
      // A pixel whose map fails or lands outside the picture has counted = 0 and counts as shaded.
      if (counted > 0 && static_cast<float>(same) > 0.25f * static_cast<float>(counted)) {
        ++s.irea[k];
        ++lit;
      } else {
        ++s.irea2[k];
        ++dark;
      }
    }
  textio::console(textio::list() << "    >>hist5 sunlit, shaded pixels:" << lit << dark);
}

}  // namespace porous
