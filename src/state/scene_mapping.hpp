// The pixel mapping of a run with the scene frame it was derived from. The
// run sequence fills one record after reading the scene; the view-factor,
// reflectance and solar-direct drivers all take that record.
#pragma once

#include <array>

namespace state {

// Pixel mapping of a projection: column x = a u + b, row y = c v + d for
// view-plane coordinates (u, v) in metres (a = c).
struct pixel_map {
  float a = 0.0f;  // column scale, pixels per metre
  float b = 0.0f;  // column offset, pixels
  float c = 0.0f;  // row scale, pixels per metre
  float d = 0.0f;  // row offset, pixels
};

// The mapping in force and the scene frame behind it.
struct scene_mapping {
  pixel_map pix;                        // pixel mapping of the whole scene
  float dx = 0.0f, dy = 0.0f;           // scene extents in x and y (the period of an infinite scene), m
  float delx = 0.0f, dely = 0.0f;       // twice the largest vertex distance from the centre, m
  std::array<float, 4> smin{}, smax{};  // scene box corners as the scene reader found them, m
};

}  // namespace state
