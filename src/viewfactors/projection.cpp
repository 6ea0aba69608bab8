// One direction's projection. Routines: `project`, `onedir`, `hist`.

#include "viewfactors/projection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/clock.hpp"
#include "foundation/geometry.hpp"
#include "foundation/rounding.hpp"
#include "foundation/run_end.hpp"
#include "foundation/sorting.hpp"
#include "foundation/textio.hpp"
#include "raster/images.hpp"
#include "raster/pair_table.hpp"
#include "state/view_transform.hpp"
#include "viewfactors/sky_counts.hpp"

namespace viewfactors {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

// Progress lines of a pair-counting projection: one per 10,000 polygons.
constexpr std::int32_t progress_every = 10000;

// Pixel count of a polygon the rasteriser could not draw: its area in
// pixels, area x a^2 x |cos|, rounded; held below 2^31.
std::int32_t area_pixels(float area, float a, float cosine) {
  const float pixels = area * (a * a) * std::fabs(cosine);
  if (!(pixels < 2147483520.0f)) return 2147483520;
  return rnd::nint(pixels);
}

// Largest box of pixels whose rows are fetched ahead: a larger polygon
// reads long runs of each row, which the processor fetches ahead by itself.
constexpr std::int32_t ahead_rows = 96;
constexpr std::int32_t ahead_columns = 256;

// Asks the processor to bring the id and depth pixels that polygon k will
// cover into the cache while the polygon before it is drawn: the pixels of
// a small polygon lie on rows far apart, and each row read in turn would
// otherwise wait for memory. A hint only: nothing drawn depends on it.
void fetch_ahead(const state::sharedef& s, const workspace& ws, const raster::view_dir& view,
                 const pixel_map& map, std::int32_t k) {
  const std::int32_t top = s.ind[k];
  const std::int32_t nl = s.nlist[top];
  if (nl < 3 || nl > 4) return;
  float xlo = 0.0f, xhi = 0.0f, ylo = 0.0f, yhi = 0.0f;
  for (std::int32_t l = 0; l < nl; ++l) {
    float u, v, w;
    viewing::look3(s.xvw.data(), s.za[s.zpoint[top - nl + 1 + l]].data(), view.xh.data(), view.yh.data(),
                   view.zh.data(), u, v, w);
    const float x = map.a * u + map.b;
    const float y = map.c * v + map.d;
    xlo = l == 0 ? x : std::min(xlo, x);
    xhi = l == 0 ? x : std::max(xhi, x);
    ylo = l == 0 ? y : std::min(ylo, y);
    yhi = l == 0 ? y : std::max(yhi, y);
  }
  // the box, one pixel wider each way, inside the image
  if (!(xlo > -1.0f && ylo > -1.0f && xhi < static_cast<float>(s.mxpic) + 1.0f &&
        yhi < static_cast<float>(s.mypic) + 1.0f))
    return;
  const std::int32_t x0 = std::max(static_cast<std::int32_t>(xlo) - 1, 0);
  const std::int32_t x1 = std::min(static_cast<std::int32_t>(xhi) + 1, s.mxpic);
  const std::int32_t y0 = std::max(static_cast<std::int32_t>(ylo) - 1, 0);
  const std::int32_t y1 = std::min(static_cast<std::int32_t>(yhi) + 1, s.mypic);
  if (y1 - y0 >= ahead_rows || x1 - x0 >= ahead_columns) return;
  constexpr std::int32_t line = 64 / sizeof(std::int32_t);  // pixels of one cache line
  const std::int32_t* pic = ws.pic->data();
  const float* depth = s.zbuffer.data();
  for (std::int32_t y = y0; y <= y1; ++y) {
    const std::size_t row = state::pixel(s.mxpic, 0, y);
    for (std::int32_t x = x0; x < x1 + line; x += line) {
      const std::size_t p = row + static_cast<std::size_t>(std::min(x, x1));
      __builtin_prefetch(pic + p, 1);
      __builtin_prefetch(depth + p, 1);
    }
  }
}

}  // namespace

