#include "merger/sharedef.hpp"

#include <algorithm>

#include "foundation/sharedef.hpp"
#include "foundation/textio.hpp"

namespace merger {

namespace {
constexpr std::int32_t large_scene = 50000;          // polygons from which the capacity grows
constexpr std::int64_t small_capacity = 60000000;    // entries below large_scene polygons
constexpr std::int64_t copy_entries = 1 << 28;       // largest copy buffer: 1 GB per transfer
}  // namespace

std::int64_t capacity(std::int32_t n) {
  if (n < large_scene) return small_capacity;
  // (4000 + 0.001 n) n in this order, single precision: 150,000 gives 622,499,968
  float t = 0.001f * static_cast<float>(n);
  t = 4000.0f + t;
  t = t * static_cast<float>(n);
  return static_cast<std::int64_t>(t);
}

void allocate(sharedef& sd) {
  const std::int64_t n = sd.maxpoly;
  sd.maxp2 = 2 * sd.maxpoly;
  sd.vfnum.assign(static_cast<std::size_t>(2 * n), 0);
  sd.plai.assign(static_cast<std::size_t>(n), 0.0f);
  sd.pcenter.assign(static_cast<std::size_t>(3 * n), 0.0f);
  sd.pnorm.assign(static_cast<std::size_t>(3 * n), 0.0f);
  // Transfers hand 32-bit byte counts to the table helpers: the copy buffer
  // stays below 2^31 bytes whatever the capacity.
  sd.maxcopy = std::min(sd.maxhash, copy_entries);
  sd.copybuf.allocate(sd.maxcopy);
  sd.an.allocate(sd.maxhash);
  sd.ja.allocate(sd.maxhash);
  sd.ia.allocate(sd.maxhash);
  sd.marker.allocate(sd.maxhash + 1);
  // ia, ja and an come zeroed from the allocator and stay untouched until
  // used; the notice that the 64-bit clear gives for each long array is kept
  if (state::memset64_plan(sd.maxhash).announce)
    for (int k = 0; k < 3; ++k) textio::console(textio::list() << "Array length is greater than 2GB");
  sd.written = 0;
}

}  // namespace merger
