// The edge marker and the id-only rasterisers built on it. Routines: `drlin`, `pf00`,
// `pf01`.

#include "legacy/edge_marker_scan.hpp"

#include <cstdlib>

#include "foundation/textio.hpp"
#include "raster/scan_parts.hpp"

namespace raster {

namespace {

// Marks the edges of the polygon in its box: vertex i to i + 1, then the
// closing edge from vertex 1 to vertex nl; a code-1 edge with -ibase. An
// edge code above 12 is warned about.
void mark_old_edges(const scan_images& img, const pol_t& pol, int nl, const scan_box& b, std::int32_t ibase,
                    const std::int32_t* codes) {
  for (int e = 1; e <= nl; ++e) {
    const vertex_pix& p = e < nl ? pol[e - 1] : pol[0];
    const vertex_pix& q = e < nl ? pol[e] : pol[nl - 1];
    const std::int32_t code = codes ? codes[e - 1] : 0;
    if (code > 12) scan_warning("garbage!");
    drlin(p.x - b.minx1, p.y - b.miny1, code == 1 ? -ibase : ibase, q.x - b.minx1, q.y - b.miny1, img.pad,
          img.npad);
  }
}

// Calls paint(x, y) for the vertex pixels the edge codes claim (2: first
// end, 4: second end; code 1 claims none), edge by edge.
template <class Paint>
void claimed_vertices(const pol_t& pol, int nl, const std::int32_t* codes, Paint&& paint) {
  if (!codes) return;
  for (int e = 1; e <= nl; ++e) {
    const std::int32_t ik = codes[e - 1];
    if (ik == 1) continue;
    const vertex_pix& p = e < nl ? pol[e - 1] : pol[0];
    const vertex_pix& q = e < nl ? pol[e] : pol[nl - 1];
    if ((ik / 2) - 2 * (ik / 4) == 1) paint(p.x, p.y);
    if (ik / 4 == 1) paint(q.x, q.y);
  }
}

}  // namespace

void drlin(std::int32_t x1, std::int32_t y1, std::int32_t marker, std::int32_t x2, std::int32_t y2,
           std::int32_t* pad, std::int32_t npad) {
  auto mark = [&](std::int32_t i, std::int32_t j, std::int32_t v) {
    if (i >= 1 && j >= 1 && i <= npad && j <= npad) pad[state::pad_cell(npad, i, j)] = v;
  };
  const std::int32_t dx = x2 - x1, dy = y2 - y1;
  if (dx == 0) {
    for (std::int32_t j = std::min(y1, y2); j <= std::max(y1, y2); ++j) mark(x1, j, marker);
  } else if (dy == 0) {
    for (std::int32_t i = std::min(x1, x2); i <= std::max(x1, x2); ++i) mark(i, y1, marker);
  } else {
    // integer stepping along the longer axis; the shorter one advances by the slope
    const bool along_x = std::abs(dx) >= std::abs(dy);
    const std::int32_t n = along_x ? std::abs(dx) : std::abs(dy);  // steps along the longer axis
    const std::int32_t m = along_x ? std::abs(dy) : std::abs(dx);
    const std::int32_t su = (along_x ? dx : dy) > 0 ? 1 : -1, sv = (along_x ? dy : dx) > 0 ? 1 : -1;
    std::int32_t u = along_x ? x1 : y1, v = along_x ? y1 : x1, c = n;
    for (std::int32_t k = 0; k <= n; ++k, u += su) {
      if (along_x)
        mark(u, v, marker);
      else
        mark(v, u, marker);
      c -= 2 * m;
      if (c < 0) {
        v += sv;
        c += 2 * n;
      }
    }
  }
  // end marks
  const std::int32_t end = marker < 0 ? marker : -marker;
  mark(x1, y1, end);
  mark(x2, y2, end);
}

void pf00(const scan_images& img, const pol_t& pol, int nl, std::int32_t ics, std::int32_t& ibase,
          const std::int32_t* codes, std::int32_t& jarea) {
  jarea = 0;
  const scan_box b = make_box(pol, nl);
  if (box_outside(b, img)) {
    ++ibase;
    textio::console(textio::list() << jarea);
    return;
  }
  mark_old_edges(img, pol, nl, b, ibase, codes);
  // rows between their outermost marks
  for (std::int32_t j = 1; j <= b.mdify1; ++j) {
    const std::int32_t* row = img.pad_row(j);
    const std::int32_t k1 = left_mark(row, b.mdifx1, ibase);
    if (k1 == 0) continue;
    const std::int32_t k2 = right_mark(row, b.mdifx1, ibase);
    std::int32_t* line = img.pic + img.at(b.minx1 + k1, b.miny1 + j);
    for (std::int32_t k = k1; k <= k2; ++k) *line++ = ics;
    jarea += k2 - k1 + 1;
  }
  claimed_vertices(pol, nl, codes, [&](std::int32_t x, std::int32_t y) { img.pic[img.at(x, y)] = ics; });
  textio::console(textio::list() << jarea);
  ++ibase;
}

void pf01(const scan_images& img, const pol_t& pol, int nl, std::int32_t ics, std::int32_t& ibase,
          const std::int32_t* codes, std::int32_t& jarea, const pair_sink& pairs) {
  const std::int32_t invics = -ics;
  jarea = 0;
  const scan_box b = make_box(pol, nl);
  if (box_outside(b, img)) {
    textio::say("could not draw polygon");
    ++ibase;
    return;
  }
  // a pixel already owned sees the new polygon's reversed side; the polygon takes it
  auto take = [&](std::size_t p) {
    const std::int32_t owner = img.pic[p];
    if (owner != 0) pairs(invics, owner);
    img.pic[p] = ics;
  };
  mark_old_edges(img, pol, nl, b, ibase, codes);
  for (std::int32_t j = 1; j <= b.mdify1; ++j) {
    const std::int32_t* row = img.pad_row(j);
    const std::int32_t k1 = left_mark(row, b.mdifx1, ibase);
    if (k1 == 0) {
      scan_warning("Error 1");
      continue;
    }
    const std::int32_t k2 = right_mark(row, b.mdifx1, ibase);
    if (k2 == 0) {
      scan_warning("Error 2");
      continue;
    }
    const std::size_t p0 = img.at(b.minx1 + k1, b.miny1 + j);
    for (std::int32_t k = 0; k <= k2 - k1; ++k) take(p0 + static_cast<std::size_t>(k));
    jarea += k2 - k1 + 1;
  }
  claimed_vertices(pol, nl, codes, [&](std::int32_t x, std::int32_t y) { take(img.at(x, y)); });
  ++ibase;
}

}  // namespace raster
