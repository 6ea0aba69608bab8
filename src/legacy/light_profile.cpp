// Light profile: the direct light reaching ten horizontal levels of the canopy. Routines: `light1`,
// `projpol`, `drag`, `cutpoly`, `cutxmin`, `cutxmax`, `cutymin`, `cutymax`.

#include "legacy/light_profile.hpp"

#include <algorithm>

#include "foundation/rounding.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "legacy/edge_marker_scan.hpp"
#include "raster/images.hpp"

namespace raster {
namespace {

constexpr int levels = 10;

// Whole multiples of period that bring v into 1..period.
std::int64_t shift_into(std::int64_t v, std::int32_t period) {
  if (v >= 1 && v <= period) return 0;
  // floor((v - 1) / period) periods to remove
  const std::int64_t q = v - 1 >= 0 ? (v - 1) / period : -((-(v - 1) + period - 1) / period);
  return -q * period;
}

// Coordinate access by axis: 0 column, 1 row.
std::int32_t& coord(vertex_pix& v, int axis) { return axis == 0 ? v.x : v.y; }
std::int32_t coord(const vertex_pix& v, int axis) { return axis == 0 ? v.x : v.y; }

// Other coordinate of the edge p -> q where its axis coordinate is at,
// measured from end p: p_other - nint((p_axis - at) (p_other - q_other) / (p_axis - q_axis)).
std::int32_t crossing(const vertex_pix& p, const vertex_pix& q, int axis, std::int32_t at) {
  const int other = 1 - axis;
  const float num =
      static_cast<float>(coord(p, axis) - at) * static_cast<float>(coord(p, other) - coord(q, other));
  return coord(p, other) - rnd::nint(num / static_cast<float>(coord(p, axis) - coord(q, axis)));
}

vertex_pix make(int axis, std::int32_t along, std::int32_t other) {
  vertex_pix v;
  coord(v, axis) = along;
  coord(v, 1 - axis) = other;
  return v;
}

// One border cut. inside: the kept side's test; keep_at: the kept crossing
// line; cut_at: the crossing line of the cut-off part before it moves by shift.
template <class Inside>
void border_cut(piece_table& pieces, std::size_t i, int axis, Inside inside, std::int32_t keep_at,
                std::int32_t cut_at, std::int32_t shift) {
  const light_piece& piece = pieces[i];
  const std::size_t n = piece.size();
  light_piece kept, cut;
  for (std::size_t k = 0; k < n; ++k) {
    const vertex_pix& p = piece[(k + n - 1) % n];  // edge from the previous vertex
    const vertex_pix& q = piece[k];
    const bool pin = inside(coord(p, axis)), qin = inside(coord(q, axis));
    if (pin && qin) {
      kept.push_back(q);
    } else if (pin) {  // leaving
      kept.push_back(make(axis, keep_at, crossing(p, q, axis, keep_at)));
      cut.push_back(make(axis, cut_at + shift, crossing(p, q, axis, cut_at)));
      cut.push_back(make(axis, coord(q, axis) + shift, coord(q, 1 - axis)));
    } else if (qin) {  // entering
      cut.push_back(make(axis, cut_at + shift, crossing(q, p, axis, cut_at)));
      kept.push_back(make(axis, keep_at, crossing(q, p, axis, keep_at)));
      kept.push_back(q);
    } else {
      cut.push_back(make(axis, coord(q, axis) + shift, coord(q, 1 - axis)));
    }
  }
  if (cut.empty()) return;
  pieces[i] = std::move(kept);
  pieces.push_back(std::move(cut));
}

}  // namespace

void drag(light_piece& piece, std::int32_t mxpic, std::int32_t mypic) {
  if (piece.empty()) return;
  const std::int64_t dx = shift_into(piece[0].x, mxpic);
  const std::int64_t dy = shift_into(piece[0].y, mypic);
  for (vertex_pix& v : piece) {
    v.x = static_cast<std::int32_t>(v.x + dx);
    v.y = static_cast<std::int32_t>(v.y + dy);
  }
}

void cutxmin(piece_table& pieces, std::size_t i, std::int32_t mxpic, std::int32_t) {
  border_cut(
      pieces, i, 0, [](std::int32_t v) { return v >= 1; }, 1, 0, mxpic);
}

void cutxmax(piece_table& pieces, std::size_t i, std::int32_t mxpic, std::int32_t) {
  border_cut(
      pieces, i, 0, [mxpic](std::int32_t v) { return v <= mxpic; }, mxpic, mxpic + 1, -mxpic);
}

void cutymin(piece_table& pieces, std::size_t i, std::int32_t, std::int32_t mypic) {
  border_cut(
      pieces, i, 1, [](std::int32_t v) { return v >= 1; }, 1, 0, mypic);
}

void cutymax(piece_table& pieces, std::size_t i, std::int32_t, std::int32_t mypic) {
  border_cut(
      pieces, i, 1, [mypic](std::int32_t v) { return v <= mypic; }, mypic, mypic + 1, -mypic);
}

void cutpoly(piece_table& pieces, std::size_t i) {
  light_piece& piece = pieces[i];
  if (piece.size() <= 4) return;
  light_piece rest{piece[0]};
  rest.insert(rest.end(), piece.begin() + 3, piece.end());
  piece.resize(4);
  pieces.push_back(std::move(rest));
}

void projpol(state::sharedef& s, std::int32_t i, const state::point3& sun, float z, const light_mapping& m,
             std::int32_t& ibase) {
  if (sun[2] == 0.0f)
    fail::stop("light profile: the sun lies on the horizon (sun(3) = 0); shadows are undefined");
  if (i % 500 == 0) textio::console(textio::list() << "POLYGON " << i);
  const std::int32_t last = s.ind[static_cast<std::size_t>(i)];
  const std::int32_t nl = s.nlist[static_cast<std::size_t>(last)];
  const std::int32_t base = last - nl;

  // shadow of every vertex on the level, as a pixel
  piece_table pieces(1);
  for (std::int32_t l = 1; l <= nl; ++l) {
    const state::point3& p = s.za[static_cast<std::size_t>(s.zpoint[static_cast<std::size_t>(base + l)])];
    const float dk = (p[2] - z) / sun[2];
    const float x = p[0] - dk * sun[0];
    const float y = p[1] - dk * sun[1];
    pieces[0].push_back({pixel_round(m.a * x + m.b), pixel_round(m.c * y + m.d)});
  }
  drag(pieces[0], s.mxpic, s.mypic);

  // periodic border cuts, pieces appended meanwhile included
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    cutxmin(pieces, k, s.mxpic, s.mypic);
    cutxmax(pieces, k, s.mxpic, s.mypic);
    cutymin(pieces, k, s.mxpic, s.mypic);
    cutymax(pieces, k, s.mxpic, s.mypic);
  }
  // pieces of more than four vertices split
  for (std::size_t k = 0; k < pieces.size(); ++k) cutpoly(pieces, k);

