// State of the table merger: polygon geometry, work arrays, per-facet counts.

#include "merger/merger_state.hpp"

#include <algorithm>
#include <string>

#include "foundation/large_array.hpp"
#include "foundation/textio.hpp"

namespace merger {

namespace {
constexpr std::int32_t large_scene = 50000;        // polygons from which the capacity grows
constexpr std::int64_t small_capacity = 60000000;  // entries below large_scene polygons
constexpr std::int64_t copy_entries = 1 << 28;     // largest copy buffer: 1 GB per transfer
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
  sd.maxp2 = static_cast<std::int32_t>(2 * n);
  const std::string per_polygon = " (" + std::to_string(n) + " polygons of \"poly.in\")";
  const std::string per_entry = " (capacity of " + std::to_string(sd.maxhash) + " entries from the " +
                                std::to_string(n) + " polygons of \"poly.in\")";
  sd.vfnum.allocate(2 * n, "the facet counts" + per_polygon);
  sd.plai.allocate(n, "the leaf area indices" + per_polygon);
  sd.pcenter.allocate(3 * n, "the polygon centres" + per_polygon);
  sd.pnorm.allocate(3 * n, "the polygon normals" + per_polygon);
  // Transfers hand 32-bit byte counts to the table helpers: the copy buffer
  // stays below 2^31 bytes whatever the capacity.
  sd.maxcopy = std::min(sd.maxhash, copy_entries);
  sd.copybuf.allocate(sd.maxcopy, "the copy buffer" + per_entry);
  sd.an.allocate(sd.maxhash, "the merge work array an" + per_entry);
  sd.ja.allocate(sd.maxhash, "the merge work array ja" + per_entry);
  sd.ia.allocate(sd.maxhash, "the merge work array ia" + per_entry);
  sd.marker.allocate(sd.maxhash + 1, "the sort markers" + per_entry);
  // ia, ja and an come zeroed from the allocator and stay untouched until
  // used; the notice that the 64-bit clear gives for each long array is kept
  if (foundation::memset64_plan(sd.maxhash).announce)
    for (int k = 0; k < 3; ++k) textio::console(textio::list() << "Array length is greater than 2GB");
  sd.written = 0;
}

}  // namespace merger
