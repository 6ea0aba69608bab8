// Sunlit fractions of porous objects from one sun picture, "subdarea.dat" and "subdarea0.dat".
// Routines: `hist_for_irad`, `hist2`, `getirea2`, `read_subdarea`, `vdiff`.

#include "porous/sunlit_fractions.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "foundation/file_ops.hpp"
#include "foundation/geometry.hpp"
#include "foundation/inrange.hpp"
#include "foundation/rounding.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/elements.hpp"
#include "porous/gfunction.hpp"
#include "porous/view_to_sun_map.hpp"
#include "state/view_transform.hpp"

namespace porous {

namespace {

// A per-element table (e, p) with one column per porous object that the call
// handles: solid polygons take no room in it.
struct object_table {
  state::real_table t;
  const std::vector<std::int32_t>* col = nullptr;  // [p] column of polygon p, 0 none
  float& operator()(std::int32_t e, std::int32_t p) { return t(e, (*col)[p]); }
};

// Work tables of one hist_for_irad call (n_max rows per object).
struct sunlit_work {
  std::int32_t nmax = 0;                  // nmaxnumleaf of the call
  bool textured = false;                  // disc/cell codes of gap crowns are read per cell
  std::vector<std::int32_t> col;          // [p] work-table column of a handled porous object, else 0
  std::vector<std::int16_t> nnleaf;       // [p] element count n(p)
  std::vector<listing> how;               // [p] how the object was listed
  std::vector<std::uint8_t> above_pixel;  // [p] its elements exceed a pixel both ways (element_terms)
  object_table fupper;                    // (e, p) share of the element's sunlit area credited to side 1
  object_table subcos;                    // (e, p) cosine term of the element toward the sun
  object_table subirea;                   // (e, p) sunlit pixels of the element; cell rows in a textured pass
};

// Painted pixels C of row e of polygon p in the sun projection; rows and
// columns that crsubleaf does not hold, and elements beyond the picture,
// count as nothing painted.
float painted(const state::sharedef& s, std::int32_t e, std::int32_t p) {
  const state::real_table& t = s.crsubleaf;
  if (!t.allocated || e < 1 || e > t.rows || p < 1 || p > t.cols) return 0.0f;
  return std::max(t(e, p), 0.0f);
}

// True when element e of polygon p reached beyond the sun picture, which
// could not draw it.
bool beyond_picture(const state::sharedef& s, std::int32_t e, std::int32_t p) {
  const state::real_table& t = s.crsubleaf;
  return t.allocated && e >= 1 && e <= t.rows && p >= 1 && p <= t.cols && t(e, p) == state::beyond_picture;
}

// Vertex count of polygon p.
std::int32_t corners(const state::sharedef& s, std::int32_t p) { return s.nlist[s.ind[p]]; }

// ---------------------------------------------------------------- element pass

// Room for element rows 1..rows of the terms.
void size_terms(element_terms& t, std::int32_t rows) {
  const auto want = static_cast<std::size_t>(rows) + 1;
  if (t.fupper.size() < want) t.fupper.resize(want, 0.0f);
  if (t.subcos.size() < want) t.subcos.resize(want, 0.0f);
}

// Sub-leaves and trunk faces: u = 0.5 + 0.5 cos(inclination), k = signed
// cosine between the element normal and the sun.
void tilted_elements(element_terms& t, const element_list& list, std::int32_t n, const float* sun) {
  constexpr double half_pi = 3.1415925 / 2.0;
  size_terms(t, n);
  for (std::int32_t e = 1; e <= n; ++e) {
    const double inc = list[e][4];
    const double azi = list[e][5] - half_pi;
    const double nx = std::sin(inc) * std::cos(azi);
    const double ny = std::sin(inc) * std::sin(azi);
    const double nz = std::cos(inc);
    t.fupper[e] = static_cast<float>(0.5 + 0.5 * nz);
    t.subcos[e] = static_cast<float>((nx * sun[0] + ny * sun[1]) + nz * sun[2]);
  }
}

// Soil triangles t = 1..36: corners r and r' of cell q with its apex;
// u = 0.5 + 0.5 n_z, k = |n . sun|.
void soil_triangles(element_terms& terms, const element_list& list, const float* sun) {
  size_terms(terms, 36);
  for (std::int32_t t = 1; t <= 36; ++t) {
    const std::int32_t r = t % 4 == 0 ? 4 : t % 4;
    const std::int32_t q = (t - r) / 4 + 1;
    const std::int32_t r2 = r % 4 + 1;
    const float* c1 = &list[5 * (q - 1) + r][1];
    const float* c2 = &list[5 * (q - 1) + r2][1];
    const float* apex = &list[5 * q][1];
    float e1[3], e2[3], nrm[3];
    vdiff(e1, c2, c1);
    vdiff(e2, apex, c1);
    math::cross(nrm, e1, e2);
    math::anorm(nrm);
    terms.fupper[t] = 0.5f + 0.5f * nrm[2];
    terms.subcos[t] = std::fabs(math::dot(nrm, sun));
  }
}

void element_pass(state::sharedef& s, sunlit_work& w, std::int32_t p, float zen, float azim, const float* sun,
                  element_list& list) {
  const element_terms t = element_sun_terms(s, p, zen, azim, sun, w.nmax, list);
  w.how[p] = t.how;
  w.above_pixel[p] = t.above_pixel ? 1 : 0;
  w.nnleaf[p] = static_cast<std::int16_t>(t.n);
  for (std::size_t e = 1; e < t.subcos.size(); ++e) {
    const auto row = static_cast<std::int32_t>(e);
    w.fupper(row, p) = t.fupper[e];
    w.subcos(row, p) = t.subcos[e];
  }
}

// ---------------------------------------------------------------- pixel pass

void pixel_pass(state::sharedef& s, sunlit_work& w, std::int32_t jjc, const float* sun) {
  // side of each solid polygon turned to the sun
  std::vector<std::uint8_t> lit_side1(static_cast<std::size_t>(jjc) + 1, 0);
  for (std::int32_t p = 1; p <= jjc; ++p) lit_side1[p] = math::dot(s.pnorm[p].data(), sun) > 0.0f ? 1 : 0;
  std::vector<std::int32_t> kind(static_cast<std::size_t>(jjc) + 1, 0);
  for (std::int32_t p = 1; p <= jjc; ++p) kind[p] = state::isporous(s, p);
  const std::int32_t crrows = s.crsubleaf.allocated ? s.crsubleaf.rows : 0;

  for (std::int32_t y = 1; y <= s.mypic; ++y) {
    const std::int32_t* row = s.pic.data() + state::pixel(s.mxpic, 0, y);
    const std::int16_t* sub = s.pic_sub.data() + state::pixel(s.mxpic, 0, y);
    for (std::int32_t x = 1; x <= s.mxpic; ++x) {
      const std::int64_t id = row[x];
      const std::int64_t p64 = id < 0 ? -id : id;
      if (p64 < 1 || p64 > jjc) continue;  // empty pixel or replica id
      const auto p = static_cast<std::int32_t>(p64);
      const std::int32_t code = std::abs(static_cast<std::int32_t>(sub[x]));
      if (kind[p] != 0 && w.col[p] == 0) continue;  // a porous object the call does not handle
      switch (kind[p]) {
        case 0:  // solid polygon
          if (lit_side1[p])
            ++s.irea[p];
          else
            ++s.irea2[p];
          break;
        case 1: {
          const std::int32_t n = w.nnleaf[p];
          if (w.textured && w.how[p] == listing::gap) {
            // disc e, cell column cx and row cy of a clumped gap crown
            const std::int32_t e = code / 100;
            const std::int32_t cx = (code % 100) / 10;
            const std::int32_t cy = code % 10;
            const std::int32_t r = (3 * cx + cy - 4) * n + e;
            if (e >= 1 && e <= n && r >= 1 && r <= 9 * n && r <= crrows) w.subirea(r, p) += 1.0f;
          } else if (code >= 1 && code <= n) {
            w.subirea(code, p) += 1.0f;
          }
          break;
        }
        default:  // rough soil
          if (code >= 1 && code <= 36) w.subirea(code, p) += 1.0f;
          break;
      }
    }
  }
}

// ---------------------------------------------------------------- per-polygon results

// "(<n>(F6.4,1x))"
void write_values(textio::writer& out, const std::vector<float>& v) {
  std::string rec;
  rec.reserve(v.size() * 7);
  for (const float x : v) rec += textio::fmt_f(x, 6, 4) + ' ';
  out.record(rec);
}

void write_header(textio::writer& out, std::int32_t p, std::int32_t n) {
  out.record(textio::list(textio::list::style::counted) << p << n);
}

void porous_results(state::sharedef& s, sunlit_work& w, std::int32_t jjc, std::int32_t p, textio::writer& out,
                    std::vector<float>& values) {
  const std::int32_t n = w.nnleaf[p];
  const bool gap = w.how[p] == listing::gap || w.how[p] == listing::gap_trunk;
  const bool cells = w.textured && w.how[p] == listing::gap;
  float f1 = 0.0f, d1 = 0.0f, f2 = 0.0f, d2 = 0.0f;
  std::int32_t m = 0;
  for (std::int32_t e = 1; e <= n; ++e) {
    const float c = painted(s, e, p);
    if (c < 1.0f) {
      // An element too small for a pixel says nothing and stays out, as does
      // one that reaches beyond the picture (the faces about a trunk's texture
      // disc far off its polygon); one larger than a pixel both ways that
      // paints nothing on the picture stands edge-on to the sun and counts,
      // unlit (else a trunk whose faces line up with the sun would average
      // over its lit faces only).
      if (w.above_pixel[p] && !beyond_picture(s, e, p)) ++m;
      continue;
    }
    if (w.subirea(e, p) > c) w.subirea(e, p) = c;
    if (n == 1 && gap) {
      // one element standing for the whole object: its two cosine terms
      const float r = w.subirea(1, p) / c;
      const float u = w.fupper(1, p);
      f1 += u * r;
      d1 += r * w.subcos(1, p);
      f2 += (1.0f - u) * r;
      d2 += r * w.subcos(2, p);
    } else {
      float r = 0.0f;
      if (cells) {
        float lsum = 0.0f, csum = 0.0f;
        for (std::int32_t q = 1; q <= 9; ++q) {
          const std::int32_t row = (q - 1) * n + e;
          lsum += w.subirea(row, p);
          csum += painted(s, row, p);
        }
        r = lsum / csum;
      } else {
        r = w.subirea(e, p) / c;
      }
      const float u = w.fupper(e, p);
      const float k = w.subcos(e, p);
      if (k > 0.0f) {
        f1 += u * r;
        d1 += u * r * k;
        f2 += (1.0f - u) * r;
        d2 += (1.0f - u) * r * k;
      } else {
        f1 += (1.0f - u) * r;
        d1 += (1.0f - u) * r * std::fabs(k);
        f2 += u * r;
        d2 += u * r * std::fabs(k);
      }
    }
    ++m;
  }

  // record pair: the object mean (0 without counted elements), then the elements
  const float fm = static_cast<float>(m);
  values.clear();
  values.push_back(m > 0 ? (d1 + d2) / fm : 0.0f);
  if (cells && s.ntexture > 0 && n >= 2) {
    const float k1 = std::fabs(w.subcos(1, p));
    for (std::int32_t j = 1; j <= 9 * n; ++j)
      values.push_back(k1 * w.subirea(j, p) / (painted(s, j, p) + 1e-6f));
    write_header(out, p, 9 * n);
  } else {
    for (std::int32_t e = 1; e <= n; ++e)
      values.push_back(std::fabs(w.subcos(e, p)) * w.subirea(e, p) / (painted(s, e, p) + 1e-6f));
    write_header(out, p, n);
  }
  write_values(out, values);

  if (m > 0) {
    const float pint = s.pint[p];
    s.irea[jjc + p] = static_cast<std::int32_t>(pint * f1 / fm);
    s.irea[p] = static_cast<std::int32_t>(pint * d1 / fm);
    s.irea2[jjc + p] = static_cast<std::int32_t>(pint * f2 / fm);
    s.irea2[p] = static_cast<std::int32_t>(pint * d2 / fm);
  }
}

void soil_results(state::sharedef& s, sunlit_work& w, std::int32_t jjc, std::int32_t p, textio::writer& out,
                  std::vector<float>& values) {
  float f = 0.0f, d = 0.0f;
  for (std::int32_t t = 1; t <= 36; ++t) {
    f += w.subirea(t, p);
    d += w.subirea(t, p) * w.subcos(t, p);
  }
  values.clear();
  values.push_back(d / (f + 1e-6f));
  for (std::int32_t t = 1; t <= 36; ++t) values.push_back(w.subcos(t, p));
  write_header(out, p, 36);
  write_values(out, values);
  const auto fi = static_cast<std::int32_t>(f);
  const auto di = static_cast<std::int32_t>(d);
  s.irea[jjc + p] = fi;
  s.irea2[jjc + p] = fi;
  s.irea[p] = di;
  s.irea2[p] = di;
}

}  // namespace

element_terms element_sun_terms(state::sharedef& s, std::int32_t p, float zen, float azim, const float* sun,
                                std::int32_t nmax, element_list& list) {
  element_terms t;
  const std::int32_t kind = state::isporous(s, p);
  const float h = s.ph[p];
  const float leaf = s.plsize[p] / 100.0f;
  const float lai = s.plai[p];
  if (kind == 0 || h <= 0.0f || corners(s, p) < 3 || nmax == 1) return t;

  std::int32_t nl = 0, n = 0;
  float flen = 0.0f, fwd = 0.0f;
  if (kind == 1 && lai < 0.1f) {
    // trunk object
    list_porous_trunk(s, nl, p, flen, fwd, n, list);
    if (s.usegap || s.mustgap) {
      size_terms(t, 2);
      t.fupper[1] = 0.5f;
      t.subcos[1] = 0.5f * std::sin(zen);
      t.subcos[2] = 0.5f * std::sin(zen);
      t.n = 1;
      t.how = listing::gap_trunk;
      return t;
    }
  } else if (kind == 1) {
    // crown or leaf layer
    list_porous_leaf(s, nl, p, flen, fwd, n, list);
    if (((flen > 1.2f * leaf || flen > h) && s.usegap) || s.mustgap) {
      // gap object: one element per texture disc
      list_hetobj_leaf(s, nl, p, flen, fwd, n, list);
      n = std::min<std::int32_t>(n, nmax);
      float up = 0.0f, q1 = 0.0f, q2 = 0.0f;
      g_porous_leaf(s, nl, p, zen, azim, up, q1, q2);
      size_terms(t, std::max<std::int32_t>(n, 2));
      t.subcos[1] = q1;
      t.subcos[2] = q2;
      for (std::int32_t e = 1; e <= n; ++e) {
        t.fupper[e] = up;
        t.subcos[e] = q1 + q2;
      }
      t.n = n;
      t.how = listing::gap;
      return t;
    }
  } else {
    // rough soil: 45 points, 36 triangles
    list_sub_soil(s, nl, p, flen, fwd, n, list);
    t.n = std::min<std::int32_t>(n, nmax);
    t.how = listing::elements;
    if (n >= 45) soil_triangles(t, list, sun);
    return t;
  }
  // elements beyond the rows of the work tables are not recorded
  n = std::min<std::int32_t>(n, nmax);
  tilted_elements(t, list, n, sun);
  t.n = n;
  t.how = listing::elements;
  // each element is drawn as a flen x fwd rectangle
  t.above_pixel = flen * s.scalea > 1.0f && fwd * s.scalea > 1.0f;
  return t;
}

void hist_for_irad(state::sharedef& s, std::int32_t jjc, const float* sun) {
  // set-up: the selected polygon, a textured pass or not
  const auto sel = static_cast<std::int32_t>(state::getdrawpolygon(s));
  sunlit_work w;
  w.nmax = state::get_maxnumleaf(s);
  w.textured = state::ishet(s) != 0 && sel <= 0;
  std::fill(s.irea.begin(), s.irea.begin() + 2 * static_cast<std::ptrdiff_t>(jjc) + 1, 0);
  std::fill(s.irea2.begin(), s.irea2.begin() + 2 * static_cast<std::ptrdiff_t>(jjc) + 1, 0);
  // soil triangles need 36 rows whatever n_max is
  const std::int32_t rows = std::max<std::int32_t>(w.nmax, 36);
  const std::int32_t first = sel > 0 ? sel : 1;
  const std::int32_t last = sel > 0 ? std::min(sel, jjc) : jjc;
  w.col.assign(static_cast<std::size_t>(jjc) + 1, 0);
  std::int32_t objects = 0;
  for (std::int32_t p = first; p <= last; ++p)
    if (state::isporous(s, p) != 0) w.col[p] = ++objects;
  for (object_table* table : {&w.fupper, &w.subcos, &w.subirea}) table->col = &w.col;
  const std::string per_object = " (" + std::to_string(rows) + " elements for each of the " +
                                 std::to_string(objects) + " porous polygons of \"poly.in\")";
  w.fupper.t.allocate(rows, objects, "the element shares" + per_object);
  w.subcos.t.allocate(rows, objects, "the element cosines" + per_object);
  w.subirea.t.allocate(w.textured ? 9 * rows : rows, objects, "the element sunlit pixels" + per_object);
  w.nnleaf.assign(static_cast<std::size_t>(jjc) + 1, 0);
  w.how.assign(static_cast<std::size_t>(jjc) + 1, listing::none);
  w.above_pixel.assign(static_cast<std::size_t>(jjc) + 1, 0);

  const float zen = math::rad(s.theta_sun);
  const float azim = math::rad(s.phi_sun);
  // the sunlit-fraction file, moved into place once complete
  fileops::staged result;
  textio::writer out(result.add(sel > 0 ? "subdarea0.dat" : "subdarea.dat"));

  // element pass
  auto list = std::make_unique<element_list>();
  for (std::int32_t p = first; p <= last; ++p) element_pass(s, w, p, zen, azim, sun, *list);
  textio::say("    >>subcos done for hist_for_irad");

  pixel_pass(s, w, jjc, sun);

  // per-polygon results, record pairs in polygon order
  std::vector<float> values;
  for (std::int32_t p = first; p <= last; ++p) {
    switch (state::isporous(s, p)) {
      case 0:
        s.irea[jjc + p] = s.irea[p];
        s.irea2[jjc + p] = s.irea2[p];
        break;
      case 1:
        porous_results(s, w, jjc, p, out, values);
        break;
      default:
        soil_results(s, w, jjc, p, out, values);
        break;
    }
  }
  out.close();
  result.commit();
}

void read_subdarea(state::real_table& fsubarea, std::int32_t which, std::vector<std::int16_t>& nnleaf,
                   std::int32_t nmaxnumleaf, std::int32_t jjc) {
  const std::string name = which == 0 ? "subdarea0.dat" : "subdarea.dat";
  // a textured solar-direct run writes nine cell values per disc of a crown
  // drawn as points; a record holds at most 2999 values after the mean
  const std::int32_t most = std::min(nmaxnumleaf, 2999);
  const std::int32_t rows = which == 0 ? most : std::max(most, std::min(9 * std::max(nmaxnumleaf, 0), 2999));
  fsubarea.allocate(std::max(rows, nmaxnumleaf), jjc,
                    "the sunlit shares of \"" + name + "\" (" + std::to_string(std::max(rows, nmaxnumleaf)) +
                        " sub-leaves for each of the " + std::to_string(jjc) + " polygons of \"poly.in\")");
  nnleaf.assign(static_cast<std::size_t>(std::max(jjc, 0)) + 1, 0);
  if (!textio::reader::exists(name)) {
    textio::say("WARNING: " + name + " is missing");
    return;
  }
  textio::reader rd(name);
  std::vector<float> values;
  while (!rd.at_end()) {
    std::int32_t p = 0, n = 0;
    {
      auto st = rd.read();  // polygon, element count
      st >> p >> n;
      st.end_layout(2);
    }
    // the record indexes the tables: check it before use
    const std::int32_t nlimit = rows;
    if (p < 1 || p > jjc || n < 0 || n > nlimit)
      fail::stop(name + ": record " + std::to_string(rd.record_no()) + " names polygon " + std::to_string(p) +
                 " with " + std::to_string(n) + " values (polygons 1 to " + std::to_string(jjc) +
                 ", at most " + std::to_string(nlimit) + " values)");
    values.assign(static_cast<std::size_t>(n) + 1, 0.0f);
    {
      auto st = rd.read();  // the object's mean, then each element's value
      st >> std::span<float>(values);
      st.end_layout(n + 1);
    }
    // sunlit shares of the object and its elements, weighted by cosines
    for (const float v : values) inrange::share(inrange::at(rd), v, "a sunlit share");
    nnleaf[p] = static_cast<std::int16_t>(n);
    for (std::int32_t e = 1; e <= n; ++e) fsubarea(e, p) = values[e];
  }
}

float getirea2(const state::sharedef& s, std::int32_t k) { return static_cast<float>(s.irea2[k]); }

void vdiff(float* c, const float* a, const float* b) {
  c[0] = a[0] - b[0];
  c[1] = a[1] - b[1];
  c[2] = a[2] - b[2];
}

void hist2(state::sharedef& s, std::int32_t jjc, float zen, float azim) {
  float xh[3], yh[3], zh[3], xhs[3], yhs[3], zhs[3];
  viewing::view2(zen, azim, xh, yh, zh);
  viewing::view2(math::rad(s.theta_sun), math::rad(s.phi_sun), xhs, yhs, zhs);
  std::fill(s.irea.begin(), s.irea.begin() + 2 * static_cast<std::ptrdiff_t>(jjc) + 1, 0);
  std::fill(s.irea2.begin(), s.irea2.begin() + 2 * static_cast<std::ptrdiff_t>(jjc) + 1, 0);

  // one map per polygon from its first three corners
  pixel_map m;
  m.allocate(1, jjc);
  std::vector<std::uint8_t> mapped(static_cast<std::size_t>(jjc) + 1, 0);
  for (std::int32_t k = 1; k <= jjc; ++k) {
    const std::int32_t nl = corners(s, k);
    if (nl < 3) continue;
    const std::int32_t base = s.ind[k] - nl;
    const float* p[3];
    for (std::int32_t l = 0; l < 3; ++l) p[l] = s.za[s.zpoint[base + l + 1]].data();
    double pt[3][2], vec[3][3];
    for (std::int32_t l = 0; l < 3; ++l) {
      float u = 0.0f, v = 0.0f;
      viewing::look(s.xvw.data(), p[l], xh, yh, u, v);
      pt[l][0] = u;
      pt[l][1] = v;
    }
    dvdiff(vec[0], p[0], s.xvw.data());
    dvdiff(vec[1], p[1], p[0]);
    dvdiff(vec[2], p[2], p[0]);
    if (create_pxpy(k, 1, m, pt, vec, xhs, yhs, s.scalea, s.offa, s.scaleb, s.offb) >= 1e-5f) mapped[k] = 1;
  }

  // every view pixel of a mapped polygon: sunlit when its sun position lies on the polygon
  std::int64_t lit = 0, shaded = 0;
  for (std::int32_t y = 1; y <= s.mypic; ++y) {
    for (std::int32_t x = 1; x <= s.mxpic; ++x) {
      const std::int64_t id = s.pic[state::pixel(s.mxpic, x, y)];
      const std::int64_t k64 = id < 0 ? -id : id;
      if (k64 < 1 || k64 > jjc || !mapped[k64]) continue;
      const auto k = static_cast<std::int32_t>(k64);
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const float xs = m.px0(1, k) + m.px1(1, k) * fx + m.px2(1, k) * fy;
      const float ys = m.py0(1, k) + m.py1(1, k) * fx + m.py2(1, k) * fy;
      bool on_polygon = false;
      // a position beyond the picture finds nothing there
      const bool inside = xs > -2.0f && xs < static_cast<float>(s.mxpic) + 2.0f && ys > -2.0f &&
                          ys < static_cast<float>(s.mypic) + 2.0f;
      const std::int32_t ix = inside ? rnd::nint(xs) : -10;
      const std::int32_t iy = inside ? rnd::nint(ys) : -10;
      for (std::int32_t j = std::max(iy - 1, 1); j <= std::min(iy + 1, s.mypic) && !on_polygon; ++j)
        for (std::int32_t i = std::max(ix - 1, 1); i <= std::min(ix + 1, s.mxpic); ++i) {
          const std::int64_t o = s.pic2[state::pixel(s.mxpic, i, j)];
          if ((o < 0 ? -o : o) == k64) {
            on_polygon = true;
            break;
          }
        }
      if (on_polygon) {
        ++s.irea[k];
        ++lit;
      } else {
        ++s.irea2[k];
        ++shaded;
      }
    }
  }
  textio::console(textio::list() << "    >>hist2 sunlit, shaded pixels:" << lit << shaded);
}

}  // namespace porous