void depth_order(const state::sharedef& s, workspace& ws, std::int32_t jjc, const state::point3& sun) {
  for (std::int32_t i = 1; i <= jjc; ++i) {
    const std::int32_t last = s.ind[i];
    const std::int32_t nl = s.nlist[last];
    state::point3 centre{0.0f, 0.0f, 0.0f};
    for (std::int32_t slot = last - nl + 1; slot <= last; ++slot) {
      const state::point3& p = s.za[s.zpoint[slot]];
      centre[0] += p[0];
      centre[1] += p[1];
      centre[2] += p[2];
    }
    const float fnl = static_cast<float>(nl);
    const state::point3 rel{centre[0] / fnl - s.xvw[0], centre[1] / fnl - s.xvw[1],
                            centre[2] / fnl - s.xvw[2]};
    ws.keys[i] = math::dot(rel.data(), sun.data());
    ws.order[i] = i;
  }
  if (jjc >= 1) sorting::qsortf(ws.order.data() + 1, ws.keys.data() + 1, 0, jjc - 1);
}

workspace shared_workspace(state::sharedef& s, state::int_array& pic3) {
  workspace ws;
  ws.pic = &pic3;
  ws.keys = s.aa;
  ws.order = s.indx;
  ws.irea = s.irea;
  ws.irea2 = s.irea2;
  ws.pint = s.pint;
  return ws;
}

state::point3 direction_vector(float zen, float azim) {
  return {std::sin(zen) * std::cos(azim), std::sin(zen) * std::sin(azim), std::cos(zen)};
}

void project(state::sharedef& s, workspace& ws, float zen, float azim, const state::point3& sun,
             const pixel_map& map, std::int32_t jjc, const project_mode& mode, const pair_counter& pairs,
             raster::view_dir& view) {
  const std::int32_t polytodraw = static_cast<std::int32_t>(state::getdrawpolygon(s));
  if (map.a != map.c) fail::stop("a not = c");
  if (polytodraw > jjc)
    fail::stop("polygon to draw " + std::to_string(polytodraw) + " beyond the scene's " +
               std::to_string(jjc));

  // the edge work image's pass, with markers no earlier pass used
  const raster::pad_pass pass(s, ws.ibase);
  view = raster::make_view(zen, azim);
  const std::string when = clk::date24();

  if (mode.sortpol && polytodraw == 0) depth_order(s, ws, jjc, sun);

  // drawing positions kq: 1..N, N..1 reversed, or the single polygon
  const std::int32_t count = polytodraw > 0 ? 1 : jjc;
  const std::int32_t first = mode.reverse ? jjc : 1;
  for (std::int32_t q = 0; q < count; ++q) {
    const std::int32_t kq = mode.reverse ? first - q : first + q;
    const std::int32_t k = polytodraw > 0 ? polytodraw : ws.order[kq];
    if (q + 1 < count) fetch_ahead(s, ws, view, map, ws.order[mode.reverse ? kq - 1 : kq + 1]);
    const std::int32_t top = s.ind[k];
    const std::int32_t nl = s.nlist[top];
    if (nl > 4) fail::stop("nl>4");
    if (nl >= 3) {
      // corners in the view basis: pixel position and depth
      raster::projected_polygon poly{.nl = nl, .index = top - nl};  // vertex slots index + 1 .. index + nl
      for (std::int32_t l = 0; l < nl; ++l) {
        const std::int32_t rep = s.zpoint[poly.index + 1 + l];
        float u, v, w;
        viewing::look3(s.xvw.data(), s.za[rep].data(), view.xh.data(), view.yh.data(), view.zh.data(), u, v,
                       w);
        poly.xp[l] = map.a * u + map.b;
        poly.yp[l] = map.c * v + map.d;
        poly.zp[l] = w;
        poly.vcount[l] = s.vertexcount[rep];
      }
      // signed id: the side turned toward the direction
      const float cosine = math::dot(s.pnorm[k].data(), sun.data());
      poly.ics = cosine < 0.0f ? -k : k;
      if (mode.reverse) poly.ics = -poly.ics;

      if (mode.viewfac && (kq - first) % progress_every == 1) {
        textio::console(flist() << (kq - first) << " " << when << pairtab::getnhash(s));
        pairtab::setnhash(s);
      }
      const raster::scan_target out{*ws.pic, ws.ibase};
      const raster::scan_result drawn =
          mode.viewfac ? raster::newpf2new(s, view, poly, out, {pairs.maxhash, *pairs.ifull, jjc})
                       : raster::polyf2new(s, view, poly, out);
      std::int32_t jarea = drawn.jarea;
      if (drawn.outside) {
        jarea = area_pixels(s.psize[k], map.a, cosine);
        ws.irea[k] = jarea;
      }
      if (mode.viewfac || mode.drawsol) {
        ws.pint[jjc + k] += static_cast<float>(jarea);
        const float before = ws.pint[k];
        ws.pint[k] += static_cast<float>(jarea);
        if (jarea != 0 && ws.pint[k] == before) fail::stop("pint overflow");
      }
    }
  }

  if (mode.viewfac) {
    const std::int32_t filled = *pairs.ifull;
    textio::console(flist() << "table has " << filled << " elements - "
                            << 100.0f * static_cast<float>(filled) / static_cast<float>(pairs.maxhash)
                            << "% full");
  }
}

