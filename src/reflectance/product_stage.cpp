// Product stage of the tiled driver and of the reflectance loops that share it.

#include "reflectance/product_stage.hpp"

#include <string>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "reflectance/directional_products.hpp"

namespace reflectance {

sub_sums make_sub_sums(std::int32_t maxband, std::int32_t nn, std::int32_t maxcat) {
  // Every count is checked before anything is allocated, so an out-of-range value stops the run
  // with no partial tables.
  if (maxband < 0 || maxband > sub_bands)
    fail::stop("optics.in: band count " + std::to_string(maxband) + " is out of range (0 to " +
               std::to_string(sub_bands) + ")");
  if (maxcat < 0 || maxcat > sub_categories)
    fail::stop("optics.in: category count " + std::to_string(maxcat) + " is out of range (0 to " +
               std::to_string(sub_categories) + ")");
  if (nn < 0 || nn > sub_directions)
    fail::stop(std::to_string(nn) + " view directions, the tables hold 0 to " +
               std::to_string(sub_directions));
  sub_sums r;
  r.maxband = maxband;
  r.maxcat = maxcat;
  r.nb = maxband;
  r.nn = nn;
  // The angle tables always hold 2001 entries whatever nn is, while fsum holds only nn + 1.
  r.zenith.assign(sub_directions + 1, 0.0f);
  r.azimuth.assign(sub_directions + 1, 0.0f);
  for (reflectance::refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd})
    t->allocate(maxband, nn, maxcat);
  r.fsum.assign(static_cast<std::size_t>(nn) + 1, 0.0f);
  // The size matches slot(d, c) = d + (nn + 1) c; with nn = 3 and maxcat = 2 there are 12 entries,
  // and slot(1, 2) = 9.
  r.freas.assign(static_cast<std::size_t>(nn + 1) * static_cast<std::size_t>(maxcat + 1), 0.0f);
  r.freau.assign(r.freas.size(), 0.0f);
  return r;
}

void sub_products(state::sharedef& s, sub_sums& r, bool single, product_variant variant) {
  reflectance::product_data d;
  d.viewfile = s.viewfile;
  d.single = single;
  d.nb = r.nb;
  d.nn = r.nn;
  d.zenith = r.zenith;
  d.azimuth = r.azimuth;
  reflectance::bind_tables(d, r);
  d.tsum = r.tsum;
  d.indexmax = r.indexmax;
  d.lone = r.lone;
  reflectance::product_rules rules;
  // The tiled constants and the nadir-first albedo order set this stage's digits apart from the
  // whole-scene writer's.
  rules.k = reflectance::tiled_constants;
  rules.nadir_first = true;
  rules.solar_only = variant == product_variant::gap_objects;
  // The result is ignored, so the release below runs even when the gap-object variant wrote
  // nothing for want of a solar band.
  reflectance::write_products(d, rules);

  // the sun's element codes and the tables of the run are no longer needed
  s.pic_sub_sun = {};
  // The tables are released only after write_products, which reads them through d.
  for (reflectance::refl_table* t : {&r.brflit, &r.brfshd, &r.rlit, &r.rshd, &r.elit, &r.eshd}) *t = {};
  if (variant == product_variant::gap_objects) textio::say("deallocate fsubarea done.");
}

}  // namespace reflectance
