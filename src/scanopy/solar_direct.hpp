// Solar-direct mode of scanopy: one projection of the prepared scene toward
// the sun, the sunlit counts of every facet, and "darea.dat" with the
// direct-sun factor and lit fraction per facet.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state/scene_mapping.hpp"
#include "state/shared_state.hpp"

namespace scanopy {

// What the run sequence hands to the solar-direct branch.
struct solar_run {
  float zen = 0.0f;            // sun zenith, radians
  float azim = 0.0f;           // sun azimuth, radians
  std::array<float, 3> sun{};  // unit vector toward the sun
  state::scene_mapping map;    // pixel mapping, extents (tiling), scene box
  bool inf = false;            // infinite scene (word "inf")
  std::int32_t npoly = 0;      // polygon count N
  std::int64_t maxhash = 0;    // pair-table capacity
  std::vector<std::string> words;  // the run's words after "scanopy", recorded with its products
};

// The whole branch: sun projection, blocking (tiles of the infinite scene or
// far patches), pictures "s0.raw" and "sub0.raw", sunlit counts and
// "subdarea.dat", "darea.dat"; ends with "  >>Specular part done.". The
// "darea.dat" and "subdarea.dat" of an earlier run are removed before the
// projection, after the last check (that of the far patches' file); the
// run's record in "runwords.dat" (with words given) is written right then, so
// that the record never names a run whose products it does not describe.
void solar_direct(state::sharedef& s, const solar_run& run);

// Direct-sun factor darea and lit fraction xsol of both facets of every
// polygon from irea, irea2 and pint (polygons without pixels get darea 0 and
// keep their xsol). Stops with "invalid dot product" when a polygon's normal
// and the sun give a cosine beyond 1.001.
void direct_sun_factors(state::sharedef& s, std::int32_t npoly, const float* sun);

// Writes "darea.dat" whole: the header, the direct-sun factors computed by
// direct_sun_factors, one record per facet, a closing blank record. A stop
// inside leaves an earlier "darea.dat" as it was.
void write_darea(state::sharedef& s, std::int32_t npoly, float zen, float azim, const float* sun);

}  // namespace scanopy
