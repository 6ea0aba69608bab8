// Pictures of a view-factor run that hold every sub-leaf it draws.

#include "viewfactors/picture_hold.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "porous/elements.hpp"
#include "viewfactors/hemisphere.hpp"

namespace viewfactors {

namespace {

// A sub-leaf that may leave the pictures, with the listing of its crown.
struct far_leaf {
  std::int32_t p = 0;
  std::array<float, 6> row{};
  porous::leaf_listing listed;
};

// The radius (m) about the scene centre xvw within which every point lies
// inside the pictures of s widened by grow pixels on every side, in every
// direction, with a pixel to spare (the pixel mapping's scale and offsets).
double held_radius(const state::sharedef& s, std::int32_t grow) {
  const double g = grow;
  const double offa = static_cast<double>(s.offa) + g, offb = static_cast<double>(s.offb) + g;
  const double mx = s.mxpic + 2.0 * g, my = s.mypic + 2.0 * g;
  // a pixel column x = a u + b is drawn from 1 to below mxpic + 1; one pixel spare
  const double pixels = std::min({offa - 1.0, mx + 1.0 - offa, offb - 1.0, my + 1.0 - offb}) - 1.0;
  const double scale =
      std::max(std::fabs(static_cast<double>(s.scalea)), std::fabs(static_cast<double>(s.scaleb)));
  return pixels > 0.0 && scale > 0.0 ? pixels / scale : 0.0;
}

}  // namespace

picture_growth hold_sub_leaves(state::sharedef& s, std::int32_t npoly, const raster::listed_kinds& kinds,
                               std::int32_t nn, std::int32_t maxdir, std::int32_t widest) {
  // the sub-leaves whose corners reach beyond the sphere that every picture shows whole
  const double inner = held_radius(s, 0);
  std::vector<far_leaf> far;
  {
    auto list = std::make_unique<porous::element_list>();
    for (std::int32_t p = 1; p <= npoly; ++p) {
      porous::leaf_listing listed;
      if (!raster::list_drawn_crown(s, p, kinds, *list, listed)) continue;
      for (std::int32_t j = 1; j <= std::min(listed.num, porous::max_elements); ++j)
        if (!(porous::corner_reach(s, (*list)[j], listed) <= inner)) far.push_back({p, (*list)[j], listed});
    }
  }
  if (far.empty()) return {};

  // the directions of the run, each as its projection sees it
  std::vector<float> zenith(static_cast<std::size_t>(maxdir) + 1),
      azimuth(static_cast<std::size_t>(maxdir) + 1);
  hemi::tile_directions(nn, zenith, azimuth, maxdir);
  std::vector<raster::view_dir> views;
  for (std::int32_t i = 1; i <= nn; ++i) views.push_back(raster::make_view(zenith[i], azimuth[i]));

  // grow until the scan draws each of them in every direction
  picture_growth growth;
  for (;;) {
    std::int32_t most = 0, polygon = 0;
    for (const far_leaf& leaf : far)
      for (const raster::view_dir& view : views) {
        const std::int32_t beyond = raster::element_overshoot(s, view, leaf.row, leaf.listed, growth.pixels);
        if (beyond > most) {
          most = beyond;
          polygon = leaf.p;
        }
      }
    if (most == 0) break;
    if (growth.polygon == 0) growth.polygon = polygon;
    const std::int64_t grown = std::int64_t{growth.pixels} + most;
    if (s.mxpic + 2 * grown > widest || s.mypic + 2 * grown > widest) {
      // what the widest pictures hold, and why the crown that needs most reaches beyond
      const std::int32_t most_growth = std::max((widest - std::max(s.mxpic, s.mypic)) / 2, 0);
      fail::stop(raster::crown_beyond_reach(s, growth.polygon, kinds,
                                            static_cast<float>(held_radius(s, most_growth))));
    }
    growth.pixels = static_cast<std::int32_t>(grown);
  }
  if (growth.pixels > 0)
    textio::say("  >>the pictures grow by " + std::to_string(growth.pixels) + " pixels on every side, to " +
                std::to_string(s.mxpic + 2 * growth.pixels) + " x " +
                std::to_string(s.mypic + 2 * growth.pixels) +
                ", at the same scale, to hold the sub-leaves of polygon " + std::to_string(growth.polygon) +
                " and every other");
  return growth;
}

}  // namespace viewfactors
