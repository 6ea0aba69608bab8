// Sub-leaf classification of view pixels against the sun picture, and "subview.dat". Routines:
// `hist5`, `hist5new`, `read_subview`.

#include "porous/subleaf_classify.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/geometry.hpp"
#include "foundation/random.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/derived_scene_io.hpp"
#include "porous/elements.hpp"
#include "porous/sunlit_fractions.hpp"
#include "porous/view_to_sun_map.hpp"
#include "state/view_transform.hpp"

namespace porous {

namespace {

using state::point3;

// Corners of one element, as many as the polygon has (3 or 4).
struct element_shape {
  std::array<point3, 4> p{};
  std::int32_t nl = 0;
};

// Builds the view-to-sun map of an element from its corners into row `row`,
// column `col` of m, trying the triples (t, t + 1, t + 2) in turn until one
// is not degenerate; at most nl tries. An element whose every try fails
// keeps the zero map.
void map_element(pixel_map& m, std::int32_t row, std::int32_t col, const element_shape& e,
                 const state::point3& xvw, const view_sun_frame& f) {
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
    dvdiff(vec[0], c[0], xvw.data());
    dvdiff(vec[1], c[1], c[0]);
    dvdiff(vec[2], c[2], c[0]);
    if (create_pxpy(col, row, m, pt, vec, f.xhs, f.yhs, f.a, f.b, f.c, f.d) >= 1e-5f) return;
  }
}

// The polygon's own corners.
element_shape polygon_shape(const state::sharedef& s, std::int32_t k, std::int32_t nl) {
  element_shape e;
  e.nl = nl;
  const std::int32_t base = s.ind[k] - nl;
  for (std::int32_t l = 1; l <= nl && l <= 4; ++l)
    e.p[static_cast<std::size_t>(l - 1)] = s.za[s.zpoint[base + l]];
  return e;
}

// Listed rectangle j (sub-leaf or trunk face): the flen x fwd rectangle
// turned by its angles, at its centre; the first nl corners count.
element_shape rect_shape(const element_list& list, std::int32_t j, float flen, float fwd, std::int32_t nl) {
  const auto& w = list[static_cast<std::size_t>(j)];
  element_shape e;
  e.nl = std::min(nl, std::int32_t{4});
  e.p = scene_io::element_corners(flen, fwd, w[4], w[5], point3{w[1], w[2], w[3]});
  return e;
}

// Soil triangle j of a rough-soil list: corner r, corner r' and the apex of
// cell q; a fourth corner repeats the first.
element_shape soil_shape(const element_list& list, std::int32_t j, std::int32_t nl) {
  std::int32_t rr = j % 4;
  if (rr == 0) rr = 4;
  const std::int32_t q = (j - rr) / 4 + 1;
  std::int32_t r2 = rr + 1;
  if (r2 > 4) r2 = 1;
  const auto row = [&](std::int32_t i) {
    const auto& w = list[static_cast<std::size_t>(i)];
    return point3{w[1], w[2], w[3]};
  };
  element_shape e;
  e.nl = std::min(nl, std::int32_t{4});
  e.p[0] = row(5 * q - 5 + rr);
  e.p[1] = row(5 * q - 5 + r2);
  e.p[2] = row(5 * q);
  e.p[3] = e.p[0];
  return e;
}

// Sun-picture position of view pixel (i, j) through the map at (row, col),
// rounded: truncated, plus 1 above a half. False when it falls outside the
// picture (a zero map gives (0, 0)).
bool sun_pixel(const pixel_map& m, std::int32_t row, std::int32_t col, std::int32_t i, std::int32_t j,
               std::int32_t mxpic, std::int32_t mypic, std::int32_t& ix, std::int32_t& iy) {
  const float fi = static_cast<float>(i), fj = static_cast<float>(j);
  const float x = (m.px0(row, col) + fi * m.px1(row, col)) + fj * m.px2(row, col);
  const float y = (m.py0(row, col) + fi * m.py1(row, col)) + fj * m.py2(row, col);
  // beyond the picture whatever the rounding (and never an integer overflow)
  if (!(x > -2.0f && y > -2.0f && x < static_cast<float>(mxpic) + 2.0f &&
        y < static_cast<float>(mypic) + 2.0f))
    return false;
  ix = static_cast<std::int32_t>(x);
  if (x - static_cast<float>(ix) > 0.5f) ++ix;
  iy = static_cast<std::int32_t>(y);
  if (y - static_cast<float>(iy) > 0.5f) ++iy;
  return ix >= 1 && iy >= 1 && ix <= mxpic && iy <= mypic;
}

std::int32_t iabs(std::int32_t v) { return v < 0 ? -v : v; }

// What the sun picture says of one view pixel.
struct verdict {
  bool lit = false;
  std::int32_t same = 0;      // neighbourhood pixels of the element with the view code's sign
  std::int32_t opposite = 0;  // those with the other sign
};

// One view pixel: px its index, (i, j) its column and row, k its polygon,
// code its element (1 for a polygon drawn as itself, coded false), carried
// into the sun picture through the map at (row, col). Sunlit on a direct
// hit (the same polygon, and element code magnitude when coded), else when
// more than share of the neighbourhood pixels inside the picture hold the
// element with the view code's sign.
verdict judge(const picture_pair& pics, const pixel_map& m, std::int32_t row, std::int32_t col,
              std::size_t px, std::int32_t i, std::int32_t j, std::int32_t k, bool coded, std::int32_t code,
              float share, std::int32_t mxpic, std::int32_t mypic) {
  verdict v;
  std::int32_t ix = 0, iy = 0;
  if (!sun_pixel(m, row, col, i, j, mxpic, mypic, ix, iy)) return v;
  const std::size_t sp = state::pixel(mxpic, ix, iy);
  if (iabs(pics.pic1[sp]) == k && (!coded || iabs(pics.pic1sub[sp]) == code)) {
    v.lit = true;  // direct hit: side 1 whatever the signs
    return v;
  }
  // neighbourhood of the mapped position, inside the picture
  const std::size_t at = m.at(row, col);
  const std::int32_t hx = m.xsp[at], hy = m.ysp[at];
  const std::int16_t own = pics.picsub[px];
  std::int32_t counted = 0;
  for (std::int32_t ky = std::max(iy - hy, 1); ky <= std::min(iy + hy, mypic); ++ky)
    for (std::int32_t kx = std::max(ix - hx, 1); kx <= std::min(ix + hx, mxpic); ++kx) {
      ++counted;
      const std::size_t q = state::pixel(mxpic, kx, ky);
      if (iabs(pics.pic1[q]) != k) continue;
      const std::int16_t s4 = pics.pic1sub[q];
      if (coded && own == s4)
        ++v.same;
      else if (coded && iabs(s4) == code)
        ++v.opposite;
      else if (!coded)
        ++v.same;
    }
  v.lit = static_cast<float>(v.same) > share * static_cast<float>(counted);
  return v;
}

// Neighbourhood share that makes a pixel sunlit: 0.15 for a polygon of one
// listed element, else 0.25.
float lit_share(std::int32_t listed) { return listed == 1 ? 0.15f : 0.25f; }

// Counts one pixel of polygon k: sunlit on side 2 when the neighbourhood
// held more of the other face, else on side 1; or shaded.
void count_pixel(state::sharedef& s, std::int32_t n, std::int32_t k, const verdict& v, hist5_counts& r) {
  if (v.lit) {
    if (v.same < v.opposite)
      ++s.irea[n + k];
    else
      ++s.irea[k];
    ++r.sunlit;
  } else {
    ++s.irea2[k];
    ++r.shaded;
  }
}

// The largest neighbourhood half-widths so far, with those of the map at (row, col).
void note_steps(const pixel_map& m, std::int32_t row, std::int32_t col, hist5_counts& r) {
  const std::size_t at = m.at(row, col);
  r.xspmax = std::max(r.xspmax, m.xsp[at]);
  r.yspmax = std::max(r.yspmax, m.ysp[at]);
}

// The eight summary lines; with no pixel at all the percentage is 0/0.
void print_summary(const hist5_counts& r) {
  const float pct = 100.0f * static_cast<float>(r.sunlit) / static_cast<float>(r.sunlit + r.shaded);
  textio::list row1;
  row1 << "  >>";
  if (std::isnan(pct))
    row1 << " NaN ";  // spaced as a number is
  else
    row1 << pct;
  row1 << "% lit, (" << r.sunlit << ") " << std::int32_t{0} << " skipped";
  textio::console(row1);
  textio::console(textio::list() << "    >>isun  = " << r.sunlit);
  textio::console(textio::list() << "    >>idark = " << r.shaded);
  textio::console(textio::list() << "    >>total = " << r.sunlit + r.shaded);
  textio::console(textio::list() << "    >>xspmax = " << std::int32_t{r.xspmax});
  textio::console(textio::list() << "    >>yspmax = " << std::int32_t{r.yspmax});
  textio::console(textio::list() << "    >>ixzero = " << std::int32_t{0});
  textio::console(textio::list() << "    >>iyzero = " << std::int32_t{0});
}

// Creates "subview.dat" empty when absent; an existing file is not touched
// (a directory of that name stops the run, naming it).
void ensure_subview() {
  if (textio::reader::exists(subview_file)) return;
  std::ofstream out(subview_file, std::ios::binary | std::ios::app);
  if (!out) fail::unchecked({std::string("? cannot create \"") + subview_file + "\""});
}

[[noreturn]] void subview_stop(const textio::reader& rd, const std::string& what) {
  fail::stop(std::string(subview_file) + ", record " + std::to_string(rd.record_no()) + ": " + what);
}

// ---------------------------------------------------------------- the whole scene

// How the view projection drew polygon k, following the rasteriser's
// image-mode dispatch: as itself (plane), as listed elements whose codes
// are their list rows, or as random points (no element to map).
struct drawn_polygon {
  bool coded = false;       // its pixels carry element codes (else the polygon drawn as itself)
  std::int32_t listed = 0;  // elements the lister gave (0 for a polygon drawn as itself)
  std::int32_t mapped = 0;  // codes 1..mapped have a map (1 for a plane with a map)
  std::int32_t slot = -1;   // its element maps in the per-call list, -1 none
};

// Lists the elements of polygon k as the image-mode rasteriser draws them and
// returns their shapes (codes 1..). A crown or trunk drawn as points, or a
// vertical one, gives none; coded tells whether the pixels carry codes.
std::vector<element_shape> drawn_elements(state::sharedef& s, std::int32_t k, bool& coded,
                                          std::int32_t& listed, element_list& list) {
  std::vector<element_shape> shapes;
  const float lai = s.plai[k];
  const std::int32_t nl0 = s.nlist[s.ind[k]];
  coded = false;
  listed = 0;
  // thresholds of the image-mode dispatch: solid at 0 or below, nothing drawn above 0.9 up to 0.99
  if (state::solid_lai(lai) || (lai > 0.9f && lai <= 0.99f)) {
    if (nl0 >= 3) shapes.push_back(polygon_shape(s, k, std::min(nl0, std::int32_t{4})));
    return shapes;
  }
  coded = true;
  std::int32_t nl = nl0, num = 0;
  float flen = 0.0f, fwd = 0.0f;
  if (lai > 0.99f) {
    // rough soil: 36 triangles over the 45 listed points
    list_sub_soil(s, nl, k, flen, fwd, num, list);
    if (num < 5 * 9) return shapes;
    listed = 36;
    for (std::int32_t j = 1; j <= listed; ++j) shapes.push_back(soil_shape(list, j, nl));
    return shapes;
  }
  if (lai < 0.1f) {
    list_porous_trunk(s, nl, k, flen, fwd, num, list);
    if (s.usegap || s.mustgap) return shapes;  // trunk points
  } else {
    list_porous_leaf(s, nl, k, flen, fwd, num, list);
    // crown points: with "gapall", or with "gap" for sub-leaves too large
    if (s.mustgap || (s.usegap && (flen > 1.2f * s.plsize[k] / 100.0f || flen > s.ph[k]))) return shapes;
  }
  listed = std::min(num, max_elements);
  for (std::int32_t j = 1; j <= listed; ++j) shapes.push_back(rect_shape(list, j, flen, fwd, nl));
  return shapes;
}

// Sub-leaf re-split of a textured scene. A porous polygon k (0 < plai < 0.9)
// drawn as random points has no element maps, so its pixels all counted
// shaded above; when "subdarea.dat" lists more than one sub-leaf for it and
// it has pixels in this view, its seen-face pixels t = irea(k) + irea2(k)
// are split anew: irea(k) = trunc(t f), irea2(k) = t - irea(k); irea(N + k)
// stays. A crown drawn as sub-leaves keeps the verdict of its pixels, which
// carries the hot spot. f is the mean sunlit share of the sub-leaves (for a
// crown of texture discs, the disc cells) in the sun picture, each weighted
// by its count in crsubleaf for this view (the points drawn for its row,
// hidden ones included): a value of "subdarea.dat" is the sunlit share times
// the absolute cosine term toward the sun, so the share is the value over
// that term (at most 1; 0 for a term of 0), the term taken from the element
// list as the solar-direct run took it. A polygon whose listed rows have no
// count in this view keeps its counts. Rough soil keeps its counts: its
// values in "subdarea.dat" are the cosines of its triangles, not sunlit
// shares.
void resplit_by_subleaves(state::sharedef& s, std::int32_t n, const std::vector<drawn_polygon>& drawn,
                          float sun_zen, float sun_azim) {
  state::real_table fsubarea;
  std::vector<std::int16_t> nnleaf;
  read_subdarea(fsubarea, 1, nnleaf, state::get_maxnumleaf(s), n);
  const float sun[3] = {std::sin(sun_zen) * std::cos(sun_azim), std::sin(sun_zen) * std::sin(sun_azim),
                        std::cos(sun_zen)};
  const state::real_table& w = s.crsubleaf;
  auto list = std::make_unique<element_list>();
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t rows = nnleaf[static_cast<std::size_t>(k)];
    const std::int32_t t = s.irea[k] + s.irea2[k];
    if (drawn[static_cast<std::size_t>(k)].mapped > 0) continue;  // the pixels had their own verdict
    if (state::isporous(s, k) != 1 || rows <= 1 || t <= 0) continue;
    const element_terms terms =
        element_sun_terms(s, k, sun_zen, sun_azim, sun, state::get_maxnumleaf(s), *list);
    if (terms.how == listing::none) continue;
    double weight = 0.0, lit = 0.0;
    for (std::int32_t m = 1; m <= rows; ++m) {
      if (!w.allocated || m > w.rows || k > w.cols || !(w(m, k) > 0.0f)) continue;
      float c = 0.0f;  // value of the sub-leaf fully sunlit
      if (terms.how != listing::elements)
        c = std::fabs(terms.subcos[1]);
      else if (m <= terms.n)
        c = std::fabs(terms.subcos[static_cast<std::size_t>(m)]);
      else
        continue;  // no such element in this listing
      const float share = c > 0.0f ? std::min(1.0f, fsubarea(m, k) / c) : 0.0f;
      weight += static_cast<double>(w(m, k));
      lit += static_cast<double>(w(m, k)) * static_cast<double>(share);
    }
    if (!(weight > 0.0)) continue;
    const auto f = static_cast<float>(lit / weight);
    s.irea[k] = static_cast<std::int32_t>(static_cast<float>(t) * f);
    s.irea2[k] = t - s.irea[k];
  }
}

}  // namespace