  // the polygon's edge codes for the edges its pieces number
  std::int32_t codes[4] = {};
  for (std::int32_t l = 1; l <= std::min(nl, 4); ++l)
    codes[l - 1] = s.skips[static_cast<std::size_t>(base + l)];
  const scan_images img = images_of(s, s.pic);
  for (const light_piece& piece : pieces) {
    if (piece.empty()) continue;
    pol_t pol{};
    std::copy(piece.begin(), piece.end(), pol.begin());
    std::int32_t jarea = 0;
    pf00(img, pol, static_cast<int>(piece.size()), i, ibase, codes, jarea);
  }
}

void light1(state::sharedef& s, std::int32_t jjc, const state::point3& sun, float zspan,
            const light_mapping& m) {
  using textio::list;
  float skyl = 0.0f, radtot = 0.0f;
  {
    textio::reader in("ref.in");
    in.read().skip_value();
    in.read().skip_value();
    in.read() >> skyl;
    in.read() >> radtot;
  }
  textio::console(list() << "will compute light for " << levels << " levels ..");
  textio::writer out("light.dat");
  const float zstep = zspan / 10.0f;
  const std::int64_t total = std::int64_t{s.mxpic} * s.mypic;
  for (std::int32_t i = 1; i <= levels; ++i) {
    const float z = zspan / 2.0f - static_cast<float>(i - 1) * zstep;
    textio::console(list() << "Computing light at level " << i);
    std::fill(s.pic.begin(), s.pic.end(), 0);
    std::int32_t ibase = 1;
    const raster::pad_pass pass(s, ibase);
    for (std::int32_t j = 1; j <= jjc; ++j)
      if (s.pcenter[static_cast<std::size_t>(j)][2] > z) projpol(s, j, sun, z, m, ibase);

    // uncovered share of the picture
    std::int64_t covered = 0;
    for (std::int32_t y = 1; y <= s.mypic; ++y)
      for (std::int32_t x = 1; x <= s.mxpic; ++x) covered += s.pic[state::pixel(s.mxpic, x, y)] != 0;
    const float specpart = total > 0 ? static_cast<float>(total - covered) / static_cast<float>(total) : 1.0f;
    textio::console(list() << "specpart = " << specpart);
    const float light = ((1.0f - skyl) * specpart + skyl) * radtot;
    const list rec = list() << "z = " << z << ": light = " << light;
    out.record(rec);
    textio::console(rec);
  }
  out.close();
}

}  // namespace raster
