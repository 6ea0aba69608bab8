// Reflectance run of scanopy: the choice between the whole-scene and the
// tiled driver, and the whole-scene driver, which renders the sun picture of
// the whole scene once and hands the view directions to the reflectance
// branch of the direction loop, which writes the directional products.
//
// Routines: `brdf_once`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/polygon_entry.hpp"
#include "state/scene_mapping.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace reflectance {

// Larger scene extent from which the tiled driver takes over, m.
inline constexpr float tiled_extent = 150.0f;

// True when the whole-scene driver runs: "gapall" given, or the larger
// extent strictly below 150 m.
bool whole_scene(bool mustgap, float dx, float dy);

// What the run sequence hands to a reflectance driver.
struct reflect_run {
  float zen = 0.0f, azim = 0.0f;  // sun zenith and azimuth, radians
  std::array<float, 3> sun{};     // unit vector toward the sun
  std::int32_t npoly = 0;         // polygon count N
  state::scene_mapping map;       // pixel mapping of the whole scene, extents, scene box
  bool inf = false;               // infinite scene ("inf")
  std::int32_t infsize = 200;     // replication range of "inf"
  bool single = false;            // single-scattering radiosities
  bool corrs = false;             // soil correction ("anis")
  std::int64_t capacity = 0;      // allocated pair-table entries
  // where the sun came from ("ref.in record 1", "-sza 40"); its angles in
  // degrees are the shared state's theta_sun and phi_sun
  std::string sun_from = "ref.in record 1";
  std::vector<std::string> words;  // the run's words after "scanopy", for the stops that name runs
};

// Pair-table size of the reflectance loop: N (1000 + 0.001 N) in single
// precision, truncated, held at the allocated capacity.
std::int64_t reflect_maxhash(std::int32_t n, std::int64_t capacity);

// The scene as the whole-scene driver hands it to its direction loop:
// pictures and counts cleared, crsubleaf allocated, the G-functions toward
// the sun, the sun picture in pic2 with its element codes in pic_sub (with
// "inf" the pixels that neighbouring tiles hide from the sun cleared).
// view receives the sun's view basis; returns the pair-table size maxhash.
std::int64_t sun_picture(state::sharedef& s, const reflect_run& run, raster::view_dir& view);

// The arguments the whole-scene driver hands to its direction loop
// (reflectance branch, no hot-spot directions).
viewfactors::alldir_args loop_args(const reflect_run& run, std::int64_t maxhash);

// The whole-scene driver: reads and checks the inputs of the reflectance
// loop ("darea.dat" made for the sun of s.theta_sun, s.phi_sun, which came
// from run.sun_from; check_run_inputs), removes the products of an earlier
// run, then clears the pictures and counts, allocates crsubleaf, takes the
// G-functions toward the sun, draws the sun picture into pic2 (element codes
// into pic_sub; with "inf" the pixels that neighbouring tiles hide from the
// sun are cleared), and runs the reflectance loop. view receives the sun's
// view basis.
void brdf_once(state::sharedef& s, const reflect_run& run, raster::view_dir& view);

}  // namespace reflectance
