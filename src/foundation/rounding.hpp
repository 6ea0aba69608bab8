// Rounding helpers with the system's conventions, in single precision.
#pragma once

#include <cmath>
#include <cstdint>

namespace rnd {

// Nearest integer as Int, halves away from zero: trunc(x + 0.5) for x >= 0,
// trunc(x - 0.5) below, the addition done in float. A value of magnitude
// 2^23 or more is already whole and is truncated directly (adding 0.5 there
// would round an odd value up to the next even one).
template <class Int>
inline Int nint_to(float x) {
  if (x >= 8388608.0f || x <= -8388608.0f) return static_cast<Int>(x);
  return x >= 0.0f ? static_cast<Int>(x + 0.5f) : static_cast<Int>(x - 0.5f);
}

// Nearest integer, halves away from zero, in 32 bits.
inline std::int32_t nint(float x) { return nint_to<std::int32_t>(x); }
// The same kept in 64 bits, for values beyond the 32-bit range (table offsets).
inline std::int64_t nint64(float x) { return nint_to<std::int64_t>(x); }

// Truncation toward zero, as an integer conversion does.
inline std::int32_t trunc(float x) { return static_cast<std::int32_t>(x); }

}  // namespace rnd
