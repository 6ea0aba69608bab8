// Rounding helpers with the system's conventions, in single precision.
#pragma once

#include <cmath>
#include <cstdint>

namespace rnd {

// Nearest integer, halves away from zero: trunc(x + 0.5) for x >= 0,
// trunc(x - 0.5) below, the addition done in float. A value of magnitude
// 2^23 or more is already whole and is truncated directly (adding 0.5 there
// would round an odd value up to the next even one).
inline std::int32_t nint(float x) {
  if (x >= 8388608.0f || x <= -8388608.0f) return static_cast<std::int32_t>(x);
  return x >= 0.0f ? static_cast<std::int32_t>(x + 0.5f)
                   : static_cast<std::int32_t>(x - 0.5f);
}

// Truncation toward zero, as an integer conversion does.
inline std::int32_t trunc(float x) { return static_cast<std::int32_t>(x); }

}  // namespace rnd
