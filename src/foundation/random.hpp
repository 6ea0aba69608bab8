// The uniform generator of the system: state = state * 69069 + 1 modulo 2^32,
// result = (state >> 8) * 2^-24. Each program owns one instance in its shared
// state; independent streams are separate instances.
#pragma once

#include <cstdint>

namespace rng {

struct uniform {
  std::uint32_t state = 1;  // initial state of every program
};

// One draw. A positive seed first sets the state to the seed.
float ranf(uniform& g, std::int32_t seed = 0);

// One draw on a bare stream state (the field-of-view streams keep such states).
inline float step(std::uint32_t& s) {
  s = s * 69069u + 1u;
  return static_cast<float>(s >> 8) * 0x1p-24f;
}

}  // namespace rng
