// Parameter records of the rasteriser's polygon entries: the polygon as a
// projection hands it over, what one projection draws into, where a
// pair-counting projection reports its pairs, and what comes back per
// polygon.
//
// The split follows what a direction writes and what every direction reads:
// a scan_target and a pair_counting belong to one running projection (its id
// image, edge marker and fill counter), while the scene, the depth and edge
// work images and the pair table are reached through the state the entry is
// given.
#pragma once

#include <array>
#include <cstdint>

#include "state/shared_state.hpp"

namespace raster {

// One polygon projected along the direction: corners in pixel coordinates
// before rounding, their depths, and where its vertices live.
struct projected_polygon {
  std::array<float, 4> xp{};             // corner columns, pixels (unrounded)
  std::array<float, 4> yp{};             // corner rows, pixels (unrounded)
  std::array<float, 4> zp{};             // corner depths, larger is nearer
  int nl = 0;                            // corner count, 3 or 4
  std::int32_t ics = 0;                  // signed id: the polygon and the side it turns toward the direction
  std::array<std::int32_t, 4> vcount{};  // corners merged into each corner's representative vertex
  std::int32_t index = 0;                // vertex slot base: corner l (1-based) at slot index + l
};

// What one projection draws into: the id image and the edge marker, which
// each scan call advances (the edge work image marks a polygon's edges with
// it, so it must never repeat within a projection).
struct scan_target {
  state::int_array& pic;  // id image drawn into (pic, pic1 or pic2 of the state)
  std::int32_t& ibase;    // edge marker of the projection
};

// Where a pair-counting projection reports: the capacity of the pair table,
// the projection's fill counter (entries created since the last dump) and
// the polygon count N (ids above it are replica ids).
struct pair_counting {
  std::int64_t maxhash = 0;  // capacity of the pair table
  std::int32_t& itest1;      // fill counter of the running projection
  std::int32_t jjc = 0;      // N
};

// What an entry reports for one polygon.
struct scan_result {
  std::int32_t jarea = 0;  // pixel count (hidden pixels included); 0 when nothing was drawn
  bool outside = false;    // the (last) scan found the polygon or element off the picture
  int nl = 0;              // corner count drawn with: a porous polygon's own count replaces the given one
};

}  // namespace raster