void sun_projection(state::sharedef& s, workspace& ws, float zen, float azim, const state::point3& sun,
                    const pixel_map& map, std::int32_t jjc, std::int64_t maxhash, raster::view_dir& view) {
  project_mode mode;
  mode.sortpol = true;
  mode.viewfac = false;
  mode.reverse = false;
  mode.drawsol = true;
  std::int32_t ifull = 0;
  const pair_counter pairs{maxhash, &ifull};
  project(s, ws, zen, azim, sun, map, jjc, mode, pairs, view);
}

void onedir(state::sharedef& s, workspace& ws, float zen, float azim, std::int32_t iac, bool loadb,
            const pixel_map& map, std::int32_t jjc, const pair_counter& pairs, raster::view_dir& view) {
  const state::point3 dir = direction_vector(zen, azim);
  std::fill(ws.pic->begin(), ws.pic->end(), 0);
  std::fill_n(ws.irea.begin() + 1, 2 * static_cast<std::size_t>(jjc), 0);
  project_mode mode;
  mode.viewfac = !loadb && iac > 0;
  project(s, ws, zen, azim, dir, map, jjc, mode, pairs, view);
}

void hist(const state::sharedef& s, workspace& ws, std::int32_t jjc, const state::point3& sun) {
  const std::size_t facets = 2 * static_cast<std::size_t>(jjc);
  std::fill_n(ws.irea.begin() + 1, facets, 0);
  std::fill_n(ws.irea2.begin() + 1, facets, 0);
  // pixels per polygon first; the side they count for is the same for all of them
  for (std::int32_t j = 1; j <= s.mypic; ++j) {
    const std::int32_t* row = ws.pic->data() + state::pixel(s.mxpic, 0, j);
    for (std::int32_t i = 1; i <= s.mxpic; ++i) {
      const std::int32_t k = std::abs(row[i]);
      if (k >= 1 && k <= jjc) ++ws.irea[k];
    }
  }
  for (std::int32_t k = 1; k <= jjc; ++k) {
    if (ws.irea[k] == 0 || facing(s, k, sun) > 0.0f) continue;
    ws.irea2[k] = ws.irea[k];
    ws.irea[k] = 0;
  }
}

}  // namespace viewfactors
