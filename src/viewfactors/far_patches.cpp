// Far patches of a partial scene. Routines: `block_far`.

#include "viewfactors/far_patches.hpp"

#include <algorithm>
#include <span>

#include "chain/chain_files.hpp"
#include "foundation/clock.hpp"
#include "foundation/inrange.hpp"
#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "raster/images.hpp"
#include "state/view_transform.hpp"

namespace viewfactors {

namespace {

textio::list flist() { return textio::list(textio::list::style::counted); }

// Margin inside the piece's box in which a corner keeps its polygon out, m.
constexpr float band_margin = 5.0f;

// True when v lies strictly inside (lo + margin, hi - margin).
bool in_band(float v, float lo, float hi) { return v > lo + band_margin && v < hi - band_margin; }

// Records 1 to 3 of the whole-scene file: the polygon count.
std::int32_t read_far_head(textio::reader& rd) {
  float dx = 0.0f, dy = 0.0f;
  std::int32_t n = 0;
  rd.read() >> dx;
  rd.read() >> dy;
  rd.read() >> n;
  return n;
}

// Polygon k of the whole-scene file: its corners (the vertex count returned),
// checked where they enter.
std::int32_t read_far_polygon(textio::reader& rd, std::int32_t k,
                              std::array<std::array<float, 3>, 4>& corners) {
  // header: nl, ivis, six optical values, the six porous attributes; only nl is used
  std::int32_t nl = 0, ivis = 0, ilad = 0;
  std::array<float, 6> optics{};
  std::array<float, 4> porous{};
  float plai = 0.0f;
  rd.read() >> nl >> ivis >> std::span<float>(optics) >> plai >> ilad >> std::span<float>(porous);
  if (nl < 1 || nl > 4)
    fail::stop(whole_scene_file + ": polygon " + std::to_string(k) + " has " + std::to_string(nl) +
               " vertices (3 or 4 expected)");
  for (std::int32_t l = 0; l < nl; ++l) {
    std::array<float, 3>& p = corners[static_cast<std::size_t>(l)];
    rd.read() >> std::span<float>(p);
    for (const float c : p) inrange::finite(inrange::at(rd), c, "a vertex coordinate");
  }
  return nl;
}

}  // namespace

void check_far_patches() {
  if (!partial_scene_run()) return;
  textio::reader rd(whole_scene_file);
  const std::int32_t n = read_far_head(rd);
  std::array<std::array<float, 3>, 4> corners{};
  for (std::int32_t k = 1; k <= n; ++k) read_far_polygon(rd, k, corners);
}

std::int32_t spare_slot_base(const state::sharedef& s) {
  const auto slots = static_cast<std::int32_t>(s.skips.size());
  for (std::int32_t k = slots - spare_edge_slots; k < slots; ++k) {
    if (k < 1 || s.skips[k] != 0) fail::stop("scanopy: no spare edge-code slots for the far patches");
  }
  return slots - spare_edge_slots - 1;
}

bool partial_scene_run() { return chain::partial_scene_dir(); }

void block_far(state::sharedef& s, workspace& ws, float zen, float azim, const pixel_map& map,
               const std::array<float, 4>& smin, const std::array<float, 4>& smax) {
  if (!partial_scene_run()) return;
  const raster::pad_pass pass(s, ws.ibase);
  const raster::view_dir view = raster::make_view(zen, azim);
  textio::console(flist() << "    >>" << clk::date24());

  textio::reader rd(whole_scene_file);
  const std::int32_t n = read_far_head(rd);
  textio::console(flist() << "    >>block_far from " << n << "patches");

  // a far patch has no slots of its own: it takes the spare slots after the
  // scene's (plain edges) and no merged corners
  const std::int32_t spare = spare_slot_base(s);
  static constexpr std::array<std::int32_t, 4> single_corners{1, 1, 1, 1};
  const float xmax = static_cast<float>(s.mxpic) - 1.0f;
  const float ymax = static_cast<float>(s.mypic) - 1.0f;
  std::array<std::array<float, 3>, 4> corners{};
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t nl = read_far_polygon(rd, k, corners);
    raster::projected_polygon poly{.nl = nl, .ics = 0, .vcount = single_corners, .index = spare};
    bool far = true;
    for (std::int32_t l = 0; l < nl; ++l) {
      const std::array<float, 3>& p = corners[static_cast<std::size_t>(l)];
      float u, v, w;
      viewing::look3(s.xvw.data(), p.data(), view.xh.data(), view.yh.data(), view.zh.data(), u, v, w);
      // behind the scene centre, or inside the piece's x or y band: not a far patch
      if (w < 0.0f || in_band(p[0], smin[0], smax[0]) || in_band(p[1], smin[1], smax[1])) far = false;
      poly.xp[l] = std::min(std::max(u * map.a + map.b, 1.0f), xmax);
      poly.yp[l] = std::min(std::max(v * map.c + map.d, 1.0f), ymax);
      poly.zp[l] = w;
    }
    if (!far) continue;
    raster::polyf2new(s, view, poly, {*ws.pic, ws.ibase});
  }
  textio::console(flist() << "    >>block_far done with " << (ws.ibase - pass.first()) << "far patches");
}

}  // namespace viewfactors
