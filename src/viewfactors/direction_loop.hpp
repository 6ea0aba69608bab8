// Direction loop of a finite scene, view-factor mode: for each sky direction
// of an equal-solid-angle division of the hemisphere, one projection with
// facet-pair counting, the far patches of a partial-scene run, the visible
// pixels per polygon and side, and the sky counts. The pair table is dumped
// whenever 2 % of it has been filled since the last dump and once after the
// last direction; "fileno.dat" tells the merger how many dumps to read.
//
// On return fd holds the summed sky pixels and pint the pixel totals of
// every facet, isc the self-view counts; the driver normalises and writes them.
//
// Routines: `alldir`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "state/scene_mapping.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/projection.hpp"

namespace viewfactors {

// Capacity of the direction lists of the loop.
inline constexpr std::int32_t max_directions = 2000;

// Check file of the reflectance loop, created (empty) by every run of the
// loop when absent.
inline const std::string check_file = "ireavoran.txt";

// What the driver hands to the loop.
struct alldir_args {
  state::scene_mapping map;  // pixel mapping, extents (the period of "inf"), scene box (far patches)
  float sunzen = 0.0f, sunazim = 0.0f;             // sun direction, radians (reflectance only)
  std::int32_t nn = 0;                             // number of sky directions ("ref.in" record 2)
  std::int32_t infsize = 200;                      // replication range of "inf" (reflectance only)
  std::int64_t maxhash = 0;                        // pair-table capacity M
  std::int32_t jjc = 0;                            // polygon count N
  bool loadb = false;                              // reflectance mode; false: view-factor mode
  bool infbidir = false;                           // infinite scene of the reflectance mode
  bool shd = false, shh = false;                   // passed on to the projection, without effect
  bool corrs = false, hs = false, single = false;  // reflectance options
};

// Text that opens the line of each view direction of the whole-scene loops.
inline constexpr const char* whole_scene_direction_line = "    >>doing direction #";

// Runs the loop (view-factor mode) over the shared state; hashstart receives
// the first used entry of the pair table after the final packing. The
// direction selector s.ndir > 0 computes that direction alone. Returns the
// count that "fileno.dat" is to hold (pairtab::fileno_count: none for a
// selector run other than the last direction's); the caller writes that
// file after the other outputs of the run, so that its presence tells the
// merger that they are all complete. Stops with a clear message for a
// negative selector or one above nn and for a leaf layer without a leaf angle distribution.
std::optional<std::int32_t> alldir(state::sharedef& s, const alldir_args& args, std::int64_t& hashstart);

// First and last direction of a loop over nn directions with the selector
// ndir (> 0: that direction alone, 0: every direction); a negative selector
// or one above nn stops the run.
void select_directions(std::int32_t ndir, std::int32_t nn, std::int32_t& istar, std::int32_t& iend);

// The direction that the selector ndir leaves a loop over nn directions to
// compute alone when there are several; 0 when every direction is computed.
inline std::int32_t lone_direction(std::int32_t ndir, std::int32_t nn) {
  return ndir > 0 && nn > 1 ? ndir : 0;
}

// Creates the check file "ireavoran.txt" when it is absent; an existing one
// keeps its contents.
void touch_check_file();

// Entry steps of the direction loops: the sun picture's element codes of
// pic_sub copied into pic_sub_sun (allocated here), the pair table emptied
// over args.maxhash entries, pint and fd cleared over the 2 N facets.
void loop_entry(state::sharedef& s, const alldir_args& args);

// The view-factor directions after the entry steps: args.nn hemisphere
// directions (or the one the selector s.ndir names), each dumped when due
// and projected with pair counting; the final dump and the line
// " table file(s) generated.". Returns the count for "fileno.dat" (ndir 0:
// the dump count; ndir = nn: nn; other selectors: none), which the caller
// writes. With check_file the check file is created when absent before the
// first direction. direction_line opens the line of each direction.
// With on_workers, several directions run side by side (parallel_directions)
// when more than one thread is available.
std::optional<std::int32_t> vf_loop(state::sharedef& s, const alldir_args& args, std::int64_t& hashstart,
                                    bool check_file,
                                    const std::string& direction_line = whole_scene_direction_line,
                                    bool on_workers = false);

// The view-factor work of one direction iac at (zen, azim) on workspace ws:
// depth image reset, projection with pair counting, far patches, visible
// pixels, sky counts added to s.fd.
void vf_direction(state::sharedef& s, workspace& ws, const alldir_args& args, std::int32_t iac, float zen,
                  float azim, std::int32_t& ifull);

}  // namespace viewfactors