hist5_counts hist5new(state::sharedef& s, std::int32_t jjc, const picture_pair& pics,
                      const view_sun_frame& f) {
  const std::int32_t n = jjc;
  const std::int32_t nleaf = state::get_maxnumleaf(s);
  const auto k0 = static_cast<std::int32_t>(state::getdrawpolygon(s));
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
    std::int32_t limit = cl == 1 ? nleaf : cl == 2 ? 36 : 1;
    std::int32_t nl = s.nlist[s.ind[k0]];
    if (nl >= 3) {
      auto list = std::make_unique<element_list>();
      float flen = 0.0f, fwd = 0.0f;
      std::int32_t num_leaf = 0;
      if (limit > 1) {
        if (lai > 0.1f && lai <= 0.9f) {
          list_porous_leaf(s, nl, k0, flen, fwd, num_leaf, *list);
          nn_k0 = limit = num_leaf;
        } else if (lai > 0.99f) {
          list_sub_soil(s, nl, k0, flen, fwd, num_leaf, *list);
          nn_k0 = limit = 36;
        } else {
          limit = 0;  // a trunk object has no sub-leaves to map
        }
      }
      limit = std::min(limit, std::max(nleaf, std::int32_t{1}));
      mapped = limit;
      m.allocate(std::max(limit, std::int32_t{1}), 1);
      for (std::int32_t j = 1; j <= limit; ++j) {
        element_shape e;
        if (limit == 1)
          e = polygon_shape(s, k0, std::min(nl, std::int32_t{4}));
        else if (lai > 0.99f)
          e = soil_shape(*list, j, nl);
        else
          e = rect_shape(*list, j, flen, fwd, nl);
        map_element(m, j, 1, e, s.xvw, f);
        note_steps(m, j, 1, r);
      }
    }
  }

  // pixel pass
  const std::int32_t mxpic = s.mxpic, mypic = s.mypic;
  const float share = lit_share(nn_k0);
  for (std::int32_t jy = 1; jy <= mypic; ++jy) {
    for (std::int32_t ix0 = 1; ix0 <= mxpic; ++ix0) {
      const std::size_t px = state::pixel(mxpic, ix0, jy);
      const std::int32_t k = iabs(pics.pic[px]);
      if (k < 1 || k > n) continue;
      const std::int32_t cl = state::isporous(s, k);
      std::int32_t e = 1, code = 1;
      if (cl > 0) code = e = iabs(pics.picsub[px]);
      verdict v;
      // only the drawn polygon's elements have maps; any other maps to (0, 0)
      if (e >= 1 && k == k0 && e <= mapped)
        v = judge(pics, m, e, 1, px, ix0, jy, k, cl > 0, code, share, mxpic, mypic);
      count_pixel(s, n, k, v, r);
    }
  }
  print_summary(r);
  return r;
}

