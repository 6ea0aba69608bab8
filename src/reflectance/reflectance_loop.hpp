// The reflectance branch of the direction loop: for every view direction of
// the view file (or the one the selector names) samples inside the sensor's
// field of view, and for every sample projects the scene toward the viewer,
// blocks it with the neighbouring tiles ("inf") or draws the far patches,
// classifies its pixels as sunlit or shaded against the sun picture and hands
// it to the accumulation, until the accumulation converges or the sample
// limit is met.
//
// Routines: `alldir`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "foundation/clock.hpp"
#include "foundation/large_array.hpp"
#include "porous/gfunction.hpp"
#include "reflectance/accumulation.hpp"
#include "reflectance/reflectance_inputs.hpp"
#include "state/shared_state.hpp"
#include "viewfactors/direction_loop.hpp"

namespace reflectance {

// Steps of the reflectance loop's samples that a variant of the loop leaves
// out or words differently.
struct sample_steps {
  bool check_outputs = true;  // the check file "ireavoran.txt" and direction 1's check outputs
  bool side_shares = true;    // lit-side shares of porous crowns for each sample
  // line before the classification; printed without "inf" too when gap_line_finite
  std::string gap_line = "          >>begin hist_gap";
  bool gap_line_finite = true;
  // text that opens the line of each view direction
  std::string direction_line = viewfactors::whole_scene_direction_line;
};

// What the reflectance loop calls beyond its own steps.
struct bidir_hooks {
  // The accumulation of one sample; returns its convergence result (only
  // read from the fourth sample on). Unset: the run's own accumulation
  // (accumulate_sample); the bidir_loop alone then accumulates nothing and
  // its samples never converge.
  std::function<bool(state::sharedef&, const sample_state&)> accumulate;
  // After the last sample of a direction (s holds that sample). Unset: the
  // run's own direction step (accumulate_direction); bidir_loop skips it.
  std::function<void(state::sharedef&, const sample_state&)> direction_end;
  // Calendar seconds that seed the field-of-view sampling of each direction.
  clk::seconds_source seconds = &clk::calendar_seconds;
  sample_steps steps;
};

// The reflectance mode of the direction loop (args.loadb), on a scene whose
// sun picture is drawn (pic2, its element codes in pic_sub): the line
// "within limite scene projection" and the entry steps (loop_entry), then the
// inputs of the run are read (read_bidir_inputs), every view direction (or
// the selected one) is sampled, classified and accumulated (bidir_loop with
// the hooks, the run's accumulation where a hook is unset), the products are
// written (write_products) and the run's arrays released. Stops for a porous
// crown of a category above 40 and a specular refractive index below 1.
// With the run's own accumulation (neither hook set) the directions run side
// by side on the worker threads (parallel_views.hpp), with the results of
// one thread; an accumulate or direction_end hook of the caller keeps the
// loop on the calling thread.
void alldir(state::sharedef& s, const viewfactors::alldir_args& args, const bidir_hooks& hooks = {});

// The reflectance mode of the direction loop on inputs in that the run has
// read and checked (read_bidir_inputs, check_run_inputs) before it drew its
// sun picture: the line "within limite scene projection", the entry steps,
// every view direction (or the selected one) with the run's own
// accumulation, the products, the run's arrays released.
void alldir(state::sharedef& s, const viewfactors::alldir_args& args, bidir_inputs& in);

// The checks of a reflectance run's inputs in that its loop would otherwise
// meet only on the way (after the run has removed its earlier products): a
// porous crown of a category above 40 and a refractive index below 1
// (check_refl_inputs), a direction selector outside 1..nn, with the soil
// correction the soil model for every direction computed (check_soil_model,
// letter c) or the "soil.brf" records they read (check_soil_records, letter
// m), and what the products step reads (check_product_inputs).
void check_run_inputs(const state::sharedef& s, const viewfactors::alldir_args& args, const bidir_inputs& in);

// The "soil.brf" records that directions istar..iend of in read, read now
// through a reader of their own (the loop's reader stays where it is): a
// record that is short, not numeric or negative stops the run as the
// direction that reads it would.
void check_soil_records(const bidir_inputs& in, std::int32_t istar, std::int32_t iend);

// The soil correction of sample jac at (zen, azim) of view direction iac
// into sbrf[1..nb] (in.corrs on): csoil 'm' reads the direction's own
// "soil.brf" record at sample 1 (records of directions before it passed
// over, next_record the direction whose record comes next; the file is
// closed after the record of direction nn), csoil 'c' evaluates the soil
// model at every sample and prints "correct soil brf..." and the nb
// factors; both divide by the soil's Lambertian reflectance where positive.
void soil_correction(const viewfactors::alldir_args& args, bidir_inputs& in, std::int32_t iac,
                     std::int32_t jac, float zen, float azim, std::int32_t& next_record,
                     std::span<float> sbrf);

// The next "soil.brf" record of rd: the view zenith (not used), then the soil
// reflectances of bands 1..nb into sbrf[1..nb], each at least 0.
void read_soil_record(textio::reader& rd, std::int32_t nb, std::span<float> sbrf);
// sbrf[b] / sbrf0[b] for every band b = 1..in.nb whose sbrf0 is positive.
void soil_ratio(const bidir_inputs& in, std::span<float> sbrf);

// The "soil.brf" record of direction iac into sbrf[1..nb], as read: the
// records from next_record up to it are passed over (those of unselected
// directions), next_record moves past it, and the file is closed after the
// record of the last direction.
void read_direction_record(bidir_inputs& in, std::int32_t iac, std::int32_t& next_record,
                           std::span<float> sbrf);

// The sun picture that the samples are classified against: its id image and
// its element codes (pic2 and pic_sub_sun of the run's state).
struct sun_images {
  const state::int_array* ids = nullptr;
  const foundation::large_array<std::int16_t>* codes = nullptr;
};

// The soil correction of sample jac at (zen, azim) of view direction iac
// into sbrf[1..nb] (called only with the correction on).
using soil_step =
    std::function<void(std::int32_t iac, std::int32_t jac, float zen, float azim, std::span<float> sbrf)>;

// What one direction's samples carry from one sample to the next.
struct direction_carry {
  std::array<float, bidir_bands + 1> sbrf{};  // [b] soil correction of the current sample
  porous::side_shares fpositive{};            // lit-side shares of the current sample
};

// One view direction iac of the loop on state s (its pictures, depth image,
// counts, G-function and generator) drawn through ws: the direction's line,
// g_all, the seeds of hooks.seconds, then its samples as bidir_loop takes
// them, each corrected by soil (in.corrs), classified against sun and
// accumulated by hooks.accumulate with the running means in slot `slot` of
// the sums (0: iac). Returns the state of the last sample, whose sbrf and
// fpositive point into carry; hooks.direction_end is not called.
sample_state direction_samples(state::sharedef& s, viewfactors::workspace& ws,
                               const viewfactors::alldir_args& args, bidir_inputs& in,
                               const bidir_hooks& hooks, const sun_images& sun, const soil_step& soil,
                               std::int32_t iac, std::int32_t slot, direction_carry& carry);

// The reflectance loop over the view directions of in (all, or the one
// that the selector s.ndir names; a selector outside 1..nn stops the run):
// the check file "ireavoran.txt" is created when absent, and per direction
// "    >>doing direction #" with its angles, g_all, then samples drawn inside
// the field of view (field_of_view.hpp), each one:
//   soil correction (in.corrs): csoil 'm' reads the direction's own
//     "soil.brf" record at sample 1 (records before it passed over; the file
//     is closed after the record of direction nn), csoil 'c' evaluates the
//     soil model at every sample and prints "correct soil brf..." and the nb
//     factors; both divide by the soil's Lambertian reflectance where positive;
//   isbrf = 1, pic_sub and the depth image cleared, onedir into pic;
//   "inf": blocks into pic1, classification of pic1, pic1 copied over pic;
//   otherwise: far patches into pic (do_far raised), classification of pic;
//   the sun picture is pic2 with the codes of pic_sub_sun, the sun basis
//     in.xhs, in.yhs, in.zhs; irea and irea2 are cleared before it;
//   direction 1 only: the check file (N records k, irea(k), irea2(k)) at
//     sample 1, "s1.raw" at every sample;
//   side_het for the sun of theta_sun, phi_sun and the sample direction;
//   hooks.accumulate, whose result ends the series from the fourth sample on.
// The next sample follows while fov >= 1, jac <= trunc(72 fov) and
// (jac <= 4 or not converged). hooks.direction_end follows the last sample.
// hooks.steps may leave out the check file and outputs and the lit-side
// shares, and set the classification line and whether a finite scene
// prints it.
// pic_sub_sun must hold the sun picture's element codes.
void bidir_loop(state::sharedef& s, const viewfactors::alldir_args& args, bidir_inputs& in,
                const bidir_hooks& hooks);

}  // namespace reflectance
