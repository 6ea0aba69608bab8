// Main program of scanopy: the run sequence from the command line to the end
// of the run's mode.
//
// Routines: `shel`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "reflectance/whole_scene_driver.hpp"
#include "scanopy/command_line.hpp"
#include "scanopy/sizing.hpp"
#include "scene/scene_files.hpp"
#include "state/scene_mapping.hpp"
#include "state/shared_state.hpp"

namespace scanopy {

// The scene of a run once prepared: the sun direction, the scene box and
// extents, and the pixel mapping in force.
struct prepared_scene {
  scenefiles::ref_sun ref;        // "ref.in" records 1 and 2 as read
  float zen = 0.0f, azim = 0.0f;  // sun zenith and azimuth, radians ("-sza" applied)
  std::array<float, 3> sun{};     // unit vector toward the sun
  std::int32_t npoly = 0;         // polygon count N
  // pixel mapping, extents and scene box; the box starts empty for the scene reader
  state::scene_mapping map{.pix = {}, .smin = {1e7f, 1e7f, 1e7f, 1e7f}, .smax = {-1e7f, -1e7f, -1e7f, -1e7f}};
};

// Steps 5 to 15 of the run sequence, on a state sized and allocated for z:
// the clearing, the sun direction of "ref.in" (stop "zero # of direction!"),
// the scene reader, the pixel mapping, shared vertices and edges, polygon
// information, porous attributes and the normals and centres files.
prepared_scene prepare_scene(state::sharedef& s, const switches& sw, const run_sizes& z);

// What a reflectance run hands to its driver.
reflectance::reflect_run reflect_setup(const prepared_scene& p, const switches& sw, const run_sizes& z);

// Runs scanopy with the command-line words (words[0] is word 1). Every end
// other than the normal one leaves through the run ends of fail.
void shel(std::span<const std::string> words);

}  // namespace scanopy