hist5_counts hist5new_scene(state::sharedef& s, std::int32_t jjc, const picture_pair& pics,
                            const view_sun_frame& f, float sun_zen, float sun_azim) {
  const std::int32_t n = jjc;
  std::fill_n(s.irea.begin() + 1, 2 * static_cast<std::size_t>(n), 0);
  std::fill_n(s.irea2.begin() + 1, 2 * static_cast<std::size_t>(n), 0);
  ensure_subview();
  const std::int32_t mxpic = s.mxpic, mypic = s.mypic;

  // polygons seen, and the largest element code each shows
  std::vector<std::int32_t> top_code(static_cast<std::size_t>(n) + 1, -1);
  for (std::int32_t jy = 1; jy <= mypic; ++jy)
    for (std::int32_t ix0 = 1; ix0 <= mxpic; ++ix0) {
      const std::size_t px = state::pixel(mxpic, ix0, jy);
      const std::int32_t k = iabs(pics.pic[px]);
      if (k < 1 || k > n) continue;
      std::int32_t& top = top_code[static_cast<std::size_t>(k)];
      top = std::max(top, iabs(pics.picsub[px]));
    }

  // element pass: the maps of the elements seen, polygon by polygon; the
  // polygons drawn as themselves in one table (row 1, column k)
  hist5_counts r;
  std::vector<drawn_polygon> drawn(static_cast<std::size_t>(n) + 1);
  pixel_map planes;
  planes.allocate(1, n);
  std::vector<pixel_map> element_maps;
  auto list = std::make_unique<element_list>();
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t top = top_code[static_cast<std::size_t>(k)];
    if (top < 0) continue;
    drawn_polygon& d = drawn[static_cast<std::size_t>(k)];
    const std::vector<element_shape> shapes = drawn_elements(s, k, d.coded, d.listed, *list);
    if (!d.coded) {
      if (shapes.empty()) continue;
      map_element(planes, 1, k, shapes.front(), s.xvw, f);
      note_steps(planes, 1, k, r);
      d.mapped = 1;
      continue;
    }
    d.mapped = std::min(static_cast<std::int32_t>(shapes.size()), top);
    if (d.mapped < 1) continue;
    d.slot = static_cast<std::int32_t>(element_maps.size());
    pixel_map& m = element_maps.emplace_back();
    m.allocate(d.mapped, 1);
    for (std::int32_t j = 1; j <= d.mapped; ++j) {
      map_element(m, j, 1, shapes[static_cast<std::size_t>(j - 1)], s.xvw, f);
      note_steps(m, j, 1, r);
    }
  }

  // pixel pass
  for (std::int32_t jy = 1; jy <= mypic; ++jy) {
    for (std::int32_t ix0 = 1; ix0 <= mxpic; ++ix0) {
      const std::size_t px = state::pixel(mxpic, ix0, jy);
      const std::int32_t k = iabs(pics.pic[px]);
      if (k < 1 || k > n) continue;
      const drawn_polygon& d = drawn[static_cast<std::size_t>(k)];
      const std::int32_t code = d.coded ? iabs(pics.picsub[px]) : 1;
      verdict v;
      // a code 0, a point number or an element without a map reads no map: shaded
      if (code >= 1 && code <= d.mapped) {
        const float share = lit_share(d.listed);
        if (d.coded)
          v = judge(pics, element_maps[static_cast<std::size_t>(d.slot)], code, 1, px, ix0, jy, k, true, code,
                    share, mxpic, mypic);
        else
          v = judge(pics, planes, 1, k, px, ix0, jy, k, false, 1, share, mxpic, mypic);
      }
      count_pixel(s, n, k, v, r);
    }
  }

  if (s.ntexture > 0) resplit_by_subleaves(s, n, drawn, sun_zen, sun_azim);
  print_summary(r);
  return r;
}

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
    if (n < 0 || n > 3000 || n > nmaxnumleaf)
      subview_stop(rd, "sub-leaf count " + std::to_string(n) + " outside 0.." +
                           std::to_string(std::min<std::int32_t>(3000, nmaxnumleaf)));
    values.assign(static_cast<std::size_t>(n), 0);
    if (n == 0) {
      if (rd.at_end()) rd.failure("value record missing");
      rd.skip_record();
    } else {
      rd.read() >> std::span<std::int32_t>(values);
    }
    for (std::int32_t m = 1; m <= n; ++m) {
      const std::int32_t v = values[static_cast<std::size_t>(m - 1)];
      if (v < -128 || v > 127) subview_stop(rd, "value " + std::to_string(v) + " outside -128..127");
      fsubview(m, p) = static_cast<std::int8_t>(v);
    }
  }
}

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
    const std::int32_t nl = std::min(s.nlist[s.ind[k]], std::int32_t{4});
    if (nl < 3) continue;
    const element_shape own = polygon_shape(s, k, nl);
    const float lai = s.plai[k];
    std::int32_t count = 0;
    const float size = s.plsize[k] / 100.0f;  // leaf size, m
    if (lai > 0.1f && lai <= 0.9f && size > 0.0f) {
      const float want = lai * s.psize[k] / (size * size);
      count =
          want >= static_cast<float>(max_leaves) ? max_leaves : std::max(1, static_cast<std::int32_t>(want));
    }
    pixel_map& mk = maps[static_cast<std::size_t>(k)];
    mk.allocate(count + 1, 1);
    map_element(mk, 1, 1, own, s.xvw, f);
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
    const float q = 0.25f * size;
    const std::int32_t cat = std::clamp<std::int32_t>(s.fsign[k], 1, 40);
    float total = 0.0f;
    for (std::int32_t i = 1; i <= 18; ++i) total += s.plad[cat][i];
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
      const float incl = math::rad(static_cast<float>(92 - 5 * cls));
      const float azim = 2.0f * math::pi * rng::ranf(s.generator);
      element_shape e;
      e.nl = nl;
      e.p = scene_io::element_corners(size, size, incl, azim, point3{x, y, z});
      map_element(mk, j + 1, 1, e, s.xvw, f);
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
      const std::int32_t code = px < elem.size() ? elem[px] : 0;
      if (code >= 1 && code <= leaves[static_cast<std::size_t>(k)]) row = code + 1;
      std::int32_t ix = 0, iy = 0, same = 0, counted = 0;
      if (!mk.px0.v.empty() && sun_pixel(mk, row, 1, ix0, jy, s.mxpic, s.mypic, ix, iy)) {
        for (std::int32_t ky = std::max(iy - 1, 1); ky <= std::min(iy + 1, s.mypic); ++ky)
          for (std::int32_t kx = std::max(ix - 1, 1); kx <= std::min(ix + 1, s.mxpic); ++kx) {
            ++counted;
            if (iabs(pics.pic1[state::pixel(s.mxpic, kx, ky)]) == k) ++same;
          }
      }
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
