// The uniform generator of the system (state * 69069 + 1 modulo 2^32).

#include "foundation/random.hpp"

namespace rng {

float ranf(uniform& g, std::int32_t seed) {
  if (seed > 0) g.state = static_cast<std::uint32_t>(seed);
  return step(g.state);
}

}  // namespace rng
