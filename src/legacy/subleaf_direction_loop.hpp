// Variant of the direction loop that also keeps sub-leaf view tables, a
// library routine that no mode of scanopy calls. Two branches:
//   view-factor (loadb false): the hemisphere directions with pair counting,
//     sky counts, far patches, periodic and final dumps and "fileno.dat", as
//     the view-factor loop of the whole scene gives them, without its check
//     file;
//   reflectance (loadb true): on a scene prepared as the whole-scene
//     reflectance driver leaves it (sun picture in pic2, its element codes in
//     pic_sub, crsubleaf allocated), the inputs of the whole-scene run are
//     read (with the base-scene tables and the soil set-up, whose first line
//     has no lead here), every view direction is sampled inside the
//     sensor's field of view, each sample classified against the sun
//     picture, the sub-leaf view table
//     "subview.dat" read, and the sample weighted as the tiled loop weighs
//     (porous crowns as solid polygons, with the specular term, the soil
//     factors and the "mid" filter); the product stage of the tiled engine
//     writes the files.
//
// Routines: `alldir_sub`.
#pragma once

#include <cstdint>

#include "foundation/clock.hpp"
#include "porous/subleaf_classify.hpp"
#include "reflectance/product_stage.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "reflectance/reflectance_loop.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace legacy {

// The weighting of this loop: porous crowns weigh as solid polygons; the
// zero-radiosity lines and "zero proj. area!" are printed. Shaded pixels of
// polygons without shaded radiosity stay in the pixel sum of a
// single-scattering run, as in the other loops.
inline constexpr reflectance::weighting subleaf_weighting{false, true};

// Text that opens the line of each view direction, in both branches.
inline constexpr const char* subleaf_direction_line = "doing direction #";

// The per-sample steps of this loop: no check outputs, no lit-side shares,
// its own line before the classification of an infinite scene only, its own
// direction line.
reflectance::sample_steps subleaf_steps();

// Runs the loop on s. hashstart receives the first used pair-table entry of
// the final dump (view-factor branch). seconds seeds the field-of-view
// samples. Stops: "pic_sub_sun" still allocated on entry; those of the view
// file, the inputs and the accumulation (see read_bidir_inputs,
// accumulate_sample); more than 2000 hemisphere directions.
void alldir_sub(state::sharedef& s, const viewfactors::alldir_args& args, std::int64_t& hashstart,
                clk::seconds_source seconds = &clk::calendar_seconds);

// The reflectance branch between the entry steps (loop_entry) and the
// product stage: reads the inputs, samples and weighs every view direction
// and returns the sums that the product stage writes.
reflectance::sub_sums subleaf_directions(state::sharedef& s, const viewfactors::alldir_args& args,
                            clk::seconds_source seconds);

// The sub-leaf view table of one sample: read from "subview.dat"; without
// that file "WARNING: subdview.dat is missing" is printed and the table is
// all 0 (nmaxnumleaf x jjc).
void sample_subview(porous::subview_table& fsubview, std::int32_t nmaxnumleaf, std::int32_t jjc);

}  // namespace legacy
