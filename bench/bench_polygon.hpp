// A projected polygon as the benchmarks hand it to the scan converters.
#pragma once

#include <array>
#include <cstdint>

#include "raster/images.hpp"

namespace bench {

struct polygon {
  raster::pol_t pol{};        // rounded vertex pixels
  std::array<float, 4> zp{};  // vertex depths
  int nl = 3;                 // vertex count
  std::int32_t ics = 0;       // signed polygon id
  std::int32_t area = 0;      // expected pixel area
};

}  // namespace bench
