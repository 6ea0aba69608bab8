// Sunlit and shaded pixel classifier of the reflectance mode. The surface
// point behind every visible pixel of a view picture is moved to nine nearby
// points, each projected into the sun picture of the same scene; the pixel is
// sunlit when the sun picture shows the same polygon (and, for porous
// objects, the same element) at enough of them.
//
// Jitter points of pixel P: P + (dx, dy, (r - 0.5) / 100) m with dx outer and
// dy inner over -0.005, 0, +0.005, r one draw of the shared generator per
// point. The generator is restarted through rand_lad at every call, so two
// calls on the same pictures draw the same offsets and give the same counts.
//
// Routines: `hist_gap`, `inv_look`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "state/shared_state.hpp"
#include "viewfactors/projection.hpp"

namespace reflectance {

// xpt = xloc + xx xh + yy yh + zz zh, summed in that order: the world point
// whose view-frame coordinates (look3 of xloc, xh, yh, zh) are xx, yy, zz.
void inv_look(const state::point3& xloc, const state::point3& xh, const state::point3& yh,
              const state::point3& zh, float xx, float yy, float zz, state::point3& xpt);

// The two pictures of a classification and their sub-element images, all
// (mxpic + 1) x (mypic + 1) pixels drawn with one pixel mapping.
struct gap_pictures {
  const state::int_array* view = nullptr;                // view id image
  const state::int_array* sun = nullptr;                 // sun id image
  const foundation::large_array<std::int16_t>* view_sub = nullptr;          // view element codes
  const foundation::large_array<std::int16_t>* sun_sub = nullptr;           // sun element codes
};

// View bases of the two pictures (zh toward the viewer, zhs toward the sun).
struct gap_bases {
  state::point3 xh{}, yh{}, zh{};
  state::point3 xhs{}, yhs{}, zhs{};
};

// Classifies the pixels of columns 1..mxpic (outer) and rows 1..mypic (inner)
// of the view picture whose id magnitude k lies in 1..n, with the depth image
// zbuffer of the view projection and the scene centre xvw of s:
//   solid polygon: sunlit with 3 or more hits of 9: irea[k] + 1;
//   porous (isporous > 0): sunlit with 2 or more hits (1 with "gapall"):
//     irea[k] + 1 for a positive view code, irea[n + k] + 1 for a negative one;
//     a view code 0 is shaded without a look at the sun picture;
//   shaded: irea2[k] + 1.
// A hit is a jitter point that falls strictly inside the sun picture
// (0 < is < mxpic, 0 < js < mypic) on the same polygon, and for a porous one
// on the same element code magnitude. Counts are added, never cleared.
// Prints "          >>" pct "% lit, (" sunlit ") " 0 " skipped", pct 0 when
// nothing was classified.
void hist_gap(state::sharedef& s, std::int32_t n, std::span<std::int32_t> irea, std::span<std::int32_t> irea2,
              const gap_pictures& pics, const gap_bases& bases, const viewfactors::pixel_map& map);

}  // namespace reflectance
