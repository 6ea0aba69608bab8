// The sparse horizontal edge shared by the sub-element and the view-factor
// scan conversions: a horizontal edge of three pixels or more is drawn as
// every second pixel, both end pixels left out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/images.hpp"

namespace raster {

// Walks the horizontal edge from column x1 to x2 on picture row yy of a box
// whose rows start at miny1 + 1. Nothing unless the edge covers three pixels
// or more. On the bottom row the walk starts one past the left end, ibottom
// is advanced and the omission state becomes ilomit = 0, iromit = 1; on any
// other row it starts two past the left end and mdify1 is lowered, so the
// row scan ends one row earlier. visit(p, zz) is called for every second
// column up to one before the right end, with the pixel's offset in the
// images and the plane's depth there; returns the number of columns visited.
template <class Visit>
std::int32_t sparse_edge(const scan_images& img, std::int32_t x1, std::int32_t x2, std::int32_t yy,
                         std::int32_t miny1, std::int32_t& mdify1, std::int32_t& ibottom, std::int32_t& ilomit,
                         std::int32_t& iromit, float fa, float fb, float fc, Visit&& visit) {
  const std::int32_t a = x1 < x2 ? x1 : x2;
  const std::int32_t b = x1 < x2 ? x2 : x1;
  if (b - a <= 1) return 0;
  const std::int32_t last = b - 1;
  std::int32_t first;
  if (yy == miny1 + 1) {
    // bottom edge: the row scan starts one row higher
    first = a + 1;
    ++ibottom;
    ilomit = 0;
    iromit = 1;
  } else {
    // top edge: drawn only here, the row scan stops below it
    first = a + 2;
    --mdify1;
  }
  const std::size_t row = img.at(0, yy);
  const float fby = fb * static_cast<float>(yy);
  std::int32_t visited = 0;
  for (std::int32_t i = first; i <= last; i += 2) {
    visit(row + static_cast<std::size_t>(i), (fa * static_cast<float>(i) + fby) + fc);
    ++visited;
  }
  return visited;
}

}  // namespace raster
