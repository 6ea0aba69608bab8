// Direction loop of a finite scene, view-factor mode: for each sky direction
// of an equal-solid-angle division of the hemisphere, one projection with
// facet-pair counting, the far patches of a partial-scene run, the visible
// pixels per polygon and side, and the sky counts. The pair table is dumped
// whenever 2 % of it has been filled since the last dump and once after the
// last direction; "fileno.dat" tells the merger how many dumps to read.
//
// On return fd holds the summed sky pixels and pint the pixel totals of
// every facet, isc the self-view counts; the driver normalises and writes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "directions/projection.hpp"
#include "foundation/sharedef.hpp"

namespace dirloop {

// Capacity of the direction lists of the loop.
inline constexpr std::int32_t max_directions = 2000;

// Check file of the reflectance loop, created (empty) by every run of the
// loop when absent.
inline const std::string check_file = "ireavoran.txt";

// What the driver hands to the loop.
struct alldir_args {
  float dx = 0.0f, dy = 0.0f;      // scene extent in x and y, m
  float delx = 0.0f, dely = 0.0f;  // twice the largest vertex distance from the centre (reflectance only)
  float sunzen = 0.0f, sunazim = 0.0f;             // sun direction, radians (reflectance only)
  std::int32_t nn = 0;                             // number of sky directions ("ref.in" record 2)
  std::int32_t infsize = 200;                      // replication range of "inf" (reflectance only)
  std::int64_t maxhash = 0;                        // pair-table capacity M
  pixel_map map;                                   // pixel mapping
  std::int32_t jjc = 0;                            // polygon count N
  bool loadb = false;                              // reflectance mode; false: view-factor mode
  bool infbidir = false;                           // infinite scene of the reflectance mode
  bool shd = false, shh = false;                   // passed on to the projection, without effect
  bool corrs = false, hs = false, single = false;  // reflectance options
  std::array<float, 4> smin{}, smax{};  // scene box of the scene reader; x, y bounds for the far patches
};

// Runs the loop (view-factor mode) over the shared state; hashstart receives
// the first used entry of the pair table after the final packing. The
// direction selector s.ndir > 0 computes that direction alone; its run
// writes "fileno.dat" (holding nn) only when it is the last direction.
// Stops with a clear message for a selector above nn and for a leaf layer
// without a leaf angle distribution; the reflectance mode (loadb) is not
// part of this loop yet.
void alldir(state::sharedef& s, const alldir_args& args, std::int64_t& hashstart);

// The view-factor work of one direction iac at (zen, azim) on workspace ws:
// depth image reset, projection with pair counting, far patches, visible
// pixels, sky counts added to s.fd.
void vf_direction(state::sharedef& s, workspace& ws, const alldir_args& args, std::int32_t iac, float zen,
                  float azim, std::int32_t& ifull);

// ---------------------------------------------------------------- routine no mode calls

// A stored solution vector and its right-hand side, three bands per vertex
// slot 1..nslot ([slot][band 0..2], element 0 unused).
struct stored_solution {
  std::vector<std::array<float, 3>> x;
  std::vector<std::array<float, 3>> rhs;
};

// Reads "xsol.dat" in free format: one record per representative vertex
// slot (zpoint[slot] == slot) in slot order, three solution values then
// three right-hand-side values; every other slot takes the row of its
// representative vertex. A representative outside 1..nslot ends the run.
stored_solution fxsol(const state::sharedef& s, std::int32_t nslot, const std::string& path = "xsol.dat");

}  // namespace dirloop
