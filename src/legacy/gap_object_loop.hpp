// Gap-object reflectance loop: a reflectance-only view-direction loop for
// scenes whose porous objects are followed sub-leaf by sub-leaf. Every
// sample of a view direction projects the whole scene, classifies its
// visible pixels through the sub-leaves against the sun picture
// (hist5new_scene), and weights the facet radiances of the radiosity file by
// these counts, with three terms of its own: the single-scattering radiance
// of the sub-leaves, a specular term and the soil-BRF correction. Samples
// are drawn inside the sensor's field of view until they converge; the
// directional products follow the last direction.
//
// No mode word calls it. The scene must be prepared as the whole-scene
// driver leaves it before its direction loop (sun picture in pic2, its
// element codes in pic_sub, crsubleaf allocated), and fhetsunlit filled by
// gap_sunlit wherever a crown takes its sunlit share from there.
//
// Routines: `gap_alldir`.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/clock.hpp"
#include "porous/subleaf_classify.hpp"
#include "reflectance/accumulation.hpp"
#include "reflectance/product_stage.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace legacy {

using reflectance::bidir_bands;

// Half-widths of the hot-spot grids around the sun: option hs, and a view
// file without directions.
inline constexpr std::int32_t hotspot_grid = 15;
inline constexpr std::int32_t empty_view_grid = 3;

// What the loop reads before its first direction, beyond the tables of the
// direction loop's own inputs (in: sun basis, categories and bands, taus,
// raddir and the specular settings, fov and csoil, the directions, the
// radiances, the base-scene tables, the soil set-up).
struct gap_inputs {
  reflectance::bidir_inputs in;
  // [b][c] reflectance of band b in category c, times coef, filed by "cat.rt" record 1
  std::array<std::array<float, reflectance::bidir_categories + 1>, bidir_bands + 1> rhos{};
  std::array<float, bidir_bands + 1> skyl{};    // [b] diffuse share of the irradiance
  std::array<float, bidir_bands + 1> radtot{};  // [b] total irradiance
  // sub-leaf tables
  state::real_table fsubarea;        // (j, k) sun value of sub-leaf j of polygon k ("subdarea.dat")
  std::vector<std::int16_t> nnleaf;  // [k] sub-leaves listed for polygon k
  porous::subview_table fsubview;    // (j, k) > 0: sub-leaf j reflects, else transmits
};

// Steps before the first direction: "darea.dat" (its lit fractions and
// direct-sun factors summed per polygon into darea and fd), the sun basis,
// "optics.in" (rhos and taus), "ref.in", the view file (with args.hs the
// 589 hot-spot directions appended; a count still 0 gets the 49 around the
// sun), the radiosity file, "subdarea.dat", the base-scene tables and, with
// args.corrs, the soil set-up. Stops: "invalid number of polygons in
// darea.dat", a view file of fewer than 0 or more than 2000 directions,
// "number of dir. too large" beyond 2000 with the hot-spot directions, a
// radiosity file whose band count differs from "optics.in", a polygon
// category outside those of "optics.in", a specular refractive index below 1,
// the soil set-up's stops.
gap_inputs read_gap_inputs(state::sharedef& s, const viewfactors::alldir_args& args);

// Stops unless every crown whose sunlit share comes from fhetsunlit
// (0.1 < plai < 0.9 and at most one listed sub-leaf or a textured scene; not
// passed over by "mid") has its entry for directions up to last, and unless
// crsubleaf is allocated with a column for every polygon when a leaf layer
// (0 < plai < 0.9) lists sub-leaves; listed rows beyond those of crsubleaf
// (the cells of a textured crown drawn as points) take no part in the
// sub-leaf term.
void check_gap_tables(const state::sharedef& s, const viewfactors::alldir_args& args, const gap_inputs& g,
                      std::int32_t last);

// Counters of one sample: those of the whole-scene loop.
using gap_counts = reflectance::sample_counts;

// One sample of view direction iac, after its classification (irea, irea2
// hold its counts, fsubview is fresh): the polygon loop and the sample
// totals into direction 0 of r and into c, then the running means of
// direction iac; r.indexmax grows to the largest category met. sbrf[1..nb]
// holds the soil factors of the sample. Returns the convergence
// test (false for the first sample). Stops: "invalid dot product", "isum
// overflow detected".
bool gap_sample(state::sharedef& s, const viewfactors::alldir_args& args, gap_inputs& g, std::int32_t iac,
                std::int32_t jac, float zen, float azim, std::span<const float> sbrf, reflectance::sub_sums& r,
                gap_counts& c);

// The view directions (all, or s.ndir alone) with their samples, into r;
// after each direction's last sample the nadir value or the albedo sum, and
// "done" with the sample count when the field of view is sampled.
void gap_directions(state::sharedef& s, const viewfactors::alldir_args& args, gap_inputs& g, reflectance::sub_sums& r,
                    clk::seconds_source seconds);

// The whole loop: "within limite scene projection", pic_sub_sun from
// pic_sub, pint and fd cleared, the inputs, the directions and the product
// stage; args.nn receives the direction count. A call with args.loadb false
// stops: its samples would weight tables that only the inputs fill.
void gap_alldir(state::sharedef& s, viewfactors::alldir_args& args,
                clk::seconds_source seconds = &clk::calendar_seconds);

}  // namespace legacy
